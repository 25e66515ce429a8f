// The reports of a print run on a small database: each compared line by line with a checked-in
// trace of every drawn text, the accounting's PDF text and totals, and velunda-cli print.

#include "fixture.h"
#include "preview.h"
#include "print_run.h"
#include "recalc.h"
#include "reference.h"
#include "reisetage.h"

#include <QPrinter>
#include <QProcess>
#include <QtTest>

using namespace velunda;
using namespace velunda::reports;
using namespace velunda::test;

namespace {

// Rates, a user and three trips of March 2026: a domestic trip by private car with a hotel
// night, free meals, a passenger, parking, an invoice ticket and a business meal; a company-car
// trip to Switzerland paid in francs; a private trip. `many` adds a trip with 80 receipts.
void fill(DataModule& m, bool euro, bool many) {
    set_user(m, {{"Anrede", "Herr"},
                 {"Vorname", "Max"},
                 {"Name", "Muster"},
                 {"Firma", "Muster & Söhne GmbH"},
                 {"Abteilung", "Vertrieb"},
                 {"PKW", "VW Passat"},
                 {"PKW_KZ", "M-VL 123"},
                 {"Inland", "D"},
                 {"Euro", euro},
                 {"Waehrung", euro ? "EUR" : "DM"},
                 {"Eurokurs", 1.95583},
                 {"ZeileErhalten", true},
                 {"Konto_Nr", "1234567"},
                 {"Konto_Name", "Max Muster"},
                 {"Konto_Bank", "Musterbank"},
                 {"Konto_BLZ", "70010080"},
                 {"Konto_IBAN", "DE02700100800123456789"},
                 {"Konto_BIC", "PBNKDEFF"}});
    // The rates of both countries start on this date, which is before every trip date used in this
    // file.
    const QDate from = d("01.01.2020");
    // German rates: the allowances, lump sums, mileage and passenger rates and the VAT rates for
    // receipts and hotels that the calculation of the domestic trip and the allowance lines of the
    // listing draw on.
    add_rate(m, "D", "Deutschland", from, {},
             {{"MwSt", 19.0},
              {"MwStHotel", 7.0},
              {"bis_24", 14.0},
              {"ab_24", 28.0},
              {"Ue_Pauschale", 20.0},
              {"km_Pauschale1", 0.30},
              {"km_Pauschale11", 0.30},
              {"km_Pauschale2", 0.30},
              {"km_Pauschale21", 0.30},
              {"Mitfahrer_Pauschale1", 0.02},
              {"Mitfahrer_Pauschale2", 0.02},
              {"Frueh_Pausch", 5.6},
              {"Mittag_Pausch", 11.2},
              {"Abend_Pausch", 11.2},
              {"Ue_Frueh_Pausch_In", 5.6},
              {"Ue_Mittag_Pausch_In", 11.2},
              {"Ue_Abend_Pausch_In", 11.2},
              {"Ue_Frueh_Pausch_Aus", 20.0},
              {"Ue_Mittag_Pausch_Aus", 40.0},
              {"Ue_Abend_Pausch_Aus", 40.0},
              {"Bewirtung_SB_Proz", 30.0},
              {"ZweiTagesReise_ZeitBeginn", QTime(16, 0)},
              {"ZweiTagesReise_ZeitEnde", QTime(8, 0)}});
    // Swiss rates in francs with a conversion rate of 1.5; the station of trip b that sets Land to
    // CH is calculated with these instead of the German ones.
    add_rate(m, "CH", "Schweiz", from, {},
             {{"Waehrung", "CHF"},
              {"MwSt", 8.1},
              {"MwStHotel", 3.8},
              {"Umrech_kurs", 1.5},
              {"Umrech_kurs_EU", 1.5},
              {"bis_24", 43.0},
              {"ab_24", 64.0},
              {"Ue_Frueh_Pausch_Aus", 20.0},
              {"Ue_Mittag_Pausch_Aus", 40.0},
              {"Ue_Abend_Pausch_Aus", 40.0},
              {"ZweiTagesReise_ZeitBeginn", QTime(16, 0)},
              {"ZweiTagesReise_ZeitEnde", QTime(8, 0)}});

    // Looks up the trip by id in T_Reise1 and runs the trip calculation on it. It is called once
    // per trip, after all its stations and receipts are added. If the trip is missing or the
    // result is not Done, the whole run stops, and the texts the port collected are joined with
    // '|' as the message.
    auto store = [&](int id) {
        if (!m.T_Reise1.locate(QStringLiteral("Reise_ID"), {id}))
            qFatal("trip not found");
        // The cast holds only if the test data module's port is a ScriptedPort. Answering yes to
        // all lets any question the calculation asks pass without a script.
        auto& port = static_cast<ScriptedPort&>(m.port());
        port.set_yes_to_all(true);
        if (reise_berechnen(m, m.T_Reise1) != RecalcResult::Done)
            qFatal("trip not calculated: %s", qPrintable(port.texts().join(u'|')));
        // Clears the collected texts so that a failure message for the next trip shows only that
        // trip's texts.
        port.clear();
    };
    // A refused receipt stops the whole run rather than failing one test, because every test that
    // calls fill depends on the full data set.
    auto receipt = [&](int trip, int station, const QVariantMap& v) {
        if (!add_receipt(m, trip, station, v))
            qFatal("receipt refused");
    };

    // Trip a: two days by private car, 02.03 at 08:00 to 03.03 at 17:30, so the report has a night
    // and two travel days.
    const int a = add_trip(m, {{"Datum_von", d("02.03.2026")},
                               {"Zeit_von", QTime(8, 0)},
                               {"Datum_bis", d("03.03.2026")},
                               {"Zeit_bis", QTime(17, 30)},
                               {"Startort", "Büro München"},
                               {"PKW", "VW Passat"},
                               {"Firmen_PKW", false},
                               {"Bemerkung", "Messe Nürnberg, Stand 4-112"}});
    // The odometer goes from 10000 to 10170, which matches Entfernung 170. The passenger count and
    // name feed the passenger rate and the listing.
    const int a1 = add_station(m, a,
                               {{"Kunde", "Müller Maschinenbau AG"},
                                {"Reiseziel", "Nürnberg"},
                                {"Reiseanlass", "Messe"},
                                {"Datum_von", d("02.03.2026")},
                                {"Datum_bis", d("02.03.2026")},
                                {"km-Stand", 10000},
                                {"km-Stand_Ende", 10170},
                                {"Entfernung", 170},
                                {"Mitfahrer_Zahl", 1},
                                {"Mitfahrer_Namen", "Erika Beispiel"},
                                {"Kostenstelle", "4711"},
                                {"Bemerkung", "Anreise über Ingolstadt"}});
    // The odometer continues at 10170, where a1 ended, and adds 180 km. Anz_Mittag_Pausch 1 marks
    // one lunch on that day.
    const int a2 = add_station(m, a,
                               {{"Kunde", "Schmidt & Partner"},
                                {"Reiseziel", "Fürth"},
                                {"Reiseanlass", "Kundenbesuch"},
                                {"Datum_von", d("03.03.2026")},
                                {"Datum_bis", d("03.03.2026")},
                                {"km-Stand", 10170},
                                {"km-Stand_Ende", 10350},
                                {"Entfernung", 180},
                                {"Anz_Mittag_Pausch", 1}});
    // Hotel receipt of the first station with one breakfast counted (Anz_Ue_Frueh_Pausch). BelegNr
    // numbers the cash receipts 1 to 5 across the data set.
    receipt(a, a1,
            {{"Typ", 20},
             {"Datum", d("02.03.2026")},
             {"Name", "Hotel am Ring"},
             {"Betrag_bar", 119.0},
             {"Anz_Ue_Frueh_Pausch", 1},
             {"BelegNr", 1}});
    // Parking receipt paid in cash; the "cash only" listing row expects to find it.
    receipt(a, a1,
            {{"Typ", 30},
             {"Datum", d("02.03.2026")},
             {"Name", "Parkhaus Messe"},
             {"Zuordnung", "Stand"},
             {"Betrag_bar", 12.5},
             {"BelegNr", 2}});
    // Paid by invoice (Betrag_Rech, not Betrag_bar), so the listing shows it only with the invoice
    // option and hides it when only cash is chosen.
    receipt(
        a, a2,
        {{"Typ", 40}, {"Datum", d("03.03.2026")}, {"Name", "Messeticket"}, {"Betrag_Rech", 249.0}});
    // Business meal with a lunch marked for Bewirtung_SB and two guests separated by a newline. It
    // appears in the hospitality report.
    receipt(a, a2,
            {{"Typ", 50},
             {"Datum", d("03.03.2026")},
             {"Name", "Gasthaus Krone"},
             {"Betrag_bar", 84.6},
             {"BelegNr", 3},
             {"Bewirtung_SB", "mittag"},
             {"Bewirtete_Personen", "Herr Schmidt\nFrau Schmidt"},
             {"Bewirtungs_Anlass", "Auftragsbesprechung"}});
    store(a);

    // Trip b: company car and an advance of 100 in both currencies. The PDF test looks for
    // "Abzüglich Vorschuss" and "-100,00" from this advance.
    const int b = add_trip(m, {{"Datum_von", d("10.03.2026")},
                               {"Zeit_von", QTime(6, 30)},
                               {"Datum_bis", d("11.03.2026")},
                               {"Zeit_bis", QTime(20, 0)},
                               {"Startort", "Büro München"},
                               {"PKW", "Audi A6 (Firma)"},
                               {"Firmen_PKW", true},
                               {"Vorschuss", 100.0},
                               {"Vorschuss_EU", 100.0}});
    // Land CH makes this station use the Swiss rate. Its 620 km match the odometer difference.
    const int b1 = add_station(m, b,
                               {{"Kunde", "Helvetia Instrumente"},
                                {"Reiseziel", "Zürich"},
                                {"Land", "CH"},
                                {"Datum_von", d("10.03.2026")},
                                {"Datum_bis", d("11.03.2026")},
                                {"km-Stand", 20000},
                                {"km-Stand_Ende", 20620},
                                {"Entfernung", 620}});
    // Fuel receipt on a company-car trip.
    receipt(b, b1,
            {{"Typ", 10},
             {"Datum", d("10.03.2026")},
             {"Name", "Tankstelle"},
             {"Betrag_bar", 90.0},
             {"BelegNr", 4}});
    // Hotel in Zürich, entered in the trip's currency; the calculation converts it with the Swiss
    // conversion rate.
    receipt(b, b1,
            {{"Typ", 20},
             {"Datum", d("10.03.2026")},
             {"Name", "Hotel Limmat"},
             {"Betrag_bar", 180.0},
             {"Anz_Ue_Frueh_Pausch", 1},
             {"BelegNr", 5}});
    // Business meal without a BelegNr but with its own place (Bewirtungs_Ort). It appears in the
    // hospitality report.
    receipt(b, b1,
            {{"Typ", 50},
             {"Datum", d("11.03.2026")},
             {"Name", "Zunfthaus"},
             {"Betrag_bar", 120.0},
             {"Bewirtungs_Ort", "Zunfthaus zur Waag, Zürich"},
             {"Bewirtete_Personen", "Dr. Huber"},
             {"Bewirtungs_Anlass", "Vertrag"}});
    store(b);

    // Trip c is private and already marked as paid (Betrag_erhalten). The accounting report and
    // the hospitality report leave it out, while the overview still counts it, so the accounting
    // has 2 trips and the overview 3.
    const int c = add_trip(m, {{"Datum_von", d("20.03.2026")},
                               {"Zeit_von", QTime(9, 0)},
                               {"Datum_bis", d("20.03.2026")},
                               {"Zeit_bis", QTime(18, 0)},
                               {"Privat", true},
                               {"Betrag_erhalten", true}});
    // All 110 km are private (Entfernung 0), and the station has no end odometer.
    const int c1 = add_station(m, c,
                               {{"Kunde", "privat"},
                                {"Reiseziel", "Tegernsee"},
                                {"Datum_von", d("20.03.2026")},
                                {"Datum_bis", d("20.03.2026")},
                                {"km-Stand", 10350},
                                {"Entfernung", 0},
                                {"Entfernung_Privat", 110}});
    // A meal on a private trip; private_trips_are_never_accounted checks that "Privates Essen"
    // never reaches the hospitality report.
    receipt(c, c1,
            {{"Typ", 50},
             {"Datum", d("20.03.2026")},
             {"Name", "Privates Essen"},
             {"Betrag_bar", 50.0}});
    store(c);

    // The extra trip makes the single-trip listing run over more than one page (row
    // listing_multipage_euro).
    if (many) {
        const int x = add_trip(m, {{"Datum_von", d("24.03.2026")},
                                   {"Zeit_von", QTime(7, 0)},
                                   {"Datum_bis", d("24.03.2026")},
                                   {"Zeit_bis", QTime(19, 0)},
                                   {"Firmen_PKW", true}});
        const int x1 = add_station(m, x,
                                   {{"Kunde", "Großkunde"},
                                    {"Reiseziel", "Augsburg"},
                                    {"Datum_von", d("24.03.2026")},
                                    {"Datum_bis", d("24.03.2026")}});
        // The amounts run from 1.01 to 1.80: with i = 80, 1.0 + 80 / 100.0 gives 1.80. The
        // division is in floating point because of the 100.0. The BelegNr values 101 to 180 stay
        // clear of the 1 to 5 used above.
        for (int i = 1; i <= 80; ++i)
            receipt(x, x1,
                    {{"Typ", 60},
                     {"Datum", d("24.03.2026")},
                     {"Name", QStringLiteral("Kleinbeleg %1").arg(i)},
                     {"Betrag_bar", 1.0 + i / 100.0},
                     {"BelegNr", 100 + i}});
        // the listing prints the meals of each day and the overnight choice
        Tagesmahlzeiten lunch;
        // The meal record is for the single day of trip x.
        lunch.Datum = d("24.03.2026");
        // Breakfast and lunch are both marked for that day.
        lunch.Frueh = lunch.Mittag = true;
        // The lunch was paid with 3.00: Money::cents(300) is 300 cents.
        lunch.Mittag_bezahlt = Money::cents(300);
        set_mahlzeiten(m, x, lunch);
        // Records "no overnight" for the trip, so the listing prints that choice.
        set_uebernachtung(m, x, Uebernachtung::Nein);
        // The trip is calculated only after its meals and overnight choice are set, so the
        // calculation includes them.
        store(x);
    }
    // Limits the trip table to the current user's rows, which is where compute_print_job and the
    // tests' cursors read trips from.
    m.T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(m.current_user));
}

