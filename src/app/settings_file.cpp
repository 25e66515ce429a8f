/*
 * Locates velunda.ini and reads and writes its section PROGRAMM through QSettings in INI format.
 * read() fills the passed values in place and keeps them as defaults for missing keys; write()
 * stores all five keys and syncs at once.
 */
#include "settings_file.h"

#include "base.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace velunda {

namespace {
const QString kSection = QStringLiteral("PROGRAMM");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

bool folder_writable(const QString& dir) {
    // Opening the probe file tests whether the folder is writable; QTemporaryFile removes the file
    // again when it goes out of scope.
    QTemporaryFile probe(dir + QStringLiteral("/.velunda-probe-XXXXXX"));
    return probe.open();
}
} // namespace

QString settings_file_path(const QString& program_dir) {
    if (!installed_layout(program_dir) && folder_writable(program_dir))
        return QDir(program_dir).filePath(QStringLiteral("velunda.ini"));
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + kAppTitle;
    // mkpath makes sure the per-user folder exists before QSettings writes into it.
    QDir().mkpath(dir);
    return dir + QStringLiteral("/velunda.ini");
}

void SettingsFile::read(Folders& folders, QDate& last_backup,
                        std::optional<Position>& position) const {
    QSettings ini(path_, QSettings::IniFormat);
    ini.beginGroup(kSection);
    folders.database = ini.value(QStringLiteral("DBPFAD"), folders.database).toString();
    folders.backup = ini.value(QStringLiteral("BACKUPPFAD"), folders.backup).toString();
    // Surrounding blanks are trimmed before the value is parsed in the dd.MM.yyyy form; a missing
    // key gives an invalid date.
    const QDate d = QDate::fromString(ini.value(QStringLiteral("LASTBACKUP")).toString().trimmed(),
                                      kDateFormat);
    if (d.isValid()) {
        last_backup = d;
    } else {
        last_backup = Clock::today();
        ini.setValue(QStringLiteral("LASTBACKUP"), last_backup.toString(kDateFormat));
    }
    if (ini.contains(QStringLiteral("TOP"))) {
        // An existing position is used as the base, so a missing or non-numeric LEFT keeps the
        // value it already had.
        Position p = position.value_or(Position{});
        bool ok = false;
        // Each value is trimmed and parsed as an integer; a text such as "abc" fails and leaves
        // that coordinate unchanged.
        int v = ini.value(QStringLiteral("TOP")).toString().trimmed().toInt(&ok);
        if (ok)
            p.top = v;
        v = ini.value(QStringLiteral("LEFT")).toString().trimmed().toInt(&ok);
        if (ok)
            p.left = v;
        position = p;
    }
    ini.endGroup();
}

void SettingsFile::write(const Folders& folders, const QDate& last_backup,
                         const Position& position) const {
    QSettings ini(path_, QSettings::IniFormat);
    ini.beginGroup(kSection);
    ini.setValue(QStringLiteral("DBPFAD"), folders.database);
    ini.setValue(QStringLiteral("BACKUPPFAD"), folders.backup);
    ini.setValue(QStringLiteral("LASTBACKUP"), last_backup.toString(kDateFormat));
    ini.setValue(QStringLiteral("TOP"), position.top);
    ini.setValue(QStringLiteral("LEFT"), position.left);
    ini.endGroup();
    ini.sync();
}

} // namespace velunda
