#pragma once

#include <QString>

namespace velunda {

class DataModule;

// Bytes in the largest unit whose threshold they reach, cut to whole units: "1023 B", "2 KB".
QString size_text(qint64 bytes);
// All files of a folder and its subfolders.
qint64 folder_size(const QString& folder);

// The text of "Info": folders, size of the database, printer, last backup and the table files;
// lines end with CR LF.
QString program_info_text(DataModule& dm);

} // namespace velunda
