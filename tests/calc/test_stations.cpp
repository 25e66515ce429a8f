/*
 * Tests the per-day station check and the customer list kept in step with trip stations. It uses
 * one CalcDb created once for the test case. Every test function runs inside a transaction begun
 * in init and rolled back in cleanup, so rows added by one test never reach the next. The
 * data-driven check test creates a trip and its stations, positions T_Reise1 on the trip and calls
 * check_reisestation. It then compares the result, the port messages, the station hint and the
 * stored payout. The other tests call recalc_station and inspect the customer rows, the
 * lookup-list hook and the port.
 */
#include "fixture.h"
#include "posting.h"
#include "recalc.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// more is taken by value, so the caller's map is untouched. The two dates overwrite any Datum keys
// it already holds.
QVariantMap span(const char* von, const char* bis, QVariantMap more = {}) {
    more.insert(QStringLiteral("Datum_von"), d(von));
    more.insert(QStringLiteral("Datum_bis"), d(bis));
    return more;
}

// Every refusal message from the station check ends with this suffix.
const QString kAbbruch = QStringLiteral("\r\nBerechnung wurde abgebrochen.");

} // namespace

class TestStations : public QObject {
    Q_OBJECT
    std::unique_ptr<CalcDb> db_;
    DataModule& dm() { return db_->dm(); }
    Cursor& customer(const QString& filter) { return row(dm(), Table::Kunde, filter); }

private slots:
    void initTestCase() {
        db_ = std::make_unique<CalcDb>();
        // Only the full-day rate is set, which is all the station checks here need.
        add_rate(dm(), "D", "Deutschland", d("01.01.2014"), {}, {{"ab_24", 28.0}});
    }
    void init() { db_->begin(); }
    void cleanup() { db_->rollback(); }
    void cleanupTestCase() { db_.reset(); }

    void check_data();
    void check();
    void customer_list_follows_the_station();
    void customers_of_other_users();
    void lump_sum_with_hotel_receipts_is_warned();
};

// passes is the return value of check_reisestation and message the text it reports (empty when
// none). all_lump_sum is the expected result of alle_Stationen_mit_Ue_Pauschale after the check.
void TestStations::check_data() {
    QTest::addColumn<QVariantMap>("reise");
    QTest::addColumn<QVariantList>("stations");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("all_lump_sum");
    const QVariantMap trip = span("23.02.2026", "25.02.2026");
    QTest::newRow("every day covered")
        << trip
        << QVariantList{span("23.02.2026", "24.02.2026", {{"Ue_Pauschale", true}}),
                        span("25.02.2026", "25.02.2026", {{"Ue_Pauschale", true}})}
        << true << QString() << true;
    QTest::newRow("a day without station")
        << trip
        << QVariantList{span("23.02.2026", "23.02.2026", {{"Ue_Pauschale", true}}),
                        span("25.02.2026", "25.02.2026")}
        << false << QStringLiteral("Für den 24.02.2026 existiert keine Reise-Station.") + kAbbruch
        << true;
    QTest::newRow("no station at all")
        << trip << QVariantList{} << false
        << QStringLiteral("Für den 23.02.2026 existiert keine Reise-Station.") + kAbbruch << true;
    QTest::newRow("station begins before the trip")
        << trip << QVariantList{span("22.02.2026", "23.02.2026"), span("24.02.2026", "25.02.2026")}
        << false
        << QStringLiteral("Zeitraum der Reise-Station (22.02.2026 - 23.02.2026)\r\nüberschreitet "
                          "den Zeitraum der Reise (23.02.2026 - 25.02.2026)") +
               kAbbruch
        << false;
    QTest::newRow("two stations on one day")
        << trip << QVariantList{span("23.02.2026", "24.02.2026"), span("24.02.2026", "25.02.2026")}
        << false
        << QStringLiteral(
               "Für den 24.02.2026 existieren 2 Reise-Stationen.\r\nPro Reisetag ist zur "
               "Berechnung nur eine Reisestation zulässig. Sind mehrere \r\nKunden auf einer Reise "
               "besucht worden, tragen Sie diese gemeinsam in das Feld \r\nKunde ein.\r\nWurden "
               "mehrere Dienstfahrten an einem Tag gemacht, legen Sie mehrere Reisen an.\r\n\r\n"
               "Berechnung wurde abgebrochen.")
        << false;
    // A typing error in the year: each day is checked, without a query per day.
    QTest::newRow("a trip of two centuries with one station")
        << span("01.01.1900", "31.12.2099")
        << QVariantList{span("01.01.1900", "31.12.2099", {{"Ue_Pauschale", true}})} << true
        << QString() << true;
    // A reversed span fails without a station message. The empty message also means the payout of
    // 12 stays untouched.
    QTest::newRow("start after end")
        << span("25.02.2026", "23.02.2026") << QVariantList{span("23.02.2026", "25.02.2026")}
        << false << QString() << true;
}

