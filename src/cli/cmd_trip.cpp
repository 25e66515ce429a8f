// velunda-cli: trip-add, station-add, receipt-add, trip-copy, trip-delete, through the editing
// service that the main window uses.

#include "base.h"
#include "cli.h"
#include "trip_service.h"

namespace velunda::cli {

// Splits each argument at its first '=': "Notiz=a=b" gives ("Notiz", "a=b"), "Ort=" gives an empty
// value, and "=x" or "Ort" without '=' are usage errors.
QList<QPair<QString, QString>> assignments(const QStringList& args) {
    QList<QPair<QString, QString>> out;
    for (const QString& a : args) {
        const int eq = a.indexOf(u'=');
        if (eq <= 0)
            throw UsageError{QStringLiteral("'%1' ist keine Zuweisung SPALTE=WERT.").arg(a)};
        out.append({a.left(eq), a.mid(eq + 1)});
    }
    return out;
}

namespace {

using Assignments = QList<QPair<QString, QString>>;

// what names the argument in the error text; zero, negative or non-numeric text is refused.
int number(const QString& text, const char* what) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        throw UsageError{QStringLiteral("%1 muss eine Nummer sein.").arg(QString::fromUtf8(what))};
    return n;
}

// The record's columns from the assignments; an unknown column fails the command.
void assign(Context& ctx, Cursor& c, const Assignments& values, const char* table) {
    for (const auto& [col, value] : values) {
        const FieldDef* f = c.def().field(col);
        if (!f)
            fail(ctx, QStringLiteral("Das Feld '%1' gibt es in %2 nicht.")
                          .arg(col, QString::fromLatin1(table)));
        c.set_value(f->name, value.isEmpty() ? QVariant() : QVariant(value));
    }
}

// The service over the opened database, with the user's trips in the trip cursor.
struct Session {
    // The rules are installed and the working days read before the cursors get their index and the
    // current user's filter; dm must be declared before svc for this initialiser order.
    explicit Session(Context& ctx) : dm(ctx.open()), svc(dm, *ctx.port) {
        svc.install_rules();
        svc.read_working_days();
        dm.T_Reise1.set_index_name(QStringLiteral("Datum_von"));
        dm.T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(dm.current_user));
        dm.T_ReiseStation1.set_index_name(QStringLiteral("Datum_von"));
    }
    // Fails the command when the service cannot open the trip.
    void open_trip(Context& ctx, int trip) {
        if (!svc.open_trip(trip))
            fail(ctx, QStringLiteral("Die Reise %1 gibt es für den Benutzer %2 nicht.")
                          .arg(trip)
                          .arg(dm.current_user));
    }
    // Saves the trip as the window's "Speichern" does. A refusal ends the edit; the command's
    // transaction then takes back what it stored, so no receipt stays outside the totals.
    int save(Context&) {
        // On a refusal the innermost open edit is cancelled, then the trip's own edit under
        // EventsOff; the exit code is 1.
        if (svc.save_trip())
            return 0;
        svc.cancel_innermost();
        if (dm.T_Reise1.editing()) {
            EventsOff off(dm.T_Reise1);
            dm.T_Reise1.cancel();
        }
        return 1;
    }
    DataModule& dm;
    TripService svc;
};

// The assignments are parsed before the database is opened, so a malformed argument opens nothing.
int cmd_trip_add(Context& ctx) {
    const Assignments values = assignments(ctx.args);
    Session s(ctx);
    Transaction tx(s.dm.engine);
    // A new trip is inserted through the service, as the window does, before the columns are
    // assigned.
    if (!s.svc.insert_trip())
        fail(ctx, QStringLiteral("Die Reise konnte nicht angelegt werden."));
    assign(ctx, s.dm.T_Reise1, values, "reise.db");
    // A PKW column is also given to set_FahrzeugTyp after the plain assignment; the last PKW given
    // is applied last.
    for (const auto& [col, value] : values)
        if (col.compare(QStringLiteral("PKW"), Qt::CaseInsensitive) == 0)
            s.svc.set_FahrzeugTyp(value);
    // the stations come with station-add
    s.svc.cancel_station();
    // The ID is read before saving so it can be reported after the commit.
    const int trip = s.dm.T_Reise1.as_int(u"Reise_ID");
    const int rc = s.save(ctx);
    if (rc == 0) {
        tx.commit();
        ctx.port->status(QStringLiteral("Reise_ID=%1").arg(trip));
    }
    return rc;
}