// One trip in May written as stored, for the edge cases: no allowance, a half share, an advance
// above the costs, a station with the overnight lump sum and two mileage rates, a hotel receipt
// of that station and a parking receipt without VAT.
void fill_may(DataModule& m) {
    // Only a few user fields are set. No calculation runs on this data set, because fill_may never
    // calls the trip calculation and edge_cases_of_one_trip installs no calc rules; the printed
    // amounts are exactly the stored ones.
    set_user(m, {{"Vorname", "Max"},
                 {"Name", "Muster"},
                 {"PKW", "Golf"},
                 {"PKW_KZ", "M-X 1"},
                 {"Euro", true},
                 {"Waehrung", "EUR"}});
    // Only a VAT rate; none of the lump sums are needed, because the trip totals below are stored
    // directly.
    add_rate(m, "D", "Deutschland", d("01.01.2020"), {}, {{"MwSt", 19.0}});
    // The totals are stored so that they agree with each other: allowance 14 + mileage 60 +
    // parking 5 = 79, and 79 - 2000 advance = -1921 payout. The negative payout gives the "Zuviel
    // ausgezahlter Betrag" line. 14 is 50 % of 28, which the report prints as "50 % anteilige
    // Spesen von 28,00 €".
    const int t = add_trip(m, {{"Datum_von", d("04.05.2026")},
                               {"Datum_bis", d("04.05.2026")},
                               {"Entfernung", 200},
                               {"keine_Spesen", true},
                               {"Spesen_Prozent", 50},
                               {"Spesen_EU", 14.0},
                               {"Spesen_EU_offen", 14.0},
                               {"km-Geld_EU", 60.0},
                               {"Vorschuss_EU", 2000.0},
                               {"Summe_EU_Parken_bar", 5.0},
                               {"Auszahlungssumme_EU", -1921.0}});
    // 150 business and 50 private km give 150 / 200 = 75 % business, the share the overview
    // prints. The two mileage rates with the 100 km limit are printed as "0,30 €/" with "ab 100 km
    // 0,20 €" on a second line. Ue_Pauschale is what drops the hotel receipt below from the
    // listing.
    const int s = add_station(m, t,
                              {{"Datum_von", d("04.05.2026")},
                               {"Datum_bis", d("04.05.2026")},
                               {"Ue_Pauschale", true},
                               {"Entfernung", 150},
                               {"Entfernung_Privat", 50},
                               {"km_Pauschale_EU", 0.30},
                               {"km_Pauschale2_EU", 0.20},
                               {"km_Pauschalex1_Limit", 100.0}});
    // A hotel bill on a station with the overnight lump sum; the test expects it not to be printed
    // at all.
    add_raw_receipt(
        m, t, s,
        {{"Typ", 20}, {"Name", "Pauschalhotel"}, {"BetragEU_bar", 80.0}, {"BetragDM_bar", 80.0}});
    // A parking receipt that carries no VAT, so the report must print no "Summe MwSt" line.
    add_raw_receipt(
        m, t, s,
        {{"Typ", 30}, {"Name", "Parken ohne MwSt"}, {"BetragEU_bar", 5.0}, {"BetragDM_bar", 5.0}});
}

