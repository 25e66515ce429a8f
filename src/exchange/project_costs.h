#pragma once

#include <QString>

namespace velunda {

class DataModule;
struct ExportSelection;

// Writes the project cost list: one line per station of the selected trips with its receipt
// totals in Euro. Like the export file it appears only when complete. Shows
// "Reisedaten erfolgreich exportiert." or the error message; true on success.
bool exportiere_projektkosten(DataModule& dm, const QString& file,
                              const ExportSelection& selection);

} // namespace velunda
