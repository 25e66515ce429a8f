/*
 * Carries out backup, restore, move and selection of the database folder; DBSichernRuecksichern
 * checks the chosen folder and hands it to one do_ function. Each closes every table through
 * DataModule, copies files with copy_table_file (SQLite online backup, then an integrity check and
 * per-table row counts) and reopens the tables or asks for a restart. A restore copies the current
 * files to an -auto folder, stages the backup's files in a subfolder, writes a marker listing
 * them, then renames them over the live ones. finish_interrupted_restore completes or discards a
 * staging an interruption left.
 */
#include "backup.h"

#include "base.h"
#include "datamodule.h"
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSettings>
#include <cstdio>
#include <optional>
#include <sqlite3.h>

namespace velunda {

namespace {

// A function-local static, so the hook exists on first use from any function here; it stays empty
// until set_file_operation_probe fills it, and at() calls it only then.
std::function<void(const char*)>& probe() {
    static std::function<void(const char*)> p;
    return p;
}
void at(const char* point) {
    if (probe())
        probe()(point);
}

// Suffixes SQLite appends to a database path for its rollback journal, write-ahead log and shared
// memory; they are removed along with a table file.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};
// The staging subfolder inside the database folder; the marker file in it is written only after
// every staged copy succeeded, and its lines name the files that were staged.
const QString kStaging = QStringLiteral("_ruecksicherung");
const QString kStagedMarker = QStringLiteral("_vollstaendig.txt");
const QString kInfoFile = QStringLiteral("_info.txt");
// INI file in the database folder holding PROGRAMM/LASTBACKUP as text in kDateFormat, two-digit
// day, two-digit month, four-digit year.
const QString kStampFile = QStringLiteral("_backupdate.ini");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

QString path_in(const QString& folder, Table t) {
    return folder + u'/' + table_file(t);
}

QString path_in(const QString& folder, const QString& file) {
    return folder + u'/' + file;
}

// Every file of a database in the order they are copied: the side tables of an older version,
// files of their own that the next opening takes into reise.db, where they are kept now; then
// the eleven, reise.db last, so that a folder interrupted while filling is never taken for a
// database or a backup.
const QStringList& database_files() {
    // Built once on first call; because reise.db comes last, copy and switch loops handle it after
    // every other file.
    static const QStringList files = [] {
        QStringList l;
        for (SideTable t : all_side_tables())
            l << side_table_file(t);
        for (Table t : all_tables())
            if (t != Table::Reise)
                l << table_file(t);
        l << table_file(Table::Reise);
        return l;
    }();
    return files;
}

// Removes a table file with SQLite's side files; exact names only.
bool remove_table_file(const QString& path) {
    for (const char* side : kSideFiles)
        QFile::remove(path + QLatin1String(side));
    QFile::remove(path);
    // True also when the file never existed; failures to remove side files are not reported.
    return !QFileInfo::exists(path);
}

void remove_files(const QStringList& paths) {
    for (const QString& p : paths)
        remove_table_file(p);
}

// Replaces `to` by `from` in one step (same file system); SQLite's side files of the replaced
// file would not belong to the new one.
bool replace_file(const QString& from, const QString& to) {
    for (const char* side : kSideFiles)
        QFile::remove(to + QLatin1String(side));
    // False when the rename fails, in which case `from` is left where it was; the target's side
    // files are already gone by then.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString table_name_de(Table t) {
    switch (t) {
    case Table::Ausgaben:
        return QStringLiteral("Ausgaben");
    case Table::Kundengr:
        return QStringLiteral("Kundengruppe");
    case Table::Kunde:
        return QStringLiteral("Kunde");
    case Table::Fahrtenbuch:
        return QStringLiteral("Fahrtenbuch");
    case Table::Startort:
        return QStringLiteral("Startort");
    case Table::Reise:
        return QStringLiteral("Reise");
    case Table::ReiseStation:
        return QStringLiteral("Reisestation");
    case Table::Spesen:
        return QStringLiteral("Spesen");
    case Table::Anlass:
        return QStringLiteral("Anlass");
    case Table::Stamm:
        return QStringLiteral("Stamm");
    case Table::Fahrzeug:
        return QStringLiteral("Fahrzeug");
    }
    // Reached only for a value outside the enumerators listed above.
    return QStringLiteral("Temp");
}

// Owns one connection and closes it on scope exit. sqlite3_open_v2 usually hands back a handle
// even when opening fails, so error() can read its message and the destructor still closes it;
// closing a null handle does nothing.
struct Db {
    sqlite3* db = nullptr;
    ~Db() { sqlite3_close(db); }
    QString open(const QString& path, int flags) {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
        return rc == SQLITE_OK ? QString() : error(rc);
    }
    QString error(int rc) const {
        return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    }
};

// Rows per table of a file; empty text when they could be counted.
QString count_rows(sqlite3* db, QMap<QString, qint64>& counts) {
    QStringList tables;
    sqlite3_stmt* st = nullptr;
    // A failing sqlite3_step ends the loop early, and sqlite3_finalize then returns that step's
    // error, so a read failure is reported through the check below.
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st,
                                nullptr);
    while (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    rc = sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    for (const QString& t : tables) {
        QString quoted = t;
        // Inner double quotes are doubled, so a table named a"b is queried as "a""b".
        quoted.replace(u'"', QStringLiteral("\"\""));
        const QByteArray sql = ("SELECT count(*) FROM \"" + quoted + u'"').toUtf8();
        rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        // A table whose count cannot be read is left out of `counts`; the error of that step comes
        // back from the finalize below.
        if (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            counts[t] = sqlite3_column_int64(st, 0);
        rc = sqlite3_finalize(st);
        if (rc != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
    }
    return {};
}

QString verify_copy(const QString& path, const QMap<QString, qint64>& expected) {
    Db copy;
    QString err = copy.open(path, SQLITE_OPEN_READONLY);
    if (!err.isEmpty())
        return err;
    sqlite3_stmt* st = nullptr;
    QStringList problems;
    int rc = sqlite3_prepare_v2(copy.db, "PRAGMA integrity_check", -1, &st, nullptr);
    while (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const QString line =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (line != u"ok")
            problems << line;
    }
    rc = sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        return copy.error(rc);
    if (!problems.isEmpty())
        return problems.join(u'\n');
    QMap<QString, qint64> counts;
    err = count_rows(copy.db, counts);
    if (!err.isEmpty())
        return err;
    if (counts != expected)
        return QStringLiteral("Die Kopie enthält nicht alle Datensätze.");
    return {};
}

// The stamp file of the database folder: "LASTBACKUP" of the last backup, read back at once.
// 0 when written and read back equal, 1 when the value read differs, -1 when access failed.
int write_stamp(const QString& folder, const QDate& date) {
    // The writer lives in its own block, so it is synced and destroyed before a fresh QSettings
    // reads the file back.
    const QString path = folder + u'/' + kStampFile;
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("PROGRAMM/LASTBACKUP"), date.toString(kDateFormat));
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return -1;
    }
    QSettings back(path, QSettings::IniFormat);
    if (back.status() != QSettings::NoError)
        return -1;
    return back.value(QStringLiteral("PROGRAMM/LASTBACKUP")).toString() ==
                   date.toString(kDateFormat)
               ? 0
               : 1;
}

bool write_info_file(const QString& folder, const QString& program_folder) {
    // QSaveFile writes to a temporary file and replaces the info file only on commit, so a failed
    // write leaves the previous one as it was.
    QSaveFile f(folder + u'/' + kInfoFile);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("Diese Datenbank-Dateien gehören zu dem Programm ") +
                         kAppTitle + QStringLiteral("\r\nim Pfad ") + program_folder +
                         QStringLiteral("\r\n");
    f.write(text.toUtf8());
    return f.commit();
}

QString restart_text_restore() {
    return QStringLiteral(
        "Zum Abschluss der Datenrücksicherung muss das Programm neu gestartet werden.");
}

QString restore_failed_text(const QString& database_folder) {
    return QStringLiteral("Wiederherstellung fehlgeschlagen. Wenn ein erneuter Versuch nicht "
                          "funktioniert, kopieren\r\nSie die Dateien aus dem Verzeichnis '") +
           database_folder + QStringLiteral("' manuell.");
}

QString close_failed_text(const QString& file) {
    Table t;
    // A file name that table_for_file knows is shown as its German table name; any other is shown
    // as it stands.
    const QString name = table_for_file(file, t) ? table_name_de(t) : file;
    return QStringLiteral("Beim Schließen der Tabelle ") + name +
           QStringLiteral(" ist ein Fehler aufgetreten.\r\nStarten Sie das Programm zur "
                          "Ausführung dieser Funktion mit Administrator-Rechten.");
}

// Closes every table object; false when a connection stays open (a transaction still runs).
bool close_tables(DataModule& dm) {
    // A DbError from close_all counts as failure, as does any connection still open afterwards,
    // since it would keep the files in use while they are copied or replaced.
    try {
        dm.close_all();
    } catch (const DbError&) {
        return false;
    }
    return dm.engine.connection_count() == 0;
}

// Opens the tables again for the current user; false (after the restart message) when that
// fails.
bool reopen(DataModule& dm, DbOperationResult& r) {
    try {
        // Order matters: the database is opened first, then the user filter, then T_Reise1 is
        // limited to the current user's rows. On failure the tables stay closed, and the result
        // asks for a restart.
        dm.open_database(1);
        dm.set_user_filter();
        dm.T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(dm.current_user));
        return true;
    } catch (const DbError&) {
        dm.port().message(QStringLiteral("Achtung"), restart_text_restore(), Buttons::Ok);
        r.restart = true;
        return false;
    }
}

// Compares absolute, cleaned paths, so "x/./y" and "x/y/../y" count as the same folder as "x/y".
bool same_folder(const QString& a, const QString& b) {
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString stamp_now() {
    return backup_stamp();
}

// The exact bytes of a table file and its journal: what a damaged table leaves is kept too.
QString copy_bytes(const QString& from, const QString& to) {
    // Covers the main file and its journal, skipping either when absent. Each copy is read back
    // and compared byte for byte; on any mismatch the destination and its side files are removed.
    for (const char* side : {"", "-journal"}) {
        const QString src = from + QLatin1String(side), dst = to + QLatin1String(side);
        if (!QFileInfo::exists(src))
            continue;
        QFile a(src), b(dst);
        if (!QFile::copy(src, dst) || !a.open(QIODevice::ReadOnly) ||
            !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll()) {
            remove_table_file(to);
            return QStringLiteral("Die Datei '%1' kann nicht kopiert werden.").arg(src);
        }
    }
    return {};
}

// A sound table is copied through SQLite; one SQLite cannot read is kept byte for byte.
QString preserve_table_file(const QString& from, const QString& to) {
    // Falls back to the byte copy only when the SQLite copy reported an error.
    const QString err = copy_table_file(from, to);
    return err.isEmpty() ? err : copy_bytes(from, to);
}

// Copies the table files of one folder into another. Every copy is tried; on any failure the
// copies made here are removed again. Returns the first file that failed, or none.
std::optional<QString> copy_tables(const QString& from, const QString& to, UserPort& port,
                                   bool keep_existing, const char* probe_point,
                                   QString (*copy)(const QString&,
                                                   const QString&) = copy_table_file) {
    // Files go in database_files order, so reise.db comes last. keep_existing skips targets
    // already present; those are never added to `made` and are never removed. A failure does not
    // stop the loop, so the first failure is kept and later files are still tried. The probe runs
    // once, after the first file handled.
    QStringList made;
    std::optional<QString> failed;
    bool first = true;
    for (const QString& t : database_files()) {
        const QString src = path_in(from, t), dst = path_in(to, t);
        if (!QFileInfo::exists(src))
            continue;
        if (keep_existing && QFileInfo::exists(dst))
            continue;
        const QString err = copy(src, dst);
        if (err.isEmpty())
            made << dst;
        else if (!failed)
            failed = t;
        port.process_events();
        if (first)
            at(probe_point);
        first = false;
    }
    // If the third file fails and the rest succeed, every copy in `made`, before and after it, is
    // removed.
    if (failed)
        remove_files(made);
    return failed;
}

// Finishes a restore whose copies lie complete in the staging folder; false when a file could
// not be put in place.
bool switch_staged(const QString& db) {
    // Each listed file replaces its live one by rename; each unlisted live file is removed. The
    // marker and folder are deleted only when all of this succeeded, so an interrupted or failed
    // switch can be run again.
    const QString staging = db + u'/' + kStaging;
    QFile marker(staging + u'/' + kStagedMarker);
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    const QStringList present = QString::fromUtf8(marker.readAll()).split(u'\n');
    marker.close();
    bool ok = true;
    bool first = true;
    for (const QString& t : database_files()) {
        const QString staged = path_in(staging, t), live = path_in(db, t);
        if (present.contains(t)) {
            // A listed file that is no longer staged was already renamed by an earlier run of this
            // switch and is skipped.
            if (QFileInfo::exists(staged) && !replace_file(staged, live))
                ok = false;
        } else if (!remove_table_file(live)) {
            ok = false; // the table the backup lacks must end up empty
        }
        if (first)
            at("restore-switching");
        first = false;
    }
    if (ok) {
        QFile::remove(marker.fileName());
        QDir(db).rmdir(kStaging);
    }
    return ok;
}

// Removes only the known file names and the marker, so rmdir succeeds only when nothing else is
// left in the folder.
void discard_staging(const QString& db) {
    const QString staging = db + u'/' + kStaging;
    if (!QFileInfo(staging).isDir())
        return;
    for (const QString& t : database_files())
        remove_table_file(path_in(staging, t));
    QFile::remove(staging + u'/' + kStagedMarker);
    QDir(db).rmdir(kStaging);
}

// The chosen folder becomes the backup folder before anything else and is written to the settings
// even when the backup fails, provided the tables reopen. The step number 0, 1 or 2 in the error
// message tells where it stopped.
DbOperationResult do_backup(DataModule& dm, const QString& chosen) {
    DbOperationResult r;
    UserPort& port = dm.port();
    const QString db = dm.folders.database;
    auto failed = [&](int step) {
        port.message(QStringLiteral("Fehler"),
                     QStringLiteral("[%1] Backup fehlgeschlagen. Wenn ein erneuter Versuch nicht "
                                    "funktioniert, kopieren\r\nSie die Dateien aus dem "
                                    "Verzeichnis '")
                             .arg(step) +
                         db + QStringLiteral("' manuell."),
                     Buttons::Ok);
    };
    dm.folders.backup = chosen;
    if (!close_tables(dm)) {
        failed(0);
        reopen(dm, r);
        return r;
    }
    const QString stamp = stamp_now();
    const QString sub = chosen + u'/' + stamp;
    // mkpath also creates missing parents. A stamp folder already present from a backup in the
    // same second is reused, and keep_existing then leaves its files untouched.
    if (!QDir().mkpath(chosen) || (!QFileInfo(sub).isDir() && !QDir(chosen).mkdir(stamp))) {
        failed(1);
    } else if (copy_tables(db, sub, port, true, "backup-copying")) {
        QDir(chosen).rmdir(stamp); // only when nothing else is in it
        failed(2);
    } else {
        at("backup-copied");
        dm.last_backup = Clock::today();
        // A nonzero code (1 or -1, from write_stamp) is shown in the error message instead of the
        // success message.
        const int code = write_stamp(db, dm.last_backup);
        if (code != 0)
            port.message(QStringLiteral("Fehler"),
                         QStringLiteral("[%1] Ein Fehler ist bein Schreiben des Backupdatums "
                                        "aufgetreten.")
                             .arg(code),
                         Buttons::Ok);
        else
            port.message(QStringLiteral("Achtung"),
                         QStringLiteral("Backup der Datenbank erfolgreich."), Buttons::Ok);
        r.done = true;
        r.folder = sub;
    }
    // When reopening fails, the settings are not written and the result carries the restart
    // request.
    if (!reopen(dm, r))
        return r;
    SettingsFile(settings_file_path(dm.folders.program)).write_folders(dm.folders, dm.last_backup);
    return r;
}

// Steps run strictly in order: close, copy the current files to the -auto folder, stage and verify
// the backup, write the marker, switch. The live files are touched only at the switch. On success
// the tables stay closed and a restart is required.
DbOperationResult do_restore(DataModule& dm, const QString& from) {
    DbOperationResult r;
    UserPort& port = dm.port();
    const QString db = dm.folders.database;
    auto failed = [&] {
        port.message(QStringLiteral("Fehler"), restore_failed_text(db), Buttons::Ok);
        reopen(dm, r);
        return r;
    };
    if (!close_tables(dm))
        return failed();
    // A safety copy of the current files, kept beside the backups.
    const QString safety_name = stamp_now() + QStringLiteral("-auto");
    const QString safety = dm.folders.backup + u'/' + safety_name;
    if (!QDir().mkpath(safety))
        return failed();
    // Through preserve_table_file, a current file SQLite cannot read is still kept, byte for byte,
    // in the -auto folder.
    if (copy_tables(db, safety, port, false, "restore-safety-copying", preserve_table_file)) {
        QDir(dm.folders.backup).rmdir(safety_name);
        return failed();
    }
    r.folder = safety;
    at("restore-safety-copied");
    // The backup's files are copied beside the live ones and verified before any is replaced.
    discard_staging(db);
    const QString staging = db + u'/' + kStaging;
    if (!QDir(db).mkdir(kStaging) || copy_tables(from, staging, port, false, "restore-staging")) {
        discard_staging(db);
        return failed();
    }
    // The list tells switch_staged which live files have a replacement and which must be removed
    // because the backup lacks them.
    QStringList present;
    for (const QString& t : database_files())
        if (QFileInfo::exists(path_in(staging, t)))
            present << t;
    // The marker is committed only after every staged copy was verified; its presence is what
    // finish_interrupted_restore takes as a complete staging.
    QSaveFile marker(staging + u'/' + kStagedMarker);
    if (!marker.open(QIODevice::WriteOnly) || marker.write(present.join(u'\n').toUtf8()) < 0 ||
        !marker.commit()) {
        discard_staging(db);
        return failed();
    }
    at("restore-marked");
    // Every live file is removed and copied back from the -auto folder. The staging is discarded
    // only when each put-back succeeded.
    if (!switch_staged(db)) {
        // Put the files of the safety copy back.
        bool back = true;
        for (const QString& t : database_files()) {
            const QString live = path_in(db, t), saved = path_in(safety, t);
            remove_table_file(live);
            if (QFileInfo::exists(saved) && !preserve_table_file(saved, live).isEmpty())
                back = false;
        }
        if (back)
            discard_staging(db);
        return failed();
    }
    at("restore-switched");
    port.message(QStringLiteral("Achtung"), restart_text_restore(), Buttons::Ok);
    r.done = true;
    r.restart = true;
    return r;
}

// Order: create the target, close, copy every file, copy the stamp file, then store the new folder
// in the settings. The old files are removed only after the settings were written. When writing
// them fails, the copies are removed and the old folder stays in use.
DbOperationResult do_move(DataModule& dm, const QString& to) {
    DbOperationResult r;
    UserPort& port = dm.port();
    const QString old = dm.folders.database;
    if (!force_directories(to, &port))
        return r;
    if (!close_tables(dm)) {
        port.message(QStringLiteral("Achtung"), close_failed_text(table_file(Table::Ausgaben)),
                     Buttons::Ok);
        reopen(dm, r);
        return r;
    }
    // The message names the first file that could not be copied.
    if (const auto bad = copy_tables(old, to, port, false, "move-copying")) {
        port.message(QStringLiteral("Achtung"), close_failed_text(*bad), Buttons::Ok);
        reopen(dm, r);
        return r;
    }
    QFile::copy(old + u'/' + kStampFile, to + u'/' + kStampFile);
    at("move-copied");
    dm.folders.database = to;
    if (!SettingsFile(settings_file_path(dm.folders.program))
             .write_folders(dm.folders, dm.last_backup)) {
        dm.folders.database = old;
        QStringList copies;
        for (const QString& t : database_files())
            copies << path_in(to, t);
        remove_files(copies);
        QFile::remove(to + u'/' + kStampFile);
        port.message(QStringLiteral("Achtung"), close_failed_text(table_file(Table::Stamm)),
                     Buttons::Ok);
        reopen(dm, r);
        return r;
    }
    at("move-switched");
    QFile::remove(old + u'/' + kInfoFile);
    QFile::remove(old + u'/' + kStampFile);
    bool first = true;
    for (const QString& t : database_files()) {
        remove_table_file(path_in(old, t));
        if (first)
            at("move-removing");
        first = false;
    }
    r.done = true;
    if (reopen(dm, r))
        write_info_file(to, dm.folders.program);
    return r;
}

// Reads Letzter_Nutzer from the record of Mandant 1; a missing record or a value of zero or less
// falls back to user 1. The answer is whether that user's record has a nonempty password.
bool last_user_has_password(DataModule& dm) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Stamm));
    c.set_filter(QStringLiteral("Mandant = 1"));
    c.open();
    const int last = c.is_empty() ? 1 : c.as_int(u"Letzter_Nutzer");
    c.set_filter(QStringLiteral("Mandant = %1").arg(last > 0 ? last : 1));
    return !c.is_empty() && !c.as_string(u"Password").isEmpty();
}

