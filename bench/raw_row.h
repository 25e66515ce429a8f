#pragma once

// The floor of a cursor walk: one row of a plain SQLite statement read into values, as the
// program's cursor keeps them.

#include <QString>
#include <QVariant>
#include <QVector>
#include <sqlite3.h>

namespace bench {

inline QVector<QVariant> raw_row(sqlite3_stmt* s, int columns) {
    QVector<QVariant> row(columns);
    for (int i = 0; i < columns; ++i) {
        switch (sqlite3_column_type(s, i)) {
        case SQLITE_INTEGER:
            row[i] = sqlite3_column_int(s, i);
            break;
        case SQLITE_FLOAT:
            row[i] = sqlite3_column_double(s, i);
            break;
        case SQLITE_TEXT:
            row[i] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                                       sqlite3_column_bytes(s, i));
            break;
        default:
            break;
        }
    }
    return row;
}

} // namespace bench
