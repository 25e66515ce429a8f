// Trips computed with the delivered rate sets: a new database pays the official allowances,
// the mileage rate and converts receipts in the country's currency, end to end through the
// trip store (station check, recalculation, posting of receipts).
#include "fixture.h"
#include "install.h"
#include "recalc.h"

#include <QtTest>

using namespace velunda;
using velunda::test::Install;

namespace {

QString euro(double v) {
    return QString::number(v, 'f', 2).replace(u'.', u',');
}

} // namespace

class TestDeliveredTrips : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        in.deliver();
        in.open(0);
        in.dm->choose_last_user();
        install_calc_rules(*in.dm);
        QCOMPARE(in.rate_sets(), 939);
    }
    void init() { in.port.clear(); }
    void cleanupTestCase() {
        in.dm.reset();
        Clock::set_fixed({});
    }

    void one_day_and_three_days_data();
    void one_day_and_three_days();
    void sets_change_at_the_turn_of_the_year();

private:
    // A trip of the current user with one station in `land` and optionally one cash receipt
    // of type "other" in the country's currency on `day`; stored as the main window does.
    int store_trip(const QDate& von, const QTime& zvon, const QDate& bis, const QTime& zbis,
                   const QString& land, int km, double receipt = 0, const QDate& day = {});
    Cursor& trip(int id) {
        Cursor& c = in.dm->T_Reise2;
        c.set_filter(QStringLiteral("Reise_ID = %1").arg(id));
        return c;
    }

    Install in;
};

int TestDeliveredTrips::store_trip(const QDate& von, const QTime& zvon, const QDate& bis,
                                   const QTime& zbis, const QString& land, int km, double receipt,
                                   const QDate& day) {
    DataModule& dm = *in.dm;
    const int id = test::add_trip(
        dm, {{"Datum_von", von}, {"Zeit_von", zvon}, {"Datum_bis", bis}, {"Zeit_bis", zbis}});
    const int sid = test::add_station(
        dm, id, {{"Land", land}, {"Datum_von", von}, {"Datum_bis", bis}, {"Entfernung", km}});
    if (receipt > 0 && !test::add_receipt(dm, id, sid,
                                          {{"Typ", 60},
                                           {"Datum", day},
                                           {"Name", QStringLiteral("Taxi")},
                                           {"Betrag_bar", receipt}}))
        qFatal("receipt not stored");
    Cursor& t = dm.T_Reise1;
    if (!t.locate(QStringLiteral("Reise_ID"), {id}))
        qFatal("trip not found");
    if (reise_berechnen(dm, t) != RecalcResult::Done)
        qFatal("trip not computed");
    return id;
}

void TestDeliveredTrips::one_day_and_three_days_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("land");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<double>("more_than_8");
    QTest::addColumn<double>("full_day");
    QTest::addColumn<double>("receipt"); // 100 euro in the country's currency

    QTest::newRow("Germany 2019") << "D"
                                  << "Deutschland" << QDate(2019, 6, 15) << 12.0 << 24.0 << 100.0;
    QTest::newRow("Germany 2025") << "D"
                                  << "Deutschland" << QDate(2025, 6, 15) << 14.0 << 28.0 << 100.0;
    QTest::newRow("Germany 2026") << "D"
                                  << "Deutschland" << QDate(2026, 1, 2) << 14.0 << 28.0 << 100.0;
    QTest::newRow("France") << "F"
                            << "Frankreich" << QDate(2025, 6, 15) << 36.0 << 53.0 << 100.0;
    QTest::newRow("Paris") << "FR1"
                           << "Frankreich - Paris" << QDate(2025, 6, 15) << 39.0 << 58.0 << 100.0;
    QTest::newRow("USA") << "USA"
                         << "Vereinigte Staaten (USA)" << QDate(2025, 6, 15) << 40.0 << 59.0
                         << 103.21;
    QTest::newRow("New York") << "US7"
                              << "USA - New York City" << QDate(2026, 1, 2) << 44.0 << 66.0
                              << 112.52;
    QTest::newRow("Japan") << "J"
                           << "Japan" << QDate(2025, 6, 15) << 22.0 << 33.0 << 16204.0;
}

