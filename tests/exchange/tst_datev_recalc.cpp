// Trips stored through the expense posting and the trip calculation balance in DATEV: the
// payout account of every exported batch ends on the trip's payout.

#include "../calc/fixture.h"
#include "cp1252.h"
#include "datev_export.h"
#include "datev_settings.h"
#include "recalc.h"
#include "selection.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// Returns the data rows of an exported file, or an empty list when the file cannot be opened,
// which then fails the comparison against any non-empty expected rows.
QStringList lines_of(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The export is read back as Windows-1252 and split only on CRLF, so a lone CR or LF inside a
    // field does not start a new row.
    QStringList l = cp1252::decode(f.readAll()).split(QStringLiteral("\r\n"));
    // A text that ends on CRLF leaves an empty last element after splitting, and dropping it keeps
    // that empty string out of the rows; split always yields at least one element, so there is
    // always something to remove.
    l.removeLast();
    // The first two lines are skipped, so only the lines after them reach bookings().
    return l.mid(2);
}

// "Konto Gegenkonto BU Betrag" of every row, S/H folded into the sign of the amount.
QStringList bookings(const QString& path) {
    // Fields are taken by position: 0 is the amount, 1 the S/H mark, 6 and 7 the two accounts and
    // 8 the key, so every row must have at least nine fields.
    QStringList out;
    for (const QString& line : lines_of(path)) {
        const QStringList f = line.split(u';');
        // Only a quoted H turns into a minus; any other mark leaves the amount unsigned.
        const QString sign = f[1] == u"\"H\"" ? QStringLiteral("-") : QString();
        // Only the key loses its quotes, and an empty key leaves two spaces, as in "4654 4650
        // 30,00".
        out << f[6] + u' ' + f[7] + u' ' + QString(f[8]).remove(u'"') + u' ' + sign + f[0];
    }
    return out;
}

} // namespace

