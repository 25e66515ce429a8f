/*
 * Runs the trip recalculation through Qt Test cases against a CalcDb test database. initTestCase
 * stores the allowance and mileage rate sets once, and init and cleanup wrap every test function
 * and every data row in a transaction that is rolled back. build() then inserts a trip with its
 * stations and receipts, positions T_Reise1 on it and clears the message port. Each test calls
 * reise_berechnen or recalc and checks three things: the result code, the texts the port showed,
 * and the stored fields of the trip, station or booked rows. Callbacks in calc_hooks capture the
 * allowance hint and payout colours for the tests that check them.
 */
#include "fixture.h"
#include "recalc.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// Expected warning texts are compared exactly with what the message port shows, so the embedded
// \r\n breaks and the spelling must match the calculation's own texts character for character.
const QString kPrivat =
    QStringLiteral("Achtung: Bei einer Privatfahrt werden keine Spesen abgerechnet.");
const QString kF1 =
    QStringLiteral("Achtung: Es liegen Tankrechnungen vor, aber es handelt sich um "
                   "eine \r\nPrivatfahrt mit Privatwagen? Setze Tank- und km-Betrag "
                   "auf 0.");
const QString kF2 = QStringLiteral(
    "Achtung: Es liegen Tankrechnungen vor, aber es wurde nicht mit einem \r\nFirmenwagen "
    "gefahren? Diese Tankrechnungen werden nicht \r\nberücksichtigt, die Kosten sind mit der "
    "km-Pauschale abgegolten.");
const QString kH1 =
    QStringLiteral("Achtung: Es wird eine Hotelrechnung abgerechnet, aber es handelt "
                   "\r\nsich um eine Privatfahrt? Setze Übernachtungsbetrag auf 0.");
const QString kM1 = QStringLiteral(
    "Achtung: Es liegt keine Hotelrechnung vor, aber es werden Essenspauschalen\r\nfür "
    "Übernachtungen angesetzt? Setze Abrechnungsbetrag auf 0.");
const QString kM2 =
    QStringLiteral("Achtung: Die Anzahl der Pauschalen für Übernachtung mit Mahlzeiten "
                   "übersteigt möglicherweise die Länge der Dienstreise. Richtig?");
const QString kM3 =
    QStringLiteral("Achtung: Es handelt sich um eine Privatfahrt, aber es wurden "
                   "\r\nEssenspauschale(n) abgerechnet? Setze den Abzugsbetrag auf 0.");
const QString kKeinSatz = QStringLiteral("Achtung: Für dieses Land existieren keine gültigen "
                                         "Pauschalsatzdaten. Bitte ändern Sie das Feld 'Land'.");

// Returns `more` with the trip's start and end date and time added, overwriting any of these four
// keys given in `more`. Dates go through d() and times through parse_time as Latin-1 text, in the
// dotted day-month-year and hh:mm forms used by every row below.
QVariantMap trip(const char* von, const char* zvon, const char* bis, const char* zbis,
                 QVariantMap more = {}) {
    more.insert(QStringLiteral("Datum_von"), d(von));
    more.insert(QStringLiteral("Zeit_von"), parse_time(QString::fromLatin1(zvon)));
    more.insert(QStringLiteral("Datum_bis"), d(bis));
    more.insert(QStringLiteral("Zeit_bis"), parse_time(QString::fromLatin1(zbis)));
    return more;
}

// A station is a country code plus its first and last day; extra fields such as Entfernung,
// keine_Spesen or Ue_Pauschale come in through `more`.
QVariantMap station(const char* land, const char* von, const char* bis, QVariantMap more = {}) {
    more.insert(QStringLiteral("Land"), QString::fromLatin1(land));
    more.insert(QStringLiteral("Datum_von"), d(von));
    more.insert(QStringLiteral("Datum_bis"), d(bis));
    return more;
}

// Builds the expected allowance hint: a "Spesensatz:" header and then each given line, every one
// ended by \r\n, so lines({"a"}) yields "Spesensatz:\r\na\r\n".
QString lines(std::initializer_list<const char*> l) {
    QString s = QStringLiteral("Spesensatz:\r\n");
    for (const char* x : l)
        s += QString::fromUtf8(x) + QStringLiteral("\r\n");
    return s;
}

} // namespace

// Holds one CalcDb for the whole run; every test works on dm() and reads what the calculation
// showed through db_->port().
class TestRecalc : public QObject {
    Q_OBJECT
    std::unique_ptr<CalcDb> db_;
    // Every helper and test reaches tables, cursors and hooks through this DataModule of the
    // shared database.
    DataModule& dm() { return db_->dm(); }

    // A trip with its stations and receipts (each receipt names its station by "station").
    int build(const QVariantMap& t, const QVariantList& stations, const QVariantList& receipts,
              QVector<int>* station_ids = nullptr) {
        // The trip is added first because its id is needed to attach each station and receipt.
        const int id = add_trip(dm(), t);
        QVector<int> ids;
        // Station ids are kept in input order, so a receipt's "station" value is an index into the
        // stations list given here.
        for (const QVariant& s : stations)
            ids << add_station(dm(), id, s.toMap());
        for (const QVariant& r : receipts) {
            QVariantMap m = r.toMap();
            // take() removes the index so it is not passed on as a column; it must lie within the
            // stations list.
            const int at = m.take(QStringLiteral("station")).toInt();
            // qFatal ends the whole test run, not just this row, when a receipt cannot be added.
            if (!add_receipt(dm(), id, ids[at], m))
                qFatal("receipt refused");
        }
        if (station_ids)
            *station_ids = ids;
        // The calculation works on the row under T_Reise1, so the cursor is moved to the new trip;
        // callers that build a second trip and then want the first must locate it again.
        if (!dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {id}))
            qFatal("trip not found");
        // Messages raised while adding rows are dropped, so each test compares only what the
        // calculation showed.
        db_->port().clear();
        return id;
    }
    // Reads the trip back through row() filtered on its Reise_ID; tests use it to check stored
    // fields apart from T_Reise1's edit buffer.
    Cursor& trip_row(int id) {
        return row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(id));
    }

private slots:
    void initTestCase();
    // QtTest calls init and cleanup around each test function and each data row, so the rollback
    // discards whatever build() and the calculation wrote; the rate sets from initTestCase are
    // written before any begin() and stay.
    void init() { db_->begin(); }
    void cleanup() { db_->rollback(); }
    // The database is released once, after the last test.
    void cleanupTestCase() { db_.reset(); }

    void trips_data();
    void trips();
    void booked_rows();
    void stations_carry_their_mileage_data();
    void stations_carry_their_mileage();
    void questions_data();
    void questions();
    void long_trip_is_asked_once();
    void unknown_vehicle_type_is_refused();
    void mode_0_only_stores();
    void a_failed_store_leaves_nothing_half_done();
    void payout_colour();
};

