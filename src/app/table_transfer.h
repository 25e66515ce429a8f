#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace velunda {

class Cursor;

// The separator of the data-management dialog's text files: the second character of its
// two-character field, "^" when there is none.
QChar transfer_separator(const QString& field);

// Writes every record of the cursor's table (its filter is set aside meanwhile) to a
// Windows-1252 text file: a line of column names, then one line per record, every value
// followed by the separator, lines ended by CR LF. Numbers with a decimal comma and no
// grouping, dates dd.mm.yyyy. Returns the number of records; throws DbError when the file
// cannot be written.
int export_table(Cursor& c, const QString& file, QChar separator);

struct ImportResult {
    int inserted = 0;
    int edited = 0;
    QStringList skipped_columns; // names of the file that are not columns of the table
};

// Reads such a file into the cursor's table. A line whose second value is filled becomes a new
// record; any other line changes the current record, adding numbers to the stored ones (except
// in columns whose name holds "Prozent"). Only columns of the table are written (never
// "auton"); "WAHR"/"FALSCH" count as true/false; empty values leave a column as it is. Throws
// DbError on a value the table refuses (the records before it stay stored).
ImportResult import_table(Cursor& c, const QString& file, QChar separator);

} // namespace velunda
