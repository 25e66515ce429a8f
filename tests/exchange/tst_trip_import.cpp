// The trip import: both passes, the user match, new numbers, damaged files.

#include "calc.h"
#include "cp1252.h"
#include "testdb.h"
#include "trip_fixture.h"
#include "trip_import.h"

#include "reisetage.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// Exercises the trip import on files written by the export. A check pass only reports the matched
// user and the period and enables the form. An import pass stores the trips under new record
// numbers. The tests also cover assigning trips to the logged-in user and files that are edited
// byte-wise to be damaged. Helpers add rate sets and a richer fixture, read tables back as ordered
// field=value rows without the keys the import renumbers, and compare them field by field.
// exported() caches one export per currency, so every damage case edits the same bytes.
const QString kImportError =
    QStringLiteral("Fehler: Fehler beim Importieren der Reisedaten aufgetreten.");
const QString kSuccess = QStringLiteral("Information: Reisedaten erfolgreich importiert.");

void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // QVERIFY in a void helper only returns from the helper; the failure is still recorded for the
    // running test.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the import form shows.
struct Shown {
    QStringList status, period;
    bool enabled = false;
    // The lambdas capture this, so a Shown must outlive every ImportView it hands out. Status and
    // period lines accumulate, while enabled keeps only the last value reported.
    ImportView view(bool assign = false) {
        ImportView v;
        v.assign_to_current_user = assign;
        v.status_line = [this](const QString& s) { status << s; };
        v.period_line = [this](const QString& s) { period << s; };
        v.import_enabled = [this](bool on) { enabled = on; };
        return v;
    }
};

// The rows of a table as text, in the order of entry, without the record key; the numbers a
// record gets from the import (trip, station, owner) are left out where `renumbered`.
QStringList rows(DataModule& dm, Table t, const QString& filter = {}) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(t));
    // Ordering by auton gives entry order, which is the same in source and target, so rows can be
    // compared by position.
    c.set_index_fields(QStringLiteral("auton"));
    c.set_filter(filter);
    c.open();
    QStringList out;
    for (c.first(); !c.eof(); c.next()) {
        QStringList fields;
        for (const FieldDef& f : c.def().fields) {
            if (f.name == u"auton" || f.name == u"Reise_ID" || f.name == u"ReiseStation_ID" ||
                f.name == u"Mandant")
                continue;
            fields << f.name + u'=' + c.as_string(f.name);
        }
        // Fields are joined with the unit separator so that same_rows can split them back apart
        // without clashing with the "|", ";" or line breaks found in the values.
        out << fields.join(QChar(0x1F));
    }
    return out;
}

// Row by row and field by field, so that a difference names its field. A "|" comes back as "/",
// a lone CR or LF as CR LF.
void same_rows(const QStringList& actual, QStringList expected) {
    // This matches a CR that is not followed by LF, or an LF that is not preceded by CR.
    // "\rmitte\n" therefore becomes "\r\nmitte\r\n", while an existing CR LF is left as it is.
    static const QRegularExpression lone(QStringLiteral("\r(?!\n)|(?<!\r)\n"));
    for (QString& row : expected)
        row.replace(lone, QStringLiteral("\r\n")).replace(u'|', u'/');
    // The counts are checked first, so the loop below can index both lists safely.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        const QStringList a = actual[i].split(QChar(0x1F)), e = expected[i].split(QChar(0x1F));
        QCOMPARE(a.size(), e.size());
        for (int f = 0; f < a.size(); ++f)
            QCOMPARE(a[f], e[f]);
    }
}

