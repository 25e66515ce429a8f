// Backup, restore, move and selection of the database folder, and the integrity check.

#include "backup.h"
#include "cli.h"
#include "session.h"
#include "settings_file.h"

#include <QFileInfo>

namespace velunda::cli {

namespace {

// Shared by backup, restore, move and select: it takes the folder from the command's own option,
// rejects any further argument, asks the user through the port to confirm, then hands the absolute
// folder to DBSichernRuecksichern. The exit code is 0 only when the result reports done; a refused
// confirmation also gives 1.
int run_operation(Context& ctx, DbOperation op, const QString& option) {
    QString folder;
    if (!ctx.take_value(option, folder))
        throw UsageError{QStringLiteral("%1 fehlt.").arg(option)};
    // Checked only after the folder option was taken, so the option and its value are not mistaken
    // for leftover arguments.
    if (!ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Unbekanntes Argument: %1").arg(ctx.args.first())};
    // A restore must work when the current tables cannot be opened any more.
    std::unique_ptr<DataModule> unopened;
    // For a restore the module only gets its program and database folders started; every other
    // operation goes through ctx.open().
    if (op == DbOperation::Restore) {
        unopened = std::make_unique<DataModule>(*ctx.port);
        start_folders(*unopened, {ctx.program_dir, ctx.db});
    }
    // The fresh module lives in unopened until the function returns, so the reference stays valid
    // for the whole operation.
    DataModule& dm = unopened ? *unopened : ctx.open();
    if (!confirm_db_operation(dm.port(), op))
        return 1;
    // A relative folder is resolved against the working directory, e.g. "save" in /home/u becomes
    // /home/u/save.
    const DbOperationResult r = DBSichernRuecksichern(dm, op, QFileInfo(folder).absoluteFilePath());
    // The result folder is printed only when the operation reports one.
    if (!r.folder.isEmpty())
        out() << r.folder << Qt::endl;
    return r.done ? 0 : 1;
}

int cmd_backup(Context& ctx) {
    return run_operation(ctx, DbOperation::Backup, QStringLiteral("--to"));
}
int cmd_restore(Context& ctx) {
    return run_operation(ctx, DbOperation::Restore, QStringLiteral("--from"));
}
int cmd_move(Context& ctx) {
    return run_operation(ctx, DbOperation::Move, QStringLiteral("--to"));
}
int cmd_select(Context& ctx) {
    return run_operation(ctx, DbOperation::Select, QStringLiteral("--dir"));
}

// Checks every table file and its indexes without changing anything.
int cmd_check(Context& ctx) {
    if (!ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Unbekanntes Argument: %1").arg(ctx.args.first())};
    // Folders come from the defaults, then the settings file, and a database folder given on the
    // command line wins over both.
    Folders f = default_folders(ctx.program_dir);
    QDate last;
    std::optional<SettingsFile::Position> pos;
    SettingsFile(settings_file_path(f.program)).read(f, last, pos);
    if (!ctx.db.isEmpty())
        f.database = ctx.db;
    // A separate engine checks the files directly, without opening the database through
    // ctx.open().
    Engine e;
    bool sound = true;
    // the side tables of ours are inside reise.db; an older version's files of them are checked
    // where they still exist
    QStringList files, optional;
    for (Table t : all_tables())
        files << table_file(t);
    for (SideTable t : all_side_tables())
        optional << side_table_file(t);
    // Required tables come first; a missing optional file is skipped silently, while a missing
    // required file counts as a problem.
    for (const QString& file : files + optional) {
        const QString path = f.database + u'/' + file;
        QStringList problems;
        if (!QFileInfo::exists(path)) {
            if (optional.contains(file))
                continue;
            problems << QStringLiteral("Datei fehlt");
        } else {
            // A DbError thrown while checking becomes that file's problem text, and the loop goes
            // on to the next file.
            try {
                problems = e.check_table(path);
            } catch (const DbError& ex) {
                problems << ex.text();
            }
        }
        // Called after every file, so resources held for one file are given back before the next
        // is checked.
        e.release_unused();
        // Once any file has a problem the exit code is 1, yet every file is still checked and
        // reported.
        sound = sound && problems.isEmpty();
        out() << file << ": "
              << (problems.isEmpty() ? QStringLiteral("in Ordnung") : problems.join(u"; "))
              << Qt::endl;
    }
    return sound ? 0 : 1;
}

// Each command is registered with its usage text when the program's static objects are built.
const Register r1("backup", "--to VERZEICHNIS", cmd_backup);
const Register r2("restore", "--from VERZEICHNIS", cmd_restore);
const Register r3("move", "--to VERZEICHNIS", cmd_move);
const Register r4("select", "--dir VERZEICHNIS", cmd_select);
const Register r5("check", "", cmd_check);

} // namespace

} // namespace velunda::cli
