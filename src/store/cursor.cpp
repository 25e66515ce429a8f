#include "cursor.h"

#include "base.h"
#include "sqlite_util.h"

#include <algorithm>
#include <cstring>

namespace velunda {

using detail::quote_ident;
using detail::Stmt;

namespace {

// A filter text compiled once for the file's layout; a text that does not compile throws each
// time. Texts that embed a value (a record key) would pile up, so the store starts afresh when
// it grows large; such a text is made from its shape's template instead of being parsed.
CompiledFilter compiled_filter(FileHandle* h, const QString& expr) {
    if (h->filters_layout != h->layout) {
        h->filters.clear();
        h->filter_shapes.clear();
        h->filters_layout = h->layout;
    }
    if (auto it = h->filters.constFind(expr); it != h->filters.constEnd())
        return *it;
    CompiledFilter c;
    QString shape;
    QStringList values;
    if (filter_shape(expr, shape, values)) {
        auto t = h->filter_shapes.constFind(shape);
        if (t == h->filter_shapes.constEnd() || !fill_filter(*t, values, c)) {
            FilterTemplate made;
            c = compile_filter(expr, h->def, &made);
            if (h->filter_shapes.size() >= 256)
                h->filter_shapes.clear();
            h->filter_shapes.insert(shape, made);
        }
    } else {
        c = compile_filter(expr, h->def);
    }
    if (h->filters.size() >= 256)
        h->filters.clear();
    h->filters.insert(expr, c);
    return c;
}

QString where_clause(const CompiledFilter& f) {
    return f.sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + f.sql;
}

// Binds a filter's values from parameter `i` on; returns the next parameter's number.
int bind_params(Stmt& s, const CompiledFilter& f, int i = 1) {
    for (const auto& p : f.params)
        s.bind(i++, p.type, p.value);
    return i;
}

// Deletes the rows of a compiled filter and tells the other cursors; returns their number.
int delete_where(Engine& engine, FileHandle* h, const CompiledFilter& f) {
    int n = 0;
    {
        Stmt s =
            engine.prepare(h, QStringLiteral("DELETE FROM ") + h->qualified() + where_clause(f));
        bind_params(s, f);
        s.run();
        n = sqlite3_changes(sqlite3_db_handle(s.get()));
    }
    engine.changed(h);
    return n;
}

} // namespace

Cursor::Cursor(Engine& engine, QString name) : engine_(engine), name_(std::move(name)) {}

Cursor::~Cursor() {
    if (h_)
        engine_.release(h_);
}

void Cursor::require_open() const {
    if (state_ == State::Inactive)
        throw DbError(QStringLiteral("Die Tabelle '%1' ist nicht geöffnet.")
                          .arg(name_.isEmpty() ? path_ : name_));
}

const TableDef& Cursor::def() const {
    require_open();
    return h_->def;
}

void Cursor::not_editing() const {
    throw DbError(QStringLiteral("Die Tabelle '%1' ist nicht im Bearbeitungsmodus.")
                      .arg(name_.isEmpty() ? path_ : name_));
}

void Cursor::set_path(const QString& path) {
    close();
    path_ = path;
}

void Cursor::set_table(const QString& path) {
    close();
    index_name_.clear();
    index_fields_.clear();
    filter_.clear();
    path_ = path;
}

void Cursor::open() {
    if (is_open())
        return;
    if (path_.isEmpty())
        throw DbError(QStringLiteral("Für '%1' ist keine Tabelle angegeben.").arg(name_));
    h_ = engine_.acquire(path_, exclusive_);
    try {
        compiled_layout_ = 0;
        compile();
    } catch (...) {
        engine_.release(h_);
        h_ = nullptr;
        throw;
    }
    state_ = State::Browse;
    buf_ = QVector<QVariant>(h_->def.fields.size());
    buf_row_ = 0;
    changed_ = QVector<bool>(h_->def.fields.size(), false);
    list_valid_ = false;
    rows_.clear();
    decltype(row_pos_)().swap(row_pos_);
    pending_ = true;
}

// Only the first rows: a small selection is listed whole by the same statement, a large one
// when it is needed (a move, a count), so that opening or filtering a cursor never lists a
// whole table. The record itself is read when a value is asked for.
void Cursor::seek_first() const {
    constexpr int kWhole = 16;
    off_list_ = false;
    cur_ = 0;
    rows_.clear();
    decltype(row_pos_)().swap(row_pos_);
    {
        Stmt st = engine_.prepare(h_, QStringLiteral("SELECT rowid FROM ") + h_->qualified() +
                                          where_sql({}) + QStringLiteral(" ORDER BY ") +
                                          order_sql_ + QStringLiteral(" LIMIT %1").arg(kWhole + 1));
        bind_filter(st);
        while (int(rows_.size()) <= kWhole && st.step())
            rows_.push_back(sqlite3_column_int64(st.get(), 0));
    }
    const qint64 first = rows_.empty() ? 0 : rows_.front();
    list_valid_ = int(rows_.size()) <= kWhole;
    list_gen_ = h_->generation;
    if (!list_valid_)
        rows_.clear();
    stand_on_first(first);
}

// The first record of a listed selection, else by a statement of its own.
void Cursor::find_first() const {
    if (!(list_valid_ && list_gen_ == h_->generation && compiled_layout_ == h_->layout))
        seek_first();
    else
        stand_on_first(rows_.empty() ? 0 : rows_.front());
}

// The position on the selection's first record (0: none), read when a value is asked for.
void Cursor::stand_on_first(qint64 row) const {
    pending_ = false;
    off_list_ = false;
    cur_ = row;
    pos_ = row == 0 ? -1 : 0;
    bof_ = true;
    eof_ = row == 0;
    unread_ = true;
}

void Cursor::open_exclusive() {
    close();
    exclusive_ = true;
    try {
        open();
    } catch (...) {
        exclusive_ = false;
        throw;
    }
    exclusive_ = false;
}

void Cursor::close() {
    if (!is_open())
        return;
    state_ = State::Inactive;
    modified_ = false;
    // The kept statements name this table; the next file on the same connection needs its own.
    select_slot_ = {};
    insert_slot_ = {};
    for (auto& slot : block_slots_)
        slot = {};
    block_sql_layout_ = 0;
    block_.clear();
    rows_.clear();
    row_pos_.clear();
    kept_.clear();
    buf_row_ = 0;
    list_valid_ = false;
    cur_ = 0;
    pos_ = -1;
    eof_ = bof_ = true;
    pending_ = false;
    engine_.release(h_);
    h_ = nullptr;
}

QString Cursor::index_fields() const {
    if (!index_fields_.isEmpty())
        return index_fields_;
    if (!h_)
        return {};
    if (!index_name_.isEmpty())
        if (const IndexDef* ix = h_->def.index(index_name_))
            return ix->fields;
    for (const auto& ix : h_->def.indexes)
        if (ix.primary)
            return ix.fields;
    return {};
}

// Compiles filter and order against the file's current layout.
void Cursor::compile() {
    if (compiled_layout_ == h_->layout)
        return;
    const TableDef& d = h_->def;
    QString fields;
    if (!index_name_.isEmpty()) {
        const IndexDef* ix = d.index(index_name_);
        if (!ix)
            throw DbError(QStringLiteral("Der Index '%1' existiert nicht.").arg(index_name_));
        fields = ix->fields;
    } else {
        fields = index_fields_;
    }
    QStringList order;
    // The record key of a table with one is its row id: ordered by it, a selection is sorted
    // here instead of by a temporary tree of SQLite's.
    const bool one_key = std::count_if(d.fields.begin(), d.fields.end(), [](const FieldDef& f) {
                             return f.type == FieldType::AutoInc;
                         }) == 1;
    bool by_rowid = true;
    QVector<int> order_index;
    for (const QString& f : fields.split(u';', Qt::SkipEmptyParts)) {
        const int i = d.field_index(f.trimmed());
        if (i < 0)
            throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(f.trimmed()));
        const FieldDef& fd = d.fields[i];
        order << quote_ident(fd.name);
        order_index << i;
        by_rowid = by_rowid && one_key && fd.type == FieldType::AutoInc;
    }
    order << QStringLiteral("rowid");
    order_sql_ = order.join(u", ");
    by_rowid_ = by_rowid;
    order_index_ = order_index;
    compiled_ = compiled_filter(h_, filter_);
    watch();
    compiled_layout_ = h_->layout;
    list_valid_ = false;
}

