#pragma once

// The floors of the benches: plain SQLite on the program's files, and one row of a statement read
// into values, as the program's cursor keeps them.

#include <QFile>
#include <QString>
#include <QVariant>
#include <QVector>
#include <sqlite3.h>

namespace bench {

inline QString column_text(sqlite3_stmt* s, int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                             sqlite3_column_bytes(s, i));
}

// The trip table of a database folder with its stations and receipts attached under their names.
inline sqlite3* open_trip_files(const QString& folder, int flags = SQLITE_OPEN_READWRITE) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/reise.db")).constData(), &db, flags,
                    nullptr);
    for (const char* t : {"reisestation", "ausgaben"})
        sqlite3_exec(db,
                     QStringLiteral("ATTACH '%1/%2.db' AS %2")
                         .arg(folder, QString::fromLatin1(t))
                         .toUtf8()
                         .constData(),
                     nullptr, nullptr, nullptr);
    return db;
}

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
            row[i] = column_text(s, i);
            break;
        default:
            break;
        }
    }
    return row;
}

} // namespace bench