// Stores four rate sets the rows below rely on: an older and a newer German set, a French set and
// a "Musterland" set with a mileage limit.
void TestRecalc::initTestCase() {
    db_ = std::make_unique<CalcDb>();
    DataModule& m = dm();
    // Values shared by every set: VAT rates, 20 per lump-sum hotel night, 0.30 per km for a car
    // and 0.20 for a motorbike, the hotel-meal percentages 20/40/40 (a foreign breakfast below is
    // 20 % of 53 = 10.6), 30 % hospitality self-share and the two-day trip times.
    const QVariantMap common{{"MwSt", 19.0},
                             {"MwStHotel", 7.0},
                             {"Ue_Pauschale", 20.0},
                             {"km_Pauschale1", 0.30},
                             {"km_Pauschale11", 0.30},
                             {"km_Pauschale2", 0.20},
                             {"km_Pauschale21", 0.20},
                             {"Ue_Frueh_Pausch_Aus", 20.0},
                             {"Ue_Mittag_Pausch_Aus", 40.0},
                             {"Ue_Abend_Pausch_Aus", 40.0},
                             {"Bewirtung_SB_Proz", 30.0},
                             {"ZweiTagesReise_ZeitBeginn", QTime(16, 0)},
                             {"ZweiTagesReise_ZeitEnde", QTime(8, 0)}};
    // The older amounts use hour brackets: 6 for 8-10 h, 7 for 10-12 h, 12.50 for 12-14 h, 24.50
    // for a full day; the fixed meal values 1.6 and 3.0 are deducted as they stand.
    QVariantMap alt = common; // before 2014: old rules
    for (const auto& [k, v] :
         std::initializer_list<std::pair<const char*, QVariant>>{{"bis_10", 6.0},
                                                                 {"bis_12", 7.0},
                                                                 {"bis_14", 12.5},
                                                                 {"bis_24", 12.0},
                                                                 {"ab_24", 24.5},
                                                                 {"Frueh_Pausch", 1.6},
                                                                 {"Mittag_Pausch", 3.0},
                                                                 {"Abend_Pausch", 3.0},
                                                                 {"Ue_Frueh_Pausch_In", 4.8},
                                                                 {"Ue_Mittag_Pausch_In", 9.6},
                                                                 {"Ue_Abend_Pausch_In", 9.6}})
        alt.insert(QString::fromLatin1(k), v);
    // The older set gets a closed validity range, so only trips that fall inside it use these
    // brackets.
    add_rate(m, "D", "Deutschland", d("01.01.2008"), d("31.12.2013"), alt);
    // The newer German set pays 14 for every partial day and 28 for a full day, and adds the two
    // flags that only this set and its copies carry.
    QVariantMap neu = common;
    for (const auto& [k, v] :
         std::initializer_list<std::pair<const char*, QVariant>>{{"bis_10", 14.0},
                                                                 {"bis_12", 14.0},
                                                                 {"bis_14", 14.0},
                                                                 {"bis_24", 14.0},
                                                                 {"ab_24", 28.0},
                                                                 {"Frueh_Pausch", 2.0},
                                                                 {"Mittag_Pausch", 4.0},
                                                                 {"Abend_Pausch", 4.0},
                                                                 {"Ue_Frueh_Pausch_In", 5.6},
                                                                 {"Ue_Mittag_Pausch_In", 11.2},
                                                                 {"Ue_Abend_Pausch_In", 11.2},
                                                                 {"Spesen_AnAbreise_Neu", true},
                                                                 {"Bewirtung_SB_Neu", true}})
        neu.insert(QString::fromLatin1(k), v);
    // Passed without an end date, this set applies to every row from its start on, including the
    // latest trips.
    add_rate(m, "D", "Deutschland", d("01.01.2014"), {}, neu);
    // France copies the newer German set and replaces the allowances (36 partial, 53 full day),
    // the hotel lump sum and both VAT rates.
    QVariantMap fr = neu;
    for (const auto& [k, v] :
         std::initializer_list<std::pair<const char*, QVariant>>{{"bis_10", 36.0},
                                                                 {"bis_12", 36.0},
                                                                 {"bis_14", 36.0},
                                                                 {"bis_24", 36.0},
                                                                 {"ab_24", 53.0},
                                                                 {"Ue_Pauschale", 105.0},
                                                                 {"MwSt", 20.0},
                                                                 {"MwStHotel", 10.0}})
        fr.insert(QString::fromLatin1(k), v);
    add_rate(m, "F", "Frankreich", d("01.01.2014"), {}, fr);
    // Musterland keeps the newer German allowances but pays the first 20 km of a station at
    // km_Pauschale1 and the rest at km_Pauschale11, so 50 km = 20 × 0.30 + 30 × 0.40 = 18; it also
    // adds per-km passenger rates.
    QVariantMap mu = neu; // mileage with a limit
    for (const auto& [k, v] :
         std::initializer_list<std::pair<const char*, QVariant>>{{"km_Pauschale1", 0.30},
                                                                 {"km_Pauschale11", 0.40},
                                                                 {"km_Pauschale2", 0.25},
                                                                 {"km_Pauschale21", 0.25},
                                                                 {"km_Pauschalex1_Limit", 20.0},
                                                                 {"Mitfahrer_Pauschale1", 0.02},
                                                                 {"Mitfahrer_Pauschale2", 0.01}})
        mu.insert(QString::fromLatin1(k), v);
    add_rate(m, "M", "Musterland", d("01.01.2014"), {}, mu);
}