// Print options shared by most tests: all of March 2026, with the last day as print date. Every
// other option keeps its PrintOptions default.
PrintOptions march() {
    PrintOptions o;
    o.selection.from = d("01.03.2026");
    o.selection.to = d("31.03.2026");
    o.print_date = d("31.03.2026");
    return o;
}

} // namespace

// Each slot builds its own TestDb, so the tests share no data and can run in any order.
class TestReports : public QObject {
    Q_OBJECT
private slots:
    void traces_data();
    void traces();
    void totals_equal_the_stored_trip_totals_data();
    void totals_equal_the_stored_trip_totals();
    void pdf_text_holds_the_summary();
    void printer_gets_the_same_pages();
    void listing_options_data();
    void listing_options();
    void edge_cases_of_one_trip();
    void printer_is_remembered_only_when_asked();
    void private_trips_are_never_accounted();
    void no_trips_prints_nothing();
    void cli_prints_and_marks_only_after_success();
    void cli_refuses_without_user_data();
};

// One row per checked-in trace. The row name is also the reference name that
// compare_with_reference uses and the PDF file name when one is written.
void TestReports::traces_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("euro");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("many");
    QTest::addColumn<QString>("options"); // l: listing, i: invoice, c: cash, a: allowances, b: bank
    // The report kinds go through an int column and are cast back with ReportKind(kind) in traces.
    const int acc = int(ReportKind::Accounting), single = int(ReportKind::Single),
              over = int(ReportKind::Overview), host = int(ReportKind::Hospitality);
    QTest::newRow("accounting_portrait_euro") << acc << true << false << false << "";
    QTest::newRow("accounting_landscape_euro") << acc << true << true << false << "b";
    QTest::newRow("accounting_portrait_dm") << acc << false << false << false << "b";
    QTest::newRow("accounting_listing_portrait_euro") << acc << true << false << false << "licab";
    QTest::newRow("listing_landscape_dm") << single << false << true << false << "ic";
    QTest::newRow("listing_multipage_euro") << single << true << false << true << "c";
    QTest::newRow("overview_euro") << over << true << false << false << "";
    QTest::newRow("hospitality_euro") << host << true << false << false << "";
    QTest::newRow("hospitality_dm") << host << false << false << false << "";
}

