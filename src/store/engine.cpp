#include "engine.h"

#include "sqlite_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace velunda {

using detail::quote_ident;
using detail::Stmt;

namespace detail {

namespace {

std::function<bool()>& wait_hook() {
    static std::function<bool()> hook;
    return hook;
}

// SQLite's own busy timeout blocks the thread; this one lets the window repaint and be closed
// meanwhile, and gives up as soon as the hook says so.
// With a hook, the hook alone decides how long to wait.
int busy_wait(void*, int count) {
    static constexpr int kDelays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    constexpr int kLimitMs = 5000, kSteps = int(std::size(kDelays));
    const auto& hook = wait_hook();
    int waited = 0;
    for (int i = 0; i < std::min(count, kSteps); ++i)
        waited += kDelays[i];
    if (count > kSteps)
        waited += (count - kSteps) * kDelays[kSteps - 1];
    if (!hook && waited >= kLimitMs)
        return 0;
    sqlite3_sleep(kDelays[std::min(count, kSteps - 1)]);
    return !hook || hook() ? 1 : 0;
}

} // namespace

void wait_when_busy(sqlite3* db) {
    sqlite3_busy_handler(db, &busy_wait, nullptr);
}

// One SQLite connection; its first file is "main", the others are attached.
class Connection {
public:
    sqlite3* db = nullptr;
    bool exclusive = false;
    std::vector<FileHandle*> files;
    int next_alias = 1;
    int tx_level = 0;
    quint64 epoch = 1; // changes whenever cached statements are finalized
    std::unordered_map<std::string, sqlite3_stmt*> cache;

    ~Connection() { close(); }

    void open_main(const QString& path) {
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            try {
                check(db, rc, path);
            } catch (...) {
                sqlite3_close(db);
                db = nullptr;
                throw;
            }
        }
        sqlite3_extended_result_codes(db, 1);
        wait_when_busy(db);
        if (exclusive)
            exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    }

    void close() {
        clear_cache();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        next_alias = 1;
    }

    void clear_cache() {
        for (auto& [k, s] : cache)
            sqlite3_finalize(s);
        cache.clear();
        ++epoch;
    }

    Stmt prepare(const QString& sql) {
        std::string key = sql.toStdString();
        auto it = cache.find(key);
        if (it != cache.end())
            return Stmt(db, it->second);
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v3(db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &s,
                                    nullptr);
        check(db, rc);
        cache.emplace(std::move(key), s);
        return Stmt(db, s);
    }

    void exec(const QString& sql) {
        check(db, sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
    }

    // A single statement run again and again (a savepoint per stored trip): parsed once.
    void run(const QString& sql) { prepare(sql).run(); }
};

} // namespace detail

using detail::Connection;

namespace {

constexpr int kMaxFilesPerConnection = 11; // main plus SQLite's default of ten attached files
const QString kIndexPrefix = QStringLiteral("idx_");

// `table` is the quoted, possibly schema-qualified name.
QString create_sql(const QString& table, const TableDef& def) {
    QStringList cols;
    for (const auto& f : def.fields) {
        QString c = quote_ident(f.name) + u' ' + detail::declared_type(f);
        if (f.type == FieldType::AutoInc)
            c += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
        if (f.required || f.type == FieldType::AutoInc)
            c += QStringLiteral(" NOT NULL");
        cols << c;
    }
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(u", "));
}

// Index names are unique in a file, so the indexes of a guest table carry its name.
QString index_prefix(const QString& guest_table) {
    return guest_table.isEmpty() ? kIndexPrefix : kIndexPrefix + guest_table + u'_';
}

QString index_prefix(const FileHandle* h) {
    return index_prefix(h->host ? h->table : QString());
}

QString index_sql(const QString& schema, const QString& table, const IndexDef& ix,
                  const QString& prefix = kIndexPrefix) {
    QStringList cols;
    for (const QString& f : ix.field_list())
        cols << quote_ident(f);
    return QStringLiteral("CREATE %1INDEX %2.%3 ON %4 (%5)")
        .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quote_ident(schema),
             quote_ident(prefix + ix.name), quote_ident(table), cols.join(u", "));
}

