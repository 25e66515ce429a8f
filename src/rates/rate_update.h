#pragma once

#include "folders.h"

#include <QString>
#include <functional>

namespace velunda {

class DataModule;

// Rate update files (*.upd): merged into the rate table, closing superseded periods and adding
// their successors. The switches are those of the rate update page.
struct RateUpdateOptions {
    bool update_existing = true;               // "Aktualisiere vorhandene Spesensätze"
    bool add_new = true;                       // "Füge neue Spesensätze hinzu"
    bool retire = true;                        // "Lösche Updatedatei nach Aktualisierung"
    std::function<void(const QString&)> label; // the page's status label while it runs
};

struct RateUpdateResult {
    bool read = false;          // the file was read (it exists and carries the marker)
    bool complete = false;      // ... up to its end; a line that could not be read stops it
    int updated = 0;            // sets stored in place
    int inserted = 0;           // sets added
    QString label;              // final text of the status label
    bool action_enabled = true; // the page's action button afterwards
    QString retired_as;         // the file's new name when it was retired
};

// Merges a rate update file (`Spesen_importieren`). The rate table's record rules are off for
// the merge: the file carries both columns of every amount. A row that closes an open period
// and appends its successor does both or neither.
RateUpdateResult Spesen_importieren(DataModule& dm, const QString& file,
                                    const RateUpdateOptions& options = {});

struct RateReplaceResult {
    bool ok = false;
    QString label; // "Die neuen Spesen wurden übernommen" on success
};

// Replaces the rate table by a complete table (`Spesen_ersetzen`), normally the delivered
// "ini/spesen.db" of the program folder. The new table is copied in under a temporary name and
// checked first; only then is it swapped in. On failure the old table stays and a message says
// why. `consume`: the source file is removed after a successful swap (the delivered table is
// used once).
RateReplaceResult Spesen_ersetzen(DataModule& dm, const QString& source, bool consume);

} // namespace velunda