// Builds the March data set with the row's currency and size, sets the page orientation and the
// five options from the row's letters, and compares the trace of the drawn pages with the
// reference named after the row.
void TestReports::traces() {
    QFETCH(int, kind);
    QFETCH(bool, euro);
    QFETCH(bool, landscape);
    QFETCH(bool, many);
    QFETCH(QString, options);
    TestDb db;
    // Calc rules must be in place before fill, because fill runs the trip calculation on each
    // trip.
    install_calc_rules(db.dm());
    fill(db.dm(), euro, many);
    PrintOptions o = march();
    o.landscape = landscape;
    o.listing = options.contains(u'l');
    o.invoice = options.contains(u'i');
    o.cash = options.contains(u'c');
    o.allowances = options.contains(u'a');
    o.bank = options.contains(u'b');
    const PrintJob job = compute_print_job(db.dm(), ReportKind(kind), o);
    // Every row selects at least one trip, so an empty job means the selection or the report kind
    // is wrong.
    QVERIFY(!job.empty);
    // For a look at the pages: VELUNDA_REPORT_PDFS=folder writes each case as a PDF there.
    const QString pdfs = qEnvironmentVariable("VELUNDA_REPORT_PDFS");
    // Only when the variable is set; nullptr means no error text is collected, and a failed write
    // simply fails the check.
    if (!pdfs.isEmpty())
        QVERIFY(write_pdf(job.pages(),
                          pdfs + u'/' + QString::fromLatin1(QTest::currentDataTag()) +
                              QStringLiteral(".pdf"),
                          nullptr));
    compare_with_reference(QString::fromLatin1(QTest::currentDataTag()), trace(job.pages()));
}