int cmd_station_add(Context& ctx) {
    if (ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Reisenummer angeben.")};
    // takeFirst removes the trip number, so only assignments remain in ctx.args.
    const int trip = number(ctx.args.takeFirst(), "REISE");
    const Assignments values = assignments(ctx.args);
    Session s(ctx);
    Transaction tx(s.dm.engine);
    s.open_trip(ctx, trip);
    // The trip must be in edit mode before a station can be inserted; if the insert fails, that
    // trip edit is cancelled.
    if (!s.svc.edit_trip())
        return 1;
    if (!s.svc.insert_station()) {
        s.svc.cancel_trip();
        return 1;
    }
    Cursor& st = s.dm.T_ReiseStation1;
    // a customer brings its defaults first; the columns given win over them
    for (const auto& [col, value] : values)
        if (col.compare(QStringLiteral("Kunde"), Qt::CaseInsensitive) == 0)
            s.svc.customer_chosen(value);
    assign(ctx, st, values, "reisestation.db");
    s.svc.odometer_left(Odometer::Distance);
    // The station ID is read before both saves, so it can be reported after the commit.
    const int station = st.as_int(u"ReiseStation_ID");
    // When the station is refused the trip save is still run, but the command returns 1 and the
    // transaction is not committed.
    if (!s.svc.save_station()) {
        s.save(ctx);
        return 1;
    }
    const int rc = s.save(ctx);
    if (rc == 0) {
        tx.commit();
        ctx.port->status(QStringLiteral("ReiseStation_ID=%1").arg(station));
    }
    return rc;
}

int cmd_receipt_add(Context& ctx) {
    if (ctx.args.size() < 2)
        throw UsageError{QStringLiteral("Reisenummer und Stationsnummer angeben.")};
    const int trip = number(ctx.args.takeFirst(), "REISE");
    const int station = number(ctx.args.takeFirst(), "STATION");
    const Assignments values = assignments(ctx.args);
    // The last Typ assignment counts; without one the type stays 0 and is refused.
    int type = 0;
    for (const auto& [col, value] : values)
        if (col.compare(QStringLiteral("Typ"), Qt::CaseInsensitive) == 0)
            type = value.toInt();
    // Only multiples of ten from 10 to 60 pass: Typ=30 is accepted, Typ=25 and Typ=70 are refused.
    if (type < 10 || type > 60 || type % 10 != 0)
        throw UsageError{QStringLiteral("Typ=10, 20, 30, 40, 50 oder 60 angeben.")};
    Session s(ctx);
    Transaction tx(s.dm.engine);
    s.open_trip(ctx, trip);
    // The station must belong to the opened trip; the expense type is set before the trip and
    // station enter edit mode.
    if (!s.svc.open_station(station))
        fail(ctx,
             QStringLiteral("Die Station %1 gehört nicht zur Reise %2.").arg(station).arg(trip));
    s.svc.set_expense_type(type);
    if (!s.svc.edit_trip())
        return 1;
    if (!s.svc.edit_station()) {
        s.svc.cancel_trip();
        return 1;
    }
    // The callback assigns the columns on the new receipt record; a returned auton of 0 means no
    // receipt was added, and the station edit is then cancelled.
    const int auton = s.svc.add_receipt([&](Cursor& a) { assign(ctx, a, values, "ausgaben.db"); });
    if (auton == 0) {
        s.svc.cancel_station();
        s.save(ctx);
        return 1;
    }
    const int rc = s.save(ctx);
    if (rc == 0) {
        tx.commit();
        ctx.port->status(QStringLiteral("auton=%1").arg(auton));
    }
    return rc;
}

int cmd_trip_copy(Context& ctx) {
    // The flag is taken first, so exactly the trip number must remain.
    const bool current = ctx.take_flag(QStringLiteral("--current"));
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Eine Reisenummer angeben.")};
    const int trip = number(ctx.args.takeFirst(), "REISE");
    Session s(ctx);
    Transaction tx(s.dm.engine);
    s.open_trip(ctx, trip);
    if (!s.svc.copy_trip(current))
        fail(ctx, QStringLiteral("Die Reise %1 konnte nicht kopiert werden.").arg(trip));
    // After copy_trip the cursors stand on the copy, so these IDs are those of the new trip and
    // station.
    const int copy = s.dm.T_Reise1.as_int(u"Reise_ID");
    const int station = s.dm.T_ReiseStation1.as_int(u"ReiseStation_ID");
    // the copy is stored as the window stores it: the station, then the trip
    if (!s.svc.prepare_receipts()) {
        s.svc.cancel_trip();
        return 1;
    }
    // Only a successful save commits, and only then are both new IDs reported.
    const int rc = s.save(ctx);
    if (rc == 0) {
        tx.commit();
        ctx.port->status(QStringLiteral("Reise_ID=%1").arg(copy));
        ctx.port->status(QStringLiteral("ReiseStation_ID=%1").arg(station));
    }
    return rc;
}

// Runs without its own transaction; the service's delete_trip alone decides the result.
int cmd_trip_delete(Context& ctx) {
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Eine Reisenummer angeben.")};
    const int trip = number(ctx.args.takeFirst(), "REISE");
    Session s(ctx);
    s.open_trip(ctx, trip);
    return s.svc.delete_trip() ? 0 : 1;
}

// Each command is registered under its name with the usage text shown to the user.
Register r_trip_add("trip-add", "[--user N] SPALTE=WERT …", cmd_trip_add);
Register r_station_add("station-add", "REISE SPALTE=WERT …", cmd_station_add);
Register r_receipt_add("receipt-add", "REISE STATION Typ=N SPALTE=WERT …", cmd_receipt_add);
Register r_trip_copy("trip-copy", "REISE [--current]", cmd_trip_copy);
Register r_trip_delete("trip-delete", "REISE", cmd_trip_delete);

} // namespace

} // namespace velunda::cli
