// velunda-cli: overnight, meals (what the calculation keeps beside a trip).

#include "base.h"
#include "cli.h"
#include "recalc.h"
#include "reisetage.h"

namespace velunda::cli {

namespace {

// Accepts only a positive whole number: "12" gives 12, while "0", "-3" and "x" are usage errors.
int trip_number(const QString& text) {
    bool ok = false;
    const int id = text.toInt(&ok);
    if (!ok || id <= 0)
        throw UsageError{QStringLiteral("'%1' ist keine Reisenummer.").arg(text)};
    return id;
}

// Positions T_Reise1 on the current user's trip; fails when there is none.
void locate_trip(Context& ctx, DataModule& dm, int id) {
    // Searches T_Reise1 by Reise_ID; the message names the current user.
    if (!dm.T_Reise1.locate(QStringLiteral("Reise_ID"), {id}))
        fail(ctx, QStringLiteral("Die Reise %1 gibt es für den Benutzer %2 nicht.")
                      .arg(id)
                      .arg(dm.current_user));
}

// Stores the change and recalculates the trip (and the trips it shares a day with) in one
// transaction; a refused or failed calculation stores nothing.
template <class Change> int change_and_recalc(DataModule& dm, Change change) {
    // The change and the calculation share one transaction, committed only when reise_berechnen
    // reports Done.
    Transaction tx(dm.engine);
    change();
    if (reise_berechnen(dm, dm.T_Reise1) != RecalcResult::Done) {
        // A record still in edit mode is cancelled under EventsOff before returning, so no pending
        // edit outlives the failed calculation.
        if (dm.T_Reise1.editing()) {
            EventsOff off(dm.T_Reise1);
            dm.T_Reise1.cancel();
        }
        return 1;
    }
    tx.commit();
    return 0;
}

// An absent option gives Money(), which counts as zero. A comma is read as a decimal point, so
// "3,50" is 3.5; "1.234,50" becomes "1.234.50" and is refused, as is any negative amount.
Money amount(Context& ctx, const QString& option) {
    QString text;
    if (!ctx.take_value(option, text))
        return Money();
    bool ok = false;
    const double v = QString(text).replace(u',', u'.').toDouble(&ok);
    if (!ok || v < 0)
        throw UsageError{QStringLiteral("%1 braucht einen Betrag wie 3,00.").arg(option)};
    return Money::of(v);
}

// Both arguments are checked before the database is opened: the trip number, then auto, yes or no
// parsed by parse_uebernachtung.
int cmd_overnight(Context& ctx) {
    Uebernachtung u;
    if (ctx.args.size() != 2 || !parse_uebernachtung(ctx.args[1], u))
        throw UsageError{QStringLiteral("Reisenummer und auto, yes oder no angeben.")};
    const int id = trip_number(ctx.args[0]);
    DataModule& dm = ctx.open();
    locate_trip(ctx, dm, id);
    return change_and_recalc(dm, [&] { set_uebernachtung(dm, id, u); });
}

// The amount options are taken first, so only positional arguments are left in ctx.args.
int cmd_meals(Context& ctx) {
    const Money paid_f = amount(ctx, QStringLiteral("--paid-f"));
    const Money paid_m = amount(ctx, QStringLiteral("--paid-m"));
    const Money paid_a = amount(ctx, QStringLiteral("--paid-a"));
    if (ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Reisenummer angeben.")};
    const int id = trip_number(ctx.args[0]);
    // With only a trip number the command lists that trip's day rows, ordered by Reise_ID and
    // Datum, without the auton column.
    if (ctx.args.size() == 1) {
        DataModule& dm = ctx.open();
        locate_trip(ctx, dm, id);
        Cursor& c = dm.T_Temp2;
        c.set_table(dm.side_table_path(SideTable::ReiseTag));
        c.open();
        c.set_index_fields(QStringLiteral("Reise_ID;Datum"));
        c.set_filter(QStringLiteral("Reise_ID = %1").arg(id));
        QStringList cols;
        for (const auto& f : c.def().fields)
            if (f.name != QLatin1String("auton"))
                cols << f.name;
        write_csv(c, cols);
        c.close();
        return 0;
    }
    // Otherwise the arguments set one day's meals: the date, then any meal letters.
    Tagesmahlzeiten t;
    t.Datum = parse_date(ctx.args[1]);
    if (!t.Datum.isValid())
        throw UsageError{QStringLiteral("'%1' ist kein Datum (tt.mm.jjjj).").arg(ctx.args[1])};
    // Letters are case-insensitive and may repeat: "f m" sets breakfast and lunch; any other word
    // is a usage error.
    for (const QString& m : ctx.args.mid(2)) {
        const QString k = m.toUpper();
        if (k == QLatin1String("F"))
            t.Frueh = true;
        else if (k == QLatin1String("M"))
            t.Mittag = true;
        else if (k == QLatin1String("A"))
            t.Abend = true;
        else
            throw UsageError{
                QStringLiteral("'%1': Mahlzeiten sind F, M und A (Frühstück, Mittag-, Abendessen).")
                    .arg(m)};
    }
    t.Frueh_bezahlt = paid_f;
    t.Mittag_bezahlt = paid_m;
    t.Abend_bezahlt = paid_a;
    // A payment needs its meal: --paid-m 3,00 without M is refused, while a meal without payment
    // keeps zero.
    if ((!t.Frueh && !paid_f.is_zero()) || (!t.Mittag && !paid_m.is_zero()) ||
        (!t.Abend && !paid_a.is_zero()))
        throw UsageError{QStringLiteral("Ein Entgelt gehört zu einer gestellten Mahlzeit.")};
    DataModule& dm = ctx.open();
    locate_trip(ctx, dm, id);
    const QDate von = dm.T_Reise1.as_date(u"Datum_von"), bis = dm.T_Reise1.as_date(u"Datum_bis");
    // The day must lie within the trip, both ends included.
    if (t.Datum < von || t.Datum > bis)
        fail(ctx, QStringLiteral("Der %1 liegt nicht in der Reise %2 (%3 - %4).")
                      .arg(format_date(t.Datum))
                      .arg(id)
                      .arg(format_date(von), format_date(bis)));
    return change_and_recalc(dm, [&] { set_mahlzeiten(dm, id, t); });
}

Register r_overnight("overnight", "REISE_ID auto|yes|no", cmd_overnight);
Register r_meals("meals",
                 "REISE_ID [DATUM [F] [M] [A] [--paid-f BETRAG] [--paid-m BETRAG] "
                 "[--paid-a BETRAG]]",
                 cmd_meals);

} // namespace

} // namespace velunda::cli