void TestReports::totals_equal_the_stored_trip_totals_data() {
    QTest::addColumn<bool>("euro");
    QTest::newRow("Euro") << true;
    QTest::newRow("DM") << false;
}

// Checks that the accounting report prints the sums of the stored payout and allowance of all
// non-private trips, in the chosen currency.
void TestReports::totals_equal_the_stored_trip_totals() {
    QFETCH(bool, euro);
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), euro, false);
    // The payout of every accounted trip, summed from the stored records.
    Cursor& t = row(db.dm(), Table::Reise, QStringLiteral("Privat <> 'True'"));
    // The sums start from a default Money; the Euro columns end in _EU and the DM columns have no
    // suffix.
    Money payout, spesen;
    for (t.first(); !t.eof(); t.next()) {
        payout += Money::of(t.value(euro ? u"Auszahlungssumme_EU" : u"Auszahlungssumme"));
        spesen += Money::of(t.value(euro ? u"Spesen_EU" : u"Spesen"));
    }
    // Guards against a pass where the payout sum is zero.
    QVERIFY(payout > Money());
    const PrintJob job = compute_print_job(db.dm(), ReportKind::Accounting, march());
    const QStringList lines = trace(job.pages());
    const QString sym = euro ? QStringLiteral("€") : QStringLiteral("DM");
    // A trace line ends in the drawn text after a ';', so the match is on the whole last field: a
    // number that only ends with the same digits does not count.
    auto has = [&](const QString& text) {
        for (const QString& l : lines)
            if (l.endsWith(u';' + text))
                return true;
        return false;
    };
    // Amounts are drawn as the Money text, two spaces and the currency symbol, as in "1921,00  €".
    QVERIFY2(has(payout.text() + QStringLiteral("  ") + sym), qPrintable(payout.text()));
    QVERIFY2(has(spesen.text() + QStringLiteral("  ") + sym), qPrintable(spesen.text()));
}

