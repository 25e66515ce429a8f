#pragma once

#include "engine.h"
#include "filter.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>
#include <functional>
#include <unordered_map>
#include <vector>

namespace velunda {

// A table object: a cursor over one table file with an order (index), a filter, a position
// and a record buffer. It holds the ordered row ids of its selection and reads rows on demand;
// no read transaction stays open between calls. Cursors on the same file see each other's
// stored changes the next time they move or read.
class Cursor {
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class PostErrorAction { Fail, Abort };
    using Handler = std::function<void(Cursor&)>;

    // Record events. A handler abandons the operation by throwing Abort (abort_operation()).
    struct Events {
        Handler before_insert, after_insert, before_edit, after_edit, before_post, after_post,
            before_cancel, after_cancel, before_delete, after_delete, after_scroll;
        std::function<PostErrorAction(Cursor&, const DbError&)> post_error;
    };

    explicit Cursor(Engine& engine, QString name = {});
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    const QString& name() const { return name_; }
    Engine& engine() const { return engine_; }

    // The table file.
    void set_path(const QString& path); // closes the cursor first
    // Closed, and pointed at another table file in primary order without a filter.
    void set_table(const QString& path);
    const QString& path() const { return path_; }
    void open();
    void open_exclusive();
    void close();
    bool is_open() const { return state_ != State::Inactive; }
    const TableDef& def() const;
    QVector<IndexDef> index_defs() const { return def().indexes; }

    // Order: an index by name or a field list ("A;B"); both empty is the primary order.
    void set_index_name(const QString& name);
    void set_index_fields(const QString& fields);
    const QString& index_name() const { return index_name_; }
    QString index_fields() const; // the fields of the current order

    // Selection.
    void set_filter(const QString& expr);
    const QString& filter() const { return filter_; }
    void refresh();

    // Navigation. Moving while editing posts a modified buffer and cancels an unmodified one;
    // when a record event abandons that, the move throws Abort.
    void first();
    void last();
    void next();
    void prior();
    bool eof() const {
        resolve();
        return eof_;
    }
    bool bof() const {
        resolve();
        return bof_;
    }
    bool is_empty() { return record_count() == 0; }
    int record_count();
    int rec_no(); // 1-based; 0 when empty
    qint64 row_id() const {
        resolve();
        return cur_;
    }
    bool goto_row(qint64 row_id);
    bool find_key(const QVariantList& key);     // exact match on the current order's fields
    void find_nearest(const QVariantList& key); // first record at or after the key
    bool locate(const QString& fields, const QVariantList& values, bool case_insensitive = false);
    // The field's value of every record of the selection, in its order, by one statement; the
    // cursor stays where it is.
    QVariantList selection_values(QStringView field);

    // Record buffer.
    State state() const { return state_; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }
    bool modified() const { return modified_; }
    bool append();
    bool insert() { return append(); }
    bool edit();
    bool post();
    bool cancel();
    bool remove();
    // Deletes every record of the selection through the record events; stops where a
    // before-delete event abandons. Returns how many were deleted.
    int remove_all();
    // The same with one statement when no record event watches deletions (else remove_all).
    int remove_selection();
    void check_browse_mode();
    void flush();