// A change of no other field keeps the selection and its order.
void Cursor::watch() {
    const TableDef& d = h_->def;
    watched_.fill(false, d.fields.size());
    for (int i : order_index_)
        watched_[i] = true;
    for (const QString& f : compiled_.columns)
        watched_[d.field_index(f)] = true;
}

void Cursor::set_index_name(const QString& name) {
    if (is_open())
        check_browse_mode();
    QString old_name = index_name_, old_fields = index_fields_;
    index_name_ = name;
    index_fields_.clear();
    if (!is_open())
        return;
    compiled_layout_ = 0;
    try {
        compile();
    } catch (...) {
        index_name_ = old_name;
        index_fields_ = old_fields;
        compiled_layout_ = 0;
        compile();
        throw;
    }
    // The current record stays current; its place in the new order is found when the cursor
    // moves or counts (opening a table no longer lists every row id).
    if (!pending_)
        settle();
}

void Cursor::set_index_fields(const QString& fields) {
    if (is_open())
        check_browse_mode();
    QString old_name = index_name_, old_fields = index_fields_;
    index_fields_ = fields;
    index_name_.clear();
    if (!is_open())
        return;
    compiled_layout_ = 0;
    try {
        compile();
    } catch (...) {
        index_name_ = old_name;
        index_fields_ = old_fields;
        compiled_layout_ = 0;
        compile();
        throw;
    }
    // The current record stays current; its place in the new order is found when the cursor
    // moves or counts (opening a table no longer lists every row id).
    if (!pending_)
        settle();
}

void Cursor::set_filter(const QString& expr) {
    if (!is_open()) {
        filter_ = expr;
        return;
    }
    if (expr == filter_ && compiled_layout_ == h_->layout) {
        // The same selection again (the counters switch between two users' filters): only
        // read anew.
        check_browse_mode();
        list_valid_ = false;
        pending_ = true;
        scrolled();
        return;
    }
    CompiledFilter c = compiled_filter(h_, expr); // throws before anything changes
    check_browse_mode();
    keep_list();
    filter_ = expr;
    compiled_ = c;
    watch();
    list_valid_ = false;
    if (take_kept_list()) {
        first();
    } else {
        pending_ = true;
        scrolled();
    }
}

namespace {
constexpr size_t kKeptLists = 4, kKeptRows = 4096;
} // namespace

void Cursor::keep_list() {
    if (!list_valid_ || list_gen_ != h_->generation || compiled_layout_ != h_->layout ||
        rows_.size() > kKeptRows)
        return;
    std::erase_if(kept_, [&](const KeptList& k) { return k.filter == filter_; });
    if (kept_.size() >= kKeptLists)
        kept_.erase(kept_.begin());
    kept_.push_back({filter_, order_sql_, list_gen_, h_->layout, rows_});
}

// The selection of the filter now set, when it was kept and the file has not changed since (by
// this or another program).
bool Cursor::take_kept_list() {
    auto it = std::find_if(kept_.begin(), kept_.end(), [&](const KeptList& k) {
        return k.filter == filter_ && k.order == order_sql_ && k.layout == h_->layout;
    });
    if (it == kept_.end())
        return false;
    const bool current = it->generation == engine_.version(h_) && it->layout == h_->layout;
    if (current) {
        rows_.swap(it->rows);
        decltype(row_pos_)().swap(row_pos_);
        list_valid_ = true;
        list_gen_ = it->generation;
    }
    kept_.erase(it);
    return current;
}

