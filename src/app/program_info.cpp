/*
 * Builds the plain-text program information: the folders held by the data module, the size of the
 * database folder summed over all files in it and its subfolders, the printer stored in the
 * current T_Stamm1 record, the age of the last backup, and the paths of the data-management table
 * files.
 */
#include "program_info.h"

#include "base.h"
#include "datamodule.h"

#include <QDirIterator>
#include <QFileInfo>

namespace velunda {

QString size_text(qint64 bytes) {
    // Integer division truncates: 1536 bytes give "1 KB", and 1048575 bytes give "1023 KB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1048576)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    if (bytes < 1073741824)
        return QStringLiteral("%1 MB").arg(bytes / 1048576);
    return QStringLiteral("%1 GB").arg(bytes / 1073741824);
}

qint64 folder_size(const QString& folder) {
    qint64 sum = 0;
    // Hidden and system files are counted too; only file entries add to the sum, never the folders
    // themselves.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += it.fileInfo().size();
    }
    return sum;
}

QString program_info_text(DataModule& dm) {
    const QString nl = QStringLiteral("\r\n");
    QString t = QStringLiteral("Aktuelle Programmparameter:") + nl + nl;
    t += QStringLiteral("Programmpfad: ") + nl + dm.folders.program + nl + nl;
    t += QStringLiteral("Datenbankpfad: ") + nl + dm.folders.database + nl + QStringLiteral("(~") +
         size_text(folder_size(dm.folders.database)) + u')' + nl + nl;
    t += QStringLiteral("DB-Sicherungspfad: ") + nl + dm.folders.backup + nl + nl;
    QString printer;
    // A closed or empty T_Stamm1, or an empty printer field, shows the default-printer text
    // instead.
    if (dm.T_Stamm1.is_open() && !dm.T_Stamm1.is_empty())
        printer = dm.T_Stamm1.as_string(u"Drucker");
    t += QStringLiteral("Drucker: ") + nl +
         (printer.isEmpty() ? QStringLiteral("Windows Standarddrucker") : printer) + nl + nl;
    // daysTo counts from the backup to today, so a backup made three days ago reads "vor 3 Tagen".
    if (dm.last_backup.isValid())
        t += QStringLiteral("letzte Datensicherung: %1 (vor %2 Tagen)")
                 .arg(format_date(dm.last_backup))
                 .arg(dm.last_backup.daysTo(Clock::today()));
    else
        t += QStringLiteral("letzte Datensicherung: noch nicht erfolgt");
    t += nl + nl;
    for (const QString& file : data_management_files())
        t += dm.folders.database + u'/' + file + nl;
    return t + nl;
}

} // namespace velunda