    // Fields, by name without regard to case. Empty is a null QVariant.
    int field_count() const { return def().fields.size(); }
    int field_index(QStringView name) const;       // throws on an unknown name
    int field_index(QLatin1StringView name) const; // a name of fixed address, unconverted
    QVariant value(QStringView name) const { return value(field_index(name)); }
    QVariant value(int index) const;
    // Every field's value, in the record's layout (a shared copy: cheap to keep).
    QVector<QVariant> values() const;
    void set_value(QStringView name, const QVariant& v) { set_value(field_index(name), v); }
    void set_value(int index, const QVariant& v);
    bool is_null(QStringView name) const { return is_null(field_index(name)); }
    bool is_null(int index) const { return !current(index).isValid(); }
    // Changes with every change of the table file stored since (by any cursor or program);
    // what was read at the same value is still current.
    quint64 data_version() const;
    void clear(QStringView name) { set_value(name, QVariant()); }
    int as_int(QStringView name) const { return current(field_index(name)).toInt(); }
    double as_float(QStringView name) const { return current(field_index(name)).toDouble(); }
    bool as_bool(QStringView name) const { return current(field_index(name)).toBool(); }
    QDate as_date(QStringView name) const { return current(field_index(name)).toDate(); }
    QTime as_time(QStringView name) const { return current(field_index(name)).toTime(); }
    QDateTime as_datetime(QStringView name) const {
        return current(field_index(name)).toDateTime();
    }
    QString as_string(QStringView name) const; // text form in the German locale

    Events events;
    void set_events_enabled(bool on) { events_on_ = on; }
    bool events_enabled() const { return events_on_; }

private:
    // value(index) without a copy: valid until the cursor is used again.
    const QVariant& current(int index) const;
    template <class View> int hinted_field_index(View name) const;
    void require_open() const;
    void compile();
    void ensure_list() const;
    void requery() const;
    void seek_first() const;
    void resolve() const {
        if (pending_)
            find_first();
    }
    void find_first() const;
    void stand_on_first(qint64 row) const;
    bool load_current() const; // false when the current row is gone
    bool load_ahead() const;   // load_current for a walk: reads the next rows in one go
    void locate_position(const std::vector<qint64>& old) const;
    bool settle() const;
    void scrolled();
    bool fire(Handler& h);
    QString where_sql(const QString& extra) const;
    int bind_filter(detail::Stmt& s) const;
    bool find_where(const QString& cond, const QVector<CompiledFilter::Param>& params);
    [[noreturn]] void not_editing() const;

    Engine& engine_;
    QString name_;
    QString path_;
    FileHandle* h_ = nullptr;
    bool exclusive_ = false;
    QString index_name_, index_fields_;
    QString filter_;
    CompiledFilter compiled_;
    QString order_sql_;
    bool by_rowid_ = false;    // the order is the row id's
    QVector<bool> watched_;    // by field: read by the order or the filter
    QVector<int> order_index_; // the fields of the order
    void watch();
    quint64 compiled_layout_ = 0;

