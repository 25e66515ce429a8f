// Schema upgrade, takeover of old table files, and the text export and import of single tables.

#include "cli.h"
#include "session.h"
#include "table_transfer.h"
#include "upgrade.h"

#include <QDir>
#include <QFileInfo>

namespace velunda::cli {

namespace {

// Fails on the first argument left over after a command has taken its own.
void no_more_args(const Context& ctx) {
    if (!ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Unbekanntes Argument: %1").arg(ctx.args.first())};
}

// Builds its own data module in ctx.dm with only the folders started, so open_and_upgrade does the
// opening itself.
int cmd_upgrade(Context& ctx) {
    no_more_args(ctx);
    ctx.dm = std::make_unique<DataModule>(*ctx.port);
    start_folders(*ctx.dm, {ctx.program_dir, ctx.db});
    UpgradeResult r;
    try {
        r = open_and_upgrade(*ctx.dm);
    } catch (const FatalStartError&) {
        throw Failed{};
    } catch (const DbError& e) {
        fail(ctx, e.text());
    }
    // Lists each table file that was rebuilt, then the safety folder when one was made.
    for (const QString& file : r.rebuilt)
        out() << file << ": umgestellt" << Qt::endl;
    if (!r.safety_folder.isEmpty())
        out() << "Sicherungsverzeichnis: " << r.safety_folder << Qt::endl;
    return 0;
}

// TABLE FILE [--sep C] of the two transfer commands.
struct TransferArgs {
    Table table;
    QString file;
    QChar separator;
};

// --sep is taken before the count check, so exactly the table and the file must remain.
TransferArgs transfer_args(Context& ctx) {
    QString sep;
    if (!ctx.take_value(QStringLiteral("--sep"), sep))
        sep.clear();
    if (ctx.args.size() != 2)
        throw UsageError{QStringLiteral("TABELLE und DATEI werden erwartet.")};
    // Empty means the default separator '^'; more than one character is refused.
    if (sep.size() > 1)
        throw UsageError{QStringLiteral("--sep erwartet ein Zeichen.")};
    TransferArgs a;
    QString name = ctx.args.at(0);
    // A name without a dot gets .db: "reise" becomes reise.db, while "reise.db" is used as given.
    if (!name.contains(u'.'))
        name += QStringLiteral(".db");
    if (!table_for_file(name, a.table))
        throw UsageError{QStringLiteral("Unbekannte Tabelle: %1").arg(ctx.args.at(0))};
    a.file = ctx.args.at(1);
    a.separator = sep.isEmpty() ? QChar(u'^') : sep.at(0);
    // Both arguments are consumed here, so nothing counts as leftover later.
    ctx.args.clear();
    return a;
}

int cmd_table_export(Context& ctx) {
    const TransferArgs a = transfer_args(ctx);
    DataModule& dm = ctx.open();
    try {
        // A cursor of its own on the table file, separate from the data module's cursors.
        Cursor c(dm.engine);
        c.set_path(dm.table_path(a.table));
        c.open();
        // export_table returns the number of records written.
        out() << export_table(c, a.file, a.separator) << " Datensätze" << Qt::endl;
    } catch (const DbError& e) {
        fail(ctx, e.text());
    }
    return 0;
}

int cmd_table_import(Context& ctx) {
    const TransferArgs a = transfer_args(ctx);
    DataModule& dm = ctx.open();
    try {
        Cursor c(dm.engine); // no record rules, as in the data-management dialog
        c.set_path(dm.table_path(a.table));
        c.open();
        // The cursor is placed on the first record before import_table reads the file.
        c.first();
        const ImportResult r = import_table(c, a.file, a.separator);
        // Columns of the file that the table lacks are reported through the port, one status line
        // each, and skipped.
        for (const QString& col : r.skipped_columns)
            ctx.port->status(
                QStringLiteral("Die Spalte '%1' gibt es in der Tabelle nicht; sie wird übergangen.")
                    .arg(col));
        out() << "neu: " << r.inserted << ", geändert: " << r.edited << Qt::endl;
    } catch (const DbError& e) {
        fail(ctx, e.text());
    }
    return 0;
}

int cmd_takeover(Context& ctx) {
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("VERZEICHNIS wird erwartet.")};
    const QString dir = QFileInfo(ctx.args.takeFirst()).absoluteFilePath();
    DataModule& dm = ctx.open();
    // Comparing QDir objects catches the database folder itself, even when written with another
    // relative form.
    if (QDir(dir) == QDir(dm.folders.database))
        fail(ctx, QStringLiteral("Die Tabellen des Datenbankverzeichnisses können nicht in sich "
                                 "selbst übernommen werden."));
    bool all = true;
    for (Table t : all_tables()) {
        const QString path = dir + u'/' + table_file(t);
        // Tables without a takeover, or whose file is absent in the source folder, are skipped.
        if (!has_takeover(t) || !QFileInfo::exists(path))
            continue;
        const TakeoverResult r = take_over(dm, t, path);
        out() << table_file(t) << ": " << r.carried << " von " << r.source_records << " übernommen"
              << Qt::endl;
        // Every table is still taken over, but one incomplete takeover makes the exit code 1.
        all = all && r.complete;
    }
    return all ? 0 : 1;
}

// Each command is registered with its usage text when the program's static objects are built.
const Register r1("upgrade", "", cmd_upgrade);
const Register r2("table-export", "TABELLE DATEI [--sep ZEICHEN]", cmd_table_export);
const Register r3("table-import", "TABELLE DATEI [--sep ZEICHEN]", cmd_table_import);
const Register r4("takeover", "VERZEICHNIS", cmd_takeover);

} // namespace

} // namespace velunda::cli