// Each row gives user settings applied before building (none when empty), the trip, its stations
// and receipts, the subset of trip fields to compare after the calculation, the exact list of
// messages shown and the expected hint.
void TestRecalc::trips_data() {
    QTest::addColumn<QVariantMap>("user");
    QTest::addColumn<QVariantMap>("reise");
    QTest::addColumn<QVariantList>("stations");
    QTest::addColumn<QVariantList>("receipts");
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("hint"); // empty: not checked

    // Empty values and station lists shared by many rows; each station list spans exactly its
    // trip's days.
    const QVariantMap none;
    const QVariantList no_receipts;
    const QStringList quiet;
    const QVariantList d_today{station("D", "02.03.2026", "02.03.2026")};
    const QVariantList d_2013{station("D", "04.03.2013", "05.03.2013")};
    const QVariantList d_3days{station("D", "23.02.2026", "25.02.2026")};
    const QVariantList d_2days{station("D", "23.02.2026", "24.02.2026")};

    // 9.5 hours is more than 8, so the newer set pays 14; at 100 % nothing stays open and, without
    // a rate conversion, national and euro amounts are equal.
    QTest::newRow("one day 08:00-17:30")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "17:30") << d_today << no_receipts
        << QVariantMap{{"Reisedauer_num", 9.5},  {"Spesen", 14},
                       {"Spesen_EU", 14},        {"Spesen_offen", 0},
                       {"Auszahlungssumme", 14}, {"Auszahlungssumme_EU", 14},
                       {"km-Geld", 0},           {"Ausgaben", 0},
                       {"Vorschuss", 0},         {"Vorschuss_EU", 0}}
        << quiet << lines({"1. Tag (02.03.2026) Deutschland: 8 - 10 h: 14,00 Euro"});
    // The newer set pays only above 8 hours: exactly 8 gives 0, and the hint line then carries no
    // country.
    QTest::newRow("one day of exactly 8 hours")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "16:00") << d_today << no_receipts
        << QVariantMap{{"Reisedauer_num", 8}, {"Spesen_EU", 0}} << quiet
        << lines({"1. Tag (02.03.2026) : 0,00 Euro"});
    // 7 h 59 min is stored as 7.98 (7 + 59/60 = 7.983, rounded to two places); the hint is not
    // checked.
    QTest::newRow("one day of 7:59 hours")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "15:59") << d_today << no_receipts
        << QVariantMap{{"Reisedauer_num", 7.98}, {"Spesen_EU", 0}} << quiet << QString();
    // Unlike the newer set, the older one already pays at exactly 8 hours: 6 for the 8-10 h
    // bracket.
    QTest::newRow("old rule: 8 hours")
        << none << trip("04.03.2013", "08:00", "04.03.2013", "16:00")
        << QVariantList{station("D", "04.03.2013", "04.03.2013")} << no_receipts
        << QVariantMap{{"Spesen_EU", 6}} << quiet
        << lines({"1. Tag (04.03.2013) Deutschland: 8 - 10 h: 6,00 Euro"});
    // 14:00 to 11:00 two days later is 45 hours: the first day's 10 h and the last day's 11 h both
    // fall in 10-12 h (7 each) and the middle day pays 24.50, so 38.5.
    QTest::newRow("old rule: three days")
        << none << trip("01.03.2013", "14:00", "03.03.2013", "11:00")
        << QVariantList{station("D", "01.03.2013", "03.03.2013")} << no_receipts
        << QVariantMap{{"Reisedauer_num", 45}, {"Spesen_EU", 38.5}, {"Spesen", 38.5}} << quiet
        << lines({"1. Tag (01.03.2013) Deutschland: 10 - 12 h: 7,00 Euro",
                  "2. Tag (02.03.2013) Deutschland ab 24 h : 24,50 Euro",
                  "3. Tag (03.03.2013) Deutschland: 10 - 12 h: 7,00 Euro"});
    // The first day's 13 hours fall in the 12-14 h bracket of 12.50, which is booked as 13; the
    // second day's 6 hours pay nothing.
    QTest::newRow("old rule: 12,50 pays 13 on a first day")
        << none << trip("01.03.2013", "11:00", "02.03.2013", "06:00")
        << QVariantList{station("D", "01.03.2013", "02.03.2013")} << no_receipts
        << QVariantMap{{"Spesen_EU", 13}} << quiet
        << lines({"1. Tag (01.03.2013) Deutschland: 12 - 14 h: 13,00 Euro",
                  "2. Tag (02.03.2013) : 0,00 Euro"});
    // 14 + 28 + 14 = 56, with any partial day over 8 hours in the single 8-24 h bracket.
    QTest::newRow("new rule: three days")
        << none << trip("23.02.2026", "14:00", "25.02.2026", "11:00") << d_3days << no_receipts
        << QVariantMap{{"Spesen_EU", 56}} << quiet
        << lines({"1. Tag (23.02.2026) Deutschland: 8 - 24 h: 14,00 Euro",
                  "2. Tag (24.02.2026) Deutschland ab 24 h : 28,00 Euro",
                  "3. Tag (25.02.2026) Deutschland: 8 - 24 h: 14,00 Euro"});
    // Only 4 hours on the first day and 6 on the last still pay 14 each as arrival and departure
    // days of a trip with a full day between them.
    QTest::newRow("new rule: short arrival and departure")
        << none << trip("23.02.2026", "20:00", "25.02.2026", "06:00") << d_3days << no_receipts
        << QVariantMap{{"Spesen_EU", 56}} << quiet
        << lines({"1. Tag (23.02.2026) Deutschland: An-/Abreisetag: 14,00 Euro",
                  "2. Tag (24.02.2026) Deutschland ab 24 h : 28,00 Euro",
                  "3. Tag (25.02.2026) Deutschland: An-/Abreisetag: 14,00 Euro"});
    // 20:00 to 06:00 is 10 hours, 4 on the first day and 6 on the second; the whole span falls in
    // 10-12 h (7) and is booked only on the second day, which has more of the hours.
    QTest::newRow("old rule: night counted on the last day")
        << none << trip("04.03.2013", "20:00", "05.03.2013", "06:00") << d_2013 << no_receipts
        << QVariantMap{{"Reisedauer_num", 10}, {"Spesen_EU", 7}} << quiet
        << lines({"2. Tag (05.03.2013) Deutschland: 10 - 12 h (Nachtregelung): 7,00 Euro"});
    // Here the first day holds 7 of the 10 hours, so the night counts there and the second day
    // shows 0.
    QTest::newRow("old rule: night counted on the first day")
        << none << trip("04.03.2013", "17:00", "05.03.2013", "03:00") << d_2013 << no_receipts
        << QVariantMap{{"Spesen_EU", 7}} << quiet
        << lines({"1. Tag (04.03.2013) Deutschland: 10 - 12 h (Nachtregelung): 7,00 Euro",
                  "2. Tag (05.03.2013) : 0,00 Euro"});
    // § 9 Abs. 4a Satz 3 Nr. 3 Halbsatz 2 EStG: without an overnight stay the day with the
    // greater share of the hours gets the one allowance.
    QTest::newRow("new rule: night counted on the last day")
        << none << trip("23.02.2026", "20:00", "24.02.2026", "06:00") << d_2days << no_receipts
        << QVariantMap{{"Spesen_EU", 14}} << quiet
        << lines({"2. Tag (24.02.2026) Deutschland: 8 - 24 h (ohne Übernachtung): 14,00 Euro"});
    QTest::newRow("new rule: night counted on the first day")
        << none << trip("23.02.2026", "17:00", "24.02.2026", "03:00") << d_2days << no_receipts
        << QVariantMap{{"Spesen_EU", 14}} << quiet
        << lines({"1. Tag (23.02.2026) Deutschland: 8 - 24 h (ohne Übernachtung): 14,00 Euro",
                  "2. Tag (24.02.2026) : 0,00 Euro"});
    // 2 + 6 hours are exactly 8, not more, so the day with the greater share pays nothing.
    QTest::newRow("new rule: night of exactly 8 hours")
        << none << trip("23.02.2026", "22:00", "24.02.2026", "06:00") << d_2days << no_receipts
        << QVariantMap{{"Spesen_EU", 0}} << quiet << lines({"2. Tag (24.02.2026) : 0,00 Euro"});
    // Each day takes the country of the station covering it: 16 h in Germany pays 14, the full
    // French day 53 and the last 18 h French day 36, so 103.
    QTest::newRow("two countries")
        << none << trip("23.02.2026", "08:00", "25.02.2026", "18:00")
        << QVariantList{station("D", "23.02.2026", "23.02.2026"),
                        station("F", "24.02.2026", "25.02.2026")}
        << no_receipts << QVariantMap{{"Spesen_EU", 103}, {"Spesen", 103}} << quiet
        << lines({"1. Tag (23.02.2026) Deutschland: 8 - 24 h: 14,00 Euro",
                  "2. Tag (24.02.2026) Frankreich ab 24 h : 53,00 Euro",
                  "3. Tag (25.02.2026) Frankreich: 8 - 24 h: 36,00 Euro"});
    // 80 % scales every day: 11.20 + 22.40 + 11.20 = 44.80 paid, and the rest 56 − 44.80 = 11.20
    // is stored in both open fields.
    QTest::newRow("percentage 80")
        << none << trip("23.02.2026", "14:00", "25.02.2026", "11:00", {{"Spesen_Prozent", 80}})
        << d_3days << no_receipts
        << QVariantMap{{"Spesen_EU", 44.8}, {"Spesen_EU_offen", 11.2}, {"Spesen_offen", 11.2}}
        << quiet
        << lines({"1. Tag (23.02.2026) Deutschland: 8 - 24 h (80%): 11,20 Euro",
                  "2. Tag (24.02.2026) Deutschland ab 24 h (80%): 22,40 Euro",
                  "3. Tag (25.02.2026) Deutschland: 8 - 24 h (80%): 11,20 Euro"});
    // keine_Spesen on the middle station zeroes only its day: 14 + 0 + 14 = 28.
    QTest::newRow("a station without allowance")
        << none << trip("23.02.2026", "14:00", "25.02.2026", "11:00")
        << QVariantList{station("D", "23.02.2026", "23.02.2026"),
                        station("D", "24.02.2026", "24.02.2026", {{"keine_Spesen", true}}),
                        station("D", "25.02.2026", "25.02.2026")}
        << no_receipts << QVariantMap{{"Spesen_EU", 28}} << quiet
        << lines({"1. Tag (23.02.2026) Deutschland: 8 - 24 h: 14,00 Euro",
                  "2. Tag (24.02.2026) Deutschland keine Spesen : 0,00 Euro",
                  "3. Tag (25.02.2026) Deutschland: 8 - 24 h: 14,00 Euro"});
    // Ue_Pauschale on a three-day station books its two nights at 20 as cash hotel cost, 40, which
    // goes into expenses, so the payout is 56 + 40 = 96.
    QTest::newRow("overnight lump sums")
        << none << trip("23.02.2026", "08:00", "25.02.2026", "18:00")
        << QVariantList{station("D", "23.02.2026", "25.02.2026", {{"Ue_Pauschale", true}})}
        << no_receipts
        << QVariantMap{{"Spesen_EU", 56},
                       {"Summe_Hotel_bar", 40},
                       {"Summe_EU_Hotel_bar", 40},
                       {"Ausgaben_EU", 40},
                       {"Auszahlungssumme_EU", 96}}
        << quiet << QString();
    // Ganztaegig replaces the entered 09:00-10:00 with the whole day, so 24 hours are counted and
    // the full-day rate of 28 is paid.
    QTest::newRow("all day") << none
                             << trip("02.03.2026", "09:00", "02.03.2026", "10:00",
                                     {{"Ganztaegig", true}})
                             << d_today << no_receipts
                             << QVariantMap{{"Reisedauer_num", 24},
                                            {"Zeit_von", "00:00:00"},
                                            {"Zeit_bis", "23:59:59"},
                                            {"Spesen_EU", 28}}
                             << quiet
                             << lines({"1. Tag (02.03.2026) Deutschland: ab 24 h: 28,00 Euro"});
    // Two full days plus 10.5 hours on the last day give 58.5.
    QTest::newRow("58,50 hours") << none << trip("10.05.2025", "08:00", "12.05.2025", "18:30")
                                 << QVariantList{station("D", "10.05.2025", "12.05.2025")}
                                 << no_receipts << QVariantMap{{"Reisedauer_num", 58.5}} << quiet
                                 << QString();
    // Elapsed hours in the user's time zone (Europe/Berlin): the night has 23 hours.
    QTest::newRow("across the change to summer time")
        << none << trip("29.03.2025", "08:00", "30.03.2025", "18:00")
        << QVariantList{station("D", "29.03.2025", "30.03.2025")} << no_receipts
        << QVariantMap{{"Reisedauer_num", 33}, {"Spesen_EU", 28}} << quiet << QString();
    // The one-day station ahead of the two-day one must not change the day count: 14 + 28 + 14 =
    // 56. Distances add to 30 and pay 30 × 0.30 = 9, and the two breakfasts deduct 2 × 5.60 =
    // 11.20.
    QTest::newRow("a one-day station before a two-day one")
        << none << trip("23.02.2026", "08:00", "25.02.2026", "18:00")
        << QVariantList{station("D", "23.02.2026", "23.02.2026",
                                {{"Entfernung", 10}, {"Anz_Frueh_Pausch", 1}}),
                        station("D", "24.02.2026", "25.02.2026",
                                {{"Entfernung", 20}, {"Anz_Frueh_Pausch", 1}})}
        << no_receipts
        << QVariantMap{{"Entfernung", 30},
                       {"Essen_Pausch_EU", 11.2},
                       {"km-Geld_EU", 9},
                       {"Spesen_EU", 56}}
        << quiet << QString();
    // With no rate set for the country, kKeinSatz is shown, nothing is paid and the calculation
    // still ends Done.
    QTest::newRow("country without rate sets")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00")
        << QVariantList{station("ZZ", "02.03.2026", "02.03.2026")} << no_receipts
        << QVariantMap{{"Spesen_EU", 0}, {"Auszahlungssumme_EU", 0}} << QStringList{kKeinSatz}
        << QString();

    // Meals provided free.
    QTest::newRow("free meals, share of the daily rate")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00")
        << QVariantList{station("D", "02.03.2026", "02.03.2026",
                                {{"Anz_Frueh_Pausch", 2}, {"Anz_Abend_Pausch", 1}})}
        << no_receipts
        << QVariantMap{{"Essen_Pausch", 22.4},
                       {"Essen_Pausch_EU", 22.4},
                       {"Spesen_EU", 14},
                       {"Auszahlungssumme", -8.4},
                       {"Auszahlungssumme_EU", 0}}
        << quiet << QString();
    // Under 8 hours there is no allowance, and the deduction uses the fixed values Frueh_Pausch
    // and Abend_Pausch: 2 × 2 + 4 = 8.
    QTest::newRow("free meals, fixed values under 8 hours")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "15:00")
        << QVariantList{station("D", "02.03.2026", "02.03.2026",
                                {{"Anz_Frueh_Pausch", 2}, {"Anz_Abend_Pausch", 1}})}
        << no_receipts
        << QVariantMap{{"Essen_Pausch", 8}, {"Auszahlungssumme", -8}, {"Auszahlungssumme_EU", 0}}
        << quiet << QString();
    // The older set deducts its fixed values, 2 × 1.6 + 3.0 = 6.20, from a 10-hour allowance of 7,
    // leaving 0.80.
    QTest::newRow("free meals, old rule")
        << none << trip("04.03.2013", "08:00", "04.03.2013", "18:00")
        << QVariantList{station("D", "04.03.2013", "04.03.2013",
                                {{"Anz_Frueh_Pausch", 2}, {"Anz_Mittag_Pausch", 1}})}
        << no_receipts
        << QVariantMap{{"Essen_Pausch", 6.2}, {"Spesen_EU", 7}, {"Auszahlungssumme_EU", 0.8}}
        << quiet << QString();

    // Mileage.
    const QVariantMap car{{"Fahrzeug_Typ", 1}};
    // 50 km on Musterland pays 20 × 0.30 + 30 × 0.40 = 18, nothing stays open, and the payout is
    // 14 + 18 = 32.
    QTest::newRow("mileage beyond the limit")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00")
        << QVariantList{station("M", "02.03.2026", "02.03.2026", {{"Entfernung", 50}})}
        << no_receipts
        << QVariantMap{{"km-Geld", 18},
                       {"km-Geld_EU", 18},
                       {"km-Geld_offen", 0},
                       {"Entfernung", 50},
                       {"Auszahlungssumme_EU", 32}}
        << quiet << QString();
    // The limit applies per station: the first 15 km pay 4.50, and the second station's 30 km pay
    // 20 × 0.30 + 10 × 0.40 = 10, so 14.50. Entfernung sums only the business distances, 15 + 30 =
    // 45, and the 5 private km are stored apart.
    QTest::newRow("mileage of two stations")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00")
        << QVariantList{station("M", "23.02.2026", "23.02.2026",
                                {{"Entfernung", 15}, {"Entfernung_Privat", 5}}),
                        station("M", "24.02.2026", "24.02.2026", {{"Entfernung", 30}})}
        << no_receipts
        << QVariantMap{{"km-Geld_EU", 14.5},
                       {"Entfernung", 45},
                       {"Entfernung_privat", 5},
                       {"Spesen_EU", 28}}
        << quiet << QString();
    // km_Prozent 50 pays half of 18, so 9, and stores the other 9 as open.
    QTest::newRow("mileage at 50 %")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"km_Prozent", 50.0}})
        << QVariantList{station("M", "02.03.2026", "02.03.2026", {{"Entfernung", 50}})}
        << no_receipts << QVariantMap{{"km-Geld_EU", 9}, {"km-Geld_offen_EU", 9}} << quiet
        << QString();
    // 100 km pays 20 × 0.30 + 80 × 0.40 = 38, plus one passenger × 100 km × 0.02 = 2, so 40.
    QTest::newRow("mileage with a passenger")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00")
        << QVariantList{station("M", "02.03.2026", "02.03.2026",
                                {{"Entfernung", 100}, {"Mitfahrer_Zahl", 1}})}
        << no_receipts << QVariantMap{{"km-Geld_EU", 40}, {"km-Geld_offen_EU", 0}} << quiet
        << QString();
    // Fahrzeug_Typ 2 uses the motorbike rates, 0.25 on both tiers: 10 km = 2.50. Half is 1.25,
    // rounded half to even to 1.20, and the open rest is 2.50 − 1.20 = 1.30.
    QTest::newRow("motorbike at 50 %, half to even")
        << none
        << trip("02.03.2026", "08:00", "02.03.2026", "18:00",
                {{"km_Prozent", 50.0}, {"Fahrzeug_Typ", 2}})
        << QVariantList{station("M", "02.03.2026", "02.03.2026", {{"Entfernung", 10}})}
        << no_receipts << QVariantMap{{"km-Geld_EU", 1.2}, {"km-Geld_offen_EU", 1.3}} << quiet
        << QString();
    // A null Fahrzeug_Typ is priced as a car, giving the same 18 as the first Musterland row.
    QTest::newRow("empty vehicle type is a car")
        << none
        << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Fahrzeug_Typ", QVariant()}})
        << QVariantList{station("M", "02.03.2026", "02.03.2026", {{"Entfernung", 50}})}
        << no_receipts << QVariantMap{{"km-Geld_EU", 18}} << quiet << QString();
    // The German sets have no km_Pauschalex1_Limit, so all 120 km pay 0.30: 36.
    QTest::newRow("mileage without a limit")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00")
        << QVariantList{station("D", "02.03.2026", "02.03.2026", {{"Entfernung", 120}})}
        << no_receipts << QVariantMap{{"km-Geld_EU", 36}, {"km-Geld_offen_EU", 0}} << quiet
        << QString();
    // With Firmen_PKW no mileage money is paid, but the distance is still summed.
    QTest::newRow("company car")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Firmen_PKW", true}})
        << QVariantList{station("D", "02.03.2026", "02.03.2026", {{"Entfernung", 120}})}
        << no_receipts << QVariantMap{{"km-Geld_EU", 0}, {"Entfernung", 120}} << quiet << QString();

    // Receipts.
    QTest::newRow("private trip with fuel")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Privat", true}})
        << QVariantList{station("D", "02.03.2026", "02.03.2026", {{"Entfernung", 120}})}
        << QVariantList{QVariantMap{{"station", 0}, {"Typ", 10}, {"Betrag_bar", 50.0}}}
        << QVariantMap{{"Summe_Tanken_bar", 0}, {"Summe_EU_Tanken_bar", 0},
                       {"km-Geld_EU", 0},       {"Spesen_EU", 0},
                       {"Entfernung", 0},       {"Auszahlungssumme_EU", 0}}
        << QStringList{kPrivat, kF1} << QString();
    // Without a company car the cash fuel receipt drops to 0 with kF2. The invoiced 30 is still
    // summed but not added to expenses, so only the allowance of 14 is paid out.
    QTest::newRow("fuel without company car")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00") << d_today
        << QVariantList{QVariantMap{{"station", 0}, {"Typ", 10}, {"Betrag_bar", 50.0}},
                        QVariantMap{{"station", 0}, {"Typ", 10}, {"Betrag_Rech", 30.0}}}
        << QVariantMap{{"Summe_Tanken_bar", 0},
                       {"Summe_Tanken_Rech", 30},
                       {"Summe_EU_Tanken_Rech", 30},
                       {"Ausgaben_EU", 0},
                       {"Auszahlungssumme_EU", 14}}
        << QStringList{kF2} << QString();
    // With a company car the 50 of cash fuel counts: 14 + 50 = 64.
    QTest::newRow("fuel with company car")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Firmen_PKW", true}})
        << d_today << QVariantList{QVariantMap{{"station", 0}, {"Typ", 10}, {"Betrag_bar", 50.0}}}
        << QVariantMap{{"Summe_Tanken_bar", 50},
                       {"Summe_EU_Tanken_bar", 50},
                       {"Auszahlungssumme_EU", 64}}
        << quiet << QString();
    // At a rate of 1.5 the negative advance is stored as 50 and nationally as 50 × 1.5 = 75; the
    // payouts are 14 − 50 = −36 and 14 − 75 = −61.
    QTest::newRow("negative advance")
        << QVariantMap{{"Eurokurs", 1.5}}
        << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Vorschuss_EU", -50.0}}) << d_today
        << no_receipts
        << QVariantMap{{"Vorschuss_EU", 50},
                       {"Vorschuss", 75},
                       {"Auszahlungssumme_EU", -36},
                       {"Auszahlungssumme", -61}}
        << quiet << QString();
    // In national mode the entered national advance of 100 is converted: 100 / 1.95583 = 51.13.
    QTest::newRow("advance in national mode")
        << QVariantMap{{"Euro", false}, {"Eurokurs", 1.95583}}
        << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Vorschuss", 100.0}}) << d_today
        << no_receipts << QVariantMap{{"Vorschuss", 100}, {"Vorschuss_EU", 51.13}} << quiet
        << QString();
    // A two-day French station: two partial days at 36 give 72.
    const QVariantList fr2{station("F", "23.02.2026", "24.02.2026")};
    // One breakfast at a French hotel deducts 20 % of 53, so 10.60, and the payout is 72 + 100 −
    // 10.60 = 161.40.
    QTest::newRow("foreign hotel with breakfast")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00") << fr2
        << QVariantList{QVariantMap{{"station", 0},
                                    {"Typ", 20},
                                    {"Land", "F"},
                                    {"Betrag_bar", 100.0},
                                    {"Anz_Ue_Frueh_Pausch", 1}}}
        << QVariantMap{{"Ue_Essen_Pausch", 10.6},
                       {"Ue_Essen_Pausch_EU", 10.6},
                       {"Summe_Hotel_bar", 100},
                       {"Spesen_EU", 72},
                       {"Auszahlungssumme_EU", 161.4}}
        << quiet << QString();
    // Two hotel breakfasts on a trip with one night are still deducted (2 × 10.60 = 21.20), but
    // kM2 asks whether that is right.
    QTest::newRow("hotel meals beyond the trip's length")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00") << fr2
        << QVariantList{QVariantMap{{"station", 0},
                                    {"Typ", 20},
                                    {"Land", "F"},
                                    {"Betrag_bar", 100.0},
                                    {"Anz_Ue_Frueh_Pausch", 2}}}
        << QVariantMap{{"Ue_Essen_Pausch_EU", 21.2}} << QStringList{kM2} << QString();
    // A hotel receipt with no amount sets the meal lump sums to 0 with kM1, and only the 72
    // allowance is paid.
    QTest::newRow("hotel meals without a hotel bill")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00") << fr2
        << QVariantList{QVariantMap{{"station", 0},
                                    {"Typ", 20},
                                    {"Land", "F"},
                                    {"Betrag_bar", 0.0},
                                    {"Anz_Ue_Frueh_Pausch", 1}}}
        << QVariantMap{{"Ue_Essen_Pausch", 0},
                       {"Ue_Essen_Pausch_EU", 0},
                       {"Auszahlungssumme_EU", 72}}
        << QStringList{kM1} << QString();
    // On a private trip the meal lump sums go to 0 with kM3 after kPrivat, and nothing is paid.
    QTest::newRow("private trip with hotel meals")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00", {{"Privat", true}}) << fr2
        << QVariantList{QVariantMap{{"station", 0},
                                    {"Typ", 20},
                                    {"Land", "F"},
                                    {"Betrag_bar", 0.0},
                                    {"Anz_Ue_Frueh_Pausch", 1}}}
        << QVariantMap{{"Ue_Essen_Pausch_EU", 0}, {"Auszahlungssumme_EU", 0}}
        << QStringList{kPrivat, kM3} << QString();
    // On a private trip the hotel bill is set to 0 with kH1 after kPrivat.
    QTest::newRow("private trip with a hotel bill")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00", {{"Privat", true}}) << fr2
        << QVariantList{QVariantMap{{"station", 0}, {"Typ", 20}, {"Betrag_bar", 80.0}}}
        << QVariantMap{{"Summe_Hotel_bar", 0},
                       {"Summe_EU_Hotel_bar", 0},
                       {"Auszahlungssumme_EU", 0}}
        << QStringList{kPrivat, kH1} << QString();
    // For a station with Ue_Pauschale the hotel sum becomes the one night's lump sum of 20, not
    // the 80 bill: 28 + 20 = 48.
    QTest::newRow("hotel of a station with the lump sum")
        << none << trip("23.02.2026", "08:00", "24.02.2026", "18:00")
        << QVariantList{station("D", "23.02.2026", "24.02.2026", {{"Ue_Pauschale", true}})}
        << QVariantList{QVariantMap{{"station", 0}, {"Typ", 20}, {"Betrag_bar", 80.0}}}
        << QVariantMap{{"Summe_Hotel_bar", 20}, {"Spesen_EU", 28}, {"Auszahlungssumme_EU", 48}}
        << quiet << QString();
    // A 100 cash hospitality receipt (Typ 50) with a lunch self-share, shared by the next two
    // rows.
    const QVariantMap hospitality{
        {"station", 0}, {"Typ", 50}, {"Betrag_bar", 100.0}, {"Bewirtung_SB", "mittag"}};
    // With Proz_Bew_SB the user's 30 % self-share is taken from the bill, 100 → 70, with no meal
    // deduction: 14 + 70 = 84.
    QTest::newRow("hospitality, percentage self-share")
        << QVariantMap{{"Proz_Bew_SB", true}} << trip("02.03.2026", "08:00", "02.03.2026", "18:00")
        << d_today << QVariantList{hospitality}
        << QVariantMap{{"Summe_Bewirtung_bar", 70},
                       {"Bewirtungs_Pausch", 0},
                       {"Auszahlungssumme_EU", 84}}
        << quiet << QString();
    // Without that setting the full 100 counts, and lunch is deducted at 40 % of 28 = 11.20: 14 +
    // 100 − 11.20 = 102.80.
    QTest::newRow("hospitality, share of the daily rate")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00") << d_today
        << QVariantList{hospitality}
        << QVariantMap{{"Summe_Bewirtung_bar", 100},
                       {"Bewirtungs_Pausch_EU", 11.2},
                       {"Auszahlungssumme_EU", 102.8}}
        << quiet << QString();
    // Under the older set, lunch is deducted at its fixed value of 3: 7 + 100 − 3 = 104.
    QTest::newRow("hospitality, fixed meal value")
        << none << trip("04.03.2013", "08:00", "04.03.2013", "18:00")
        << QVariantList{station("D", "04.03.2013", "04.03.2013")}
        << QVariantList{QVariantMap{{"station", 0},
                                    {"Typ", 50},
                                    {"Betrag_bar", 100.0},
                                    {"Bewirtung_SB", "mittag"},
                                    {"Datum", d("04.03.2013")}}}
        << QVariantMap{{"Bewirtungs_Pausch", 3}, {"Auszahlungssumme_EU", 104}} << quiet
        << QString();
    // The second receipt carries a ReiseStation_ID that no station of the trip has; only the first
    // receipt's 10 is summed and counted in expenses.
    QTest::newRow("receipt of a deleted station")
        << none << trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Firmen_PKW", true}})
        << d_today
        << QVariantList{QVariantMap{{"station", 0}, {"Typ", 60}, {"Betrag_bar", 10.0}},
                        QVariantMap{{"station", 0},
                                    {"Typ", 60},
                                    {"Betrag_bar", 5.0},
                                    {"ReiseStation_ID", 99999}}}
        << QVariantMap{{"Summe_Sonstiges_bar", 10}, {"Ausgaben_EU", 10}} << quiet << QString();
}