// A rate set for the posting of the receipts.
void add_rate_set(DataModule& dm, const QString& code, const QString& name, double kurs) {
    Cursor& c = dm.T_Spesen1;
    EventsOff off(c);
    c.append();
    put(c, {{"Land_kurz", code},
            {"Land", name},
            {"Gueltig_von", d("01.01.2020")},
            {"Aktiv", true},
            {"Waehrung", QStringLiteral("EUR")},
            {"MwSt", 19.0},
            {"MwStHotel", 7.0},
            {"Umrech_kurs", kurs},
            {"Umrech_kurs_EU", 1.0},
            {"km_Pauschalex1_Limit", 0.0},
            {"Frueh_Pausch", 5.0},
            {"Frueh_Pausch_EU", 5.0},
            {"Ue_Frueh_Pausch_In", 4.8},
            {"Ue_Frueh_Pausch_In_EU", 4.8},
            {"Bewirtung_SB_Proz", 30.0}});
    // Each listed allowance and its _EU twin get the same 14.0, so postings give equal amounts
    // whichever currency the user keeps.
    for (const char* f : {"bis_10", "bis_12", "bis_14", "bis_24", "ab_24", "Ue_Pauschale",
                          "km_Pauschale1", "km_Pauschale2", "km_Pauschale11", "km_Pauschale21",
                          "Mitfahrer_Pauschale1", "Mitfahrer_Pauschale2"}) {
        c.set_value(QString::fromLatin1(f), 14.0);
        c.set_value(QString::fromLatin1(f) + QStringLiteral("_EU"), 14.0);
    }
    // A failed post returns from this helper only; the test records the failure and goes on.
    QVERIFY(c.post());
}

// Trips with every field type, remarks with "|" and line breaks, empty amounts.
void fill_rich(DataModule& dm) {
    // Adds one trip of 10.03–12.03 to the small fixture. It has one station and three receipts: an
    // invoice with line breaks in its texts, and two hospitality receipts with a self-share.
    fill_small(dm);
    const int t = add_trip(dm, {{"Datum_von", d("10.03.2026")},
                                {"Zeit_von", QTime(6, 30)},
                                {"Datum_bis", d("12.03.2026")},
                                {"Zeit_bis", QTime(20, 0)},
                                {"Privat", true},
                                {"Ganztaegig", false},
                                {"km_Prozent", 50.5},
                                {"Spesen_Prozent", 80},
                                {"Vorschuss", 100.0},
                                {"Vorschuss_EU", 51.13},
                                {"Bemerkung", QStringLiteral("|Anfang\rmitte\n||Ende|")}});
    const int s = add_station(dm, t,
                              {{"Kunde", QStringLiteral("Zoë & Søn")},
                               {"Datum_von", d("10.03.2026")},
                               {"Datum_bis", d("12.03.2026")},
                               {"Mitfahrer_Namen", QStringLiteral("A | B")},
                               {"Mitfahrer_Zahl", 2},
                               {"Ue_Pauschale", false},
                               {"Anz_Frueh_Pausch", 1}});
    add_receipt(dm, t, s,
                {{"Typ", 60},
                 {"BelegNr", 7},
                 {"Datum", d("11.03.2026")},
                 {"Name", QStringLiteral("Taxi\r\nNacht")},
                 {"Bewirtungs_Anlass", QStringLiteral("Zeile 1\r\nZeile 2")},
                 {"Land", QStringLiteral("D")},
                 {"Waehrung", QStringLiteral("EUR")},
                 {"Betrag_Rech", 23.8},
                 {"MwSt", 19.0},
                 {"BetragDM_Rech", 23.8},
                 {"BetragEU_Rech", 23.8},
                 {"MwStDM", 3.8},
                 {"MwStEU", 3.8}});
    // Hospitality with the traveller's own lunch: with a percentage self-share the posting
    // takes it off the amount once.
    add_receipt(dm, t, s,
                {{"Typ", 50},
                 {"Datum", d("11.03.2026")},
                 {"Waehrung", QStringLiteral("EUR")},
                 {"Betrag_bar", 100.0},
                 {"Bewirtung_SB", QStringLiteral("mittag")}});
    // The same in home currency only: nothing to compute the amount from again.
    add_receipt(dm, t, s,
                {{"Typ", 50},
                 {"Datum", d("11.03.2026")},
                 {dm.T_Stamm1.as_bool(u"Euro") ? "BetragEU_bar" : "BetragDM_bar", 200.0},
                 {"Bewirtung_SB", QStringLiteral("abend")}});
}