void TestReports::pdf_text_holds_the_summary() {
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), true, false);
    PrintOptions o = march();
    // With the listing on, the PDF holds two documents, the accounting and the single-trip
    // listing.
    o.listing = o.cash = o.invoice = true;
    const PrintJob job = compute_print_job(db.dm(), ReportKind::Accounting, o);
    const QString pdf = db.dir() + QStringLiteral("/a.pdf");
    QString error;
    QVERIFY2(write_pdf(job.pages(), pdf, &error), qPrintable(error));
    QProcess p;
    // The test needs pdftotext on the path. "-" makes it write the text to standard output, and
    // -layout keeps the line layout.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // If the tool is missing or hangs past 60 seconds, waitForFinished returns false and the test
    // fails here.
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char* s :
         {"Velunda", "Gesamtverpflegungsmehraufwand", "Gesamtaufwendungen für Übernachtungen",
          "Auszahlbarer Betrag", "Abzüglich Vorschuss", "-100,00", "Abrechnung richtig erstellt am",
          "Reisekosteneinzelaufstellung", "Summe MwSt in den Ausgaben:"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    // Both documents, each with its own page numbers.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("Seite\\s+1\\b"))), 2);
}

// Each row lists texts that must appear and texts that must not appear in the listing for a mix of
// the invoice (i), cash (c) and allowances (a) options.
void TestReports::listing_options_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("cash only") << "c" << QStringList{"Hotel am Ring", "Parkhaus Messe"}
                               << QStringList{"Messeticket", "Spesen Deutschland", "Rechn.-"};
    QTest::newRow("invoice only") << "i" << QStringList{"Messeticket", "Rechn.-"}
                                  << QStringList{"Parkhaus Messe", "Spesen Deutschland"};
    QTest::newRow("cash and allowances")
        << "ca" << QStringList{"Parkhaus Messe", "Spesen Deutschland: 14 - 24 h"}
        << QStringList{"Messeticket"};
    QTest::newRow("everything") << "ica"
                                << QStringList{"Parkhaus Messe", "Messeticket", "Spesen Schweiz"}
                                << QStringList{};
}

// The Single report is the listing itself, so no listing flag is set here.
void TestReports::listing_options() {
    QFETCH(QString, options);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), true, false);
    PrintOptions o = march();
    o.invoice = options.contains(u'i');
    o.cash = options.contains(u'c');
    o.allowances = options.contains(u'a');
    const QString text =
        trace(compute_print_job(db.dm(), ReportKind::Single, o).pages()).join(u'\n');
    for (const QString& p : present)
        QVERIFY2(text.contains(p), qPrintable(p));
    for (const QString& a : absent)
        QVERIFY2(!text.contains(a), qPrintable(a));
}