void Cursor::refresh() {
    require_open();
    check_browse_mode();
    list_valid_ = false;
    ensure_list();
    resolve();
    settle();
}

QString Cursor::where_sql(const QString& extra) const {
    QStringList parts;
    if (!compiled_.sql.isEmpty())
        parts << compiled_.sql;
    if (!extra.isEmpty())
        parts << extra;
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

int Cursor::bind_filter(Stmt& s) const {
    return bind_params(s, compiled_);
}

void Cursor::ensure_list() const {
    if (list_valid_ && list_gen_ == h_->generation && compiled_layout_ == h_->layout)
        return;
    requery();
}

void Cursor::requery() const {
    const_cast<Cursor*>(this)->compile();
    std::vector<qint64> old;
    old.swap(rows_);
    // A fresh map: clear() would keep the buckets of the largest list ever held and wipe them
    // on every requery.
    decltype(row_pos_)().swap(row_pos_);
    {
        Stmt s = engine_.prepare(
            h_, QStringLiteral("SELECT rowid FROM ") + h_->qualified() + where_sql({}) +
                    (by_rowid_ ? QString() : QStringLiteral(" ORDER BY ") + order_sql_));
        bind_filter(s);
        while (s.step())
            rows_.push_back(sqlite3_column_int64(s.get(), 0));
    }
    if (by_rowid_ && !std::is_sorted(rows_.begin(), rows_.end()))
        std::sort(rows_.begin(), rows_.end());
    list_valid_ = true;
    list_gen_ = h_->generation;
    if (pending_)
        find_first();
    else
        locate_position(old);
}

QVariantList Cursor::selection_values(QStringView field) {
    require_open();
    compile();
    const FieldDef& f = h_->def.fields[field_index(field)];
    std::vector<std::pair<qint64, QVariant>> rows;
    {
        Stmt s = engine_.prepare(
            h_, QStringLiteral("SELECT ") + quote_ident(f.name) + QStringLiteral(",rowid FROM ") +
                    h_->qualified() + where_sql({}) +
                    (by_rowid_ ? QString() : QStringLiteral(" ORDER BY ") + order_sql_));
        bind_filter(s);
        while (s.step())
            rows.emplace_back(sqlite3_column_int64(s.get(), 1), s.column(0, f.type));
    }
    // in the order the cursor lists them
    if (by_rowid_)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    QVariantList out;
    out.reserve(qsizetype(rows.size()));
    for (auto& r : rows)
        out << std::move(r.second);
    return out;
}

// Finds the current record in a fresh list. A record that left the selection (changed or
// deleted) stays current, off the list, until the cursor moves: pos_ then names the place where
// it stood, so that next() continues with its successor and prior() with its predecessor.
void Cursor::locate_position(const std::vector<qint64>& old) const {
    const bool was_off = off_list_;
    off_list_ = false;
    // Where it stood (the usual case): no search through the list.
    if (cur_ != 0 && pos_ >= 0 && pos_ < int(rows_.size()) && rows_[pos_] == cur_)
        return;
    if (cur_ != 0 && !rows_.empty()) {
        if (row_pos_.empty())
            for (int i = 0; i < int(rows_.size()); ++i)
                row_pos_.emplace(rows_[i], i);
        auto it = row_pos_.find(cur_);
        if (it != row_pos_.end()) {
            pos_ = it->second;
            return;
        }
    }
    if (state_ == State::Insert) {
        if (rows_.empty())
            pos_ = -1;
        return;
    }
    const bool known_place = cur_ != 0 && pos_ >= 0 && pos_ <= int(old.size()) &&
                             (was_off || (pos_ < int(old.size()) && old[pos_] == cur_));
    if (known_place) {
        int gap = int(rows_.size());
        for (int i = was_off ? pos_ : pos_ + 1; i < int(old.size()); ++i) {
            auto it = row_pos_.find(old[i]);
            if (it != row_pos_.end()) {
                gap = it->second;
                break;
            }
        }
        pos_ = gap;
        off_list_ = true;
        return;
    }
    if (rows_.empty()) {
        pos_ = -1;
        cur_ = 0;
        return;
    }
    pos_ = std::clamp(pos_, 0, int(rows_.size()) - 1);
    cur_ = rows_[pos_];
}

// Reads the current record; one that was deleted meanwhile gives way to its successor (or to the
// last record). False when there is no record.
bool Cursor::settle() const {
    if (cur_ != 0 && load_current())
        return true;
    ensure_list();
    if (cur_ != 0 && load_current())
        return true;
    off_list_ = false;
    if (rows_.empty()) {
        pos_ = -1;
        cur_ = 0;
        load_current();
        return false;
    }
    pos_ = std::clamp(pos_, 0, int(rows_.size()) - 1);
    cur_ = rows_[pos_];
    return load_current();
}

bool Cursor::load_current() const {
    unread_ = false;
    // The row read at the same change count, inside a transaction that keeps every other program
    // out, is still what the buffer holds: a lookup that returns to it reads nothing.
    if (cur_ != 0 && buf_row_ == cur_ && row_gen_ == h_->generation && engine_.holds_write_lock(h_))
        return true;
    const int n = h_->def.fields.size();
    buf_ = QVector<QVariant>(n);
    buf_row_ = 0;
    row_gen_ = h_->generation;
    if (cur_ == 0)
        return true;
    Stmt s = engine_.prepare(h_, h_->select_row_sql, select_slot_);
    s.bind_int(1, cur_);
    if (!s.step())
        return false;
    for (int i = 0; i < n; ++i)
        buf_[i] = s.column(i, h_->def.fields[i].type);
    buf_row_ = cur_;
    return true;
}

namespace {
constexpr int kBlock = 64; // rows read ahead in one statement while a cursor walks
} // namespace

// A walk reads its next rows with one statement and one read transaction instead of one of
// each per row; a change of the file (by any cursor of this program) discards them.
bool Cursor::load_ahead() const {
    if (cur_ == 0 || off_list_ || pos_ < 0 || pos_ >= int(rows_.size()) || rows_[pos_] != cur_)
        return load_current();
    if (block_gen_ != h_->generation)
        block_.clear();
    auto it = block_.find(cur_);
    if (it == block_.end()) {
        block_.clear();
        // The last row alone is read as such; a short rest of the list with as few marks as
        // serve it (1 << k of them), since every mark costs the statement.
        const int rest = std::min(kBlock, int(rows_.size()) - pos_);
        if (rest <= 1)
            return load_current();
        int k = 1;
        while ((1 << k) < rest)
            ++k;
        if (block_sql_layout_ != h_->layout) {
            for (auto& slot : block_slots_)
                slot = {};
            for (auto& text : block_sql_)
                text.clear();
            block_sql_layout_ = h_->layout;
        }
        QString& sql = block_sql_[k];
        if (sql.isEmpty()) {
            QStringList marks;
            for (int i = 0; i < (1 << k); ++i)
                marks << QStringLiteral("?");
            sql = h_->select_row_sql;
            sql.replace(QStringLiteral("SELECT "), QStringLiteral("SELECT rowid,"));
            sql.replace(QStringLiteral(" WHERE rowid=?"),
                        QStringLiteral(" WHERE rowid IN (") + marks.join(u',') + u')');
        }
        const int n = h_->def.fields.size();
        Stmt s = engine_.prepare(h_, sql, block_slots_[k]);
        for (int i = 0; i < (1 << k); ++i)
            s.bind_int(i + 1, i < rest ? rows_[pos_ + i] : 0);
        while (s.step()) {
            QVector<QVariant> row(n);
            for (int i = 0; i < n; ++i)
                row[i] = s.column(i + 1, h_->def.fields[i].type);
            block_.emplace(sqlite3_column_int64(s.get(), 0), std::move(row));
        }
        block_gen_ = h_->generation;
        it = block_.find(cur_);
        if (it == block_.end())
            return load_current();
    }
    buf_ = std::move(it->second);
    unread_ = false;
    block_.erase(it);
    buf_row_ = cur_;
    row_gen_ = h_->generation;
    return true;
}

bool Cursor::fire(Handler& h) {
    if (!events_on_ || !h)
        return true;
    try {
        h(*this);
    } catch (const Abort&) {
        return false;
    }
    return true;
}

void Cursor::scrolled() {
    fire(events.after_scroll);
}

void Cursor::check_browse_mode() {
    if (!editing())
        return;
    if (modified_ ? !post() : !cancel())
        throw Abort{};
}

void Cursor::first() {
    require_open();
    check_browse_mode();
    ensure_list();
    stand_on_first(rows_.empty() ? 0 : rows_[0]);
    scrolled();
}

void Cursor::last() {
    require_open();
    check_browse_mode();
    ensure_list();
    pending_ = false;
    off_list_ = false;
    pos_ = int(rows_.size()) - 1;
    cur_ = rows_.empty() ? 0 : rows_.back();
    eof_ = true;
    bof_ = rows_.empty();
    load_current();
    scrolled();
}

void Cursor::next() {
    require_open();
    check_browse_mode();
    ensure_list();
    resolve();
    // Off the list, pos_ already names the successor.
    const int to = off_list_ ? pos_ : pos_ + 1;
    if (to < int(rows_.size())) {
        off_list_ = false;
        pos_ = to;
        cur_ = rows_[pos_];
        bof_ = eof_ = false;
        load_ahead();
        scrolled();
    } else {
        eof_ = true;
    }
}

void Cursor::prior() {
    require_open();
    check_browse_mode();
    ensure_list();
    resolve();
    if (pos_ > 0) {
        off_list_ = false;
        cur_ = rows_[--pos_];
        bof_ = eof_ = false;
        load_current();
        scrolled();
    } else {
        bof_ = true;
    }
}

int Cursor::record_count() {
    require_open();
    ensure_list();
    resolve();
    return int(rows_.size());
}

int Cursor::rec_no() {
    require_open();
    ensure_list();
    resolve();
    return std::min(pos_ + 1, int(rows_.size()));
}

bool Cursor::goto_row(qint64 row_id) {
    require_open();
    check_browse_mode();
    ensure_list();
    resolve();
    if (row_pos_.empty())
        for (int i = 0; i < int(rows_.size()); ++i)
            row_pos_.emplace(rows_[i], i);
    auto it = row_pos_.find(row_id);
    if (it == row_pos_.end())
        return false;
    off_list_ = false;
    pos_ = it->second;
    cur_ = row_id;
    bof_ = eof_ = false;
    load_current();
    scrolled();
    return true;
}

bool Cursor::find_where(const QString& cond, const QVector<CompiledFilter::Param>& params) {
    require_open();
    check_browse_mode();
    ensure_list();
    resolve();
    qint64 found = 0;
    {
        Stmt s = engine_.prepare(h_, QStringLiteral("SELECT rowid FROM ") + h_->qualified() +
                                         where_sql(cond) + QStringLiteral(" ORDER BY ") +
                                         order_sql_ + QStringLiteral(" LIMIT 1"));
        int i = bind_filter(s);
        for (const auto& p : params)
            s.bind(i++, p.type, p.value);
        if (s.step())
            found = sqlite3_column_int64(s.get(), 0);
    }
    return found != 0 && goto_row(found);
}

namespace {

// "A;B" with values: a condition and its parameters.
QString key_condition(const TableDef& d, const QString& fields, const QVariantList& values,
                      QVector<CompiledFilter::Param>& params, bool nocase, const char* op) {
    QStringList names = fields.split(u';', Qt::SkipEmptyParts);
    QStringList conds;
    const int n = std::min<int>(names.size(), values.size());
    if (n == 0)
        throw DbError(QStringLiteral("Kein Suchschlüssel angegeben."));
    for (int i = 0; i < n; ++i) {
        const FieldDef* f = d.field(names[i].trimmed());
        if (!f)
            throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(names[i].trimmed()));
        QVariant v = detail::coerce(*f, values[i]);
        if (!v.isValid()) {
            conds << quote_ident(f->name) + QStringLiteral(" IS NULL");
            continue;
        }
        QString c = quote_ident(f->name) + u' ' + QLatin1String(op) + QStringLiteral(" ?");
        if (nocase && f->type == FieldType::String)
            c += QStringLiteral(" COLLATE NOCASE");
        conds << c;
        params << CompiledFilter::Param{f->type, v};
    }
    return conds.join(QStringLiteral(" AND "));
}

} // namespace