void TestDeliveredTrips::one_day_and_three_days() {
    QFETCH(QString, code);
    QFETCH(QString, land);
    QFETCH(QDate, day);
    QFETCH(double, more_than_8);
    QFETCH(double, full_day);
    QFETCH(double, receipt);
    // Each country's trips are another user's: one user's trips on the same day share it.
    DataModule& dm = *in.dm;
    dm.current_user = dm.append_new_user();
    dm.set_user_filter();
    dm.T_Reise1.set_filter(QStringLiteral("Mandant = %1").arg(dm.current_user));

    // One day, 10,5 hours, 100 km with the own car, a taxi paid in the country's currency.
    const int one = store_trip(day, QTime(8, 0), day, QTime(18, 30), code, 100, receipt, day);
    QCOMPARE(in.port.texts(), QStringList());
    QCOMPARE(spesen_hinweis(*in.dm),
             QStringLiteral("Spesensatz:\r\n1. Tag (%1) %2: 10 - 12 h: %3 Euro\r\n")
                 .arg(format_date(day), land, euro(more_than_8)));
    Cursor& t = trip(one);
    QCOMPARE(t.as_float(u"Reisedauer_num"), 10.5);
    QCOMPARE(t.as_float(u"Spesen_EU"), more_than_8);
    QCOMPARE(t.as_float(u"km-Geld_EU"), 30.0);
    QCOMPARE(t.as_float(u"Summe_EU_Sonstiges_bar"), 100.0);
    QCOMPARE(t.as_float(u"Auszahlungssumme_EU"), 100.0 + 30.0 + more_than_8);
    // The sets are in euro: the national column comes out the same.
    QCOMPARE(t.as_float(u"Summe_Sonstiges_bar"), 100.0);
    QCOMPARE(t.as_float(u"Auszahlungssumme"), 100.0 + 30.0 + more_than_8);

    // Three days: arrival and departure days of more than 8 hours, one full day.
    const int three =
        store_trip(day.addDays(-1), QTime(14, 0), day.addDays(1), QTime(11, 0), code, 0);
    QCOMPARE(in.port.texts(), QStringList());
    QCOMPARE(spesen_hinweis(*in.dm),
             QStringLiteral("Spesensatz:\r\n"
                            "1. Tag (%1) %4: 8 - 24 h: %5 Euro\r\n"
                            "2. Tag (%2) %4 ab 24 h : %6 Euro\r\n"
                            "3. Tag (%3) %4: 8 - 24 h: %5 Euro\r\n")
                 .arg(format_date(day.addDays(-1)), format_date(day), format_date(day.addDays(1)),
                      land, euro(more_than_8), euro(full_day)));
    Cursor& t3 = trip(three);
    QCOMPARE(t3.as_float(u"Reisedauer_num"), 45.0);
    QCOMPARE(t3.as_float(u"Spesen_EU"), 2 * more_than_8 + full_day);
    QCOMPARE(t3.as_float(u"Spesen"), 2 * more_than_8 + full_day);
    QCOMPARE(t3.as_float(u"Auszahlungssumme_EU"), 2 * more_than_8 + full_day);
}

void TestDeliveredTrips::sets_change_at_the_turn_of_the_year() {
    // Japan's amounts fell from 35/52 to 22/33 on 01.01.2025: each day takes its own set.
    const int id =
        store_trip(QDate(2024, 12, 31), QTime(9, 0), QDate(2025, 1, 2), QTime(18, 0), "J", 0);
    QCOMPARE(spesen_hinweis(*in.dm),
             QStringLiteral("Spesensatz:\r\n"
                            "1. Tag (31.12.2024) Japan: 8 - 24 h: 35,00 Euro\r\n"
                            "2. Tag (01.01.2025) Japan ab 24 h : 33,00 Euro\r\n"
                            "3. Tag (02.01.2025) Japan: 8 - 24 h: 22,00 Euro\r\n"));
    QCOMPARE(trip(id).as_float(u"Spesen_EU"), 90.0);
}

QTEST_GUILESS_MAIN(TestDeliveredTrips)
#include "tst_delivered_trips.moc"
