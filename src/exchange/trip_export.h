#pragma once

#include <QString>

namespace velunda {

class DataModule;

// Appends the extension (".rdt", ".csv") when the chosen name does not contain it.
QString with_extension(const QString& file, const QString& extension);

// What an export writes: the trips of the current user that `filter` selects, and the period
// texts of the selection.
struct ExportSelection {
    QString filter;    // over reise.db
    QString from_text; // the selection's dates as shown (dd.mm.yyyy)
    QString to_text;
};

// The notice line of the program information, line 3 of every export file.
extern const QString kNoticeLine;

// Writes the trip export file. The file appears only when it is complete: it is written under
// a temporary name in the target folder and renamed at the end, so a failure leaves an earlier
// file of that name as it was. Shows "Reisedaten erfolgreich exportiert." or the error
// message; true on success.
bool exportiere_reisen(DataModule& dm, const QString& file, const ExportSelection& selection);

} // namespace velunda