// Uses the May data set as stored, with the listing, cash and invoice options on, and checks the
// lines that only these values produce.
void TestReports::edge_cases_of_one_trip() {
    TestDb db;
    fill_may(db.dm());
    PrintOptions o;
    o.selection.from = d("01.05.2026");
    o.selection.to = d("31.05.2026");
    o.listing = o.cash = o.invoice = true;
    const PrintJob job = compute_print_job(db.dm(), ReportKind::Accounting, o);
    const QStringList lines = trace(job.pages());
    const QString text = lines.join(u'\n');
    // Each text starts with ';', so it must begin a field of a trace line. The C++ "\\n" is a
    // literal backslash and n, which is how the trace writes a line break inside one drawn text.
    for (const char* s :
         {";k.Spesen", ";Ü-Pausch.", ";50 % anteilige Spesen von 28,00 €",
          ";Zuviel ausgezahlter Betrag", ";1921,00  €", ";0,30 €/\\nab 100 km 0,20 €",
          ";Im Abrechnungszeitraum nicht abgerechnete Spesen", ";Parken ohne MwSt"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    // The hotel bill of a station with the overnight lump sum is left out; no VAT, no VAT line.
    QVERIFY(!text.contains(QStringLiteral("Pauschalhotel")));
    QVERIFY(!text.contains(QStringLiteral("Summe MwSt")));
    // The overpaid amount is red, and so is nothing else.
    int red = 0;
    // Only the body bands of the first document are searched; exactly one item there may be red.
    for (const Band& b : job.documents.front().body)
        for (const Item& i : b.items)
            if (i.colour == QColor(Qt::red)) {
                ++red;
                QCOMPARE(i.text, QStringLiteral("1921,00  €"));
            }
    QCOMPARE(red, 1);
    // The same options also serve the overview, which prints the business and private shares of
    // the km.
    const QString overview =
        trace(compute_print_job(db.dm(), ReportKind::Overview, o).pages()).join(u'\n');
    QVERIFY(overview.contains(
        QStringLiteral(";(dies entspricht 75,0% dienstlich und 25,0% privat gefahrenen km)")));
}

// The printer path must give the same pages: two landscape A4 pages, checked with pdfinfo (842 x
// 595 points).
void TestReports::printer_gets_the_same_pages() {
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), true, false);
    PrintOptions o = march();
    o.landscape = true;
    const PrintJob job = compute_print_job(db.dm(), ReportKind::Accounting, o);
    QPrinter printer;
    const QString file = db.dir() + QStringLiteral("/p.pdf");
    printer.setOutputFileName(file); // a printer without paper: its PDF output
    // reports::print returns false if printing fails.
    QVERIFY(reports::print(job, printer));
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file});
    QVERIFY(p.waitForFinished(60000));
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("842 x 595 pts (A4)")), qPrintable(info));
}

// remember_printer must write the printer name only when Drucker_merken is true.
void TestReports::printer_is_remembered_only_when_asked() {
    TestDb db;
    DataModule& m = db.dm();
    set_user(m, {{"Drucker", "Alt"}, {"Drucker_merken", false}});
    remember_printer(m, QStringLiteral("Büro-Laser"));
    // With Drucker_merken false the old name stays in the current user record.
    QCOMPARE(m.T_Stamm1.as_string(u"Drucker"), QStringLiteral("Alt"));
    set_user(m, {{"Drucker_merken", true}});
    remember_printer(m, QStringLiteral("Büro-Laser"));
    // After the second call the name is read back through a fresh query for Mandant 1, so the
    // check sees the stored value.
    QCOMPARE(row(m, Table::Stamm, QStringLiteral("Mandant = 1")).as_string(u"Drucker"),
             QStringLiteral("Büro-Laser"));
}

// The accounting leaves out trip c, while the overview still counts all three March trips.
void TestReports::private_trips_are_never_accounted() {
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), true, false);
    const PrintJob acc = compute_print_job(db.dm(), ReportKind::Accounting, march());
    QCOMPARE(acc.trips.size(), size_t(2));
    const PrintJob host = compute_print_job(db.dm(), ReportKind::Hospitality, march());
    QVERIFY(!trace(host.pages()).join(u'\n').contains(QStringLiteral("Privates Essen")));
    const PrintJob over = compute_print_job(db.dm(), ReportKind::Overview, march());
    QCOMPARE(over.trips.size(), size_t(3));
}

// April has no trips: the job is flagged empty and holds no documents.
void TestReports::no_trips_prints_nothing() {
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), true, false);
    PrintOptions o = march();
    o.selection.from = d("01.04.2026");
    o.selection.to = d("30.04.2026");
    const PrintJob job = compute_print_job(db.dm(), ReportKind::Accounting, o);
    QVERIFY(job.empty);
    QVERIFY(job.documents.empty());
}

