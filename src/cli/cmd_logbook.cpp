// velunda-cli: the vehicle logbook (logbook-add, logbook-list, logbook-delete, logbook-check) and
// its report (print logbook), through the same service and rules as the window.

#include "base.h"
#include "cli.h"
#include "logbook_report.h"
#include "logbook_service.h"
#include "trip_service.h"

#include <QFileInfo>

namespace velunda::cli {

namespace {

// Takes a required option whose value must be a positive integer. A missing option or any other
// value is a usage error.
int number_option(Context& ctx, const QString& name) {
    QString text;
    if (!ctx.take_value(name, text))
        throw UsageError{QStringLiteral("%1 N fehlt.").arg(name)};
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n <= 0)
        throw UsageError{QStringLiteral("%1 muss eine Nummer sein.").arg(name)};
    return n;
}

void no_more(Context& ctx) {
    // Any argument left over is a usage error naming the first one.
    if (!ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Unbekannte Angabe: %1").arg(ctx.args.first())};
}

int cmd_logbook_add(Context& ctx) {
    const int trip = number_option(ctx, QStringLiteral("--trip"));
    const int station = number_option(ctx, QStringLiteral("--station"));
    no_more(ctx);
    DataModule& dm = ctx.open();
    TripService svc(dm, *ctx.port);
    svc.install_rules();
    // Trips are limited to the current user before open_trip, so another user's trip is reported
    // as missing.
    dm.T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(dm.current_user));
    if (!svc.open_trip(trip))
        fail(ctx, QStringLiteral("Die Reise %1 gibt es für den Benutzer %2 nicht.")
                      .arg(trip)
                      .arg(dm.current_user));
    // The station must exist and carry the trip's Reise_ID.
    if (!svc.open_station(station) || dm.T_ReiseStation1.as_int(u"Reise_ID") != trip)
        fail(ctx,
             QStringLiteral("Die Station %1 gehört nicht zur Reise %2.").arg(station).arg(trip));
    const Entered e = enter_station(dm);
    // An entry number of 0 means no entry was made, and the exit status is 1.
    if (e.entry == 0)
        return 1;
    // Nothing to complete on the command line.
    if (dm.T_Fahrtenbuch1.editing())
        dm.T_Fahrtenbuch1.cancel();
    // Reports the entry number, and notes when the station was already in the logbook.
    ctx.port->status(QStringLiteral("Eintrag=%1%2")
                         .arg(e.entry)
                         .arg(e.added ? QString() : QStringLiteral(" (schon eingetragen)")));
    return 0;
}

int cmd_logbook_list(Context& ctx) {
    QString vehicle;
    if (!ctx.take_value(QStringLiteral("--vehicle"), vehicle))
        throw UsageError{QStringLiteral("--vehicle FAHRZEUG fehlt.")};
    no_more(ctx);
    DataModule& dm = ctx.open();
    // The vehicle's logbook is shown before all columns of T_Fahrtenbuch1 are written as CSV.
    show_logbook(dm, vehicle);
    QStringList columns;
    for (const FieldDef& f : dm.T_Fahrtenbuch1.def().fields)
        columns << f.name;
    write_csv(dm.T_Fahrtenbuch1, columns);
    return 0;
}

int cmd_logbook_delete(Context& ctx) {
    if (ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Nummer des Eintrags angeben.")};
    bool ok = false;
    // The entry number is taken from the arguments, so no_more checks only what follows it.
    const int entry = ctx.args.takeFirst().toInt(&ok);
    if (!ok || entry <= 0)
        throw UsageError{QStringLiteral("Die Nummer des Eintrags muss eine Zahl sein.")};
    no_more(ctx);
    DataModule& dm = ctx.open();
    Cursor& fb = dm.T_Fahrtenbuch1;
    if (!fb.locate(QStringLiteral("auton"), {entry}))
        fail(ctx, QStringLiteral("Den Eintrag %1 gibt es nicht.").arg(entry));
    // An entry already marked as deleted is refused.
    if (fb.as_bool(u"Geloescht"))
        fail(ctx, QStringLiteral("Der Eintrag %1 ist schon als gelöscht markiert.").arg(entry));
    // The exit status follows delete_entry.
    return delete_entry(dm) ? 0 : 1;
}

int cmd_logbook_check(Context& ctx) {
    QString vehicle;
    ctx.take_value(QStringLiteral("--vehicle"), vehicle);
    no_more(ctx);
    DataModule& dm = ctx.open();
    const ChainReport r = check_logbook(dm, vehicle.isEmpty() ? QString() : vehicle);
    // Chain starts are printed before breaks, each prefixed with its vehicle.
    for (const ChainStart& s : r.starts)
        out() << s.vehicle << ": " << chain_start_text(s) << '\n';
    for (const ChainBreak& b : r.breaks)
        out() << b.vehicle << ": " << b.text << '\n';
    if (r.ok())
        out() << "Prüfkette in Ordnung.\n";
    // The exit status is 0 only when the chain report is ok.
    return r.ok() ? 0 : 1;
}

Register r_add("logbook-add", "--trip REISE --station STATION", cmd_logbook_add);
Register r_list("logbook-list", "--vehicle FAHRZEUG", cmd_logbook_list);
Register r_delete("logbook-delete", "EINTRAG", cmd_logbook_delete);
Register r_check("logbook-check", "[--vehicle FAHRZEUG]", cmd_logbook_check);

} // namespace

int print_logbook(Context& ctx) {
    using namespace velunda::reports;
    LogbookPrint o;
    // A missing or blank --vehicle is a usage error, and the name is used trimmed.
    if (!ctx.take_value(QStringLiteral("--vehicle"), o.vehicle) || o.vehicle.trimmed().isEmpty())
        throw UsageError{QStringLiteral("--vehicle FAHRZEUG fehlt.")};
    o.vehicle = o.vehicle.trimmed();
    const QDate today = Clock::today();
    o.from = date_option(ctx, QStringLiteral("--from"), QDate(today.year(), today.month(), 1));
    o.to = date_option(ctx, QStringLiteral("--to"), today);
    QString pdf, trace_file;
    // --pdf is required, while --trace is optional.
    if (!ctx.take_value(QStringLiteral("--pdf"), pdf))
        throw UsageError{QStringLiteral("--pdf DATEI fehlt.")};
    ctx.take_value(QStringLiteral("--trace"), trace_file);
    no_more(ctx);
    DataModule& dm = ctx.open();
    // Incomplete user data shows a warning and then fails the command.
    if (!user_data_complete(record(dm.T_Stamm1))) {
        ctx.port->message(QStringLiteral("Achtung"),
                          QStringLiteral("Bitte tragen Sie Ihre Benutzerdaten vollständig ein."),
                          Buttons::Ok);
        fail(ctx, QStringLiteral("Ohne Benutzerdaten kann kein Fahrtenbuch gedruckt werden."));
    }
    const LogbookJob job = compute_logbook(dm, o, print_logo(ctx.program_dir));
    QString error;
    // The PDF is written to the absolute path, and a write error fails the command with its
    // message.
    if (!write_pdf(job.job.pages(), QFileInfo(pdf).absoluteFilePath(), &error))
        fail(ctx, error);
    // The trace is written from the same pages after the PDF.
    if (!trace_file.isEmpty())
        write_trace(ctx, QFileInfo(trace_file).absoluteFilePath(), trace(job.job.pages()));
    return 0;
}

} // namespace velunda::cli