// Applies one trips_data row: optional user settings, a hook that captures the hint, the trip
// build, one calculation that must end Done, then the message list, the stored fields and, when
// given, the hint.
void TestRecalc::trips() {
    QFETCH(QVariantMap, user);
    QFETCH(QVariantMap, reise);
    QFETCH(QVariantList, stations);
    QFETCH(QVariantList, receipts);
    QFETCH(QVariantMap, stored);
    QFETCH(QStringList, messages);
    QFETCH(QString, hint);
    if (!user.isEmpty())
        set_user(dm(), user);
    QString shown_hint;
    // The hook stores only the hint it saw last in this row.
    calc_hooks(dm()).allowance_hint = [&](const QString& h) { shown_hint = h; };
    const int id = build(reise, stations, receipts);
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QCOMPARE(db_->port().texts(), messages);
    QString why;
    // fields_match checks just the listed fields and writes the first mismatch into why for the
    // failure text.
    QVERIFY2(fields_match(trip_row(id), stored, &why), qPrintable(why));
    if (!hint.isEmpty()) {
        QCOMPARE(shown_hint, hint);
        // The hint must also be returned by spesen_hinweis, not only passed to the hook.
        QCOMPARE(spesen_hinweis(dm()), hint);
    }
    // Every message of the calculation also went to the status list.
    QCOMPARE(db_->port().status_lines.size(), messages.size());
}