bool same_index(const IndexDef& a, const IndexDef& b) {
    if (a.unique != b.unique)
        return false;
    QStringList fa = a.field_list(), fb = b.field_list();
    if (fa.size() != fb.size())
        return false;
    for (int i = 0; i < fa.size(); ++i)
        if (fa[i].compare(fb[i], Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};
const QString kLostTransaction = QStringLiteral(
    "Die Datenbank hat den Vorgang nach einem Schreibfehler abgebrochen; keine seiner "
    "Änderungen wurde gespeichert. Bitte prüfen Sie den freien Platz und die "
    "Schreibrechte des Datenbankordners und wiederholen Sie den Vorgang.");
const QString kNewSuffix = QStringLiteral(".neu"); // a table file while it is being built

const QChar kGuestMark = u'#';

// "<host file>#<table>"; a path whose part after the mark is no plain name is a file's path.
bool split_guest(const QString& path, QString* host, QString* table) {
    const qsizetype i = path.lastIndexOf(kGuestMark);
    if (i <= 0)
        return false;
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString t = path.mid(i + 1);
    if (!name.match(t).hasMatch() ||
        !path.left(i).endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        return false;
    if (host)
        *host = path.left(i);
    if (table)
        *table = t;
    return true;
}

quint64 file_id(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return (quint64(st.st_dev) << 40) ^ quint64(st.st_ino);
}

bool sync_file(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Makes a rename in the folder durable.
void sync_folder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // a folder that cannot be opened cannot be synced either; the rename stands
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// The file a handle's table lives in: its own, or its host's.
static const QString& file_of(const FileHandle* h) {
    return h->host ? h->host->path : h->path;
}

const QString& FileHandle::qualified() const {
    if (qualified_.isEmpty() || qualified_schema_ != schema || qualified_table_ != table) {
        qualified_ = quote_ident(schema) + u'.' + quote_ident(table);
        qualified_schema_ = schema;
        qualified_table_ = table;
    }
    return qualified_;
}

Engine::Engine() = default;

std::function<bool()> Engine::set_wait_hook(std::function<bool()> hook) {
    std::swap(detail::wait_hook(), hook);
    return hook;
}

Engine::~Engine() {
    // A cursor that outlives its engine would later release a freed handle and corrupt the
    // heap somewhere else; stop here, where the cause can still be named.
    for (const auto& h : handles_)
        if (h->refs > 0)
            qFatal("Table engine destroyed while a cursor still uses %s", qPrintable(h->path));
    while (depth_ > 0)
        rollback();
    for (auto& c : conns_)
        c->close();
}

QString Engine::canonical(const QString& path) {
    QString host, table;
    if (split_guest(path, &host, &table))
        return canonical(host) + kGuestMark + table;
    QFileInfo fi(path);
    QString c = fi.exists() ? fi.canonicalFilePath() : QString();
    return c.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : c;
}

bool Engine::table_exists(const QString& path) {
    QString host;
    if (split_guest(path, &host, nullptr)) // its host is there; `exists` looks inside
        return QFileInfo(host).isFile();
    return QFileInfo(path).isFile();
}

QString Engine::guest_path(const QString& host, const QString& table) {
    return host + kGuestMark + table;
}

bool Engine::is_guest(const QString& path) {
    return split_guest(path, nullptr, nullptr);
}

bool Engine::exists(const QString& path) {
    QString host, table;
    if (!split_guest(path, &host, &table))
        return table_exists(path);
    if (!QFileInfo(host).isFile())
        return false;
    Lease h(*this, host);
    Stmt s = h->conn->prepare(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type='table' "
                                             "AND name=?")
                                  .arg(quote_ident(h->schema)));
    s.bind_text(1, table);
    return s.step();
}

FileHandle* Engine::find(const QString& cp) const {
    for (const auto& h : handles_)
        if (h->path == cp)
            return h.get();
    return nullptr;
}

bool Engine::shares_connection(const QString& a, const QString& b) const {
    const FileHandle* ha = find(canonical(a));
    const FileHandle* hb = find(canonical(b));
    return ha && hb && ha->conn == hb->conn;
}

bool Engine::is_in_use(const QString& path) const {
    FileHandle* h = find(canonical(path));
    return h && h->refs > 0;
}

// Files of one folder share a connection, so that a change across the tables of a database
// commits atomically; a file of another folder (a delivered table, a takeover source) never
// takes one of their places.
Connection* Engine::connection_for(const QString& path, bool exclusive) {
    if (!exclusive) {
        const QString dir = QFileInfo(path).absolutePath();
        for (auto& c : conns_)
            if (!c->exclusive && !c->files.empty() &&
                QFileInfo(c->files.front()->path).absolutePath() == dir &&
                int(c->files.size()) < kMaxFilesPerConnection && c->tx_level == 0)
                return c.get();
        for (auto& c : conns_)
            if (!c->exclusive && c->files.empty())
                return c.get();
    }
    auto c = std::make_unique<Connection>();
    c->exclusive = exclusive;
    conns_.push_back(std::move(c));
    return conns_.back().get();
}

void Engine::attach(Connection* c, FileHandle* h) {
    if (c->files.empty()) {
        c->open_main(h->path);
        h->schema = QStringLiteral("main");
    } else {
        h->schema = QStringLiteral("f%1").arg(c->next_alias++);
        c->clear_cache();
        // The path is bound, never pasted into the statement.
        const QByteArray sql =
            (QStringLiteral("ATTACH DATABASE ? AS ") + quote_ident(h->schema)).toUtf8();
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(c->db, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            const QByteArray path = h->path.toUtf8();
            sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        sqlite3_finalize(st);
        detail::check(c->db, rc, h->path);
    }
    h->conn = c;
    h->file_id = file_id(h->path);
    h->data_version = 0;
    c->files.push_back(h);
    ++h->layout;
    c->exec(QStringLiteral("PRAGMA %1.journal_mode=DELETE; PRAGMA %1.synchronous=FULL")
                .arg(quote_ident(h->schema)));
    if (c->exclusive) // take the lock now, so a second program is refused at once
        c->exec(QStringLiteral("BEGIN EXCLUSIVE; COMMIT"));
    follow_host(h, false);
}

void Engine::follow_host(FileHandle* host, bool reload) {
    for (const auto& g : handles_) {
        if (g->host != host)
            continue;
        g->conn = host->conn;
        g->schema = host->schema;
        g->file_id = host->file_id;
        if (reload)
            load_definition(g.get());
        else
            ++g->layout;
        bump(g.get());
    }
}

void Engine::rebuild_connection(Connection* c) {
    std::vector<FileHandle*> files = c->files;
    c->close();
    c->files.clear();
    for (FileHandle* h : files)
        attach(c, h);
}

void Engine::close_handle(FileHandle* h) {
    auto drop = [this](FileHandle* x) {
        handles_.erase(std::find_if(handles_.begin(), handles_.end(),
                                    [x](const auto& p) { return p.get() == x; }));
    };
    if (h->host) { // nothing of the connection is its own
        drop(h);
        return;
    }
    Connection* c = h->conn;
    if (c->tx_level > 0)
        throw DbError(QStringLiteral("Die Tabelle '%1' kann während einer Transaktion nicht "
                                     "geschlossen werden.")
                          .arg(h->path));
    auto it = std::find(c->files.begin(), c->files.end(), h);
    bool was_main = it == c->files.begin();
    c->files.erase(it);
    if (was_main) {
        rebuild_connection(c);
    } else {
        c->clear_cache();
        c->exec(QStringLiteral("DETACH DATABASE ") + quote_ident(h->schema));
    }
    // Its guest tables are idle (each one in use holds the file) and go with it.
    std::vector<FileHandle*> guests;
    for (const auto& g : handles_)
        if (g->host == h)
            guests.push_back(g.get());
    for (FileHandle* g : guests)
        drop(g);
    drop(h);
}

void Engine::load_definition(FileHandle* h) {
    Connection* c = h->conn;
    const QString sch = quote_ident(h->schema);
    QStringList tables;
    {
        Stmt s =
            c->prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' "
                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid")
                           .arg(sch));
        while (s.step())
            tables << s.column(0, FieldType::String).toString();
    }
    TableDef def;
    if (h->host) {
        if (!tables.contains(h->table))
            throw DbError(QStringLiteral("Die Tabelle '%1' existiert nicht.").arg(h->path));
        def.name = h->table;
    } else if (tables.size() == 1) {
        def.name = tables.first();
    } else {
        // A file with tables of ours beside its own: its own is the one named as the file.
        const QString own = QFileInfo(h->path).completeBaseName();
        for (const QString& t : tables)
            if (t.compare(own, Qt::CaseInsensitive) == 0)
                def.name = t;
    }
    if (def.name.isEmpty())
        throw DbError(
            QStringLiteral("'%1' ist keine Tabellendatei dieses Programms.").arg(h->path));
    {
        Stmt s =
            c->prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(sch, quote_ident(def.name)));
        while (s.step()) {
            def.fields << detail::field_from_declared(s.column(1, FieldType::String).toString(),
                                                      s.column(2, FieldType::String).toString(),
                                                      s.column(3, FieldType::Integer).toInt() != 0,
                                                      s.column(5, FieldType::Integer).toInt() != 0);
        }
    }
    for (const auto& f : def.fields)
        if (f.type == FieldType::AutoInc)
            def.indexes << IndexDef{QStringLiteral("Main"), f.name, true, true};
    QVector<QPair<QString, bool>> list;
    {
        Stmt s =
            c->prepare(QStringLiteral("PRAGMA %1.index_list(%2)").arg(sch, quote_ident(def.name)));
        while (s.step())
            if (s.column(3, FieldType::String).toString() == u"c")
                list.append({s.column(1, FieldType::String).toString(),
                             s.column(2, FieldType::Integer).toInt() != 0});
    }
    // index_list reports the newest index first; the definition order is creation order.
    std::reverse(list.begin(), list.end());
    for (const auto& [name, unique] : list) {
        IndexDef ix;
        const QString prefix = index_prefix(h->host ? def.name : QString());
        ix.name = name.startsWith(prefix) ? name.mid(prefix.size()) : name;
        ix.unique = unique;
        QStringList cols;
        Stmt s = c->prepare(QStringLiteral("PRAGMA %1.index_info(%2)").arg(sch, quote_ident(name)));
        while (s.step())
            cols << s.column(2, FieldType::String).toString();
        ix.fields = cols.join(u';');
        def.indexes << ix;
    }
    h->table = def.name;
    h->def = def;
    bump(h);
    QStringList cols, marks, ins;
    for (const auto& f : def.fields) {
        cols << quote_ident(f.name);
        if (f.type != FieldType::AutoInc) {
            ins << quote_ident(f.name);
            marks << QStringLiteral("?");
        }
    }
    h->select_row_sql = QStringLiteral("SELECT ") + cols.join(u',') + QStringLiteral(" FROM ") +
                        h->qualified() + QStringLiteral(" WHERE rowid=?");
    h->insert_sql = QStringLiteral("INSERT INTO ") + h->qualified() + QStringLiteral(" (") +
                    ins.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    ++h->layout;
}

FileHandle* Engine::acquire_guest(const QString& host, const QString& table, bool exclusive) {
    FileHandle* hh = acquire(host, exclusive);
    const QString cp = hh->path + kGuestMark + table;
    if (FileHandle* g = find(cp)) {
        if (g->refs++ > 0)
            release(hh); // a guest in use holds its host once
        return g;
    }
    auto owned = std::make_unique<FileHandle>();
    FileHandle* g = owned.get();
    g->path = cp;
    g->host = hh;
    g->table = table;
    g->conn = hh->conn;
    g->schema = hh->schema;
    g->file_id = hh->file_id;
    try {
        load_definition(g);
    } catch (...) {
        release(hh);
        throw;
    }
    g->refs = 1;
    handles_.push_back(std::move(owned));
    return g;
}

FileHandle* Engine::acquire(const QString& path, bool exclusive) {
    {
        QString host, table;
        if (split_guest(path, &host, &table))
            return acquire_guest(host, table, exclusive);
    }
    // Resolving a path asks the file system for every folder on it; a cursor opens often.
    auto known = resolved_.constFind(path);
    const QString cp = known != resolved_.constEnd() ? *known : canonical(path);
    if (FileHandle* h = find(cp)) {
        // Our own cursors share a file that is in use; an idle one is reopened exclusively.
        if (exclusive && h->refs == 0 && !h->conn->exclusive && h->conn->tx_level == 0) {
            close_handle(h);
        } else {
            ++h->refs;
            if (known == resolved_.constEnd())
                resolved_.insert(path, cp);
            return h;
        }
    }
    if (!QFileInfo(cp).isFile())
        throw DbError(QStringLiteral("Die Tabelle '%1' existiert nicht.").arg(cp));
    auto owned = std::make_unique<FileHandle>();
    FileHandle* h = owned.get();
    h->path = cp;
    Connection* c = connection_for(cp, exclusive);
    try {
        attach(c, h);
        handles_.push_back(std::move(owned));
        load_definition(h);
    } catch (const DbError& e) {
        if (!handles_.empty() && handles_.back().get() == h) {
            try {
                close_handle(h);
            } catch (const DbError&) {
                // The error that made the file unusable is the one to report, not this one.
            }
        } else if (c->files.empty()) {
            c->close();
        }
        const int primary = e.code() & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
            throw DbError(detail::damaged_text(cp), e.code());
        if (e.text().contains(cp))
            throw;
        throw DbError(cp + QStringLiteral(": ") + e.text(), e.code());
    }
    h->refs = 1;
    resolved_.insert(path, cp);
    // A file first opened inside a transaction belongs to it: its connection is new (SQLite
    // attaches nothing to a connection in a transaction) and would otherwise commit on its own.
    if (c->tx_level < depth_) {
        try {
            join_transaction(c);
        } catch (...) {
            release(h);
            throw;
        }
    }
    return h;
}

void Engine::join_transaction(Connection* c) {
    for (int level = c->tx_level + 1; level <= depth_; ++level) {
        c->exec(level == 1 ? QStringLiteral("BEGIN IMMEDIATE")
                           : QStringLiteral("SAVEPOINT sp%1").arg(level));
        c->tx_level = level;
    }
}

// An exclusive lock is held only while a cursor uses the file; one released inside a
// transaction ends with it.
void Engine::close_idle_exclusive() {
    std::vector<FileHandle*> idle;
    for (const auto& h : handles_)
        if (!h->host && h->refs == 0 && h->conn->exclusive && h->conn->tx_level == 0)
            idle.push_back(h.get());
    for (FileHandle* h : idle) {
        try {
            close_handle(h);
        } catch (const DbError&) {
            // Stays open, with its lock, until the next release; the transaction has ended.
        }
    }
    conns_.erase(std::remove_if(conns_.begin(), conns_.end(),
                                [](const auto& c) { return c->exclusive && c->files.empty(); }),
                 conns_.end());
}

void Engine::release(FileHandle* h) {
    if (!h || h->refs == 0)
        return;
    --h->refs;
    if (h->host) {
        if (h->refs == 0)
            release(h->host);
        return;
    }
    // An exclusive lock is held only while a cursor uses the file.
    if (h->refs == 0 && h->conn->exclusive && h->conn->tx_level == 0) {
        Connection* c = h->conn;
        close_handle(h);
        if (c->files.empty())
            conns_.erase(std::find_if(conns_.begin(), conns_.end(),
                                      [c](const auto& p) { return p.get() == c; }));
    }
}

void Engine::release_unused() {
    std::vector<FileHandle*> idle;
    for (bool guests : {true, false}) // a guest before its host
        for (const auto& h : handles_)
            if (bool(h->host) == guests && h->refs == 0 && h->conn->tx_level == 0)
                idle.push_back(h.get());
    // A connection's attached files before its main one: closing the main file first would
    // attach the others anew (at the end of a program, every file of every connection).
    auto place = [](const FileHandle* h) {
        const auto& f = h->conn->files;
        return h->host ? std::numeric_limits<int>::min()
                       : -int(std::find(f.begin(), f.end(), h) - f.begin());
    };
    std::stable_sort(idle.begin(), idle.end(),
                     [&](const FileHandle* a, const FileHandle* b) { return place(a) < place(b); });
    for (FileHandle* h : idle)
        close_handle(h);
    conns_.erase(std::remove_if(conns_.begin(), conns_.end(),
                                [](const auto& c) { return c->files.empty(); }),
                 conns_.end());
}

// SQLite may roll a whole transaction back by itself (disk full, I/O error); the connection is
// then in autocommit mode and every further change would be stored on its own. The operation
// fails as a whole instead: no change runs until its transaction is ended. Reading goes on (it
// shows what is stored), so that a cursor can still cancel its buffer.
void Engine::guard(Connection* c, bool writes) {
    if (c->tx_level > 0 && c->db && sqlite3_get_autocommit(c->db))
        lost_ = true;
    if (writes && lost_ && depth_ > 0)
        throw DbError(kLostTransaction, SQLITE_ABORT_ROLLBACK);
    // A change outside a transaction reopens a replaced file first (inside one, begin() did).
    if (writes && depth_ == 0 && c->tx_level == 0)
        reopen_replaced(c);
}

bool Engine::writes(Connection* c, const QString& sql) {
    return !sqlite3_stmt_readonly(c->prepare(sql).get());
}

Stmt Engine::prepare(FileHandle* h, const QString& sql) {
    if (depth_ > 0 || h->conn->tx_level > 0) {
        // Inside a transaction nothing is reopened: one look into the statement cache serves.
        Stmt s = h->conn->prepare(sql);
        guard(h->conn, !sqlite3_stmt_readonly(s.get()));
        return s;
    }
    const bool w = writes(h->conn, sql);
    guard(h->conn, w);
    // A query reads the file anew; one that another program replaced is reopened first, so a
    // window that only reads (a rate lookup) does not go on with the old table.
    if (!w && depth_ == 0 && h->conn->tx_level == 0 && file_id(file_of(h)) != h->file_id)
        reopen_replaced(h->conn);
    return h->conn->prepare(sql);
}

quint64 Engine::version(FileHandle* h) {
    // While this program holds the write lock no other one can commit to the file.
    if (holds_write_lock(h))
        return h->generation;
    Connection* c = h->conn;
    if (depth_ == 0 && c->tx_level == 0 && file_id(file_of(h)) != h->file_id)
        reopen_replaced(c);
    Stmt s = c->prepare(QStringLiteral("PRAGMA %1.data_version").arg(quote_ident(h->schema)));
    if (s.step()) {
        const qint64 v = sqlite3_column_int64(s.get(), 0);
        if (h->data_version != 0 && v != h->data_version)
            bump(h);
        h->data_version = v;
    }
    return h->generation;
}

Stmt Engine::prepare(FileHandle* h, const QString& sql, StmtSlot& slot) {
    Connection* c = h->conn;
    const bool valid = slot.stmt && slot.conn == c && slot.epoch == c->epoch;
    guard(c,
          valid ? !sqlite3_stmt_readonly(static_cast<sqlite3_stmt*>(slot.stmt)) : writes(c, sql));
    if (slot.stmt && slot.conn == c && slot.epoch == c->epoch)
        return Stmt(c->db, static_cast<sqlite3_stmt*>(slot.stmt));
    Stmt s = c->prepare(sql);
    slot = {s.get(), c, c->epoch};
    return s;
}

// A file of the connection that another program replaced (a rename over it) is reopened: the
// connection is rebuilt and the cursors read anew. Only outside a transaction of ours.
bool Engine::reopen_replaced(Connection* c) {
    bool replaced = false;
    for (FileHandle* h : c->files)
        replaced = replaced || file_id(h->path) != h->file_id;
    if (!replaced)
        return false;
    const bool in_tx = !sqlite3_get_autocommit(c->db);
    if (in_tx)
        c->exec(QStringLiteral("ROLLBACK"));
    rebuild_connection(c);
    for (FileHandle* h : c->files) {
        load_definition(h);
        bump(h);
        follow_host(h, true);
    }
    return true;
}

void Engine::exec(FileHandle* h, const QString& sql) {
    guard(h->conn, true);
    h->conn->exec(sql);
}

void Engine::create_guest(const QString& host, const QString& table, const TableDef& def) {
    if (exists(guest_path(host, table)))
        throw DbError(
            QStringLiteral("Die Tabelle '%1' existiert bereits.").arg(guest_path(host, table)));
    Lease h(*this, host);
    Transaction tx(*this);
    h->conn->clear_cache();
    exec(h.get(), create_sql(quote_ident(h->schema) + u'.' + quote_ident(table), def));
    for (const auto& ix : def.indexes)
        if (!ix.primary)
            exec(h.get(), index_sql(h->schema, table, ix, index_prefix(table)));
    tx.commit();
}

void Engine::create_table(const QString& path, const TableDef& def,
                          const std::function<void(const QString&)>& fill) {
    resolved_.clear();
    {
        QString host, table;
        if (split_guest(path, &host, &table))
            return create_guest(host, table, def); // a table inside a file: created in place
    }
    const QString cp = canonical(path);
    if (QFileInfo::exists(cp))
        throw DbError(QStringLiteral("Die Tabelle '%1' existiert bereits.").arg(cp));
    // Built under a temporary name and renamed when complete: a kill midway never leaves a file
    // under the table's name that is not a table file. A leftover is our own unfinished one.
    const QString tmp = cp + kNewSuffix;
    for (const QString& f : {tmp, tmp + QStringLiteral("-journal")})
        if (QFileInfo::exists(f) && !QFile::remove(f))
            throw DbError(QStringLiteral("Die Datei '%1' kann nicht gelöscht werden.").arg(f));
    sqlite3* db = nullptr;
    try {
        detail::check(db,
                      sqlite3_open_v2(QFile::encodeName(tmp).constData(), &db,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                      cp);
        sqlite3_extended_result_codes(db, 1);
        const QString table = def.name.isEmpty() ? QFileInfo(cp).completeBaseName() : def.name;
        QStringList sql{QStringLiteral("PRAGMA synchronous=FULL"), QStringLiteral("BEGIN"),
                        create_sql(quote_ident(table), def)};
        for (const auto& ix : def.indexes)
            if (!ix.primary)
                sql << index_sql(QStringLiteral("main"), table, ix);
        sql << QStringLiteral("COMMIT");
        detail::check(
            db, sqlite3_exec(db, sql.join(u";\n").toUtf8().constData(), nullptr, nullptr, nullptr),
            cp);
        sqlite3* done = db;
        db = nullptr;
        detail::check(nullptr, sqlite3_close(done), cp);
        if (fill) {
            fill(tmp);
            close_unused(canonical(tmp), QStringLiteral("angelegt"));
        }
        if (!sync_file(tmp) ||
            ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(cp).constData()) != 0)
            throw DbError(QStringLiteral("Die Tabelle '%1' kann nicht angelegt werden.").arg(cp));
        sync_folder(QFileInfo(cp).absolutePath());
    } catch (...) {
        if (db)
            sqlite3_close(db);
        if (FileHandle* h = find(canonical(tmp)); h && h->refs == 0 && h->conn->tx_level == 0) {
            try {
                close_handle(h);
            } catch (const DbError&) {
                // The failure that stopped the creation is the one to report.
            }
        }
        QFile::remove(tmp);
        QFile::remove(tmp + QStringLiteral("-journal"));
        throw;
    }
}

// Closes the file when no cursor uses it; `action` names what cannot be done to an open one.
void Engine::close_unused(const QString& cp, const QString& action) {
    if (FileHandle* h = find(cp)) {
        if (h->refs > 0)
            throw DbError(QStringLiteral("Die Tabelle '%1' ist geöffnet und kann nicht %2 werden.")
                              .arg(cp, action));
        close_handle(h);
    }
}

void Engine::rename_table(const QString& from, const QString& to) {
    resolved_.clear();
    if (is_guest(from) || is_guest(to))
        throw DbError(QStringLiteral("Die Tabelle '%1' ist Teil einer anderen Tabellendatei und "
                                     "kann nicht umbenannt werden.")
                          .arg(is_guest(from) ? from : to));
    const QString cf = canonical(from), ct = canonical(to);
    close_unused(cf, QStringLiteral("umbenannt"));
    if (QFileInfo::exists(ct))
        throw DbError(QStringLiteral("Die Datei '%1' existiert bereits.").arg(ct));
    if (!QFile::rename(cf, ct))
        throw DbError(
            QStringLiteral("Die Tabelle '%1' kann nicht in '%2' umbenannt werden.").arg(cf, ct));
    for (const char* side : kSideFiles) {
        const QString s = cf + QLatin1String(side);
        if (QFileInfo::exists(s))
            QFile::rename(s, ct + QLatin1String(side));
    }
}

void Engine::delete_table(const QString& path) {
    resolved_.clear();
    const QString cp = canonical(path);
    close_unused(cp, QStringLiteral("gelöscht"));
    QString host, table;
    if (split_guest(cp, &host, &table)) {
        if (!exists(cp))
            return;
        Lease h(*this, host);
        h->conn->clear_cache();
        exec(h.get(),
             QStringLiteral("DROP TABLE %1.%2").arg(quote_ident(h->schema), quote_ident(table)));
        ++h->layout;
        return;
    }
    if (QFileInfo::exists(cp) && !QFile::remove(cp))
        throw DbError(QStringLiteral("Die Tabelle '%1' kann nicht gelöscht werden.").arg(cp));
    for (const char* side : kSideFiles)
        QFile::remove(cp + QLatin1String(side));
}

void Engine::replace_table(const QString& source, const QString& target) {
    resolved_.clear();
    if (is_guest(source) || is_guest(target))
        throw DbError(QStringLiteral("Die Tabelle '%1' ist Teil einer anderen Tabellendatei und "
                                     "kann nicht ersetzt werden.")
                          .arg(is_guest(source) ? source : target));
    const QString cs = canonical(source), ct = canonical(target);
    for (const QString& p : {cs, ct})
        close_unused(p, QStringLiteral("ersetzt"));
    if (!sync_file(cs))
        throw DbError(QStringLiteral("Die Datei '%1' kann nicht gelesen werden.").arg(cs));
    sqlite3* db = nullptr;
    auto close_db = [&] {
        if (db)
            sqlite3_close(db);
        db = nullptr;
    };
    try {
        if (QFileInfo::exists(ct)) {
            // The old file's exclusive lock: waits for a writer of another program to finish
            // (and rolls back what a killed one left), then keeps every other one out.
            detail::check(db,
                          sqlite3_open_v2(QFile::encodeName(ct).constData(), &db,
                                          SQLITE_OPEN_READWRITE, nullptr),
                          ct);
            sqlite3_extended_result_codes(db, 1);
            detail::wait_when_busy(db);
            detail::check(db, sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), ct);
        }
        if (::rename(QFile::encodeName(cs).constData(), QFile::encodeName(ct).constData()) != 0)
            throw DbError(QStringLiteral("Die Tabelle '%1' kann nicht durch '%2' ersetzt werden.")
                              .arg(ct, cs));
        sync_folder(QFileInfo(ct).absolutePath());
    } catch (...) {
        close_db();
        throw;
    }
    close_db(); // ends the lock on the old file, which is gone now
    for (auto& c : conns_)
        if (c->tx_level == 0 && !c->files.empty())
            reopen_replaced(c.get());
}

TableDef Engine::read_definition(const QString& path) {
    return Lease(*this, path)->def;
}

QVector<IndexDef> Engine::indexes(const QString& path) {
    return read_definition(path).indexes;
}

void Engine::add_index(const QString& path, const IndexDef& ix) {
    Lease h(*this, path);
    if (h->def.index(ix.name))
        throw DbError(QStringLiteral("Der Index '%1' existiert bereits.").arg(ix.name));
    for (const QString& f : ix.field_list())
        if (!h->def.has_field(f))
            throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(f));
    h->conn->clear_cache();
    h->conn->exec(index_sql(h->schema, h->table, ix, index_prefix(h.get())));
    load_definition(h.get());
}

