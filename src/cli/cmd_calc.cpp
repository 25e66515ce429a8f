// velunda-cli: rate-get, recalc.

#include "base.h"
#include "cli.h"
#include "rates.h"
#include "recalc.h"

namespace velunda::cli {

namespace {

int cmd_rate_get(Context& ctx) {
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
    if (all == single || !ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Entweder --all oder --trip REISE_ID angeben.")};
    bool ok = true;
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
        for (const QVariant& id : trip.selection_values(u"Reise_ID"))
            trips << id.toInt();
    }
    int refused = 0;
    const QString user_filter = trip.filter();
    Transaction tx(dm.engine);
    RecalcRun run(dm, trips);
    TripCounterBatch counter(dm); // the run adds no trip: raised once, if at all
    for (int i = 0; i < trips.size(); ++i) {
        ctx.port->progress(i, int(trips.size()), QStringLiteral("Reisen werden berechnet"));
        // One trip in the selection: storing it does not make the cursor read all trips again.
        const QString one_trip = QStringLiteral("Reise_ID = %1").arg(trips[i]);
        trip.set_filter(user_filter.isEmpty()
                            ? one_trip
                            : u'(' + user_filter + QStringLiteral(") and ") + one_trip);
        if (trip.is_empty())
            continue;
        // The main window says so when the end date is left; the station check is silent.
        if (!trip.is_null(u"Datum_von") && !trip.is_null(u"Datum_bis") &&
            trip.as_date(u"Datum_von") > trip.as_date(u"Datum_bis")) {
            ctx.port->message(QStringLiteral("Fehler"),
                              QStringLiteral("Reise %1: Bitte prüfen Sie Ihre Eingabe der "
                                             "Reisedaten.\r\nDas Reiseende kann nicht vor dem "
                                             "Beginn liegen.")
                                  .arg(trips[i]),
                              Buttons::Ok);
            ++refused;
            run.refused(trips[i], false);
            continue;
        }
        // reise_berechnen in two steps: the run must know whether the check stored a 0 payout
        const bool stations_ok = check_reisestation(dm, trip);
        if (!stations_ok || recalc(dm, trip, 1) != RecalcResult::Done) {
            ++refused;
            if (trip.editing()) {
                EventsOff off(trip);
                trip.cancel();
            }
            run.refused(trips[i], !stations_ok);
        }
    }
    counter.finish();
    tx.commit();
    trip.set_filter(user_filter);
    ctx.port->progress(int(trips.size()), int(trips.size()), {});
    return refused == 0 ? 0 : 1;
}

Register r_rate_get("rate-get", "LAND DATUM", cmd_rate_get);
Register r_recalc("recalc", "(--all | --trip REISE_ID) [--user N]", cmd_recalc);

} // namespace

} // namespace velunda::cli