// Checks the rows booked into Ausgaben for a three-day trip at 50 % with a lump-sum station, that
// a second run replaces them, that a day without allowance books none, and that turning booking
// off removes earlier rows.
void TestRecalc::booked_rows() {
    const int id =
        build(trip("23.02.2026", "14:00", "25.02.2026", "11:00", {{"Spesen_Prozent", 50}}),
              {station("D", "23.02.2026", "25.02.2026", {{"Ue_Pauschale", true}})}, {});
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    // Again: the rows are replaced, not added.
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    // set_index_fields orders the rows by Typ and then Datum so the list compares in a fixed
    // order; it is cleared after the loop.
    Cursor& a = row(dm(), Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(id));
    a.set_index_fields(QStringLiteral("Typ;Datum"));
    QStringList got;
    // The first arg() fills %1, the four-string arg() fills %2 to %5 in order, and the last three
    // fill %6 to %8, so the order of these calls decides the columns.
    for (a.first(); !a.eof(); a.next())
        got << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                   .arg(a.as_int(u"Typ"))
                   .arg(a.as_string(u"Name"), format_date(a.as_date(u"Datum")),
                        a.as_string(u"Waehrung"), a.as_string(u"Land"))
                   .arg(a.as_float(u"Betrag_bar"))
                   .arg(a.as_float(u"BetragDM_bar"))
                   .arg(a.is_null(u"Umrech_kurs") && a.is_null(u"Umrech_kurs_EU") ? "-" : "Kurs");
    a.set_index_fields({});
    // Allowances are halved (7, 14, 7) and booked as Typ 70 per day; the two night lump sums of 20
    // are booked as Typ 80 and not halved. "-" means neither conversion rate field is set.
    QCOMPARE(got, (QStringList{
                      "70|Spesen Deutschland: 8 - 24 h (50%)|23.02.2026|€|D|7|7|-",
                      "70|Spesen Deutschland ab 24 h (50%)|24.02.2026|€|D|14|14|-",
                      "70|Spesen Deutschland: 8 - 24 h (50%)|25.02.2026|€|D|7|7|-",
                      "80|Ü-Pauschale Deutschland: 23.02.2026 - 24.02.2026|23.02.2026|€|D|20|20|-",
                      "80|Ü-Pauschale Deutschland: 24.02.2026 - 25.02.2026|24.02.2026|€|D|20|20|-",
                  }));
    // A day without allowance books nothing.
    const int short_trip = build(trip("02.03.2026", "08:00", "02.03.2026", "15:59"),
                                 {station("D", "02.03.2026", "02.03.2026")}, {});
    // 7 h 59 min earns no allowance, so no Ausgaben row is booked for this trip.
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QCOMPARE(
        row(dm(), Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(short_trip)).record_count(),
        0);
    // Without booking, no rows.
    set_user(dm(), {{"Spesenbuchen", false}});
    // build() left T_Reise1 on the short trip, so the first trip is located again before
    // recalculating.
    QVERIFY(dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {id}));
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    // With Spesenbuchen off, recalculating books nothing and also leaves none of the rows booked
    // by the earlier runs.
    QCOMPARE(row(dm(), Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(id)).record_count(), 0);
}