ExportSelection all_of_march(DataModule& dm) {
    ExportSelection s = march(dm);
    return s;
}

} // namespace

class TestTripImport : public QObject {
    Q_OBJECT

    QByteArray exported_[2];

    // An export of fill_rich's database by a user Anna O'Neill.
    QByteArray exported(bool euro) {
        QByteArray& cached = exported_[euro ? 1 : 0];
        // An empty array means this currency has not been exported yet in this test object.
        if (!cached.isEmpty())
            return cached;
        TestDb src;
        set_user(src.dm(), {{"Euro", euro}, {"Eurokurs", euro ? 1.0 : 1.95583}});
        fill_rich(src.dm());
        const QString file = src.dir() + QStringLiteral("/x.rdt");
        if (!exportiere_reisen(src.dm(), file, all_of_march(src.dm())))
            qFatal("export failed");
        return cached = read_all(file);
    }

private slots:
    // The four rows combine both currencies with whether the exporter is the logged-in user in the
    // target.
    void round_trip_data() {
        QTest::addColumn<bool>("euro");
        // The trips go by name to a user who is not logged in; the logged-in user has the other
        // currency and no percentage self-share.
        QTest::addColumn<bool>("other_logged_in");
        QTest::newRow("Euro") << true << false;
        QTest::newRow("national currency") << false << false;
        QTest::newRow("Euro, another user logged in") << true << true;
        QTest::newRow("national currency, another user logged in") << false << true;
    }