    mutable StmtSlot select_slot_, insert_slot_;
    mutable std::vector<qint64> rows_;
    mutable std::unordered_map<qint64, int> row_pos_;
    mutable bool list_valid_ = false;
    mutable quint64 list_gen_ = 0;
    mutable int pos_ = -1;
    mutable bool off_list_ = false; // the current record is not in rows_; pos_ is its place
    mutable qint64 cur_ = 0;
    mutable QVector<QVariant> buf_;
    mutable quint64 row_gen_ = 0;
    mutable qint64 buf_row_ = 0; // the row buf_ holds as stored; 0: none, or changed since
    // The row as edit() read it inside a transaction that keeps every other program out: while
    // the transaction and the file's change count are the same, it is what post() overwrites.
    QVector<QVariant> loaded_;
    quint64 loaded_tx_ = 0, loaded_gen_ = 0;
    mutable bool unread_ = false; // positioned without reading the record yet
    // Rows read ahead by a walk (next()), valid while the file has not changed since.
    mutable StmtSlot block_slots_[7]; // by the log2 of the rows asked for, 2 to 64
    mutable QString block_sql_[7];
    mutable std::unordered_map<qint64, QVector<QVariant>> block_;
    mutable quint64 block_gen_ = 0;
    mutable quint64 block_sql_layout_ = 0;
    mutable bool eof_ = true, bof_ = true;
    // Filtered or opened, the first record not looked for yet: found when anything asks.
    mutable bool pending_ = false;
    State state_ = State::Inactive;
    QVector<bool> changed_;
    bool modified_ = false;
    bool events_on_ = true;
    // Selections of earlier filters, taken again when a filter returns while the file is
    // unchanged (the rate lookup switches between a few): small ones only.
    struct KeptList {
        QString filter, order;
        quint64 generation = 0, layout = 0;
        std::vector<qint64> rows;
    };
    void keep_list();
    bool take_kept_list();
    std::vector<KeptList> kept_;
};

// The named columns of the rows of a table file that match a filter, in the order of their
// record keys, read by one statement: for scans of many rows that need few of their columns.
std::vector<QVariantList> read_columns(Engine& engine, const QString& path, const QString& filter,
                                       const QStringList& columns);
namespace detail {
class Stmt;
}
// One row of a read, its named columns by position, read where it is asked for: value(k) is
// what read_columns gives, the typed reads give what converting value(k) gives.
class RowView {
public:
    RowView(const detail::Stmt& s, const QVector<FieldType>& types) : s_(s), types_(types) {}
    int size() const { return int(types_.size()); }
    bool is_null(int k) const;
    QVariant value(int k) const;
    QVariantList values() const;
    int as_int(int k) const;
    double as_double(int k) const;
    bool as_bool(int k) const;
    QString as_string(int k) const;
    QDate as_date(int k) const;
    qint64 key() const; // the row's record key
    bool flag() const;  // whether the row matches the read's flag filter

private:
    const detail::Stmt& s_;
    const QVector<FieldType>& types_;
};
// The same, one row after the other, by the values of `sort_field` (an index on it lists them
// without sorting): for reading many groups of rows (by trip) without holding them. Rows of one
// value come in no set order; the caller puts them in record order by their keys. `flag`, a
// filter text, is asked of each row on the way (RowView::flag).
void for_each_row(Engine& engine, const QString& path, const QString& filter,
                  const QStringList& columns, const QString& sort_field,
                  const std::function<void(const RowView&)>& each, const QString& flag = {});
// Writes the named fields of one row by its row id, each value converted to its field's type as
// a cursor's set_value does; false when the row is gone. For rows no event watches.
bool update_row(Engine& engine, const QString& path, qint64 row_id, const QStringList& fields,
                const QVariantList& values);
// Appends a row of the named fields as a cursor's append and post would (values converted,
// every required field given); returns its row id. For rows no event watches.
qint64 insert_row(Engine& engine, const QString& path, const QStringList& fields,
                  const QVariantList& values);
// Deletes the rows that match a filter, as a cursor's remove_selection; returns their number.
// For rows no event watches.
int delete_rows(Engine& engine, const QString& path, const QString& filter);
// The named columns of one row by its row id (Cursor::row_id()); empty when it is gone.
QVariantList read_row(Engine& engine, const QString& path, qint64 row_id,
                      const QStringList& columns);

// Whether writing values to the named fields (as update_row or insert_row would) leaves a row as
// it is. The row is given as read_columns reads `columns` of it; a column among them that is not
// named must be empty, as an appended row leaves it. Record keys are not compared. Made once for
// many rows of one table.
class StoredCheck {
public:
    StoredCheck(Engine& engine, const QString& path, const QStringList& columns,
                const QStringList& fields);
    bool holds(const QVariantList& stored, const QVariantList& values) const;

private:
    QVector<FieldDef> fields_;
    QVector<qsizetype> at_;    // each field's position among the columns; -1: not read
    QVector<qsizetype> empty_; // the positions of the columns not named
};

// Switches a cursor's record events off for a scope and restores the previous state.
class EventsOff {
public:
    explicit EventsOff(Cursor& c) : c_(c), was_(c.events_enabled()) { c.set_events_enabled(false); }
    ~EventsOff() { c_.set_events_enabled(was_); }
    EventsOff(const EventsOff&) = delete;
    EventsOff& operator=(const EventsOff&) = delete;

private:
    Cursor& c_;
    bool was_;
};

} // namespace velunda
