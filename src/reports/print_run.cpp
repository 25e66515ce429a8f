/*
 * Computes a print run over the data module's shared cursors. compute_print_job saves the second
 * trip, station and receipt cursors, filters the trips for the selection, and sums them into
 * AccountingTotals. It then sets the period texts and builds the layouts for the chosen kind.
 * stations_of and the layout builders move the same cursors while it runs, and KeepCursors puts
 * them back when it returns. mark_printed later finds the job's trips again by auton, and
 * remember_printer writes to the user's record directly.
 */
#include "print_run.h"

#include "base.h"
#include "layouts.h"

#include <QDir>
#include <QFileInfo>

namespace velunda::reports {

ReportHeaderTexts header_texts(const Rec& user) {
    ReportHeaderTexts h;
    // Every text starts with ":  " so that it follows its printed caption. The first "Herr " gains
    // an n: "Herr Max Muster" becomes ":  Herrn Max Muster ".
    QString r = QStringLiteral(":  ") + user.str("Anrede") + u' ' + user.str("Vorname") + u' ' +
                user.str("Name") + u' ';
    const qsizetype herr = r.indexOf(QStringLiteral("Herr "));
    if (herr >= 0)
        r.insert(herr + 4, u'n');
    h.recipient = r;
    if (!user.empty("Firma"))
        h.company = QStringLiteral(":  ") + user.str("Firma");
    if (!user.empty("Abteilung"))
        h.department = QStringLiteral(":  ") + user.str("Abteilung");
    h.vehicle =
        QStringLiteral(":  ") + user.str("PKW") + QStringLiteral(";  ") + user.str("PKW_KZ");
    return h;
}

void period_texts(ReportHeaderTexts& h, const Selection& s, const QDateTime& earliest,
                  const QDateTime& latest, const QString& not_printed_text) {
    const QString lead = QStringLiteral("Abrechnungszeitraum:   ");
    const QString bis = QStringLiteral("   bis   ");
    // Without criteria the period is the selected dates. With either criterion it becomes the span
    // of the trips found, and the criteria line lists them; with both set it reads
    // "Auswahlkriterien: " + not_printed_text + ";  Betrag noch nicht erhalten".
    if (!s.not_printed && !s.not_received) {
        h.period = lead + format_date(s.from) + bis + format_date(s.to);
        h.criteria.clear();
        return;
    }
    h.period = lead + format_date(earliest.date()) + bis + format_date(latest.date());
    h.criteria = QStringLiteral("Auswahlkriterien: ");
    if (s.not_printed)
        h.criteria += not_printed_text;
    if (s.not_printed && s.not_received)
        h.criteria += u';';
    if (s.not_received)
        h.criteria += QStringLiteral("  Betrag noch nicht erhalten");
}

void add_trip(AccountingTotals& t, const Rec& r, bool euro) {
    // Each amount comes from its _EU field in euro mode, otherwise from the other field.
    auto m = [&](const char* dm, const char* eu) { return r.money(euro ? eu : dm); };
    t.km += r.integer("Entfernung");
    t.hotel += m("Summe_Hotel_bar", "Summe_EU_Hotel_bar");
    t.tickets += m("Summe_Tickets_bar", "Summe_EU_Tickets_bar");
    t.parking += m("Summe_Parken_bar", "Summe_EU_Parken_bar");
    // Trips with Firmen_PKW set add their fuel receipts; all other trips add their km-Geld
    // instead.
    t.fuel += r.flag("Firmen_PKW") ? m("Summe_Tanken_bar", "Summe_EU_Tanken_bar")
                                   : m("km-Geld", "km-Geld_EU");
    t.hospitality += m("Summe_Bewirtung_bar", "Summe_EU_Bewirtung_bar");
    t.allowances += m("Spesen", "Spesen_EU");
    t.open_allowances += m("Spesen_offen", "Spesen_EU_offen");
    t.open_mileage += m("km-Geld_offen", "km-Geld_offen_EU");
    t.other += m("Summe_Sonstiges_bar", "Summe_EU_Sonstiges_bar");
    t.advance += m("Vorschuss", "Vorschuss_EU");
    t.lump += m("Essen_Pausch", "Essen_Pausch_EU") + m("Bewirtungs_Pausch", "Bewirtungs_Pausch_EU");
    t.overnight_meal += m("Ue_Essen_Pausch", "Ue_Essen_Pausch_EU");
}

Currency currency_of(const Rec& user) {
    Currency c;
    c.euro = user.flag("Euro");
    c.waehrung = user.str("Waehrung").trimmed();
    c.eurokurs = user.num("Eurokurs");
    return c;
}

// The pointers point into documents, so they stay valid only while the job and that vector are
// left unchanged.
const std::vector<const Layout*> PrintJob::pages() const {
    std::vector<const Layout*> v;
    for (const Layout& l : documents)
        v.push_back(&l);
    return v;
}

QImage print_logo(const QString& program_dir) {
    const QString file = QDir(program_dir).filePath(QStringLiteral("images/logo2.bmp"));
    return QFileInfo::exists(file) ? QImage(file) : QImage();
}

QRectF logo_box(double right, double top, double height, const QSize& picture) {
    if (picture.isEmpty())
        return {};
    // Example: a 200×100 picture at height 12.2 gets width 24.4 and starts 24.4 mm left of
    // `right`. An empty picture gives a null box.
    const float ratio = float(picture.width()) / float(picture.height());
    const double width = height * double(ratio);
    return {right - width, top, width, height};
}

bool user_data_complete(const Rec& user) {
    // Fields that hold only whitespace count as empty.
    for (const char* f : {"Name", "Vorname", "PKW", "PKW_KZ"})
        if (user.str(f).trimmed().isEmpty())
            return false;
    return true;
}

std::vector<Rec> stations_of(DataModule& dm, const Rec& trip) {
    Cursor& s = dm.T_ReiseStation2;
    // The index is set only when it differs. The cursor stays filtered to this trip afterwards;
    // inside a print run, KeepCursors restores it.
    if (s.index_fields() != QStringLiteral("Datum_von;ReiseStation_ID"))
        s.set_index_fields(QStringLiteral("Datum_von;ReiseStation_ID"));
    s.set_filter(QStringLiteral("Reise_ID = ") + QString::number(trip.integer("Reise_ID")));
    return records(s);
}

namespace {

// Keeps the second cursors as the run found them.
struct KeepCursors {
    DataModule& dm;
    QString trip_filter, trip_index, station_filter, station_index, receipt_filter, receipt_index;
    explicit KeepCursors(DataModule& d)
        : dm(d), trip_filter(d.T_Reise2.filter()), trip_index(d.T_Reise2.index_fields()),
          station_filter(d.T_ReiseStation2.filter()),
          station_index(d.T_ReiseStation2.index_fields()), receipt_filter(d.T_Ausgaben2.filter()),
          receipt_index(d.T_Ausgaben2.index_fields()) {}
    // The index is restored before the filter. Exceptions are swallowed because one leaving a
    // destructor would terminate the program.
    ~KeepCursors() {
        try {
            dm.T_Reise2.set_index_fields(trip_index);
            dm.T_Reise2.set_filter(trip_filter);
            dm.T_ReiseStation2.set_index_fields(station_index);
            dm.T_ReiseStation2.set_filter(station_filter);
            dm.T_Ausgaben2.set_index_fields(receipt_index);
            dm.T_Ausgaben2.set_filter(receipt_filter);
        } catch (...) {
        }
    }
};

} // namespace

PrintJob compute_print_job(DataModule& dm, ReportKind kind, const PrintOptions& o,
                           const QImage& logo) {
    // Declared first so that its destructor runs on every return path, including the early one for
    // an empty job.
    KeepCursors keep(dm);
    const Rec user = record(dm.T_Stamm1);
    RunData r{dm, o, user, currency_of(user), header_texts(user), {}, logo, o.print_date};
    if (!r.print_date.isValid())
        r.print_date = Clock::today();
    const SelectionFilter sel = build_selection_filter(dm, dm.current_user, o.selection);
    r.head.customer = sel.heading;
    QString filter = sel.filter;
    // Private trips are never accounted; the overview lists them.
    if (kind != ReportKind::Overview)
        filter += QStringLiteral("  and Privat <> 'True'");
    Cursor& trips = dm.T_Reise2;
    trips.set_index_fields(QStringLiteral("Datum_von;Zeit_von"));
    trips.set_filter(filter);
    r.trips = records(trips);

    PrintJob job;
    job.empty = r.trips.empty();
    AccountingTotals totals;
    // Both bounds start at the current time, so earliest is never later than now and latest never
    // earlier. For example, a selection of past trips keeps latest at now.
    totals.earliest = totals.latest = Clock::now();
    for (const Rec& t : r.trips) {
        // This auton list is what mark_printed works through after the output.
        job.trips.push_back(t.value("auton").toLongLong());
        add_trip(totals, t, r.cur.euro);
        const QDate von = t.date("Datum_von"), bis = t.date("Datum_bis");
        if (von.isValid() && von.startOfDay() < totals.earliest)
            totals.earliest = von.startOfDay();
        if (bis.isValid() && bis.startOfDay() > totals.latest)
            totals.latest = bis.startOfDay();
    }
    period_texts(r.head, o.selection, totals.earliest, totals.latest,
                 kind == ReportKind::Overview ? QStringLiteral("  Reise noch nicht gedruckt")
                                              : QStringLiteral("  noch nicht gedruckt"));
    // An empty run returns without documents, and the texts computed for it are dropped.
    if (job.empty)
        return job;
    switch (kind) {
    case ReportKind::Accounting:
        job.documents.push_back(accounting_layout(r, totals));
        if (o.listing)
            job.documents.push_back(listing_layout(r));
        break;
    case ReportKind::Single:
        job.documents.push_back(listing_layout(r));
        break;
    case ReportKind::Overview:
        job.documents.push_back(overview_layout(r));
        break;
    case ReportKind::Hospitality:
        job.documents.push_back(hospitality_layout(r));
        break;
    }
    return job;
}

void remember_printer(DataModule& dm, const QString& printer_name) {
    Cursor& u = dm.T_Stamm1;
    // Nothing is written unless remembering is switched on and the printer name has changed.
    if (!u.as_bool(u"Drucker_merken") || u.as_string(u"Drucker") == printer_name)
        return;
    u.edit();
    u.set_value(u"Drucker", printer_name);
    u.post();
    u.flush();
}

void mark_printed(DataModule& dm, const PrintJob& job, const QDateTime& when) {
    Cursor& c = dm.T_Reise2;
    const QString filter = c.filter(), index = c.index_fields();
    // Trips are searched by auton among the current user's trips only. A trip that is already
    // marked is skipped, so it keeps its first gedruckt_am.
    c.set_index_fields(QStringLiteral("auton"));
    c.set_filter(QStringLiteral("Mandant = ") + QString::number(dm.current_user));
    for (qint64 auton : job.trips) {
        if (!c.find_key({auton}) || c.as_bool(u"gedruckt"))
            continue;
        c.edit();
        c.set_value(u"gedruckt", true);
        c.set_value(u"gedruckt_am", when);
        c.post();
    }
    // All posts are flushed once, and then the cursor's own index and filter are put back.
    c.flush();
    c.set_index_fields(index);
    c.set_filter(filter);
}

} // namespace velunda::reports