void Engine::delete_index(const QString& path, const QString& name) {
    Lease h(*this, path);
    const IndexDef* ix = h->def.index(name);
    if (!ix || ix->primary)
        throw DbError(QStringLiteral("Der Index '%1' existiert nicht.").arg(name));
    h->conn->clear_cache();
    h->conn->exec(QStringLiteral("DROP INDEX %1.%2")
                      .arg(quote_ident(h->schema), quote_ident(index_prefix(h.get()) + ix->name)));
    load_definition(h.get());
}

void Engine::ensure_indexes(const QString& path, const QVector<IndexDef>& wanted) {
    Lease h(*this, path);
    h->conn->clear_cache();
    for (const auto& have : h->def.indexes) {
        if (have.primary)
            continue;
        auto w = std::find_if(wanted.begin(), wanted.end(), [&](const IndexDef& x) {
            return x.name.compare(have.name, Qt::CaseInsensitive) == 0;
        });
        if (w == wanted.end() || !same_index(*w, have))
            h->conn->exec(
                QStringLiteral("DROP INDEX %1.%2")
                    .arg(quote_ident(h->schema), quote_ident(index_prefix(h.get()) + have.name)));
    }
    load_definition(h.get());
    for (const auto& w : wanted)
        if (!w.primary && !h->def.index(w.name))
            h->conn->exec(index_sql(h->schema, h->table, w, index_prefix(h.get())));
    load_definition(h.get());
}