    void round_trip() {
        QFETCH(bool, euro);
        QFETCH(bool, other_logged_in);
        TestDb src;
        DataModule& a = src.dm();
        // Proz_Bew_SB turns on the percentage self-share, which uses the Bewirtung_SB_Proz of 30
        // in the rate sets below.
        set_user(a, {{"Euro", euro}, {"Eurokurs", euro ? 1.0 : 1.95583}, {"Proz_Bew_SB", true}});
        install_calc_rules(a);
        add_rate_set(a, QStringLiteral("D"), QStringLiteral("Deutschland"), 1.95583);
        add_rate_set(a, QStringLiteral("A"), QStringLiteral("Österreich"), 1.95583);
        // post_receipts is shared with the fixture helpers, so it is reset right after fill_rich
        // to keep later receipts in this and other tests unposted.
        post_receipts = true; // entered as the program enters them
        fill_rich(a);
        post_receipts = false;
        // The first trip of March has its overnight choice and the meals of a day.
        Cursor& first = a.T_Reise2;
        // Sorting by start date and time makes first() the earliest trip of March. The filter is
        // cleared once its number has been read, so the export and later walks see every trip.
        first.set_index_fields(QStringLiteral("Datum_von;Zeit_von"));
        first.set_filter(QStringLiteral("Datum_von >= '01.03.2026' and Datum_von < '01.04.2026'"));
        first.first();
        const int first_id = first.as_int(u"Reise_ID");
        Tagesmahlzeiten meals;
        meals.Datum = first.as_date(u"Datum_von");
        meals.Mittag = meals.Abend = true;
        meals.Mittag_bezahlt = Money::of(3.1);
        first.set_filter({});
        set_uebernachtung(a, first_id, Uebernachtung::Nein);
        set_mahlzeiten(a, first_id, meals);
        const QString file = src.dir() + QStringLiteral("/x.rdt");
        QVERIFY(exportiere_reisen(a, file, all_of_march(a)));

        TestDb dst;
        DataModule& b = dst.dm();
        install_calc_rules(b);
        add_rate_set(b, QStringLiteral("D"), QStringLiteral("Deutschland"), 1.95583);
        add_rate_set(b, QStringLiteral("A"), QStringLiteral("Österreich"), 1.95583);
        // The receiving database has its own trips already: the imported ones get new numbers.
        add_trip(b, {{"Datum_von", d("01.01.2026")}});
        add_station(b, 1, {});
        // Without a second user, Anna is user 1 herself and receives the trips as the logged-in
        // user.
        int anna = 1;
        if (other_logged_in) {
            set_user(b, {{"Vorname", QStringLiteral("Bernd")},
                         {"Name", QStringLiteral("Bauer")},
                         {"Euro", !euro},
                         {"Eurokurs", euro ? 1.95583 : 1.0},
                         {"Proz_Bew_SB", false}});
            anna = b.append_new_user();
            // The filter moves T_Stamm1 onto the new user record, so the set_user below fills in
            // Anna's names there rather than Bernd's.
            b.T_Stamm1.set_filter(QStringLiteral("Mandant = %1").arg(anna));
        }
        set_user(b, {{"Vorname", QStringLiteral("Anna")},
                     {"Name", QStringLiteral("O'Neill")},
                     {"Euro", euro},
                     {"Eurokurs", euro ? 1.0 : 1.95583},
                     {"Proz_Bew_SB", true}});
        // This brings T_Stamm1 back to the logged-in user, which the checks after the import rely
        // on.
        b.set_user_filter();
        dst.port().clear();
        Shown shown;
        ImportView view = shown.view();
        // The check pass matches the user by name and shows the file's period. It enables the
        // import but stores nothing and sends no message to the port.
        ImportResult r = importiere_reisen(b, file, ImportPass::Check, view);
        QCOMPARE(int(r.outcome), int(ImportResult::Outcome::UserChecked));
        QCOMPARE(shown.status, QStringList{"Benutzer Anna O'Neill gefunden"});
        QCOMPARE(shown.period, QStringList{"Zeitraum:  01.03.2026  bis  31.03.2026"});
        QVERIFY(shown.enabled);
        QVERIFY(dst.port().texts().isEmpty());
        QCOMPARE(count(b, Table::Reise), 1); // the check stores nothing

        // The same view is reused, so the period list keeps the check line and gains the count
        // line last.
        r = importiere_reisen(b, file, ImportPass::Import, view);
        QCOMPARE(int(r.outcome), int(ImportResult::Outcome::Imported));
        QCOMPARE(r.imported, 2);
        QCOMPARE(dst.port().texts(), QStringList{kSuccess});
        QCOMPARE(shown.period.last(), QStringLiteral("2  Reisen importiert."));

        // Every trip with a number above 1 came from the file, since the target held only trip 1.
        const QString imported = QStringLiteral("Reise_ID > 1");
        same_rows(rows(b, Table::Reise, imported),
                  rows(a, Table::Reise, QStringLiteral("Datum_von < '01.04.2026'")));
        same_rows(rows(b, Table::ReiseStation, imported), rows(a, Table::ReiseStation));
        same_rows(rows(b, Table::Ausgaben), rows(a, Table::Ausgaben));
        // New numbers, consistent between the three tables.
        QCOMPARE(count(b, Table::Reise, QStringLiteral("Reise_ID = 2 or Reise_ID = 3")), 2);
        QCOMPARE(
            count(b, Table::ReiseStation, QStringLiteral("Reise_ID = 2 and ReiseStation_ID >= 2")),
            2);
        QCOMPARE(
            count(b, Table::ReiseStation, QStringLiteral("Reise_ID = 3 and ReiseStation_ID = 4")),
            1);
        QCOMPARE(count(b, Table::Ausgaben, QStringLiteral("Reise_ID = 2 and ReiseStation_ID = 2")),
                 1);
        // The second imported trip carries fill_rich's three receipts on its only station, now
        // numbered 4.
        QCOMPARE(count(b, Table::Ausgaben, QStringLiteral("Reise_ID = 3 and ReiseStation_ID = 4")),
                 3);
        // The counters were stored with the trips.
        QCOMPARE(count(b, Table::Stamm,
                       QStringLiteral("Mandant = 1 and Reise_ID = 3 and ReiseStation_ID = 4")),
                 1);
        // User 1's counter of trip record keys follows the last trip stored.
        QCOMPARE(count(b, Table::Stamm, QStringLiteral("Mandant = 1 and auton_Reise = 3")), 1);
        // The overnight choice and the day's meals came with the first trip.
        QCOMPARE(int(uebernachtung(b, 2)), int(Uebernachtung::Nein));
        // The second trip had no overnight choice set, so it keeps the default.
        QCOMPARE(int(uebernachtung(b, 3)), int(Uebernachtung::Automatisch));
        const std::vector<Tagesmahlzeiten> got = mahlzeiten(b, 2);
        QCOMPARE(got.size(), size_t(1));
        QCOMPARE(got[0].Datum, meals.Datum);
        QVERIFY(!got[0].Frueh && got[0].Mittag && got[0].Abend);
        QCOMPARE(got[0].Mittag_bezahlt.text(2), QStringLiteral("3,10"));
        QVERIFY(got[0].Abend_bezahlt.is_zero());
        QVERIFY(mahlzeiten(b, 3).empty());
        // The self-share was taken off once, at entry.
        const QString lunch = QStringLiteral("Typ = 50 and BetragEU_bar = 70 and BetragDM_bar > 0");
        QCOMPARE(count(a, Table::Ausgaben, lunch), 1);
        QCOMPARE(count(b, Table::Ausgaben, lunch), 1);
        // The dinner of 200 in home currency only becomes 140. Either column is accepted, because
        // which one holds it depends on the Euro flag.
        const QString dinner =
            QStringLiteral("Typ = 50 and (BetragEU_bar = 140 or BetragDM_bar = 140)");
        QCOMPARE(count(a, Table::Ausgaben, dinner), 1);
        QCOMPARE(count(b, Table::Ausgaben, dinner), 1);
        QCOMPARE(count(b, Table::Reise, QStringLiteral("Mandant = %1").arg(anna)),
                 other_logged_in ? 2 : 3);
        // The logged-in user stays the logged-in user.
        QCOMPARE(b.current_user, 1);
        QCOMPARE(b.T_Stamm1.as_int(u"Mandant"), 1);

        // The same file again: every trip twice.
        r = importiere_reisen(b, file, ImportPass::Import, view);
        QCOMPARE(r.imported, 2);
        // Importing again adds trips 4 and 5 rather than matching the earlier ones. That gives 1 +
        // 2 + 2 = 5 trips and 4 + 4 = 8 receipts, and the counter moves on to 5.
        QCOMPARE(count(b, Table::Reise), 5);
        QCOMPARE(count(b, Table::Ausgaben), 8);
        QCOMPARE(count(b, Table::Stamm, QStringLiteral("Mandant = 1 and auton_Reise = 5")), 1);
    }

