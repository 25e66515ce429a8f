#pragma once

#include "filter.h"
#include "tabledef.h"

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace velunda {

namespace detail {
class Connection;
class Stmt;
} // namespace detail

// One open table file. All cursors on the same file share it, so they see each other's
// stored changes; `generation` counts the changes.
struct FileHandle {
    QString path;
    detail::Connection* conn = nullptr;
    QString schema; // the connection's name for the file ("main" or "fN")
    QString table;  // the one table the file holds
    TableDef def;
    int refs = 0;
    quint64 generation = 0; // raised on every stored change; unique across the engine's files
    quint64 layout = 1;     // bumped when schema name or indexes change
    quint64 file_id = 0; // device and inode when attached; another one means the file was replaced
    qint64 data_version = 0;    // SQLite's count of other programs' commits, as last seen
    FileHandle* host = nullptr; // a table kept inside another table file: that file
    QString select_row_sql;     // all columns of one row by rowid
    QString insert_sql;         // all columns but the key
    // Filter texts compiled against `def` while the layout stays: the counters, the rate lookup
    // and the calculation set the same few texts again and again.
    QHash<QString, CompiledFilter> filters;
    QHash<QString, FilterTemplate> filter_shapes;
    quint64 filters_layout = 0;
    // UPDATE statements by the fields they set, for the same layout.
    QHash<QVector<bool>, QString> update_sql;
    quint64 update_sql_layout = 0;
    // Column lists of read_columns and read_row with their types, for the same layout.
    QHash<QStringList, std::pair<QString, QVector<FieldType>>> column_lists;
    quint64 column_lists_layout = 0;
    // Where a field name at an address was found last (Cursor::field_index), in a slot chosen
    // by the address: the names asked for are few and fixed, a clash only costs a search.
    struct FieldHint {
        const void* name = nullptr;
        int field = 0;
    };
    std::array<FieldHint, 256> field_hints{};
    // "schema"."table", built again only when either changed (every statement names it)
    const QString& qualified() const;

private:
    mutable QString qualified_, qualified_schema_, qualified_table_;
};

// A statement a cursor keeps for its frequent calls; valid while its connection's cache is.
struct StmtSlot {
    void* stmt = nullptr;
    const void* conn = nullptr;
    quint64 epoch = 0;
};

// The table engine: table files (one SQLite database per table), their connections, and
// transactions. Files of the database folder share one connection (each attached), so a change
// that spans tables commits atomically; SQLite allows main plus ten attached files on it.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Table files. Paths are file paths; file operations act on exact names only.
    static bool table_exists(const QString& path);
    // A table of ours kept inside a table file beside that file's own table, so that every
    // transaction over the file covers it: "<folder>/reise.db#reisetag". Cursors open it by this
    // path like a file; create_table and delete_table create and drop it inside its host, whose
    // own table is the one named as the file.
    static QString guest_path(const QString& host, const QString& table);
    static bool is_guest(const QString& path);
    // A table file, or a table inside its host file, exists.
    bool exists(const QString& path);
    // Built under a temporary name and renamed when complete; `fill`, when given, stores the
    // first rows into the file under its temporary name (through this engine, its cursors
    // closed when it returns), so that the table appears with them or not at all.
    void create_table(const QString& path, const TableDef& def,
                      const std::function<void(const QString& building)>& fill = {});
    void rename_table(const QString& from, const QString& to); // also moves to another folder
    void delete_table(const QString& path);
    // Puts a complete table file in the place of another in one atomic step (a rename over it),
    // holding the old file's exclusive lock meanwhile, so that no other program writes into the
    // file that is replaced; every connection of every program reopens the new one before its
    // next change. Throws a "busy" DbError when another program keeps writing.
    void replace_table(const QString& source, const QString& target);
    TableDef read_definition(const QString& path);
    bool is_in_use(const QString& path) const;

    // Indexes of a table file (open or not).
    QVector<IndexDef> indexes(const QString& path);
    void add_index(const QString& path, const IndexDef& ix);
    void delete_index(const QString& path, const QString& name);
    // Makes the file's indexes exactly the given ones (drops others, creates missing or changed).
    void ensure_indexes(const QString& path, const QVector<IndexDef>& wanted);
    // Verifies the table and its indexes and re-creates every index from its definition.
    void repair_indexes(const QString& path);

    // Transactions over every open connection; nested calls use savepoints.
    void begin();
    void commit();
    void rollback() noexcept;
    int transaction_depth() const { return depth_; }
    // Counts the outermost transactions begun: the same number, still in a transaction, is the
    // same transaction.
    quint64 transaction_serial() const { return tx_serial_; }
    // The file's connection is inside a transaction of ours, which holds the write lock from its
    // start: no other program changes the file until it ends.
    bool holds_write_lock(const FileHandle* h) const;

    // Writes are durable when they return (rollback journal, synchronous=FULL); this waits for
    // nothing more and exists for the callers that name the moment.
    void flush() {}

    // Problems SQLite finds in a table file and its indexes; empty when it is sound.
    QStringList check_table(const QString& path);
    // The largest value of a column over all rows (null when there is none).
    QVariant max_value(const QString& path, const QString& column);

    // While another program holds the database, SQLite waits up to five seconds. With a hook
    // (one for the process) it waits as long as the hook, called every few milliseconds,
    // returns true. Returns the previous hook.
    static std::function<bool()> set_wait_hook(std::function<bool()> hook);

    // Open connections; the tables of one database folder share one.
    int connection_count() const { return int(conns_.size()); }
    // Both files are open on the same connection (so one transaction covers them atomically).
    bool shares_connection(const QString& a, const QString& b) const;

    // Detaches every file no cursor uses.
    void release_unused();

    // For cursors.
    FileHandle* acquire(const QString& path, bool exclusive);
    void release(FileHandle* h);
    void changed(FileHandle* h) { bump(h); }
    // The file's change count: bumped by this program's changes and, seen at this call, by
    // another program's commits; a file another program replaced is reopened first. What was
    // read at the same count is still what the file holds.
    quint64 version(FileHandle* h);
    detail::Stmt prepare(FileHandle* h, const QString& sql);
    detail::Stmt prepare(FileHandle* h, const QString& sql, StmtSlot& slot);
    void exec(FileHandle* h, const QString& sql);

    static QString canonical(const QString& path);

private:
    FileHandle* find(const QString& canonical_path) const;
    FileHandle* acquire_guest(const QString& host, const QString& table, bool exclusive);
    void create_guest(const QString& host, const QString& table, const TableDef& def);
    void follow_host(FileHandle* host, bool reload); // after the host was attached anew
    void close_handle(FileHandle* h);                // detach or close; refs must be 0
    void close_unused(const QString& canonical_path, const QString& action);
    void load_definition(FileHandle* h);
    detail::Connection* connection_for(const QString& path, bool exclusive);
    void attach(detail::Connection* c, FileHandle* h);
    void rebuild_connection(detail::Connection* c);
    void join_transaction(detail::Connection* c);
    void close_idle_exclusive();
    void guard(detail::Connection* c, bool writes);
    bool reopen_replaced(detail::Connection* c);
    static bool writes(detail::Connection* c, const QString& sql);
    void bump(FileHandle* h) { h->generation = ++generations_; }

    std::vector<std::unique_ptr<detail::Connection>> conns_;
    std::vector<std::unique_ptr<FileHandle>> handles_;
    QHash<QString, QString> resolved_; // a path as given to its canonical form
    int depth_ = 0;
    quint64 tx_serial_ = 0;
    quint64 generations_ = 0;
    bool lost_ = false; // SQLite rolled the open transaction back by itself
};

// A file acquired for the length of a scope; released however the scope ends.
class Lease {
public:
    Lease(Engine& e, const QString& path, bool exclusive = false)
        : e_(e), h_(e.acquire(path, exclusive)) {}
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    FileHandle* operator->() const { return h_; }
    FileHandle* get() const { return h_; }
    FileHandle* keep(); // the caller takes over the release

private:
    Engine& e_;
    FileHandle* h_;
};

// Rolls back unless committed; committing twice is an error.
class Transaction {
public:
    explicit Transaction(Engine& e) : e_(e) { e_.begin(); }
    ~Transaction() {
        if (!done_)
            e_.rollback(); // never throws: SQLite ends a transaction whose rollback failed
    }
    void commit() {
        if (done_)
            throw DbError(QStringLiteral("Die Transaktion ist bereits abgeschlossen."));
        e_.commit();
        done_ = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Engine& e_;
    bool done_ = false;
};

} // namespace velunda
