/*
 * Adapts the selection of a Cursor to a Qt table model. reload opens or reuses a second Cursor
 * (reader_) on the same path, index and filter, walks it once and caches each row's id and column
 * values. data then reads from that cache, except for the row c_ is editing, which comes from c_'s
 * buffer. While c_ inserts, one extra row is shown after the cached ones. setData moves c_ to the
 * row, asks before_write, starts editing and writes the parsed value into c_; showing stored
 * changes takes a later reload. release_grid_files drops every reader below a root object.
 */
#include "grid_model.h"

#include "base.h"
#include "binding.h"

namespace velunda {

CursorGridModel::CursorGridModel(Cursor& c, QVector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), c_(c), cols_(std::move(columns)) {}

CursorGridModel::~CursorGridModel() = default;

// Precondition: i is a valid column; it is not range checked. The field index is refreshed here
// only once a reload has built field_ix_ and while the cursor is open; otherwise the next reload
// looks it up.
void CursorGridModel::set_column(int i, const QString& title, const QString& field) {
    cols_[i].title = title;
    cols_[i].field = field;
    if (i < field_ix_.size() && c_.is_open())
        field_ix_[i] = c_.def().field_index(field);
    emit headerDataChanged(Qt::Horizontal, i, i);
    emit dataChanged(index(0, i), index(rowCount() - 1, i));
}

// Compares case-insensitively and returns the first matching column, or -1.
int CursorGridModel::column_of(const QString& field) const {
    for (int i = 0; i < cols_.size(); ++i)
        if (cols_[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void CursorGridModel::reload() {
    beginResetModel();
    ids_.clear();
    cache_.clear();
    if (c_.is_open()) {
        // the view follows the table object's order and filter with one query
        const QString order = c_.index_name().isEmpty() ? c_.index_fields() : QString();
        // A new reader is built when none exists (also after release_file), or the path, index
        // name or ordering fields differ. A changed filter alone is set on the existing reader;
        // otherwise the reader is only refreshed.
        if (!reader_ || reader_->path() != c_.path() || reader_->index_name() != c_.index_name() ||
            (c_.index_name().isEmpty() && reader_->index_fields() != order)) {
            reader_ = std::make_unique<Cursor>(c_.engine());
            reader_->set_path(c_.path());
            if (!c_.index_name().isEmpty())
                reader_->set_index_name(c_.index_name());
            else
                reader_->set_index_fields(order);
            reader_->set_filter(c_.filter());
            reader_->open();
        } else if (reader_->filter() != c_.filter()) {
            reader_->set_filter(c_.filter());
        } else {
            reader_->refresh();
        }
        // Rebuilt on every reload; a column whose field is unknown gets -1 and shows invalid
        // values.
        field_ix_.clear();
        for (const auto& col : cols_)
            field_ix_ << reader_->def().field_index(col.field);
        // One pass fills both vectors in step, so each id has a cached row at the same position.
        for (reader_->first(); !reader_->eof(); reader_->next()) {
            ids_.push_back(reader_->row_id());
            QVector<QVariant> row(cols_.size());
            for (int i = 0; i < cols_.size(); ++i)
                row[i] = field_ix_[i] >= 0 ? reader_->value(field_ix_[i]) : QVariant();
            cache_.emplace_back(std::move(row));
        }
    }
    endResetModel();
}

void CursorGridModel::set_column_colour(int col, const QColor& c) {
    colours_.insert(col, c);
    emit dataChanged(index(0, col), index(rowCount() - 1, col), {Qt::BackgroundRole});
}

void CursorGridModel::clear_colours() {
    colours_.clear();
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

// While c_ inserts, its row is the one just past the cached rows, matching the extra row rowCount
// adds. Otherwise a linear search by id; -1 when c_'s record is not in the cache, e.g. it was
// stored after the last reload.
int CursorGridModel::row_of_current() const {
    if (!c_.is_open())
        return -1;
    if (c_.state() == Cursor::State::Insert)
        return int(ids_.size());
    const qint64 id = c_.row_id();
    for (int i = 0; i < int(ids_.size()); ++i)
        if (ids_[i] == id)
            return i;
    return -1;
}

// Rows out of range give 0.
qint64 CursorGridModel::id(int row) const {
    return row >= 0 && row < int(ids_.size()) ? ids_[row] : 0;
}

// The current row counts as reached without goto_row, so the insert row is accepted while
// inserting. An Abort thrown by goto_row becomes false.
bool CursorGridModel::move_to(int row) {
    if (row == row_of_current())
        return true;
    if (row < 0 || row >= int(ids_.size()))
        return false;
    try {
        return c_.goto_row(ids_[row]);
    } catch (const Abort&) {
        return false;
    }
}

int CursorGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return int(ids_.size()) + (c_.is_open() && c_.state() == Cursor::State::Insert ? 1 : 0);
}

// Rows beyond the cache, such as the insert row, get a static empty vector whose value(col) is an
// invalid QVariant.
const QVector<QVariant>& CursorGridModel::row_values(int row) const {
    static const QVector<QVariant> empty;
    if (row < 0 || row >= int(cache_.size()) || !cache_[row])
        return empty;
    return *cache_[row];
}

// Formats by the field's type in c_'s definition: German locale for floats, Ja/Nein for logicals,
// only the date part of a date-time. An unknown field falls back to toString; an invalid value or
// a closed cursor gives an empty text.
QString CursorGridModel::display(const QString& field, const QVariant& v) const {
    if (!v.isValid() || !c_.is_open())
        return {};
    const int fi = c_.def().field_index(field);
    if (fi < 0)
        return v.toString();
    switch (c_.def().fields[fi].type) {
    case FieldType::Currency:
        return money_text(v);
    case FieldType::Float:
        return de().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Date:
        return format_date(v.toDate());
    case FieldType::Time:
        return format_time(v.toTime());
    case FieldType::DateTime:
        return format_date(v.toDateTime().date());
    case FieldType::Logical:
        return v.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case FieldType::Blob:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Precondition for this, text_limit and parse: the field exists in c_'s definition.
FieldType CursorGridModel::field_type(int col) const {
    return c_.def().fields[c_.def().field_index(cols_[col].field)].type;
}

int CursorGridModel::text_limit(int col) const {
    const FieldDef& fd = c_.def().fields[c_.def().field_index(cols_[col].field)];
    return fd.type == FieldType::String ? fd.size : 0;
}

QVariant CursorGridModel::parse(const QString& field, const QString& text, bool* ok) const {
    return parse_input(c_.def().fields[c_.def().field_index(field)].type, text, ok);
}

// Background and alignment are answered before the row's value is looked at. Integer, float and
// currency fields are right-aligned.
QVariant CursorGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const int row = index.row(), col = index.column();
    if (role == Qt::BackgroundRole) {
        auto it = colours_.find(col);
        return it == colours_.end() ? QVariant() : QVariant(*it);
    }
    if (role == Qt::TextAlignmentRole) {
        const int fi = c_.is_open() ? c_.def().field_index(cols_[col].field) : -1;
        if (fi >= 0) {
            const FieldType t = c_.def().fields[fi].type;
            if (t == FieldType::Integer || t == FieldType::Float || t == FieldType::Currency)
                return int(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    QVariant v;
    // While c_ is editing, its row is read from c_'s buffer, so unstored input shows in the grid.
    const bool current = c_.editing() && row == row_of_current();
    if (current)
        v = c_.value(cols_[col].field);
    else
        v = row_values(row).value(col);
    // A column with decimals is formatted as an amount whatever its field type, before any shown
    // text is looked up.
    if (cols_[col].decimals >= 0 && v.isValid())
        return money_text(v, cols_[col].decimals);
    // Shown texts apply only to DisplayRole, so an editor gets the stored value; a stored value
    // missing from the map shows as itself.
    if (auto it = shown_.find(col); role == Qt::DisplayRole && it != shown_.end() && v.isValid())
        return it->value(v.toString(), v.toString());
    return display(cols_[col].field, v);
}

bool CursorGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !editable_ || cols_[index.column()].read_only)
        return false;
    if (!move_to(index.row()))
        return false;
    if (before_write && !before_write())
        return false;
    if (!c_.editing() && !c_.edit())
        return false;
    const QString& f = cols_[index.column()].field;
    bool ok = false;
    const QVariant v = parse(f, value.toString(), &ok);
    if (!ok)
        return false; // the editor refuses it; nothing is replaced by an empty value
    c_.set_value(f, v);
    // The whole row is announced as changed, not just the edited cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant CursorGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < cols_.size())
        return cols_[section].title;
    return {};
}

// Cells are editable only when the model is editable and the column is not read-only; setData
// checks the same rules.
Qt::ItemFlags CursorGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable_ && !cols_[index.column()].read_only)
        f |= Qt::ItemIsEditable;
    return f;
}

// findChildren searches recursively, so models must be QObject descendants of root to be reached.
void release_grid_files(QObject* root) {
    for (CursorGridModel* m : root->findChildren<CursorGridModel*>())
        m->release_file();
}

} // namespace velunda