    void user_match_and_assignment() {
        TestDb db;
        DataModule& dm = db.dm();
        const QString file = db.dir() + QStringLiteral("/x.rdt");
        write_file(file, exported(true));
        // The logged-in user is not the exporter, so the file's user can only be found by name or
        // by assignment.
        set_user(dm, {{"Vorname", QStringLiteral("Bernd")}, {"Name", QStringLiteral("Bauer")}});

        // Nobody of that name: the import stays disabled, an import pass stores nothing.
        Shown shown;
        ImportView view = shown.view();
        ImportResult r = importiere_reisen(dm, file, ImportPass::Check, view);
        QVERIFY(!r.user_known);
        QVERIFY(!shown.enabled);
        QCOMPARE(shown.status, QStringList{"Benutzer Anna O'Neill nicht vorhanden. Bitte anlegen"});
        // With the user unknown, the import pass stops before storing anything and sends no
        // message.
        r = importiere_reisen(dm, file, ImportPass::Import, view);
        QCOMPARE(int(r.outcome), int(ImportResult::Outcome::Stopped));
        QCOMPARE(count(dm, Table::Reise), 0);
        QVERIFY(db.port().texts().isEmpty());

        // Assigned to the logged-in user.
        shown = {};
        view = shown.view(true);
        r = importiere_reisen(dm, file, ImportPass::Check, view);
        QCOMPARE(shown.status, QStringList{"Reisen werden dem Benutzer Bernd Bauer zugeordnet."});
        QVERIFY(shown.enabled);
        r = importiere_reisen(dm, file, ImportPass::Import, view);
        QCOMPARE(r.imported, 2);
        QCOMPARE(count(dm, Table::Reise, QStringLiteral("Mandant = 1")), 2);

        // A second user with the exporter's names gets them, though another user is logged in.
        const int anna = dm.append_new_user();
        Cursor& u = dm.T_Stamm1;
        u.set_filter(QStringLiteral("Mandant = %1").arg(anna));
        set_user(dm, {{"Vorname", QStringLiteral("Anna")}, {"Name", QStringLiteral("O'Neill")}});
        dm.set_user_filter();
        shown = {};
        view = shown.view();
        r = importiere_reisen(dm, file, ImportPass::Import, view);
        QCOMPARE(shown.status, QStringList{"Benutzer Anna O'Neill gefunden"});
        // A match by name wins over the logged-in user, and the logged-in record in T_Stamm1 keeps
        // Bernd.
        QCOMPARE(r.target_user, anna);
        QCOMPARE(count(dm, Table::Reise, QStringLiteral("Mandant = %1").arg(anna)), 2);
        QCOMPARE(dm.T_Stamm1.as_string(u"Vorname"), QStringLiteral("Bernd"));
    }

