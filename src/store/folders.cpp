/*
 * Finds the program's working folders from the executable's location and the environment.
 * Environment variables are read with one level of "%NAME%" indirection per step, followed
 * recursively but stopped on a repeat or after eight names. The default database, backup and image
 * folders sit under $ALLUSERSPROFILE/<title> when that is set, else under the per-user data
 * location. The installed-layout test picks where delivered files and images live. Folder creation
 * reports a failure to the user through an optional port.
 */
#include "folders.h"

#include "base.h"
#include "userport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velunda {

namespace {

// Example: A="%B%/x", B="C:/d" gives "C:/d/x". Each name followed is added to `chain`, so A="%B%",
// B="%A%" stops at B and returns "%A%" unresolved instead of looping.
QString env_resolved(const QString& name, QStringList& chain) {
    QString value = qEnvironmentVariable(name.toLocal8Bit().constData()).left(2048);
    if (!value.startsWith(u'%'))
        return value;
    const int second = value.indexOf(u'%', 1);
    if (second < 0)
        return value;
    const QString inner = value.mid(1, second - 1);
    constexpr int kMaxDepth = 8;
    // An empty name ("%%"), a name already followed or eight followed names leave the value as
    // read.
    if (inner.isEmpty() || chain.contains(inner, Qt::CaseInsensitive) || chain.size() >= kMaxDepth)
        return value;
    chain << inner;
    return env_resolved(inner, chain) + value.mid(second + 1);
}

QString all_users_base() {
    const QString all = get_env(QStringLiteral("ALLUSERSPROFILE"));
    if (!all.isEmpty())
        return QDir::cleanPath(all + u'/' + kAppTitle);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           u'/' + kAppTitle);
}

} // namespace

QString get_env(const QString& name) {
    QStringList chain{name};
    return env_resolved(name, chain);
}

QString default_database_folder() {
    return all_users_base() + QStringLiteral("/db3");
}
QString default_backup_folder() {
    return all_users_base() + QStringLiteral("/backup3");
}

Folders default_folders(const QString& program_dir) {
    Folders f;
    // cleanPath drops any trailing slash, so the slash is added back to make `program` always end
    // in "/".
    f.program = QDir::cleanPath(QFileInfo(program_dir).absoluteFilePath()) + u'/';
    // The logos are the user's: installed, they go where the user may write.
    f.images = installed_layout(f.program) ? all_users_base() + QStringLiteral("/images/")
                                           : f.program + QStringLiteral("images/");
    f.database = default_database_folder();
    f.backup = default_backup_folder();
    return f;
}

namespace {
QString with_slash(QString p) {
    if (!p.endsWith(u'/'))
        p += u'/';
    return p;
}
QString share_folder(const QString& program_folder) {
    return QDir::cleanPath(with_slash(program_folder) + QStringLiteral("../share/velunda")) + u'/';
}
} // namespace

// An "ini" folder beside the executable always wins, so a build tree or unpacked package with
// ../share/velunda present still counts as not installed.
bool installed_layout(const QString& program_folder) {
    return !QFileInfo(with_slash(program_folder) + QStringLiteral("ini")).isDir() &&
           QFileInfo(share_folder(program_folder)).isDir();
}

QString delivered_folder(const QString& program_folder) {
    return installed_layout(program_folder) ? share_folder(program_folder)
                                            : with_slash(program_folder);
}

QString delivered_rate_table(const QString& program_folder) {
    return delivered_folder(program_folder) + QStringLiteral("ini/spesen.db");
}

// An empty path goes straight to the message. The second isDir check makes a path that exists as a
// file count as a failure even when mkpath reports success.
bool force_directories(const QString& path, UserPort* port) {
    if (!path.isEmpty()) {
        QFileInfo fi(path);
        if (fi.isDir())
            return true;
        if (QDir().mkpath(path) && QFileInfo(path).isDir())
            return true;
    }
    if (port)
        port->message(
            QStringLiteral("Fehler"),
            QStringLiteral("Verzeichnis '") + path +
                QStringLiteral("' kann nicht erstellt werden.\r\nBenutze Standard-Verzeichnis."),
            Buttons::Ok);
    return false;
}

} // namespace velunda