bool Cursor::find_key(const QVariantList& key) {
    require_open();
    QVector<CompiledFilter::Param> params;
    QString cond = key_condition(h_->def, index_fields(), key, params, false, "=");
    return find_where(cond, params);
}

void Cursor::find_nearest(const QVariantList& key) {
    require_open();
    QStringList names = index_fields().split(u';', Qt::SkipEmptyParts);
    const int n = std::min<int>(names.size(), key.size());
    QStringList cols, marks;
    QVector<CompiledFilter::Param> params;
    for (int i = 0; i < n; ++i) {
        const FieldDef* f = h_->def.field(names[i].trimmed());
        cols << quote_ident(f->name);
        marks << QStringLiteral("?");
        params << CompiledFilter::Param{f->type, detail::coerce(*f, key[i])};
    }
    if (n == 0 ||
        !find_where(u'(' + cols.join(u',') + QStringLiteral(") >= (") + marks.join(u',') + u')',
                    params))
        last();
}

bool Cursor::locate(const QString& fields, const QVariantList& values, bool case_insensitive) {
    require_open();
    QVector<CompiledFilter::Param> params;
    QString cond = key_condition(h_->def, fields, values, params, case_insensitive, "=");
    return find_where(cond, params);
}

namespace {

// Names mostly come from the same literals and lists: where a text at this address was found
// last time is checked first (a hint only, confirmed by comparing the name). -1: no such field.
template <class View> int hinted_field(FileHandle* h, View name) {
    const auto at = quintptr(name.data());
    FileHandle::FieldHint& hint = h->field_hints[((at >> 4) ^ (at >> 12)) % h->field_hints.size()];
    if (hint.name == name.data() && hint.field < h->def.fields.size()) {
        // Compared inline: names are short, and this runs for every access by name.
        const QString& known = h->def.fields[hint.field].name;
        bool same = known.size() == name.size();
        if constexpr (std::is_same_v<View, QStringView>)
            same = same && std::memcmp(known.constData(), name.data(),
                                       size_t(name.size()) * sizeof(QChar)) == 0;
        else
            same = same && QStringView(known) == name;
        if (same)
            return hint.field;
    }
    int i = -1;
    if constexpr (std::is_same_v<View, QStringView>)
        i = h->def.field_index(name);
    else
        i = h->def.field_index(QString(name));
    if (i >= 0)
        hint = {name.data(), i};
    return i;
}

} // namespace