    void damaged_files_data() {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("trips");
        // A wrong major version gets its own message instead of the general import error.
        const QString version_error = QStringLiteral(
            "Fehler: Die Version der Software stimmt nicht mit der Version der Exportdatei "
            "überein.");
        // An import is all or nothing: a failed one stores no trip, and one that stores no trip
        // has failed. The file holds trip 1 (a receipt on its first station, none on its second)
        // and trip 3 (one station with a receipt). "from" is replaced by "to" once; an empty "from"
        // makes "to" the whole file.
        QTest::newRow("foreign lines before the header")
            << QByteArray("[Velunda") << QByteArray("irgendwas\r\n\r\n[Velunda") << kSuccess << 2;
        QTest::newRow("no header")
            << QByteArray("[Velunda Reisekosten ReiseDaten Export]")
            << QByteArray("[Anderes Programm ReiseDaten Export]") << kImportError << 0;
        QTest::newRow("wrong second line")
            << QByteArray("Dies ist") << QByteArray("Das ist") << kImportError << 0;
        QTest::newRow("other major version")
            << QByteArray("[VERSION]\r\n1.") << QByteArray("[VERSION]\r\n2.") << version_error << 0;
        // "10." begins with the same "1" as the file's real major version, so this row fails any
        // check that compares only a prefix.
        QTest::newRow("major version 10") << QByteArray("[VERSION]\r\n1.")
                                          << QByteArray("[VERSION]\r\n10.") << version_error << 0;
        // damaged_files truncates at the match for rows tagged "cut off", so the file ends in
        // "|Taxi" with no line end.
        QTest::newRow("cut off in a receipt line")
            << QByteArray("|Taxi°#Nacht|") << QByteArray("|Taxi") << kImportError << 0;
        QTest::newRow("no end marker")
            << QByteArray("[ENDE]\r\n") << QByteArray("") << kImportError << 0;
        // The last trip has no end marker before the file ends, which fails the whole import.
        QTest::newRow("receipts without trip end")
            << QByteArray("[REISE ENDE]\r\n[ENDE]") << QByteArray("[ENDE]") << kImportError << 0;
        // A missing end marker between two trips is accepted when the station before it had no
        // receipts.
        QTest::newRow("no trip end after a station without receipts")
            << QByteArray("[REISE ENDE]\r\n[REISE]") << QByteArray("[REISE]") << kSuccess << 2;
        // Values beyond the named fields are ignored.
        QTest::newRow("more values than names")
            << QByteArray("|3,8|°") << QByteArray("|3,8|x|y|°") << kSuccess << 2;
        // A trip line with too few values, or with a value that cannot be read, drops only that
        // trip; the other one is still stored.
        QTest::newRow("trip with fewer values")
            << QByteArray("1|1|02.03.2026|08:00|") << QByteArray("1|1|°000\r\n") << kSuccess << 1;
        QTest::newRow("trip value not convertible")
            << QByteArray("1|1|02.03.2026|08:00") << QByteArray("1|1|02.03.2026|8 Uhr") << kSuccess
            << 1;
        // An unknown trip field name fails the whole file, while an unknown station field name is
        // skipped.
        QTest::newRow("trip field unknown")
            << QByteArray("Reise_ID|Mandant|Datum_von|") << QByteArray("Reise_ID|Mandant|Tag|")
            << kImportError << 0;
        QTest::newRow("station field unknown")
            << QByteArray("|Mitfahrer_Zahl|") << QByteArray("|Mitfahrer_Anzahl|") << kSuccess << 2;
        QTest::newRow("receipt with fewer values")
            << QByteArray("[AUSGABEN]\r\n1|1|20|") << QByteArray("[AUSGABEN]\r\n1|°000\r\n")
            << kImportError << 0;
        QTest::newRow("receipt field unknown")
            << QByteArray("Reise_ID|ReiseStation_ID|Typ|")
            << QByteArray("Reise_ID|ReiseStation_ID|Tip|") << kImportError << 0;
        QTest::newRow("user line cut")
            << QByteArray("[MANDANT]\r\n1|") << QByteArray("[MANDANT]\r\n1|°000\r\n")
            << kImportError << 0;
        // Without a user section the import stores nothing and sends no message at all.
        QTest::newRow("no user line")
            << QByteArray("[MANDANT]") << QByteArray("[NIEMAND]") << QString() << 0;
        // The explicit length 15 keeps the leading NUL and everything after it; an empty "from"
        // makes these bytes the whole file.
        QTest::newRow("binary garbage")
            << QByteArray() << QByteArray("\x00\xff\x80garbage\n\x01\r\r\n", 15) << kImportError
            << 0;
    }

