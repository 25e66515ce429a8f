// velunda-cli: rate-get, recalc.

#include "base.h"
#include "cli.h"
#include "rates.h"
#include "recalc.h"

namespace velunda::cli {

namespace {

int cmd_rate_get(Context& ctx) {
    // Exactly two arguments are required: the land and the date, passed as the text given.
    if (ctx.args.size() != 2)
        throw UsageError{QStringLiteral("Land und Datum angeben.")};
    DataModule& dm = ctx.open();
    const QString land = ctx.args[0], datum = ctx.args[1];
    if (!get_Spesensatz(dm, land, datum))
        fail(
            ctx,
            QStringLiteral("Für das Land '%1' gibt es zum %2 keinen Spesensatz.").arg(land, datum));
    // The lookup's cursor may hold several matches; print the one it chose.
    const int auton = dm.T_Spesen1.as_int(u"auton");
    // The chosen rate is shown through the separate cursor T_Temp2 on the Spesen table, filtered
    // to that rate's auton, with every column written as CSV.
    rate_filter_off(dm);
    Cursor& c = dm.T_Temp2;
    c.set_table(dm.table_path(Table::Spesen));
    c.open();
    c.set_filter(QStringLiteral("auton = %1").arg(auton));
    QStringList cols;
    for (const auto& f : c.def().fields)
        cols << f.name;
    write_csv(c, cols);
    c.close();
    return 0;
}

// Station check, then the full recalculation of each trip, as saving it in the main window does.
int cmd_recalc(Context& ctx) {
    const bool all = ctx.take_flag(QStringLiteral("--all"));
    QString one;
    const bool single = ctx.take_value(QStringLiteral("--trip"), one);
    // Exactly one of --all and --trip must be given, and no other arguments may remain.
    if (all == single || !ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Entweder --all oder --trip REISE_ID angeben.")};
    bool ok = true;
    // A --trip value that is not a number is a usage error.
    const int wanted = single ? one.toInt(&ok) : 0;
    if (!ok)
        throw UsageError{QStringLiteral("--trip braucht eine Reisenummer.")};
    DataModule& dm = ctx.open();
    Cursor& trip = dm.T_Reise1;
    QVector<int> trips;
    if (single) {
        if (!trip.locate(QStringLiteral("Reise_ID"), {wanted}))
            fail(ctx, QStringLiteral("Die Reise %1 gibt es für den Benutzer %2 nicht.")
                          .arg(wanted)
                          .arg(dm.current_user));
        trips << wanted;
    } else {
        // --all takes every Reise_ID in the trip cursor's selection.
        for (const QVariant& id : trip.selection_values(u"Reise_ID"))
            trips << id.toInt();
    }
    const int refused = recalc_trips(dm, trip, trips);
    // Exits with 1 when recalc_trips refused any trip.
    return refused == 0 ? 0 : 1;
}

Register r_rate_get("rate-get", "LAND DATUM", cmd_rate_get);
Register r_recalc("recalc", "(--all | --trip REISE_ID) [--user N]", cmd_recalc);

} // namespace

} // namespace velunda::cli