template <class View> int Cursor::hinted_field_index(View name) const {
    require_open();
    const int i = hinted_field(h_, name);
    if (i < 0)
        throw DbError(QStringLiteral("Das Feld '%1' wurde in der Tabelle '%2' nicht gefunden.")
                          .arg(name.toString(), h_->def.name));
    return i;
}

int Cursor::field_index(QStringView name) const {
    return hinted_field_index(name);
}

int Cursor::field_index(QLatin1StringView name) const {
    return hinted_field_index(name);
}

QVariant Cursor::value(int index) const {
    return current(index);
}

const QVariant& Cursor::current(int index) const {
    require_open();
    resolve();
    // Another cursor stored a change: read the row again. A record that left the selection
    // stays current until the cursor moves; only a deleted one gives way to its neighbour.
    if (state_ == State::Browse && (unread_ || row_gen_ != h_->generation) && !load_current())
        settle();
    static const QVariant none;
    return index >= 0 && index < buf_.size() ? buf_.at(index) : none;
}

QVector<QVariant> Cursor::values() const {
    if (field_count() > 0)
        value(0); // reads the row as value() does
    QVector<QVariant> v = buf_;
    v.resize(field_count());
    return v;
}

quint64 Cursor::data_version() const {
    require_open();
    return engine_.version(h_); // a new layout counts as a change too
}