// The info file of the old folder is removed, and a restore interrupted in the new folder is
// finished or discarded before its tables are opened. When opening fails, the new folder is still
// written to the settings and a restart is requested.
DbOperationResult do_select(DataModule& dm, const QString& to) {
    DbOperationResult r;
    UserPort& port = dm.port();
    if (!close_tables(dm)) {
        port.message(QStringLiteral("Achtung"), close_failed_text(table_file(Table::Ausgaben)),
                     Buttons::Ok);
        reopen(dm, r);
        return r;
    }
    QFile::remove(dm.folders.database + u'/' + kInfoFile);
    dm.folders.database = to;
    finish_interrupted_restore(to);
    SettingsFile ini(settings_file_path(dm.folders.program));
    try {
        dm.open_database(1);
        dm.choose_last_user();
    } catch (const DbError&) {
        port.message(QStringLiteral("Achtung"),
                     QStringLiteral("Die ausgewählte Datenbank gehört zu einer älteren "
                                    "Programmversion.\r\nZum Übernehmen der neuen Einstellung "
                                    "muss das Programm neu gestartet werden."),
                     Buttons::Ok);
        ini.write_folders(dm.folders, dm.last_backup);
        r.restart = true;
        return r;
    }
    ini.write_folders(dm.folders, dm.last_backup);
    write_info_file(to, dm.folders.program);
    r.login_needed = last_user_has_password(dm);
    r.done = true;
    return r;
}

} // namespace

