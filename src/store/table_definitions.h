#pragma once

#include "tabledef.h"

#include <QStringList>

namespace velunda {

// The eleven tables of the database folder, with every column and index.
enum class Table {
    Stamm,
    Spesen,
    Fahrzeug,
    Startort,
    Anlass,
    Kundengr,
    Kunde,
    Reise,
    ReiseStation,
    Ausgaben,
    Fahrtenbuch
};

inline constexpr int kTableCount = 11;

const TableDef& table_def(Table t);
QString table_file(Table t); // "reise.db"
// Opening order of the database: stamm, spesen, fahrzeug, … fahrtenbuch.
const QVector<Table>& all_tables();
// Order of the data-management dialog's table list.
const QStringList& data_management_files();
// The table whose file is named so ("Reise.DB" too); false when none.
bool table_for_file(const QString& file, Table& out);

// Tables of our own beside the eleven, each in its own file of the database folder: a trip's days
// with the meals provided and what the traveller paid for them, a trip's overnight choice, a
// user's calculation settings, a user's DATEV settings, when a trip was last handed to DATEV, the
// hash chain over the logbook entries of each vehicle.
// Opened, created and repaired with the others; no row is needed (a missing row is the default).
enum class SideTable {
    ReiseTag,
    ReiseOpt,
    StammOpt,
    DatevEinstellungen,
    DatevExport,
    FahrtenbuchKette
};
const TableDef& side_table_def(SideTable t);
QString side_table_file(SideTable t); // "reisetag.db"
const QVector<SideTable>& all_side_tables();

// The password columns hold a salted hash, not the short coded text of old databases.
inline constexpr int kPasswordColumnSize = 128;

} // namespace velunda