QString Cursor::as_string(QStringView name) const {
    const int i = field_index(name);
    const QVariant& v = current(i);
    if (!v.isValid())
        return {};
    switch (h_->def.fields[i].type) {
    case FieldType::Float:
    case FieldType::Currency:
        return de().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Date:
        return format_date(v.toDate());
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::DateTime:
        return format_datetime(v.toDateTime());
    case FieldType::Logical:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

void Cursor::set_value(int index, const QVariant& v) {
    require_open();
    if (!editing())
        not_editing();
    const FieldDef& f = h_->def.fields.at(index);
    if (f.type == FieldType::AutoInc)
        throw DbError(QStringLiteral("Das Feld '%1' kann nicht geändert werden.").arg(f.name));
    buf_[index] = detail::coerce(f, v);
    buf_row_ = 0;
    changed_[index] = true;
    modified_ = true;
}

bool Cursor::append() {
    require_open();
    check_browse_mode();
    resolve(); // a cancelled insert returns to the first record
    if (!fire(events.before_insert))
        return false;
    buf_ = QVector<QVariant>(h_->def.fields.size());
    buf_row_ = 0;
    unread_ = false;
    changed_.fill(false);
    state_ = State::Insert;
    modified_ = false;
    fire(events.after_insert);
    return true;
}

bool Cursor::edit() {
    require_open();
    if (editing())
        return true;
    resolve();
    if (!settle())
        return append();
    if (!fire(events.before_edit))
        return false;
    const bool read = load_current();
    loaded_tx_ = read && cur_ != 0 && buf_row_ == cur_ && engine_.holds_write_lock(h_)
                     ? engine_.transaction_serial()
                     : 0;
    loaded_ = loaded_tx_ ? buf_ : QVector<QVariant>();
    loaded_gen_ = h_->generation;
    changed_.fill(false);
    state_ = State::Edit;
    modified_ = false;
    fire(events.after_edit);
    return true;
}

namespace {

// The UPDATE of the changed fields by row id; the same few sets of fields come again and again.
const QString& update_sql(FileHandle* h, const QVector<bool>& changed) {
    auto& cache = h->update_sql;
    if (h->update_sql_layout != h->layout) {
        cache.clear();
        h->update_sql_layout = h->layout;
    }
    if (auto it = cache.constFind(changed); it != cache.constEnd())
        return *it;
    const TableDef& d = h->def;
    QStringList sets;
    for (int i = 0; i < d.fields.size(); ++i)
        if (changed[i])
            sets << quote_ident(d.fields[i].name) + QStringLiteral("=?");
    if (cache.size() >= 64)
        cache.clear();
    return *cache.insert(changed, QStringLiteral("UPDATE ") + h->qualified() +
                                      QStringLiteral(" SET ") + sets.join(u',') +
                                      QStringLiteral(" WHERE rowid=?"));
}

void check_required(const TableDef& d, const QVector<QVariant>& buf) {
    for (int i = 0; i < d.fields.size(); ++i)
        if (d.fields[i].required && d.fields[i].type != FieldType::AutoInc && !buf[i].isValid())
            throw DbError(
                QStringLiteral("Das Feld '%1' muss einen Wert haben.").arg(d.fields[i].name));
}

// Runs the file's INSERT with a record's values, the key left to the table; returns the row id.
qint64 insert_values(Stmt& s, const TableDef& d, const QVector<QVariant>& buf) {
    // A borrowed statement comes with every parameter null: only values are bound.
    int p = 1;
    for (int i = 0; i < d.fields.size(); ++i) {
        if (d.fields[i].type == FieldType::AutoInc)
            continue;
        if (buf[i].isValid()) // bind() takes a null of a type as null
            s.bind(p, d.fields[i].type, buf[i]);
        ++p;
    }
    s.run();
    return sqlite3_last_insert_rowid(sqlite3_db_handle(s.get()));
}

// Runs update_sql(changed) for one row; false when no row has that id any more.
bool update_values(Stmt& s, const TableDef& d, const QVector<bool>& changed,
                   const QVector<QVariant>& buf, qint64 row) {
    int p = 1;
    for (int i = 0; i < d.fields.size(); ++i)
        if (changed[i])
            s.bind(p++, d.fields[i].type, buf[i]);
    s.bind_int(p, row);
    s.run();
    return sqlite3_changes(sqlite3_db_handle(s.get())) > 0;
}

// The named fields' values converted as set_value converts them, in the record's layout;
// `given` marks the fields named.
QVector<QVariant> named_values(FileHandle* h, const QStringList& fields, const QVariantList& values,
                               QVector<bool>& given) {
    const TableDef& d = h->def;
    QVector<QVariant> buf(d.fields.size());
    given = QVector<bool>(d.fields.size(), false);
    for (int i = 0; i < fields.size(); ++i) {
        const int k = hinted_field(h, QStringView(fields[i]));
        if (k < 0)
            throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(fields[i]));
        if (d.fields[k].type == FieldType::AutoInc)
            throw DbError(
                QStringLiteral("Das Feld '%1' kann nicht geändert werden.").arg(d.fields[k].name));
        buf[k] = detail::coerce(d.fields[k], values.value(i));
        given[k] = true;
    }
    return buf;
}

} // namespace

bool Cursor::post() {
    require_open();
    if (!editing())
        not_editing();
    if (!fire(events.before_post))
        return false;
    const TableDef& d = h_->def;
    check_required(d, buf_);
    // A field set to what the row holds is not written; nothing written, nothing to announce.
    bool writes = true;
    if (state_ == State::Edit && changed_.contains(true) && loaded_tx_ != 0 &&
        loaded_tx_ == engine_.transaction_serial() && loaded_gen_ == h_->generation &&
        engine_.holds_write_lock(h_)) {
        for (int i = 0; i < changed_.size(); ++i)
            if (changed_[i] && detail::reads_same(loaded_[i], buf_[i]))
                changed_[i] = false;
        writes = changed_.contains(true);
    }
    loaded_ = {};
    loaded_tx_ = 0;
    qint64 row = cur_;
    // The selection as listed before this change, if the change cannot move the record in it.
    bool list_holds = state_ == State::Edit && list_valid_ && list_gen_ == h_->generation &&
                      compiled_layout_ == h_->layout && !off_list_ &&
                      watched_.size() == changed_.size();
    for (int i = 0; list_holds && i < changed_.size(); ++i)
        list_holds = !(changed_[i] && watched_[i]);
    try {
        if (state_ == State::Insert) {
            Stmt s = engine_.prepare(h_, h_->insert_sql, insert_slot_);
            row = insert_values(s, d, buf_);
            for (int i = 0; i < d.fields.size(); ++i)
                if (d.fields[i].type == FieldType::AutoInc)
                    buf_[i] = int(row);
        } else {
            if (changed_.contains(true)) {
                Stmt s = engine_.prepare(h_, update_sql(h_, changed_));
                // Deleted meanwhile through another cursor: the changes must not vanish unseen.
                if (!update_values(s, d, changed_, buf_, cur_))
                    throw DbError(QStringLiteral("Der Datensatz in '%1' wurde inzwischen gelöscht.")
                                      .arg(name_.isEmpty() ? d.name : name_));
            }
        }
    } catch (const DbError& e) {
        if (events_on_ && events.post_error &&
            events.post_error(*this, e) == PostErrorAction::Abort)
            return false;
        throw;
    }
    if (writes)
        engine_.changed(h_);
    buf_row_ = 0; // as stored only once read again
    if (state_ == State::Insert)
        off_list_ = false; // a changed record keeps its place, also off the list
    state_ = State::Browse;
    modified_ = false;
    changed_.fill(false);
    cur_ = row;
    bof_ = eof_ = false;
    row_gen_ = h_->generation;
    if (list_holds)
        list_gen_ = h_->generation;
    else
        list_valid_ = false; // found again lazily, so bulk appends stay cheap
    fire(events.after_post);
    return true;
}

bool Cursor::cancel() {
    require_open();
    if (!editing())
        return true;
    if (!fire(events.before_cancel))
        return false;
    state_ = State::Browse;
    modified_ = false;
    changed_.fill(false);
    settle();
    fire(events.after_cancel);
    return true;
}

bool Cursor::remove() {
    require_open();
    if (state_ == State::Insert)
        return cancel();
    check_browse_mode();
    resolve();
    // The record shown is the one deleted, also when it has just left the selection; one that
    // is gone already is never replaced by a record nobody looked at.
    if (cur_ != 0 && !load_current()) {
        settle();
        throw DbError(QStringLiteral("Der Datensatz in '%1' wurde inzwischen gelöscht.")
                          .arg(name_.isEmpty() ? h_->def.name : name_));
    }
    if (cur_ == 0 && !settle())
        throw DbError(QStringLiteral("Die Tabelle '%1' enthält keinen Datensatz zum Löschen.")
                          .arg(name_.isEmpty() ? h_->def.name : name_));
    if (!fire(events.before_delete))
        return false;
    {
        Stmt s = engine_.prepare(h_, QStringLiteral("DELETE FROM ") + h_->qualified() +
                                         QStringLiteral(" WHERE rowid=?"));
        s.bind_int(1, cur_);
        s.run();
    }
    engine_.changed(h_);
    requery();
    const bool past_end = pos_ >= int(rows_.size());
    settle(); // its successor takes its place
    eof_ = rows_.empty() || past_end;
    bof_ = rows_.empty();
    fire(events.after_delete);
    scrolled();
    return true;
}

int Cursor::remove_selection() {
    require_open();
    if (events_on_ && (events.before_delete || events.after_delete))
        return remove_all();
    check_browse_mode();
    compile();
    const int n = delete_where(engine_, h_, compiled_);
    // Inside the statement's own transaction nothing matches any more: no need to ask.
    rows_.clear();
    decltype(row_pos_)().swap(row_pos_);
    list_valid_ = true;
    list_gen_ = h_->generation;
    stand_on_first(0);
    scrolled();
    return n;
}

int Cursor::remove_all() {
    int n = 0;
    while (!is_empty()) {
        first();
        if (!remove())
            break;
        ++n;
    }
    return n;
}

namespace {

// "A,B" of the named columns, with their types.
QString build_column_list(const TableDef& def, const QStringList& columns,
                          QVector<FieldType>& types) {
    QStringList cols;
    for (const QString& c : columns) {
        const FieldDef* f = def.field(c);
        if (!f)
            throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(c));
        cols << quote_ident(f->name);
        types << f->type;
    }
    return cols.join(u',');
}

// The same with the answer kept per file and layout: the callers ask for the same few lists.
QString column_list(FileHandle* h, const QStringList& columns, QVector<FieldType>& types) {
    if (h->column_lists_layout != h->layout) {
        h->column_lists.clear();
        h->column_lists_layout = h->layout;
    }
    if (auto it = h->column_lists.constFind(columns); it != h->column_lists.constEnd()) {
        types = it->second;
        return it->first;
    }
    QString cols = build_column_list(h->def, columns, types);
    if (h->column_lists.size() >= 64)
        h->column_lists.clear();
    h->column_lists.insert(columns, {cols, types});
    return cols;
}

QVariantList row_values(const Stmt& s, const QVector<FieldType>& types) {
    QVariantList row;
    row.reserve(types.size());
    for (int k = 0; k < types.size(); ++k)
        row << s.column(k, types[k]);
    return row;
}

} // namespace

