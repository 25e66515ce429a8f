#pragma once

// The record rules of the logbook cursors and the hash chain that makes a change made outside
// the program visible. A stored entry is never changed: it can only be marked as deleted, by the
// user who made it. Every stored entry, every correction of a just-entered entry and every
// marking appends a link to the chain of its vehicle: SHA-256 over the previous link's hash, the
// event and the entry's full content, kept in a side table of our own.

#include "datamodule.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace velunda {

inline const QString kLogbookChanged =
    QStringLiteral("Einträge können nicht nachträglich geändert werden.");
inline const QString kLogbookOthersChanged =
    QStringLiteral("Einträge von anderen Benutzern können nicht geändert werden.");
inline const QString kLogbookOthersDeleted =
    QStringLiteral("Einträge von anderen Benutzern können nicht gelöscht werden.");

// Attaches the rules to T_Fahrtenbuch1 and T_Fahrtenbuch2; a second call does nothing.
void install_logbook_rules(DataModule& dm);

// The entry on `c` (just stored) may be completed once: until it is stored again, cancelled or
// the cursor leaves it.
void keep_open_for_completion(DataModule& dm, Cursor& c);

// Seals every entry that has no link yet, in the order of its key; how many were sealed. The
// opening does this once, when it creates the chain; a bulk writer that stored entries with the
// rules switched off calls it afterwards.
int seal_logbook(DataModule& dm);

// One finding of the check.
struct ChainBreak {
    int entry = 0; // auton of the entry concerned
    QString vehicle;
    QString text; // what differs, in German
};

// Where the chain of a vehicle holds from: its first link.
struct ChainStart {
    QString vehicle;
    int entry = 0;
    bool sealed = false; // the first link sealed entries stored before the chain existed
    QDateTime when;
};

struct ChainReport {
    std::vector<ChainBreak> breaks; // in the order of the chain, then entries without a link
    std::vector<ChainStart> starts; // per vehicle, in the order of the vehicles' names
    bool ok() const { return breaks.empty(); }
};

// Checks the chains (of one vehicle, or of all when `vehicle` is null) against the entries.
ChainReport check_logbook(DataModule& dm, const QString& vehicle = QString());

// The hash of the newest link of each entry of a vehicle (auton -> hex), for listings and the
// printed checksums.
QHash<int, QString> latest_link_hashes(DataModule& dm, const QString& vehicle);

// The line that says from which entry on the chain of a vehicle holds; empty without a chain.
QString chain_start_text(const ChainStart& s);

} // namespace velunda
