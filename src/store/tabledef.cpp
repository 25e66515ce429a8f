/*
 * Implements the schema lookups declared with TableDef: splitting an index's field string, finding
 * a column or index by name without regard to case, and recognising SQLite's key-violation codes.
 */
#include "tabledef.h"

#include <sqlite3.h>

namespace velunda {

// Pieces are trimmed and empty ones dropped, so "A; B;;C" gives A, B, C.
QStringList IndexDef::field_list() const {
    QStringList out;
    for (const QString& f : fields.split(u';', Qt::SkipEmptyParts))
        out << f.trimmed();
    return out;
}

int TableDef::field_index(QStringView n) const {
    // Names mostly come as defined: an exact comparison first, which is far cheaper.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.size() == n.size() && QStringView(fields[i].name) == n)
            return i;
    // Reached only when no exact match exists. The length check skips the costlier comparison, and
    // the first match in definition order wins.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.size() == n.size() &&
            fields[i].name.compare(n, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const FieldDef* TableDef::field(QStringView n) const {
    int i = field_index(n);
    return i < 0 ? nullptr : &fields[i];
}

// Unlike field_index, there is no exact pass: the first index whose name matches in any case is
// returned.
const IndexDef* TableDef::index(QStringView n) const {
    for (const auto& ix : indexes)
        if (ix.name.compare(n, Qt::CaseInsensitive) == 0)
            return &ix;
    return nullptr;
}

// Only unique and primary-key codes count. Other constraint codes (NOT NULL, CHECK) and our own
// errors with code 0 return false.
bool DbError::is_key_violation() const {
    return code_ == SQLITE_CONSTRAINT_UNIQUE || code_ == SQLITE_CONSTRAINT_PRIMARYKEY;
}

} // namespace velunda
