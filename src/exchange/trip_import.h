#pragma once

#include <QString>
#include <functional>

namespace velunda {

class DataModule;

// The two passes over an export file: the check pass reads up to the user line and finds the
// user who receives the trips; the import pass stores the trips under new numbers.
enum class ImportPass { Check, Import };

// What the import form of the master-data dialog shows and offers.
struct ImportView {
    bool assign_to_current_user = false;             // "Reisen dem aktuellem Benutzer zuordnen"
    std::function<void(const QString&)> status_line; // "Reisen für Benutzer:" line
    std::function<void(const QString&)> period_line; // "Zeitraum:" line
    std::function<void(bool)> import_enabled;        // "Reisedaten importieren"
    std::function<void()> reload_main_window;        // after an import pass
};

struct ImportResult {
    enum class Outcome {
        UserChecked,  // check pass: the user line was read
        Imported,     // "[ENDE]" was reached; success was shown
        Stopped,      // no user to import for: stopped without a message
        ImportError,  // "Fehler beim Importieren der Reisedaten aufgetreten."
        VersionError, // the file was written by another major version
    };
    Outcome outcome = Outcome::ImportError;
    bool user_known = false; // a target user was found or assigned
    int target_user = 0;
    int imported = 0; // trips stored
};

// One pass over the export file `file`. Trips are stored one by one, each with its stations
// and receipts atomically; what was stored before an error stays.
ImportResult importiere_reisen(DataModule& dm, const QString& file, ImportPass pass,
                               const ImportView& view = {});

} // namespace velunda
