#pragma once

// The vehicle logbook as the window's view and velunda-cli use it: entering the station shown,
// entries typed by hand, marking an entry as deleted, the hint and colour of the entry shown.
// The rules that keep stored entries unchanged are the logbook cursors' own (store/logbook.h).

#include "datamodule.h"
#include "logbook.h"

namespace velunda {

inline const QString kLogbookNoVehicle =
    QStringLiteral("Bitte geben Sie für einen Eintrag in das Fahrtenbuch das für die Reise "
                   "benutzte Fahrzeug an.");

// The filter of the view for a vehicle chosen in its list.
QString logbook_filter(const QString& vehicle);

// T_Fahrtenbuch1 in the order `Sortierung`, filtered to the vehicle; a pending edit is stored
// first.
void show_logbook(DataModule& dm, const QString& vehicle);

struct Entered {
    int entry = 0;      // auton of the station's entry; 0 when refused
    bool added = false; // a new entry was stored (it is open for completion on T_Fahrtenbuch1)
};
// "Reisestation ins Fahrtenbuch": the station shown (T_ReiseStation1 of the trip on T_Reise1)
// gets its entry, unless it has one for this vehicle that is not marked deleted. T_Fahrtenbuch1
// is left on the entry, filtered to the trip's vehicle.
Entered enter_station(DataModule& dm);

// A new entry typed by hand for the vehicle, on T_Fahrtenbuch1.
bool insert_entry(DataModule& dm, const QString& vehicle);
// Stores the entry being typed or completed; false when refused.
bool post_entry(DataModule& dm);
// Asks "Datensatz löschen?"; an own entry is then marked deleted, another user's refused.
// True when the entry is marked.
bool delete_entry(DataModule& dm);

// The hint of the entry shown: "Eingetragen am: …\r\nFahrer: …".
QString entry_hint(const Cursor& c);
enum class EntryOwner { None, Own, Other };
EntryOwner entry_owner(DataModule& dm, const Cursor& c);

// The vehicles that have logbook entries, sorted.
QStringList logbook_vehicles(DataModule& dm);

} // namespace velunda