// The CLI writes the PDF first and marks the selected trips as printed only after that succeeds.
void TestReports::cli_prints_and_marks_only_after_success() {
    TestDb db;
    install_calc_rules(db.dm());
    fill(db.dm(), true, false);
    const QStringList base{QStringLiteral("--db"),           db.db_dir(),
                           QStringLiteral("--now"),          QStringLiteral("01.04.2026 09:30"),
                           QStringLiteral("print"),          QStringLiteral("accounting"),
                           QStringLiteral("--from"),         QStringLiteral("01.03.2026"),
                           QStringLiteral("--to"),           QStringLiteral("31.03.2026"),
                           QStringLiteral("--mark-printed"), QStringLiteral("--print-date"),
                           QStringLiteral("31.03.2026")};
    // A file that cannot be written: a message, and nothing marked.
    CliResult r = run_cli(
        base + QStringList{QStringLiteral("--pdf"), db.dir() + QStringLiteral("/missing/a.pdf")});
    // Exit code 1 and a "Fehler:" message naming the file. No trip is marked because the write
    // failed.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Fehler: Die Datei '")), qPrintable(r.err));
    // The folder "missing" was never created, which is why the PDF cannot be written.
    QCOMPARE(count(db.dm(), Table::Reise, QStringLiteral("gedruckt = 'True'")), 0);
    const QString pdf = db.dir() + QStringLiteral("/a.pdf");
    const QString tr = db.dir() + QStringLiteral("/a.txt");
    // The same call with a writable PDF and an extra trace file.
    r = run_cli(base + QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--trace"), tr});
    QCOMPARE(r.code, 0);
    // A file over 1000 bytes shows that real pages were written, not just an empty file.
    QVERIFY(QFileInfo(pdf).size() > 1000);
    QFile f(tr);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The trace file holds the page-header lines as well.
    QVERIFY(QString::fromUtf8(f.readAll()).contains(QStringLiteral("1;Seitenkopf;")));
    // The two accounted trips, not the private one, printed on the print date.
    QCOMPARE(count(db.dm(), Table::Reise, QStringLiteral("gedruckt = 'True'")), 2);
    Cursor& t = row(db.dm(), Table::Reise, QStringLiteral("gedruckt = 'True'"));
    t.first();
    // The date comes from --print-date and the time from --now: 31.03.2026 plus 09:30.
    QCOMPARE(t.as_datetime(u"gedruckt_am"), QDateTime(d("31.03.2026"), QTime(9, 30)));
    // Every selected trip was marked once: nothing is left that is not printed.
    r = run_cli(base + QStringList{QStringLiteral("--pdf"), pdf, QStringLiteral("--not-printed")});
    // With --not-printed nothing is left to select, because both accounted trips are now marked,
    // so the CLI exits with 1.
    QCOMPARE(r.code, 1);
    // Nothing selected.
    r = run_cli({QStringLiteral("--db"), db.db_dir(), QStringLiteral("print"),
                 QStringLiteral("hospitality"), QStringLiteral("--from"),
                 QStringLiteral("01.05.2026"), QStringLiteral("--to"), QStringLiteral("31.05.2026"),
                 QStringLiteral("--pdf"), pdf});
    // The May range holds no trips in this data set, so nothing is printed and the CLI exits with
    // 1.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Achtung: keine Daten zum Drucken.")),
             qPrintable(r.err));
}

// An empty PKW_KZ counts as incomplete user data. The CLI must print the exact two messages, exit
// with 1 and create no file.
void TestReports::cli_refuses_without_user_data() {
    TestDb db;
    set_user(db.dm(), {{"PKW_KZ", QString()}});
    const QString pdf = db.dir() + QStringLiteral("/a.pdf");
    const CliResult r = run_cli({QStringLiteral("--db"), db.db_dir(), QStringLiteral("print"),
                                 QStringLiteral("overview"), QStringLiteral("--from"),
                                 QStringLiteral("01.03.2026"), QStringLiteral("--to"),
                                 QStringLiteral("31.03.2026"), QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err, QStringLiteral("Achtung: Bitte tragen Sie Ihre Benutzerdaten vollständig "
                                   "ein.\nFehler: Ohne Benutzerdaten kann keine Abrechnung "
                                   "gedruckt werden.\n"));
    QVERIFY(!QFileInfo::exists(pdf));
}

// QTEST_MAIN builds the application object and runs every private slot of TestReports.
QTEST_MAIN(TestReports)
#include "tst_reports.moc"