void TestStations::check() {
    QFETCH(QVariantMap, reise);
    QFETCH(QVariantList, stations);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    QFETCH(bool, all_lump_sum);
    QString hint;
    // The hook receives the message without the "Achtung: " prefix that the port shows.
    calc_hooks(dm()).station_hint = [&](const QString& h) { hint = h; };
    // A nonzero payout is stored beforehand, so the test can see whether a failed check resets it.
    reise.insert(QStringLiteral("Auszahlungssumme_EU"), 12.0);
    const int id = add_trip(dm(), reise);
    for (const QVariant& s : stations)
        add_station(dm(), id, s.toMap());
    // check_reisestation works on the cursor's current row, so the cursor must sit on this trip.
    QVERIFY(dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {id}));
    // Messages from setting up the trip are dropped, leaving only what the check reports.
    db_->port().clear();
    QCOMPARE(check_reisestation(dm(), dm().T_Reise1), passes);
    QCOMPARE(alle_Stationen_mit_Ue_Pauschale(dm()), all_lump_sum);
    QCOMPARE(db_->port().texts(), message.isEmpty()
                                      ? QStringList()
                                      : QStringList{QStringLiteral("Achtung: ") + message});
    QCOMPARE(hint, message);
    QString why;
    // Whenever the check reports a message, both payout fields are set to 0. Otherwise the stored
    // 12 is kept.
    const QVariantMap payout =
        message.isEmpty() ? QVariantMap{{"Auszahlungssumme_EU", 12}}
                          : QVariantMap{{"Auszahlungssumme_EU", 0}, {"Auszahlungssumme", 0}};
    QVERIFY2(fields_match(row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(id)), payout,
                          &why),
             qPrintable(why));
    // A refused trip is not computed.
    if (!passes)
        QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Refused);
}

void TestStations::customer_list_follows_the_station() {
    QVector<LookupList> changed;
    dm().hooks.list_changed = [&](LookupList l) { changed << l; };
    const int trip = add_trip(dm(), span("02.03.2026", "02.03.2026"));
    // The apostrophe checks that the name is quoted correctly in the filters built from it, as
    // with filter_quote below.
    const QString name = QStringLiteral("O'Neill GmbH");
    add_station(dm(), trip,
                span("02.03.2026", "02.03.2026",
                     {{"Kunde", name},
                      {"Reiseziel", "Köln"},
                      {"Reiseanlass", "Messe"},
                      {"Entfernung", 42}}));
    Cursor& s = dm().T_ReiseStation1;
    // check_kunde only finds the user's own customers, so before the station is processed the name
    // is unknown.
    QVERIFY(!check_kunde(dm(), name));
    recalc_station(dm(), s);
    const int keine = dm().group_keine(1);
    QVERIFY(keine > 0);
    QVERIFY(check_kunde(dm(), name));
    QCOMPARE(get_kundengruppe_id(dm(), name), keine);
    // A name with no customer row also yields the group_keine id.
    QCOMPARE(get_kundengruppe_id(dm(), QStringLiteral("Unbekannt")), keine);
    const QString mine = QStringLiteral("Mandant = 1 and Kunde = ") + filter_quote(name);
    QString why;
    QVERIFY2(fields_match(customer(mine),
                          {{"Reiseziel", "Köln"},
                           {"Reiseanlass", "Messe"},
                           {"Land", "D"},
                           {"Entfernung", 42},
                           {"Kundengruppe", keine},
                           {"Public", "false"}},
                          &why),
             qPrintable(why));
    QCOMPARE(s.as_int(u"Kundengruppe"), keine);
    // Creating the customer fires list_changed exactly once, for the customer list.
    QCOMPARE(changed, QVector<LookupList>{LookupList::Customers});
    // The customer cursor shows the user's own rows plus public ones.
    QCOMPARE(dm().T_Kunde1.filter(), QStringLiteral("(Mandant = 1 or Public = 'True')"));

    // Updating follows the station; switched off, the customer stays.
    QVERIFY(s.edit());
    s.set_value(u"Entfernung", 50);
    QVERIFY(s.post());
    recalc_station(dm(), s);
    QCOMPARE(customer(mine).as_int(u"Entfernung"), 50);
    // With Kunden_updaten off, the existing customer keeps 50. The record count shows that no
    // second row was added instead.
    set_user(dm(), {{"Kunden_updaten", false}});
    QVERIFY(s.edit());
    s.set_value(u"Entfernung", 60);
    QVERIFY(s.post());
    recalc_station(dm(), s);
    QCOMPARE(customer(mine).as_int(u"Entfernung"), 50);
    QCOMPARE(customer(QStringLiteral("Mandant = 1")).record_count(), 1);

    // Not extended: a new name stays out of the list.
    set_user(dm(), {{"Kunden_erweitern", false}});
    QVERIFY(s.edit());
    s.set_value(u"Kunde", QStringLiteral("Neu AG"));
    QVERIFY(s.post());
    recalc_station(dm(), s);
    QVERIFY(!check_kunde(dm(), QStringLiteral("Neu AG")));
    QVERIFY(db_->port().shown.empty());
}