    void damaged_files() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, message);
        QFETCH(int, trips);
        QByteArray bytes = exported(true);
        // The export is in code page 1252, so the patterns written here as UTF-8 are encoded the
        // same way before searching.
        from = cp1252::encode(QString::fromUtf8(from));
        to = cp1252::encode(QString::fromUtf8(to));
        if (from.isEmpty()) {
            bytes = to;
        } else {
            // Only the first occurrence is replaced, and a pattern that is missing from the export
            // fails the row.
            const int at = bytes.indexOf(from);
            QVERIFY(at >= 0);
            if (QByteArray(QTest::currentDataTag()).startsWith("cut off"))
                bytes.truncate(at); // the file ends here
            bytes.replace(at, from.size(), to);
        }
        TestDb db;
        set_user(db.dm(),
                 {{"Vorname", QStringLiteral("Anna")}, {"Name", QStringLiteral("O'Neill")}});
        const QString file = db.dir() + QStringLiteral("/x.rdt");
        write_file(file, bytes);
        const ImportResult r = importiere_reisen(db.dm(), file, ImportPass::Import);
        // An empty message in a data row means no port text is expected at all.
        QCOMPARE(db.port().texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(count(db.dm(), Table::Reise), trips);
        QCOMPARE(r.imported, trips);
        // Stations and receipts only under trips and stations that exist.
        Cursor st(db.dm().engine);
        st.set_path(db.dm().table_path(Table::Ausgaben));
        st.open();
        // Every stored receipt must belong to exactly one stored station of the same trip, so no
        // receipt is left orphaned.
        for (st.first(); !st.eof(); st.next())
            QCOMPARE(count(db.dm(), Table::ReiseStation,
                           QStringLiteral("Reise_ID = %1 and ReiseStation_ID = %2")
                               .arg(st.as_int(u"Reise_ID"))
                               .arg(st.as_int(u"ReiseStation_ID"))),
                     1);
        // Every stored station must have a trip number above zero.
        QCOMPARE(count(db.dm(), Table::ReiseStation) -
                     count(db.dm(), Table::ReiseStation, QStringLiteral("Reise_ID > 0")),
                 0);
    }

    void a_failed_trip_takes_its_stations_and_receipts() {
        QByteArray bytes = exported(true);
        // The first trip's start date cannot be read, the second trip's station lacks a
        // required field.
        bytes.replace("[REISE]\r\n1|1|02.03.2026|", "[REISE]\r\n1|1|02.13.2026|");
        // The Kunde field of the other trip's station is emptied.
        bytes.replace(cp1252::encode(u"[REISESTATION]\r\n3|3|Zoë & Søn|"),
                      "[REISESTATION]\r\n3|3||");
        TestDb db;
        DataModule& dm = db.dm();
        set_user(dm, {{"Vorname", QStringLiteral("Anna")}, {"Name", QStringLiteral("O'Neill")}});
        const QString file = db.dir() + QStringLiteral("/x.rdt");
        write_file(file, bytes);
        const ImportResult r = importiere_reisen(dm, file, ImportPass::Import);
        // One trip survives, so the import still counts as a success.
        QCOMPARE(db.port().texts(), QStringList{kSuccess});
        QCOMPARE(r.imported, 1);
        QCOMPARE(count(dm, Table::Reise), 1);
        // The failed trip is dropped together with its stations and receipts. The surviving trip
        // loses its station, and with it that station's receipts, so both tables stay empty.
        QCOMPARE(count(dm, Table::ReiseStation), 0);
        QCOMPARE(count(dm, Table::Ausgaben), 0);
        // The trip that survives is fill_rich's trip of 10.03.
        QCOMPARE(rows(dm, Table::Reise).first().contains(u"Datum_von=10.03.2026"), true);
        // The failed trip's number was not used up.
        QCOMPARE(count(dm, Table::Reise, QStringLiteral("Reise_ID = 1")), 1);
    }

    void empty_selection_and_missing_file() {
        TestDb src;
        set_user(src.dm(),
                 {{"Vorname", QStringLiteral("Anna")}, {"Name", QStringLiteral("O'Neill")}});
        const QString file = src.dir() + QStringLiteral("/leer.rdt");
        ExportSelection none = march(src.dm());
        none.filter = QStringLiteral("Mandant = 99");
        // An export of an empty selection still writes a valid file.
        QVERIFY(exportiere_reisen(src.dm(), file, none));
        src.port().clear();
        // That file stores no trip, which counts as an import error.
        const ImportResult r = importiere_reisen(src.dm(), file, ImportPass::Import);
        QCOMPARE(int(r.outcome), int(ImportResult::Outcome::ImportError));
        QCOMPARE(r.imported, 0);
        QCOMPARE(src.port().texts(), QStringList{kImportError});
        src.port().clear();
        // A missing file is reported with the same error, even in the check pass.
        importiere_reisen(src.dm(), src.dir() + QStringLiteral("/fehlt.rdt"), ImportPass::Check);
        QCOMPARE(src.port().texts(), QStringList{kImportError});
    }

    void huge_line_is_refused() {
        QByteArray bytes = exported(true);
        // 3 << 20 is 3,145,728 bytes, which puts a single station line of over three million
        // characters into the file. The import refuses that line, sends the error message and
        // stores no trip.
        bytes.replace("Messe / Halle 3", "Messe " + QByteArray(3 << 20, 'x'));
        TestDb db;
        set_user(db.dm(),
                 {{"Vorname", QStringLiteral("Anna")}, {"Name", QStringLiteral("O'Neill")}});
        const QString file = db.dir() + QStringLiteral("/x.rdt");
        write_file(file, bytes);
        importiere_reisen(db.dm(), file, ImportPass::Import);
        QCOMPARE(db.port().texts(), QStringList{kImportError});
        QCOMPARE(count(db.dm(), Table::Reise), 0);
    }
};

QTEST_GUILESS_MAIN(TestTripImport)
#include "tst_trip_import.moc"
