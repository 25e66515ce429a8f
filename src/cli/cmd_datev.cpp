// velunda-cli: export-datev, datev-set.

#include "base.h"
#include "cli.h"
#include "datev_export.h"
#include "datev_settings.h"
#include "selection.h"

#include <QFileInfo>

namespace velunda::cli {

namespace {

int cmd_export_datev(Context& ctx) {
    // Options are taken first, so that only the file argument is left in args.
    const Selection sel = selection_options(ctx);
    DatevExport what;
    what.include_invoices = ctx.take_flag(QStringLiteral("--include-invoices"));
    what.again = ctx.take_flag(QStringLiteral("--again"));
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Genau eine Datei angeben.")};
    DataModule& dm = ctx.open();
    what.file = QFileInfo(ctx.args.first()).absoluteFilePath();
    // The trips are filtered by the selection options for the current user.
    what.filter = build_selection_filter(dm, dm.current_user, sel).filter;
    // Without a period the batches span the bookings of the trips selected.
    if (!sel.not_printed && !sel.not_received) {
        what.from = sel.from;
        what.to = sel.to;
    }
    return exportiere_datev(dm, what).ok ? 0 : 1;
}

// Without settings prints them; every KEY=VALUE is checked before anything is stored.
int cmd_datev_set(Context& ctx) {
    DataModule& dm = ctx.open();
    DatevSettings s = load_datev_settings(dm, dm.current_user);
    for (const QString& arg : ctx.args) {
        // Splits at the first '='. A missing '=' or an empty name is a usage error.
        const qsizetype eq = arg.indexOf(u'=');
        if (eq <= 0)
            throw UsageError{QStringLiteral("Einstellungen als NAME=WERT angeben.")};
        // Values go only into the local settings. A bad value fails the command before anything is
        // stored.
        const QString problem = set_datev_value(s, arg.left(eq), arg.mid(eq + 1));
        if (!problem.isEmpty())
            fail(ctx, problem);
    }
    if (const QString problem = check_datev_settings(s); !problem.isEmpty())
        fail(ctx, problem);
    // Settings are stored only when some were given. In both cases, the resulting settings are
    // printed.
    if (!ctx.args.isEmpty())
        store_datev_settings(dm, dm.current_user, s);
    for (const QString& line : datev_settings_lines(s))
        out() << line << '\n';
    return 0;
}

Register r_export_datev("export-datev",
                        "DATEI.csv --from TT.MM.JJJJ --to TT.MM.JJJJ [--user N] [--not-printed] "
                        "[--not-received] [--customer NAME] [--group NAME] [--include-invoices] "
                        "[--again]",
                        cmd_export_datev);
Register r_datev_set("datev-set", "[--user N] [NAME=WERT …]", cmd_datev_set);

} // namespace

} // namespace velunda::cli