namespace {

QStringList integrity_problems(detail::Connection* c, const QString& schema) {
    QStringList problems;
    Stmt s = c->prepare(QStringLiteral("PRAGMA %1.integrity_check").arg(quote_ident(schema)));
    while (s.step()) {
        QString line = s.column(0, FieldType::String).toString();
        if (line != u"ok")
            problems << line;
    }
    return problems;
}

} // namespace

void Engine::repair_indexes(const QString& path) {
    Lease h(*this, path);
    h->conn->clear_cache();
    h->conn->exec(QStringLiteral("REINDEX %1").arg(h->qualified()));
    if (!h->host) { // the tables of ours the file keeps beside its own
        QStringList guests;
        {
            Stmt s = h->conn->prepare(
                QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' AND name<>? "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'")
                    .arg(quote_ident(h->schema)));
            s.bind_text(1, h->table);
            while (s.step())
                guests << s.column(0, FieldType::String).toString();
        }
        for (const QString& g : guests)
            h->conn->exec(
                QStringLiteral("REINDEX %1.%2").arg(quote_ident(h->schema), quote_ident(g)));
    }
    if (!integrity_problems(h->conn, h->schema).isEmpty())
        throw DbError(detail::damaged_text(h->path), SQLITE_CORRUPT);
    load_definition(h.get());
}

