#pragma once

#include "table_definitions.h"

#include <QString>
#include <QStringList>

namespace velunda {

class DataModule;

// True when a table file's columns are those of an older layout of the table (its marking
// columns are missing, or a trip table still holds the station columns).
bool is_older_layout(Table t, const TableDef& file);

// The tables that have a takeover routine (every table but startort.db and kundengr.db).
bool has_takeover(Table t);

struct TakeoverResult {
    int source_records = 0;
    int carried = 0;       // stored in the current table
    int failed = 0;        // not carried over
    bool complete = false; // every record was carried over; the source is then deleted
    QString kept_in;       // the safety folder the source was moved to when it was not complete
    bool opened = false;   // the source could be read at all
};

// Carries the records of an old table file into the current table t of the database folder,
// column by column, filling the columns the old layout lacked. An empty source means the table
// set aside by the upgrade ("~" + the table's file name). The records go in as one transaction,
// without the record rules. The source is deleted only when every record was carried over;
// otherwise it is moved into a safety folder of the backup folder and the user is told.
TakeoverResult take_over(DataModule& dm, Table t, const QString& source = {});

// Whether expense codes of the older layout were converted since the mark was last cleared
// (the deferred pass clears it).
// The takeover without the final handling of its source (deleted or kept aside).
TakeoverResult take_over_keeping(DataModule& dm, Table t, const QString& source = {});
// Moves a table file with SQLite's side files into a folder (exact names only); empty text on
// success, else what went wrong.
QString move_table_file(const QString& path, const QString& folder);

bool expense_codes_converted(DataModule& dm);
void clear_expense_codes_converted(DataModule& dm);

struct UpgradeResult {
    QStringList rebuilt;   // file names of the tables brought to the current layout
    QString safety_folder; // where the leftovers of an interrupted upgrade went; empty: none
    bool changed() const { return !rebuilt.isEmpty(); }
};

// The schema upgrade, run on the table files before the database is opened: leftovers of an
// interrupted upgrade are put aside (or back, when their table was not filled yet) and reported
// once; each table in an older layout is set aside as "~" + its file name, created anew and
// filled by its takeover routine. File operations touch exact table names only.
UpgradeResult upgrade_database(DataModule& dm);

// Opens the database as a start does: the upgrade first, then opening (mode 0) and the counter
// repair, which also covers what the upgrade carried over.
UpgradeResult open_and_upgrade(DataModule& dm);

} // namespace velunda