// Expected station fields after calculating two Musterland stations of 15 and 30 km, once with the
// trip's own car and once with a company car.
void TestRecalc::stations_carry_their_mileage_data() {
    QTest::addColumn<QVariantMap>("reise");
    QTest::addColumn<QVariantMap>("first"); // fields of the first station after the calculation
    QTest::addColumn<QVariantMap>("second");
    // Own car: the rate set's values replace the station's preset km_Pauschale2 of 0.99 with 0.40.
    // The first station pays 15 × 0.30 = 4.50, and the second 20 × 0.30 + 10 × 0.40 = 10.
    QTest::newRow("own car") << QVariantMap{}
                             << QVariantMap{{"km_Pauschale", 0.3},        {"km_Pauschale2", 0.4},
                                            {"km_Pauschalex1_Limit", 20}, {"km-Geld", 4.5},
                                            {"km-Geld_offen", 0},         {"km-Geld_EU", 4.5}}
                             << QVariantMap{{"km-Geld", 10}, {"km_Pauschale_EU", 0.3}};
    // Company car: rate and money fields stay null and the limit is 0, while the preset 0.99 is
    // left as entered.
    QTest::newRow("company car")
        << QVariantMap{{"Firmen_PKW", true}}
        << QVariantMap{{"km_Pauschale", QVariant()}, {"km_Pauschale_EU", QVariant()},
                       {"km-Geld", QVariant()},      {"km-Geld_offen_EU", QVariant()},
                       {"km_Pauschalex1_Limit", 0},  {"km_Pauschale2", 0.99}}
        // the last day's station is set to 0 afterwards
        << QVariantMap{{"km-Geld", 0}, {"km-Geld_EU", 0}, {"km_Pauschale", QVariant()}};
}