void set_file_operation_probe(std::function<void(const char*)> p) {
    probe() = std::move(p);
}

void file_operation_point(const char* point) {
    at(point);
}

// The fields run from largest to smallest unit with fixed widths, so folder names sort by time.
QString backup_stamp() {
    return Clock::now().toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"));
}

// Refuses an existing target, so nothing is ever overwritten. The inner block closes both
// connections before verify_copy reopens the target read-only. Any error removes the partly
// written target and its side files.
QString copy_table_file(const QString& from, const QString& to) {
    if (QFileInfo::exists(to))
        return QStringLiteral("Die Datei '%1' existiert bereits.").arg(to);
    QMap<QString, qint64> counts;
    QString err;
    {
        Db src, dst;
        err = src.open(from, SQLITE_OPEN_READONLY);
        if (err.isEmpty())
            err = dst.open(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (err.isEmpty()) {
            sqlite3_backup* b = sqlite3_backup_init(dst.db, "main", src.db, "main");
            if (!b) {
                err = dst.error(sqlite3_errcode(dst.db));
            } else {
                int rc = SQLITE_OK;
                // Step -1 copies every page at once; while the source is busy or locked, it
                // retries up to 50 times with 100 ms pauses, about 5 seconds in all.
                for (int tries = 0; tries < 50; ++tries) {
                    rc = sqlite3_backup_step(b, -1);
                    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                        break;
                    sqlite3_sleep(100);
                }
                sqlite3_backup_finish(b);
                if (rc != SQLITE_DONE)
                    err = QString::fromUtf8(sqlite3_errstr(rc));
            }
        }
        if (err.isEmpty())
            err = count_rows(src.db, counts);
    }
    if (err.isEmpty())
        err = verify_copy(to, counts);
    if (!err.isEmpty())
        remove_table_file(to);
    return err;
}

// A staging folder without a marker is discarded. With a marker the switch is tried, and when that
// fails the staging is discarded too.
void finish_interrupted_restore(const QString& database_folder) {
    const QString staging = database_folder + u'/' + kStaging;
    if (!QFileInfo(staging).isDir())
        return;
    if (!QFileInfo::exists(staging + u'/' + kStagedMarker) || !switch_staged(database_folder))
        discard_staging(database_folder);
}

bool confirm_db_operation(UserPort& port, DbOperation op) {
    QString text;
    switch (op) {
    case DbOperation::Move:
        text = QStringLiteral("Sie sind dabei, die Datenbank in ein anderes Verzeichnis "
                              "zu\r\nbewegen. Soll diese Funktion wirklich ausgeführt werden?");
        break;
    case DbOperation::Select:
        text = QStringLiteral("Sie sind dabei, eine andere Datenbank auszuwählen.\r\nSoll diese "
                              "Funktion wirklich ausgeführt werden?");
        break;
    case DbOperation::Backup:
        text = QStringLiteral("Diese Funktion erstellt eine Sicherung der Datenbank.\r\nGeben Sie "
                              "möglichst ein Verzeichnis auf einem anderen Laufwerk als C:\\ "
                              "an.\r\nIn dem ausgewählten Verzeichnis wird ein Unterverzeichnis "
                              "erstellt.\r\nFortfahren?");
        break;
    case DbOperation::Restore:
        text = QStringLiteral("Diese Funktion spielt eine Sicherung der Datenbank "
                              "zurück.\r\nDabei werden alle inzwischen eingegebenen Daten "
                              "überschrieben.\r\nFortfahren?");
        break;
    }
    return port.message(QStringLiteral("Achtung"), text, Buttons::YesNo) == Answer::Yes;
}

// An empty choice means the backup folder. UNC paths starting with two backslashes are refused,
// and a folder equal to the database folder returns an empty result without a message. holds_table
// is true for any known table file; holds_db requires reise.db.
DbOperationResult DBSichernRuecksichern(DataModule& dm, DbOperation op, QString chosen) {
    UserPort& port = dm.port();
    if (chosen.isEmpty())
        chosen = dm.folders.backup;
    if (chosen.startsWith(QStringLiteral("\\\\"))) {
        port.message(QStringLiteral("Fehler"),
                     QStringLiteral("Geben Sie ein verbundenes Netzlaufwerk\r\nfür das "
                                    "Datenbankverzeichnis an."),
                     Buttons::Ok);
        return {};
    }
    chosen = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    if (same_folder(chosen, dm.folders.database))
        return {};
    bool holds_table = false;
    for (const QString& t : database_files())
        holds_table = holds_table || QFileInfo::exists(path_in(chosen, t));
    const bool holds_db = QFileInfo::exists(path_in(chosen, Table::Reise));
    auto refuse = [&](const QString& text) {
        port.message(QStringLiteral("Fehler"), text, Buttons::Ok);
        return DbOperationResult{};
    };
    switch (op) {
    case DbOperation::Move:
        // Also a folder with table files of an interrupted move: they are never overwritten.
        if (holds_table)
            return refuse(QStringLiteral("In diesem Verzeichnis existiert bereits eine Datenbank "
                                         "für\r\ndieses Programm. Wählen Sie ein anderes "
                                         "Verzeichnis."));
        return do_move(dm, chosen);
    case DbOperation::Select:
        if (!holds_db)
            return refuse(QStringLiteral("In diesem Verzeichnis existiert keine Datenbank "
                                         "für\r\ndieses Programm. Wählen Sie ein anderes "
                                         "Verzeichnis."));
        return do_select(dm, chosen);
    case DbOperation::Backup:
        return do_backup(dm, chosen);
    case DbOperation::Restore:
        if (!holds_db)
            return refuse(QStringLiteral("In dem angegebenen Verzeichnis konnte keine Sicherung "
                                         "der Datenbank gefunden werden."));
        return do_restore(dm, chosen);
    }
    return {};
}

} // namespace velunda
