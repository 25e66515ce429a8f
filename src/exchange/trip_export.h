#pragma once

#include <QString>
#include <functional>

class QSaveFile;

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

// Lines of an export file in Windows-1252, each ended by CR LF; a failed write ends the export.
class ExportLines {
public:
    explicit ExportLines(QSaveFile& f) : f_(f) {}
    void line(const QString& text, bool with_checksum = false);

private:
    QSaveFile& f_;
};

// Writes an export file through a temporary file in the target folder that replaces `file`
// only when `body` completed; shows "Reisedaten erfolgreich exportiert." (with the given
// caption) or the export's error message. True on success.
bool write_export_file(DataModule& dm, const QString& file, const QString& success_caption,
                       const std::function<void(ExportLines&)>& body);

// Writes the trip export file. The file appears only when it is complete: it is written under
// a temporary name in the target folder and renamed at the end, so a failure leaves an earlier
// file of that name as it was. Shows "Reisedaten erfolgreich exportiert." or the error
// message; true on success.
bool exportiere_reisen(DataModule& dm, const QString& file, const ExportSelection& selection);

} // namespace velunda