class TestDatevRecalc : public QObject {
    Q_OBJECT

private slots:
    // Each row gives user, trip and station fields, the receipts, the payout text expected after
    // recalculation and the booking rows expected in the export, in the order the export writes
    // them.
    void balances_data() {
        QTest::addColumn<QVariantMap>("user");
        QTest::addColumn<QVariantMap>("trip");
        QTest::addColumn<QVariantMap>("station");
        QTest::addColumn<QVariantList>("receipts");
        QTest::addColumn<QString>("payout");
        QTest::addColumn<QStringList>("rows");
        const QVariantMap hotel{{"Typ", 20},
                                {"BelegNr", 1},
                                {"Datum", d("18.03.2026")},
                                {"Name", "Hotel"},
                                {"Betrag_bar", 214.0}};
        const QVariantMap lunch{{"Typ", 50},
                                {"BelegNr", 2},
                                {"Datum", d("17.03.2026")},
                                {"Name", "Bewirtung"},
                                {"Betrag_bar", 119.0}};
        const QVariantMap fuel{{"Typ", 10},
                               {"BelegNr", 3},
                               {"Datum", d("17.03.2026")},
                               {"Name", "Tanken"},
                               {"Betrag_bar", 59.5}};
        // An advance of 200,00, which shows as the row 1755 1530 200,00 and is taken off the
        // payout.
        const QVariantMap worked{{"Vorschuss_EU", 200.0}};
        // 534 = 214 + 119 + 56 + 345 − 200: hotel, meal, the allowance row, 1150 km × 0.30 and the
        // advance; beside the whole 119,00 a third row books 30,00 from 4650 to 4654.
        const QStringList worked_rows{"4666 1755 8 214,00", "4650 1755 9 119,00",
                                      "4654 4650  30,00",   "4664 1755  56,00",
                                      "4668 1755  345,00",  "1755 1530  200,00"};
        QTest::newRow("worked example") << QVariantMap{} << worked << QVariantMap{}
                                        << QVariantList{hotel, lunch} << "534" << worked_rows;
        // Setting Spesenbuchen must leave the rows and the payout of the worked example unchanged.
        QTest::newRow("worked example with booked allowance rows")
            << QVariantMap{{"Spesenbuchen", true}} << worked << QVariantMap{}
            << QVariantList{hotel, lunch} << "534" << worked_rows;
        // Without Firmen_PKW the fuel receipt gives no row and adds nothing to the payout: 401 =
        // 56 + 345.
        QTest::newRow("fuel of a private car stays out")
            << QVariantMap{} << QVariantMap{} << QVariantMap{} << QVariantList{fuel} << "401"
            << QStringList{"4664 1755  56,00", "4668 1755  345,00"};
        // With a company car the fuel is booked and paid, and no 345,00 kilometre row appears:
        // 115,5 = 59,5 + 56.
        QTest::newRow("fuel of a company car")
            << QVariantMap{} << QVariantMap{{"Firmen_PKW", true}} << QVariantMap{}
            << QVariantList{fuel} << "115,5"
            << QStringList{"4530 1755 9 59,50", "4664 1755  56,00"};
        // A copy of the hotel receipt with two breakfasts: 56 − 2 × 5,6 = 44,8 allowance, so 214 +
        // 44,8 + 345 = 603,8.
        QVariantMap breakfast = hotel;
        breakfast.insert(QStringLiteral("Anz_Ue_Frueh_Pausch"), 2);
        QTest::newRow("breakfast in the hotel bill reduces the allowance")
            << QVariantMap{} << QVariantMap{} << QVariantMap{} << QVariantList{breakfast} << "603,8"
            << QStringList{"4666 1755 8 214,00", "4664 1755  44,80", "4668 1755  345,00"};
        // With the station's Ue_Pauschale the 214,00 hotel row gives way to 40,00 without a BU
        // key, two times the rate 20: 40 + 56 + 345 = 441.
        QTest::newRow("overnight lump sums, booked")
            << QVariantMap{{"Spesenbuchen", true}} << QVariantMap{}
            << QVariantMap{{"Ue_Pauschale", true}} << QVariantList{hotel} << "441"
            << QStringList{"4666 1755  40,00", "4664 1755  56,00", "4668 1755  345,00"};
        // The same rows and payout as the booked case, so Spesenbuchen changes nothing here.
        QTest::newRow("overnight lump sums, not booked")
            << QVariantMap{} << QVariantMap{} << QVariantMap{{"Ue_Pauschale", true}}
            << QVariantList{hotel} << "441"
            << QStringList{"4666 1755  40,00", "4664 1755  56,00", "4668 1755  345,00"};
        // 120 CHF at the rate 0.96 gives 125,00, booked without a BU key: 125 + 56 + 345 = 526.
        QTest::newRow("foreign currency, foreign VAT")
            << QVariantMap{} << QVariantMap{} << QVariantMap{{"Land", "CH"}}
            << QVariantList{QVariantMap{{"Typ", 40},
                                        {"BelegNr", 4},
                                        {"Datum", d("17.03.2026")},
                                        {"Name", "Bahn"},
                                        {"Waehrung", "CHF"},
                                        {"Betrag_bar", 120.0}}}
            << "526" << QStringList{"4663 1755  125,00", "4664 1755  56,00", "4668 1755  345,00"};
        // Other accounts, with 2180 in place of 1755, and no advance row, though the payout still
        // has the advance taken off: 534; balances() picks the settings for this row by its tag.
        QTest::newRow("entrepreneur's advance is no booking")
            << QVariantMap{} << worked << QVariantMap{} << QVariantList{hotel, lunch} << "534"
            << QStringList{"6680 2180 8 214,00", "6640 2180 9 119,00", "6644 6640  30,00",
                           "6674 2180  56,00", "6673 2180  345,00"};
    }
    // Builds a fresh database with the D and CH rates, the user and the DATEV settings, stores one
    // trip with one station and the row's receipts, recalculates it, checks the stored payout,
    // then exports March and compares the rows.
    void balances() {
        QFETCH(QVariantMap, user);
        QFETCH(QVariantMap, trip);
        QFETCH(QVariantMap, station);
        QFETCH(QVariantList, receipts);
        QFETCH(QString, payout);
        QFETCH(QStringList, rows);
        // TestDb gets a fixed date and time, so each run starts from the same clock value.
        TestDb db(QDateTime(QDate(2026, 4, 2), QTime(10, 15)));
        DataModule& dm = db.dm();
        install_calc_rules(dm);
        // Rates valid from 01.01.2014 cover the March 2026 trip; km_Pauschale1 0.30 times the
        // station's 1150 km matches the 345,00 rows.
        add_rate(dm, QStringLiteral("D"), QStringLiteral("Deutschland"), d("01.01.2014"), {},
                 {{"MwSt", 19.0},
                  {"MwStHotel", 7.0},
                  {"Ue_Pauschale", 20.0},
                  {"km_Pauschale1", 0.30},
                  {"km_Pauschale11", 0.30},
                  {"bis_10", 14.0},
                  {"bis_12", 14.0},
                  {"bis_14", 14.0},
                  {"bis_24", 14.0},
                  {"ab_24", 28.0},
                  {"Ue_Frueh_Pausch_In", 5.6},
                  {"Spesen_AnAbreise_Neu", true}});
        // Swiss rates with CHF at 0.96, used only by the foreign-currency row through the
        // station's Land.
        add_rate(dm, QStringLiteral("CH"), QStringLiteral("Schweiz"), d("01.01.2014"), {},
                 {{"Waehrung", QStringLiteral("CHF")},
                  {"Umrech_kurs", 0.96},
                  {"Umrech_kurs_EU", 0.96},
                  {"MwSt", 8.1},
                  {"km_Pauschale1", 0.30},
                  {"km_Pauschale11", 0.30},
                  {"bis_24", 14.0},
                  {"ab_24", 28.0},
                  {"Spesen_AnAbreise_Neu", true}});
        user.insert(QStringLiteral("Vorname"), QStringLiteral("Max"));
        user.insert(QStringLiteral("Name"), QStringLiteral("Muster"));
        set_user(dm, user);
        DatevSettings s;
        s.berater = 29098;
        s.mandant = 55003;
        // Only rows whose data tag starts with "entrepreneur" switch to SKR04 and entrepreneur
        // mode, so renaming that tag drops these settings without any error.
        if (QByteArray(QTest::currentDataTag()).startsWith("entrepreneur")) {
            s.skr04 = true;
            s.unternehmer = true;
        }
        store_datev_settings(dm, dm.current_user, s);

        // Every row gets the period 16.03.2026 07:30 to 18.03.2026 18:00; insert overwrites any of
        // these keys the row's trip map already holds.
        trip.insert(QStringLiteral("Datum_von"), d("16.03.2026"));
        trip.insert(QStringLiteral("Zeit_von"), QTime(7, 30));
        trip.insert(QStringLiteral("Datum_bis"), d("18.03.2026"));
        trip.insert(QStringLiteral("Zeit_bis"), QTime(18, 0));
        const int id = add_trip(dm, trip);
        station.insert(QStringLiteral("Reiseziel"), QStringLiteral("München"));
        station.insert(QStringLiteral("Datum_von"), d("16.03.2026"));
        station.insert(QStringLiteral("Datum_bis"), d("18.03.2026"));
        station.insert(QStringLiteral("Entfernung"), 1150);
        const int st = add_station(dm, id, station);
        // A receipt that add_receipt answers with 0 fails the test here rather than later at the
        // totals.
        for (const QVariant& r : receipts)
            QVERIFY(add_receipt(dm, id, st, r.toMap()) != 0);
        // recalc is handed T_Reise1, so that cursor is placed on the new trip first.
        QVERIFY(dm.T_Reise1.locate(QStringLiteral("Reise_ID"), {id}));
        QCOMPARE(recalc(dm, dm.T_Reise1, 1), RecalcResult::Done);
        // The payout is compared as the stored field's text, so expected values use a decimal
        // comma and no trailing zeros, e.g. "603,8".
        QCOMPARE(row(dm, Table::Reise, QStringLiteral("Reise_ID = %1").arg(id))
                     .as_string(u"Auszahlungssumme_EU"),
                 payout);

        Selection sel;
        // The period covers all of March, so the trip from 16 to 18 March lies inside it.
        sel.from = d("01.03.2026");
        sel.to = d("31.03.2026");
        DatevExport w;
        w.file = db.dir() + QStringLiteral("/EXTF_test.csv");
        w.filter = build_selection_filter(dm, dm.current_user, sel).filter;
        w.from = sel.from;
        w.to = sel.to;
        // Emptying the port first means the failure text below shows only messages from this
        // export.
        db.port().clear();
        const DatevExportResult r = exportiere_datev(dm, w);
        QVERIFY2(r.ok, qPrintable(db.port().texts().join(u'\n')));
        // The whole list is compared, so both the rows and their order must match.
        QCOMPARE(bookings(w.file), rows);
    }
};

QTEST_GUILESS_MAIN(TestDatevRecalc)
#include "tst_datev_recalc.moc"