// The first station is preset with km_Pauschale2 0.99 so the rows can show whether the calculation
// overwrites it.
void TestRecalc::stations_carry_their_mileage() {
    QFETCH(QVariantMap, reise);
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, second);
    QVector<int> ids;
    build(trip("23.02.2026", "08:00", "24.02.2026", "18:00", reise),
          {station("M", "23.02.2026", "23.02.2026", {{"Entfernung", 15}, {"km_Pauschale2", 0.99}}),
           station("M", "24.02.2026", "24.02.2026", {{"Entfernung", 30}})},
          {}, &ids);
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QString why;
    QVERIFY2(fields_match(
                 row(dm(), Table::ReiseStation, QStringLiteral("ReiseStation_ID = %1").arg(ids[0])),
                 first, &why),
             qPrintable(why));
    QVERIFY2(fields_match(
                 row(dm(), Table::ReiseStation, QStringLiteral("ReiseStation_ID = %1").arg(ids[1])),
                 second, &why),
             qPrintable(why));
}

// Each row queues one answer to the single question the calculation asks and gives the expected
// result code and stored fields.
void TestRecalc::questions_data() {
    QTest::addColumn<QVariantMap>("reise");
    QTest::addColumn<int>("answer"); // Answer
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("result"); // RecalcResult
    QTest::addColumn<QVariantMap>("stored");
    const QString swap =
        QStringLiteral("Achtung: Reisebeginn muß vor Reiseende liegen! Datum tauschen?");
    // Start after end on one day: Ok swaps the times, giving 08:00-17:00, 9 hours and 14.
    QTest::newRow("times reversed, exchanged") << trip("02.03.2026", "17:00", "02.03.2026", "08:00")
                                               << int(Answer::Ok) << swap << int(RecalcResult::Done)
                                               << QVariantMap{{"Zeit_von", "08:00:00"},
                                                              {"Zeit_bis", "17:00:00"},
                                                              {"Reisedauer_num", 9},
                                                              {"Spesen_EU", 14}};
    // Cancel keeps the reversed times; the duration is still stored as 9 hours, but no allowance
    // is paid.
    QTest::newRow("times reversed, kept")
        << trip("02.03.2026", "17:00", "02.03.2026", "08:00") << int(Answer::Cancel) << swap
        << int(RecalcResult::Done)
        << QVariantMap{{"Zeit_von", "17:00:00"}, {"Reisedauer_num", 9}, {"Spesen_EU", 0}};
    const QString future = QStringLiteral(
        "Achtung: Diese Dienstreise beginnt mehr als 7 Tage\r\nin der Zukunft. Ist dies richtig?");
    // A trip starting more than 7 days ahead is asked about; No refuses the calculation and
    // nothing is stored.
    QTest::newRow("trip in the future, refused")
        << trip("10.03.2026", "08:00", "10.03.2026", "18:00") << int(Answer::No) << future
        << int(RecalcResult::Refused) << QVariantMap{{"Reisedauer_num", QVariant()}};
    QTest::newRow("trip in the future, accepted")
        << trip("10.03.2026", "08:00", "10.03.2026", "18:00") << int(Answer::Yes) << future
        << int(RecalcResult::Done) << QVariantMap{{"Reisedauer_num", 10}};
}

// Builds a trip with one German station on its first day, queues the answer, then checks the
// result, that exactly this question was shown, its buttons and the stored fields.
void TestRecalc::questions() {
    QFETCH(QVariantMap, reise);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(int, result);
    QFETCH(QVariantMap, stored);
    const QDate day = reise.value("Datum_von").toDate();
    const int id =
        build(reise, {QVariantMap{{"Land", "D"}, {"Datum_von", day}, {"Datum_bis", day}}}, {});
    // The answer must be queued before the calculation, because the question is shown during it.
    db_->port().answer_next(Answer(answer));
    QCOMPARE(int(reise_berechnen(dm(), dm().T_Reise1)), result);
    QCOMPARE(db_->port().texts(), QStringList{question});
    // Ok and Cancel answers must come from an OK/Cancel dialog, and Yes and No from a Yes/No
    // dialog.
    QCOMPARE(db_->port().shown.front().buttons,
             answer == int(Answer::Ok) || answer == int(Answer::Cancel) ? Buttons::OkCancel
                                                                        : Buttons::YesNo);
    if (result == int(RecalcResult::Refused))
        QVERIFY(dm().T_Reise1.editing()); // the user may still correct the trip
    QString why;
    QVERIFY2(fields_match(trip_row(id), stored, &why), qPrintable(why));
}

