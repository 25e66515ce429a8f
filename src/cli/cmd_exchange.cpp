// velunda-cli: export, export-csv, import, rates-update, rates-replace.

#include "base.h"
#include "cli.h"
#include "project_costs.h"
#include "rate_update.h"
#include "selection.h"
#include "trip_export.h"
#include "trip_import.h"

#include <QFileInfo>

namespace velunda::cli {

QDate date_option(Context& ctx, const QString& name, const QDate& preset) {
    QString text;
    // An absent option yields the preset. A date that parse_date cannot read is a usage error
    // naming the option.
    if (!ctx.take_value(name, text))
        return preset;
    const QDate d = parse_date(text);
    if (!d.isValid())
        throw UsageError{QStringLiteral("%1 erwartet ein Datum tt.mm.jjjj.").arg(name)};
    return d;
}

Selection selection_options(Context& ctx) {
    Selection s;
    const QDate today = Clock::today();
    // The period defaults to the first day of the current month through today.
    s.from = date_option(ctx, QStringLiteral("--from"), QDate(today.year(), today.month(), 1));
    s.to = date_option(ctx, QStringLiteral("--to"), today);
    s.not_printed = ctx.take_flag(QStringLiteral("--not-printed"));
    s.not_received = ctx.take_flag(QStringLiteral("--not-received"));
    // --customer and --group are optional and leave their fields untouched when absent.
    ctx.take_value(QStringLiteral("--customer"), s.customer);
    ctx.take_value(QStringLiteral("--group"), s.group);
    return s;
}

namespace {

QString one_file(Context& ctx) {
    // Exactly one argument must remain after the options, and it is made absolute.
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Genau eine Datei angeben.")};
    return QFileInfo(ctx.args.first()).absoluteFilePath();
}

int run_export(Context& ctx, const QString& extension, bool project_costs) {
    // The selection options are taken before one_file, so one_file sees only the file name.
    const Selection sel = selection_options(ctx);
    const QString file = with_extension(one_file(ctx), extension);
    DataModule& dm = ctx.open();
    const SelectionFilter f = build_selection_filter(dm, dm.current_user, sel);
    const ExportSelection what{f.filter, format_date(sel.from), format_date(sel.to)};
    // project_costs selects the CSV project-cost export instead of the trip export.
    const bool ok = project_costs ? exportiere_projektkosten(dm, file, what)
                                  : exportiere_reisen(dm, file, what);
    return ok ? 0 : 1;
}

int cmd_export(Context& ctx) {
    return run_export(ctx, QStringLiteral(".rdt"), false);
}
int cmd_export_csv(Context& ctx) {
    return run_export(ctx, QStringLiteral(".csv"), true);
}

int cmd_import(Context& ctx) {
    ImportView view;
    view.assign_to_current_user = ctx.take_flag(QStringLiteral("--current-user"));
    QString file = one_file(ctx);
    // Only the file name is tested for a dot, so a dot in a directory name does not prevent .rdt
    // from being added.
    if (!QFileInfo(file).fileName().contains(u'.'))
        file += QStringLiteral(".rdt");
    DataModule& dm = ctx.open();
    view.status_line = [&](const QString& s) { ctx.port->status(s); };
    view.period_line = [&](const QString& s) { ctx.port->status(s); };
    // As the dialog does: the check when the file is chosen, the import on the button.
    const ImportResult check = importiere_reisen(dm, file, ImportPass::Check, view);
    // The check pass must end with UserChecked for a known user. Otherwise nothing is imported and
    // the exit status is 1.
    if (check.outcome != ImportResult::Outcome::UserChecked || !check.user_known)
        return 1;
    // The import pass repeats what the check showed; only its count is new.
    QString count;
    view.status_line = {};
    // In the import pass, status lines are dropped, and the period line is kept as the count,
    // which is shown only when trips were imported.
    view.period_line = [&](const QString& s) { count = s; };
    const ImportResult done = importiere_reisen(dm, file, ImportPass::Import, view);
    if (done.imported > 0)
        ctx.port->status(count);
    return done.outcome == ImportResult::Outcome::Imported ? 0 : 1;
}

int cmd_rates_update(Context& ctx) {
    RateUpdateOptions o;
    // Each option is on by default, and its flag turns it off.
    o.update_existing = !ctx.take_flag(QStringLiteral("--no-update"));
    o.add_new = !ctx.take_flag(QStringLiteral("--no-add"));
    o.retire = !ctx.take_flag(QStringLiteral("--keep"));
    const QString file = one_file(ctx);
    // A missing file fails the command before the database is opened.
    if (!QFileInfo(file).isFile())
        fail(ctx, QStringLiteral("Die Datei '%1' wurde nicht gefunden.").arg(file));
    DataModule& dm = ctx.open();
    const RateUpdateResult r = Spesen_importieren(dm, file, o);
    if (!r.read)
        return 1;
    // The label is split at CRLF, empty parts are skipped, and each line becomes a status line.
    for (const QString& line : r.label.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        ctx.port->status(line);
    if (!r.retired_as.isEmpty())
        ctx.port->status(QStringLiteral("Updatedatei umbenannt in ") +
                         QFileInfo(r.retired_as).fileName());
    // A partial update still reports its lines but exits with 1.
    return r.complete ? 0 : 1;
}

int cmd_rates_replace(Context& ctx) {
    if (ctx.args.size() > 1)
        throw UsageError{QStringLiteral("Höchstens eine Datei angeben.")};
    // Without an argument, the rate table delivered in the program directory is used.
    const bool delivered = ctx.args.isEmpty();
    const QString source = delivered ? delivered_rate_table(ctx.program_dir)
                                     : QFileInfo(ctx.args.first()).absoluteFilePath();
    DataModule& dm = ctx.open();
    // An installed table belongs to the package and stays for the next new database.
    const RateReplaceResult r =
        Spesen_ersetzen(dm, source, delivered && !installed_layout(ctx.program_dir));
    if (!r.ok)
        return 1;
    ctx.port->status(r.label);
    return 0;
}

// The selection options shared by export and export-csv, undefined once both are registered.
#define SELECTION_USAGE                                                                            \
    "--from TT.MM.JJJJ --to TT.MM.JJJJ [--user N] [--not-printed] [--not-received] "               \
    "[--customer NAME] [--group NAME]"
Register r_export("export", "DATEI.rdt " SELECTION_USAGE, cmd_export);
Register r_export_csv("export-csv", "DATEI.csv " SELECTION_USAGE, cmd_export_csv);
#undef SELECTION_USAGE
Register r_import("import", "DATEI.rdt [--user N] [--current-user]", cmd_import);
Register r_rates_update("rates-update", "DATEI.upd [--no-update] [--no-add] [--keep]",
                        cmd_rates_update);
Register r_rates_replace("rates-replace", "[DATEI.db]", cmd_rates_replace);

} // namespace

} // namespace velunda::cli