QStringList Engine::check_table(const QString& path) {
    Lease h(*this, path);
    return integrity_problems(h->conn, h->schema);
}

QVariant Engine::max_value(const QString& path, const QString& column) {
    Lease h(*this, path);
    const FieldDef* f = h->def.field(column);
    if (!f)
        throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(column));
    Stmt s = h->conn->prepare(
        QStringLiteral("SELECT max(%1) FROM %2").arg(quote_ident(f->name), h->qualified()));
    return s.step() ? s.column(0, f->type) : QVariant();
}

Lease::~Lease() {
    if (!h_)
        return;
    try {
        e_.release(h_);
    } catch (const DbError&) {
        // Only an exclusive file is closed on release; one that cannot be detached now stays
        // open until the next release_unused() and keeps its lock that long.
    }
}

FileHandle* Lease::keep() {
    FileHandle* h = h_;
    h_ = nullptr;
    return h;
}

bool Engine::holds_write_lock(const FileHandle* h) const {
    return depth_ > 0 && !lost_ && h->conn && h->conn->tx_level > 0;
}

void Engine::begin() {
    if (depth_ > 0)
        for (auto& c : conns_)
            guard(c.get(), true);
    if (++depth_ == 1)
        ++tx_serial_;
    for (auto& c : conns_) {
        if (c->files.empty() || c->tx_level != depth_ - 1)
            continue;
        if (c->tx_level == 0) {
            c->exec(QStringLiteral("BEGIN IMMEDIATE"));
            // With the write lock held no file can be replaced any more; one replaced before
            // is reopened, so that nothing is written into a file that is gone.
            if (reopen_replaced(c.get()))
                c->exec(QStringLiteral("BEGIN IMMEDIATE"));
        } else
            c->run(QStringLiteral("SAVEPOINT sp%1").arg(depth_));
        c->tx_level = depth_;
    }
}