// A trip whose length triggers a question is refused until Yes is given, is not asked again while
// its duration stays the same, and is asked again once the duration changes.
void TestRecalc::long_trip_is_asked_once() {
    const int id = build(trip("13.02.2026", "08:00", "21.02.2026", "18:00"),
                         {station("D", "13.02.2026", "21.02.2026")}, {});
    const QString question = QStringLiteral(
        "Achtung: Diese Dienstreise dauert 8 Tage. Fortsetzen? (Ja: Warnung wird nicht mehr "
        "angezeigt.)\r\nDie plausible Anzahl Reisetage kann unter Konfiguration - Einstellungen "
        "angepaßt werden.");
    // With no answer queued, the question ends the calculation as Refused.
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Refused);
    QCOMPARE(db_->port().texts(), QStringList{question});
    // The refused calculation leaves T_Reise1 in edit mode; cancel drops that edit so the stored
    // fields can be checked.
    dm().T_Reise1.cancel();
    QString why;
    QVERIFY2(fields_match(trip_row(id), {{"keine_Warnung", QVariant()}, {"Spesen_EU", QVariant()}},
                          &why),
             qPrintable(why));

    db_->port().clear();
    // Yes lets the calculation finish and stores keine_Warnung, which the next run honours.
    db_->port().answer_next(Answer::Yes);
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QCOMPARE(db_->port().texts(), QStringList{question});
    // Two partial days and seven full days in between: 14 + 7 × 28 + 14 = 224.
    QVERIFY2(fields_match(trip_row(id),
                          {{"keine_Warnung", "true"}, {"Spesen_EU", 14 + 7 * 28 + 14}}, &why),
             qPrintable(why));
    db_->port().clear();
    // With keine_Warnung stored and the same duration, no dialog appears at all.
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QVERIFY(db_->port().shown.empty());
    // A new duration asks again.
    QVERIFY(dm().T_Reise1.edit());
    // Moving the end by one hour changes the duration, which makes the stored flag no longer
    // apply.
    dm().T_Reise1.set_value(u"Zeit_bis", QTime(19, 0));
    QVERIFY(dm().T_Reise1.post());
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Refused);
    QCOMPARE(db_->port().texts(), QStringList{question});
}

// Fahrzeug_Typ 3 is neither car nor motorbike, so the calculation is refused with an error and
// stores neither duration nor mileage money.
void TestRecalc::unknown_vehicle_type_is_refused() {
    const int id = build(trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Fahrzeug_Typ", 3}}),
                         {station("D", "02.03.2026", "02.03.2026", {{"Entfernung", 10}})}, {});
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Refused);
    QCOMPARE(db_->port().texts(), QStringList{QStringLiteral(
                                      "Fehler: Der Fahrzeugtyp 3 dieser Reise ist unbekannt (1 = "
                                      "PKW, 2 = Motorrad).\r\nDie Reise wurde nicht berechnet.")});
    // The refusal leaves an open edit, which is cancelled before reading the stored row.
    dm().T_Reise1.cancel();
    QString why;
    QVERIFY2(
        fields_match(trip_row(id), {{"Reisedauer_num", QVariant()}, {"km-Geld", QVariant()}}, &why),
        qPrintable(why));
}

// recalc in mode 0 posts the pending edit but calculates nothing, shows no dialog and updates the
// user's trip counter.
void TestRecalc::mode_0_only_stores() {
    const int id = build(trip("02.03.2026", "08:00", "02.03.2026", "18:00"),
                         {station("D", "02.03.2026", "02.03.2026")},
                         {QVariantMap{{"station", 0}, {"Typ", 60}, {"Betrag_bar", 10.0}}});
    // A pending edit is made first, so the test can show that mode 0 stores it.
    QVERIFY(dm().T_Reise1.edit());
    dm().T_Reise1.set_value(u"Bemerkung", QStringLiteral("importiert"));
    // Only the edit is written: Bemerkung is stored while the duration, receipt sum and payout
    // stay null.
    QCOMPARE(recalc(dm(), dm().T_Reise1, 0), RecalcResult::Done);
    QString why;
    QVERIFY2(fields_match(trip_row(id),
                          {{"Bemerkung", "importiert"},
                           {"Reisedauer_num", QVariant()},
                           {"Summe_Sonstiges_bar", QVariant()},
                           {"Auszahlungssumme_EU", QVariant()}},
                          &why),
             qPrintable(why));
    QVERIFY(db_->port().shown.empty());
    // The counter of user 1 follows the highest trip record.
    const int auton = trip_row(id).as_int(u"auton");
    QCOMPARE(row(dm(), Table::Stamm, QStringLiteral("Mandant = 1")).as_int(u"auton_Reise"), auton);
}

// A trip whose store fails at the end leaves no trace of the calculation on the trip it collides
// with, neither booked rows nor station or trip fields.
void TestRecalc::a_failed_store_leaves_nothing_half_done() {
    QVector<int> ids;
    const int first =
        build(trip("02.03.2026", "08:00", "02.03.2026", "18:00"),
              {station("D", "02.03.2026", "02.03.2026", {{"Entfernung", 100}})}, {}, &ids);
    // The second trip has no stations or receipts and becomes the row under T_Reise1.
    build(trip("02.03.2026", "08:00", "02.03.2026", "18:00"), {}, {});
    // The trip's number collides with the first trip's: its store fails at the very end.
    QVERIFY(dm().T_Reise1.edit());
    dm().T_Reise1.set_value(u"Reise_ID", first);
    // Mode 1 runs the full calculation; the store fails because of the duplicate Reise_ID, and the
    // result is Failed.
    QCOMPARE(recalc(dm(), dm().T_Reise1, 1), RecalcResult::Failed);
    // Exactly one dialog is shown, the error, under the application's caption.
    QCOMPARE(db_->port().shown.size(), size_t(1));
    QCOMPARE(db_->port().shown.front().caption, QStringLiteral("Velunda Reisekosten"));
    // The edit stays open after the failure, so the user can still correct the trip.
    QVERIFY(dm().T_Reise1.editing());
    dm().T_Reise1.cancel();
    // Nothing was booked under the first trip's id, its station has no mileage fields and its
    // duration is still null.
    QCOMPARE(row(dm(), Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(first)).record_count(),
             0);
    QString why;
    QVERIFY2(fields_match(
                 row(dm(), Table::ReiseStation, QStringLiteral("ReiseStation_ID = %1").arg(ids[0])),
                 {{"km-Geld", QVariant()}, {"km_Pauschale", QVariant()}}, &why),
             qPrintable(why));
    QVERIFY2(fields_match(trip_row(first), {{"Reisedauer_num", QVariant()}}, &why),
             qPrintable(why));
}

// The hook receives one colour per calculation: an advance of 20 against 14 gives a payout of −6
// (LightRed); an advance of 10 gives +4 (Window).
void TestRecalc::payout_colour() {
    QVector<PayoutColour> colours;
    calc_hooks(dm()).payout_colour = [&](PayoutColour c) { colours << c; };
    build(trip("02.03.2026", "08:00", "02.03.2026", "18:00", {{"Vorschuss_EU", 20.0}}),
          {station("D", "02.03.2026", "02.03.2026")}, {});
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QVERIFY(dm().T_Reise1.edit());
    dm().T_Reise1.set_value(u"Vorschuss_EU", 10.0);
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QCOMPARE(colours, (QVector<PayoutColour>{PayoutColour::LightRed, PayoutColour::Window}));
    // change_Mask returns the colour for the current buffer without recalculating, here the same
    // Window as the last run.
    QCOMPARE(change_Mask(dm(), dm().T_Reise1), PayoutColour::Window);
    // National mode looks at the national payout.
    set_user(dm(), {{"Euro", false}});
    QVERIFY(dm().T_Reise1.edit());
    // In national mode a national payout of −1 turns the colour to LightRed, although the euro
    // payout in the row is still positive.
    dm().T_Reise1.set_value(u"Auszahlungssumme", -1.0);
    QCOMPARE(change_Mask(dm(), dm().T_Reise1), PayoutColour::LightRed);
    dm().T_Reise1.cancel();
}

// Runs the tests without a GUI application; the .moc include after it is needed because TestRecalc
// declares Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TestRecalc)
#include "test_recalc.moc"