std::vector<QVariantList> read_columns(Engine& engine, const QString& path, const QString& filter,
                                       const QStringList& columns) {
    Lease h(engine, path);
    const CompiledFilter where = compiled_filter(h.get(), filter);
    QVector<FieldType> types;
    const QString cols = column_list(h.get(), columns, types);
    // Sorted here: an index that finds the rows keeps them in its own order, and SQLite would
    // sort them by a temporary tree.
    Stmt s =
        engine.prepare(h.get(), QStringLiteral("SELECT ") + cols + QStringLiteral(",rowid FROM ") +
                                    h->qualified() + where_clause(where));
    bind_params(s, where);
    std::vector<std::pair<qint64, QVariantList>> rows;
    const int key = int(types.size());
    while (s.step())
        rows.emplace_back(sqlite3_column_int64(s.get(), key), row_values(s, types));
    auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(rows.begin(), rows.end(), by_key))
        std::sort(rows.begin(), rows.end(), by_key);
    std::vector<QVariantList> out;
    out.reserve(rows.size());
    for (auto& r : rows)
        out.push_back(std::move(r.second));
    return out;
}

bool RowView::is_null(int k) const {
    return sqlite3_column_type(s_.get(), k) == SQLITE_NULL;
}

QVariant RowView::value(int k) const {
    return s_.column(k, types_[k]);
}

QVariantList RowView::values() const {
    return row_values(s_, types_);
}

int RowView::as_int(int k) const {
    if (types_[k] == FieldType::Integer || types_[k] == FieldType::AutoInc)
        return int(sqlite3_column_int64(s_.get(), k)); // 0 for null, as QVariant().toInt()
    return value(k).toInt();
}

double RowView::as_double(int k) const {
    if (types_[k] == FieldType::Float || types_[k] == FieldType::Currency)
        return sqlite3_column_double(s_.get(), k);
    return value(k).toDouble();
}

bool RowView::as_bool(int k) const {
    if (types_[k] == FieldType::Logical)
        return sqlite3_column_int(s_.get(), k) != 0;
    return value(k).toBool();
}