void TestStations::customers_of_other_users() {
    // User 2 publishes a customer named as the one user 1 visits.
    const int other = dm().append_new_user();
    dm().add_default_groups();
    Cursor& k = dm().T_Kunde1;
    QVERIFY(k.append());
    k.set_value(u"Kunde", QStringLiteral("Geteilt KG"));
    k.set_value(u"Mandant", other);
    k.set_value(u"Public", true);
    k.set_value(u"Entfernung", 7);
    QVERIFY(k.post());
    // A public customer of another user does not count as known for user 1.
    QVERIFY(!check_kunde(dm(), QStringLiteral("Geteilt KG")));
    const int trip = add_trip(dm(), span("02.03.2026", "02.03.2026"));
    add_station(dm(), trip,
                span("02.03.2026", "02.03.2026", {{"Kunde", "Geteilt KG"}, {"Entfernung", 99}}));
    // User 1 gets an own customer row with the station's distance, and the other user's row keeps
    // its 7.
    recalc_station(dm(), dm().T_ReiseStation1);
    QCOMPARE(customer(QStringLiteral("Mandant = %1").arg(other)).as_int(u"Entfernung"), 7);
    QCOMPARE(customer(QStringLiteral("Mandant = 1 and Kunde = 'Geteilt KG'")).as_int(u"Entfernung"),
             99);
}

void TestStations::lump_sum_with_hotel_receipts_is_warned() {
    const QString text = QStringLiteral(
        "Wenn die Übernachtungspauschale angesetzt ist, werden keine \r\nHotelrechnungen "
        "berücksichtigt. 'Mischabrechnungen' tragen Sie \r\nalle unter 'Hotel' ein und weisen die "
        "Ü-Pauschale entsprechend aus.");
    const int trip = add_trip(dm(), span("02.03.2026", "02.03.2026"));
    const int st =
        add_station(dm(), trip, span("02.03.2026", "02.03.2026", {{"Ue_Pauschale", true}}));
    db_->port().clear();
    recalc_station(dm(), dm().T_ReiseStation1);
    // The lump sum alone triggers no warning; a receipt of type 20 on the station is what brings
    // it up.
    QVERIFY(db_->port().shown.empty()); // no hotel receipt yet
    QVERIFY(add_receipt(dm(), trip, st, {{"Typ", 20}, {"Betrag_bar", 80.0}}));
    // The station cursor is positioned on the station again, so recalc_station works on the one
    // that holds the receipt.
    QVERIFY(dm().T_ReiseStation1.locate(QStringLiteral("ReiseStation_ID"), {st}));
    db_->port().clear();
    recalc_station(dm(), dm().T_ReiseStation1);
    QCOMPARE(db_->port().texts(), QStringList{QStringLiteral("Achtung: ") + text});
    // The same text goes to the status lines, without the prefix.
    QCOMPARE(db_->port().status_lines, QStringList{text});
}

QTEST_GUILESS_MAIN(TestStations)
#include "test_stations.moc"