void Engine::commit() {
    if (depth_ == 0)
        throw DbError(QStringLiteral("Keine Transaktion aktiv."));
    for (auto& c : conns_)
        if (c->tx_level == depth_)
            guard(c.get(), true); // the caller's Transaction rolls back the other connections
    DbError* first_error = nullptr;
    std::unique_ptr<DbError> held;
    for (auto& c : conns_) {
        if (c->tx_level != depth_)
            continue;
        try {
            if (depth_ == 1)
                c->exec(QStringLiteral("COMMIT"));
            else
                c->run(QStringLiteral("RELEASE sp%1").arg(depth_));
            --c->tx_level;
        } catch (const DbError& e) {
            if (!first_error) {
                held = std::make_unique<DbError>(e);
                first_error = held.get();
            }
        }
    }
    if (first_error) // the caller's Transaction rolls back what is still open
        throw *first_error;
    if (--depth_ == 0)
        close_idle_exclusive();
}

void Engine::rollback() noexcept {
    if (depth_ == 0)
        return;
    for (auto& c : conns_) {
        if (c->tx_level != depth_)
            continue;
        try {
            if (depth_ == 1)
                c->exec(QStringLiteral("ROLLBACK"));
            else
                c->exec(QStringLiteral("ROLLBACK TO sp%1; RELEASE sp%1").arg(depth_));
        } catch (const DbError&) {
            // A failed rollback leaves no transaction open: SQLite has rolled it back itself.
        }
        --c->tx_level;
    }
    if (--depth_ == 0)
        lost_ = false;
    // Buffers read inside the transaction may show rows that are gone now.
    for (auto& h : handles_)
        bump(h.get());
    if (depth_ == 0)
        close_idle_exclusive();
}

} // namespace velunda