QString RowView::as_string(int k) const {
    if ((types_[k] == FieldType::String || types_[k] == FieldType::Blob) && !is_null(k))
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s_.get(), k)),
                                 sqlite3_column_bytes(s_.get(), k));
    return value(k).toString();
}

QDate RowView::as_date(int k) const {
    return value(k).toDate();
}

qint64 RowView::key() const {
    return sqlite3_column_int64(s_.get(), int(types_.size()));
}

bool RowView::flag() const {
    return sqlite3_column_int(s_.get(), int(types_.size()) + 1) != 0;
}

void for_each_row(Engine& engine, const QString& path, const QString& filter,
                  const QStringList& columns, const QString& sort_field,
                  const std::function<void(const RowView&)>& each, const QString& flag) {
    Lease h(engine, path);
    const CompiledFilter where = compiled_filter(h.get(), filter);
    const CompiledFilter asked = compiled_filter(h.get(), flag);
    QVector<FieldType> types;
    QString cols = column_list(h.get(), columns, types) + QStringLiteral(",rowid");
    if (!flag.isEmpty())
        cols +=
            QStringLiteral(",(") + (asked.sql.isEmpty() ? QStringLiteral("1") : asked.sql) + u')';
    const FieldDef* sort = h->def.field(sort_field);
    if (!sort)
        throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(sort_field));
    // Sorted by the field alone, an index on it needs no sorter (one on more fields lists the
    // rows of one value by those).
    Stmt s = engine.prepare(h.get(), QStringLiteral("SELECT ") + cols + QStringLiteral(" FROM ") +
                                         h->qualified() + where_clause(where) +
                                         QStringLiteral(" ORDER BY ") + quote_ident(sort->name));
    bind_params(s, where, bind_params(s, asked)); // the flag's values come first
    const RowView row(s, types);
    while (s.step())
        each(row);
}

bool update_row(Engine& engine, const QString& path, qint64 row_id, const QStringList& fields,
                const QVariantList& values) {
    Lease h(engine, path);
    QVector<bool> changed;
    const QVector<QVariant> buf = named_values(h.get(), fields, values, changed);
    Stmt s = engine.prepare(h.get(), update_sql(h.get(), changed));
    const bool found = update_values(s, h->def, changed, buf, row_id);
    engine.changed(h.get());
    return found;
}

qint64 insert_row(Engine& engine, const QString& path, const QStringList& fields,
                  const QVariantList& values) {
    Lease h(engine, path);
    QVector<bool> given;
    const QVector<QVariant> buf = named_values(h.get(), fields, values, given);
    check_required(h->def, buf);
    Stmt s = engine.prepare(h.get(), h->insert_sql);
    const qint64 row = insert_values(s, h->def, buf);
    engine.changed(h.get());
    return row;
}

int delete_rows(Engine& engine, const QString& path, const QString& filter) {
    Lease h(engine, path);
    return delete_where(engine, h.get(), compiled_filter(h.get(), filter));
}

QVariantList read_row(Engine& engine, const QString& path, qint64 row_id,
                      const QStringList& columns) {
    Lease h(engine, path);
    QVector<FieldType> types;
    const QString cols = column_list(h.get(), columns, types);
    Stmt s = engine.prepare(h.get(), QStringLiteral("SELECT ") + cols + QStringLiteral(" FROM ") +
                                         h->qualified() + QStringLiteral(" WHERE rowid=?"));
    s.bind_int(1, row_id);
    return s.step() ? row_values(s, types) : QVariantList();
}

StoredCheck::StoredCheck(Engine& engine, const QString& path, const QStringList& columns,
                         const QStringList& fields) {
    Lease h(engine, path);
    const TableDef& d = h->def;
    auto index = [&](const QString& name) {
        const int k = hinted_field(h.get(), QStringView(name));
        if (k < 0)
            throw DbError(QStringLiteral("Das Feld '%1' existiert nicht.").arg(name));
        return k;
    };
    QVector<int> named;
    for (const QString& f : fields) {
        const int k = index(f);
        if (d.fields[k].type == FieldType::AutoInc) // as insert_row and update_row refuse it
            throw DbError(
                QStringLiteral("Das Feld '%1' kann nicht geändert werden.").arg(d.fields[k].name));
        fields_ << d.fields[k];
        named << k;
        at_ << -1;
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const int k = index(columns[i]);
        if (const qsizetype j = named.indexOf(k); j >= 0)
            at_[j] = i;
        else if (d.fields[k].type != FieldType::AutoInc)
            empty_ << i;
    }
}

namespace {

// Whether coerce() gives back a value of a field unchanged (most values come so).
bool canonical(const FieldDef& f, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Double:
        return f.type == FieldType::Float || f.type == FieldType::Currency;
    case QMetaType::Int:
        return f.type == FieldType::Integer;
    case QMetaType::QDate:
        return f.type == FieldType::Date && v.toDate().isValid();
    case QMetaType::QString:
        return f.type == FieldType::String &&
               (f.size <= 0 || static_cast<const QString*>(v.constData())->size() <= f.size);
    default:
        return false;
    }
}

} // namespace

bool StoredCheck::holds(const QVariantList& stored, const QVariantList& values) const {
    for (const qsizetype i : empty_)
        if (!detail::reads_same(stored.at(i), QVariant()))
            return false;
    for (qsizetype j = 0; j < fields_.size(); ++j) {
        if (at_[j] < 0)
            return false;
        static const QVariant none;
        const QVariant& given = j < values.size() ? values.at(j) : none;
        const QVariant& now = stored.at(at_[j]);
        if (canonical(fields_[j], given)
                ? !detail::reads_same(now, given)
                : !detail::reads_same(now, detail::coerce(fields_[j], given)))
            return false;
    }
    return true;
}

void Cursor::flush() {
    if (!is_open())
        return;
    check_browse_mode();
    engine_.flush();
}

} // namespace velunda
