// The days of a trip under the rules since 2014: overnight stay, meals per day, days shared
// with other trips, the three-month limit, and the faults of the calculation found with them.
#include "fixture.h"
#include "rates.h"
#include "recalc.h"
#include "recalc_internal.h"
#include "reisetage.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// A trip: "dd.mm.yyyy hh:mm - dd.mm.yyyy hh:mm" with one station in `land` over all its days
// (customer and destination as given, else the fixture's own customer per station).
QVariantMap trip(const char* span, QVariantMap more = {}) {
    const QStringList p = QString::fromLatin1(span).split(QLatin1Char(' '));
    more.insert(QStringLiteral("span"), p);
    return more;
}

} // namespace

class TestTage : public QObject {
    Q_OBJECT
    std::unique_ptr<CalcDb> db_;
    DataModule& dm() { return db_->dm(); }

    // Stores the trips; returns their numbers.
    QVector<int> build(const QVariantList& trips) {
        QVector<int> ids;
        for (const QVariant& v : trips) {
            const QVariantMap t = v.toMap();
            const QStringList p = t["span"].toStringList();
            const QDate von = parse_date(p[0]), bis = parse_date(p[3]);
            QVariantMap r{{"Datum_von", von},
                          {"Zeit_von", parse_time(p[1])},
                          {"Datum_bis", bis},
                          {"Zeit_bis", parse_time(p[4])}};
            for (const char* f : {"km_Prozent", "Fahrzeug_Typ"})
                if (t.contains(f))
                    r.insert(QString::fromLatin1(f), t[f]);
            const int id = add_trip(dm(), r);
            QVariantMap st{{"Land", t.value("land", "D")}, {"Datum_von", von}, {"Datum_bis", bis}};
            for (const char* f : {"Kunde", "Reiseziel", "Entfernung", "Anz_Frueh_Pausch"})
                if (t.contains(f))
                    st.insert(QString::fromLatin1(f), t[f]);
            const int sid = add_station(dm(), id, st);
            if (t.contains("hotel"))
                add_receipt(dm(), id, sid, t["hotel"].toMap());
            if (t.contains("ue")) {
                Uebernachtung u;
                parse_uebernachtung(t["ue"].toString(), u);
                set_uebernachtung(dm(), id, u);
            }
            for (const QVariant& m : t["meals"].toList()) {
                // "dd.mm.yyyy FMA paid": the letters of the meals, the payment for lunch
                const QStringList x = m.toString().split(QLatin1Char(' '));
                Tagesmahlzeiten day;
                day.Datum = parse_date(x[0]);
                day.Frueh = x.value(1).contains(u'F');
                day.Mittag = x.value(1).contains(u'M');
                day.Abend = x.value(1).contains(u'A');
                day.Mittag_bezahlt = Money::of(x.value(2, QStringLiteral("0")).toDouble());
                set_mahlzeiten(dm(), id, day);
            }
            ids << id;
        }
        return ids;
    }
    void compute(int id) {
        QVERIFY(dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {id}));
        QVERIFY2(reise_berechnen(dm(), dm().T_Reise1) == RecalcResult::Done,
                 qPrintable(db_->port().texts().join(u'\n')));
    }
    QVector<int> many_trips();
    QStringList snapshot();
    // The trips computed as `recalc --all` computes them: one run, each trip in its turn.
    void compute_in_run(const QVector<int>& ids) {
        Transaction tx(dm().engine);
        const RecalcRun run(dm(), ids);
        for (int id : ids)
            compute(id);
        tx.commit();
    }
    QString stored(int id) {
        Cursor& c = row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(id));
        return QStringLiteral("%1;%2")
            .arg(c.as_float(u"Spesen_EU"))
            .arg(c.as_float(u"Essen_Pausch_EU"));
    }

private slots:
    void initTestCase();
    void init() {
        db_->begin();
        db_->port().set_yes_to_all(true); // long trips are asked about
    }
    void cleanup() { db_->rollback(); }
    void cleanupTestCase() { db_.reset(); }

    void days_data();
    void days();
    void a_trip_sharing_a_day_follows_the_other();
    void a_refused_trip_in_a_run_follows_the_one_before_data();
    void a_refused_trip_in_a_run_follows_the_one_before();
    void a_run_follows_times_a_later_trip_fills_in();
    void negative_mileage_percentage_pays_nothing();
    void old_rule_night_keeps_the_other_days_station();
    void side_rows_go_with_their_trip_and_user();
    void a_run_ends_on_its_last_trips_rate_set();
    void a_run_of_many_trips_stores_what_saving_them_one_by_one_stores();
    void a_run_rewrites_only_booked_rows_and_mileage_that_differ();
    void local_times_are_the_instants_qt_gives();
};

// What the side tables keep of a trip goes with the trip, and a user's with the user; nobody
// else's is touched.
void TestTage::side_rows_go_with_their_trip_and_user() {
    auto side = [&](int trip) {
        return QStringLiteral("%1 %2")
            .arg(mahlzeiten(dm(), trip).size())
            .arg(uebernachtung_text(uebernachtung(dm(), trip)));
    };
    const QVector<int> mine =
        build({trip("02.03.2026 08:00 - 03.03.2026 18:00",
                    {{"ue", "nein"}, {"meals", QVariantList{"02.03.2026 A"}}}),
               trip("05.03.2026 08:00 - 05.03.2026 18:00",
                    {{"ue", "ja"}, {"meals", QVariantList{"05.03.2026 M 3"}}})});
    dm().current_user = 2;
    const QVector<int> other =
        build({trip("02.03.2026 08:00 - 02.03.2026 18:00",
                    {{"ue", "ja"}, {"meals", QVariantList{"02.03.2026 F"}}})});
    dm().current_user = 1;
    Rechenoptionen off;
    off.Dreimonatsfrist = false;
    set_rechenoptionen(dm(), 1, off);
    set_rechenoptionen(dm(), 2, off);
    remove_trip_side_rows(dm(), mine[0]);
    QCOMPARE(side(mine[0]), QStringLiteral("0 auto"));
    QCOMPARE(side(mine[1]), QStringLiteral("1 ja"));
    remove_user_side_rows(dm(), 1);
    QCOMPARE(side(mine[1]), QStringLiteral("0 auto"));
    QVERIFY(rechenoptionen(dm(), 1).Dreimonatsfrist); // the default again
    QCOMPARE(side(other[0]), QStringLiteral("1 ja"));
    QVERIFY(!rechenoptionen(dm(), 2).Dreimonatsfrist);
}

void TestTage::initTestCase() {
    db_ = std::make_unique<CalcDb>();
    QVariantMap neu{{"bis_10", 14.0},
                    {"bis_12", 14.0},
                    {"bis_14", 14.0},
                    {"bis_24", 14.0},
                    {"ab_24", 28.0},
                    {"Ue_Pauschale", 20.0},
                    {"km_Pauschale1", 0.30},
                    {"km_Pauschale11", 0.30},
                    {"Ue_Frueh_Pausch_Aus", 20.0},
                    {"Ue_Mittag_Pausch_Aus", 40.0},
                    {"Ue_Abend_Pausch_Aus", 40.0},
                    {"Ue_Frueh_Pausch_In", 5.6},
                    {"MwStHotel", 7.0},
                    {"ZweiTagesReise_ZeitBeginn", QTime(16, 0)},
                    {"ZweiTagesReise_ZeitEnde", QTime(8, 0)},
                    {"Spesen_AnAbreise_Neu", true}};
    add_rate(dm(), "D", "Deutschland", d("01.01.2014"), {}, neu);
    QVariantMap alt = neu;
    alt.insert("Spesen_AnAbreise_Neu", false);
    for (const char* f : {"bis_10", "bis_12", "bis_14", "bis_24"})
        alt.insert(QString::fromLatin1(f), 6.0);
    alt.insert("ab_24", 24.0);
    add_rate(dm(), "D", "Deutschland", d("01.01.2008"), d("31.12.2013"), alt);
}

void TestTage::days_data() {
    QTest::addColumn<QVariantList>("trips");
    QTest::addColumn<bool>("dreimonatsfrist");
    QTest::addColumn<QStringList>("amounts"); // per trip, computed in order

    const QVariantMap werk{{"Kunde", "Werk Nord"}, {"Reiseziel", "Halle"}};
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 2 EStG: a hotel bill shows the stay")
        << QVariantList{trip("16.02.2026 15:00 - 17.02.2026 10:00",
                             {{"hotel", QVariantMap{{"Typ", 20}, {"Betrag_bar", 80.0}}}})}
        << true << QStringList{"28;0"};
    QTest::newRow("§ 9 Abs. 4a Satz 3 Nr. 3 EStG: no stay chosen on three days")
        << QVariantList{trip("16.02.2026 20:00 - 18.02.2026 06:00", {{"ue", "nein"}})} << true
        << QStringList{"28;0"};
    QTest::newRow("§ 9 Abs. 4a Satz 8 EStG: per-day meals replace the station's counts")
        << QVariantList{trip("16.02.2026 08:00 - 16.02.2026 18:00",
                             {{"Anz_Frueh_Pausch", 2}, {"meals", QVariantList{"16.02.2026 M"}}})}
        << true << QStringList{"14;11.2"};
    QTest::newRow("§ 9 Abs. 4a Satz 10 EStG: a payment above the meal's value cuts nothing")
        << QVariantList{trip("16.02.2026 08:00 - 16.02.2026 18:00",
                             {{"meals", QVariantList{"16.02.2026 M 20"}}})}
        << true << QStringList{"14;0"};
    QTest::newRow("BMF 25.11.2020: a hotel bill's breakfasts are the mornings after its nights")
        << QVariantList{trip(
               "16.02.2026 18:00 - 18.02.2026 10:00",
               {{"hotel",
                 QVariantMap{{"Typ", 20}, {"Betrag_bar", 160.0}, {"Anz_Ue_Frueh_Pausch", 2}}},
                {"meals", QVariantList{"16.02.2026 MA"}}})}
        // 14 + 28 + 14; lunch and dinner on the 16th capped at 14, breakfasts 5,60 on the 17th
        // and the 18th; the bill's own deduction is not taken besides
        << true << QStringList{"56;25.2"};
    QTest::newRow("§ 9 Abs. 4a Satz 6 EStG off: every day paid")
        << QVariantList{trip("05.01.2026 08:00 - 15.04.2026 18:00", werk)} << false
        << QStringList{"2800;0"};
    QTest::newRow("§ 9 Abs. 4a Satz 7 EStG: a break of four weeks starts anew")
        << QVariantList{trip("05.01.2026 08:00 - 20.03.2026 18:00", werk),
                        trip("20.04.2026 08:00 - 30.04.2026 18:00", werk)}
        << true << QStringList{"2072;0", "280;0"};
    QTest::newRow("§ 9 Abs. 4a Satz 6 EStG: a shorter break does not")
        << QVariantList{trip("05.01.2026 08:00 - 20.03.2026 18:00", werk),
                        trip("10.04.2026 08:00 - 20.04.2026 18:00", werk)}
        << true << QStringList{"2072;0", "0;0"};
    // Two days a week do not start the three months (BMF 25.11.2020, Dreimonatsfrist); three do.
    QVariantList two_a_week, three_a_week;
    for (int w = 0; w < 16; ++w)
        for (int day = 0; day < 3; ++day) {
            const QDate x = d("05.01.2026").addDays(7 * w + day);
            const QByteArray span =
                (format_date(x) + QStringLiteral(" 08:00 - ") + format_date(x) + " 18:00")
                    .toLatin1();
            if (day < 2)
                two_a_week << trip(span.constData(), werk);
            three_a_week << trip(span.constData(), werk);
        }
    QStringList paid(32, QStringLiteral("14;0")), cut(48, QStringLiteral("14;0"));
    for (int i = 0; i < 48; ++i)
        if (d("05.01.2026").addDays(7 * (i / 3) + i % 3) >= d("05.04.2026"))
            cut[i] = QStringLiteral("0;0");
    QTest::newRow("BMF 25.11.2020: two days a week at one place") << two_a_week << true << paid;
    QTest::newRow("BMF 25.11.2020: three days a week at one place") << three_a_week << true << cut;
}

void TestTage::days() {
    QFETCH(QVariantList, trips);
    QFETCH(bool, dreimonatsfrist);
    QFETCH(QStringList, amounts);
    Rechenoptionen o;
    o.Dreimonatsfrist = dreimonatsfrist;
    set_rechenoptionen(dm(), dm().current_user, o);
    const QVector<int> ids = build(trips);
    auto amounts_stored = [&] {
        QStringList got;
        for (int id : ids)
            got << stored(id);
        return got;
    };
    {
        // as `recalc --all` does: one run that reads the places once
        Transaction tx(dm().engine);
        const RecalcRun run(dm());
        for (int id : ids)
            compute(id);
        tx.commit();
    }
    QCOMPARE(amounts_stored(), amounts);
    // and trip by trip, as the window saves them
    for (int id : ids)
        compute(id);
    QCOMPARE(amounts_stored(), amounts);
    // once more as a run, now that every trip was computed: a trip sharing a day with a later
    // one is left to the later one's turn
    compute_in_run(ids);
    QCOMPARE(amounts_stored(), amounts);
}

// Recalculating one trip recalculates the trips it shares a day with, also those it shared a
// day with before its change.
void TestTage::a_trip_sharing_a_day_follows_the_other() {
    const QVector<int> ids = build(
        {trip("16.02.2026 08:00 - 18.02.2026 12:00"), trip("18.02.2026 15:00 - 20.02.2026 18:00")});
    compute(ids[0]);
    QCOMPARE(stored(ids[0]), QStringLiteral("56;0"));
    // Equal amounts: the day goes to the trip that began first.
    compute(ids[1]);
    QCOMPARE(stored(ids[0]), QStringLiteral("56;0"));
    QCOMPARE(stored(ids[1]), QStringLiteral("42;0"));
    QCOMPARE(spesen_hinweis(dm()),
             QStringLiteral("Spesensatz:\r\n1. Tag (18.02.2026) Deutschland bei Reise %1 : 0,00 "
                            "Euro\r\n2. Tag (19.02.2026) Deutschland ab 24 h : 28,00 Euro\r\n"
                            "3. Tag (20.02.2026) Deutschland: 8 - 24 h: 14,00 Euro\r\n")
                 .arg(ids[0]));
    // The first trip begins a day later: the second one gets its own arrival day back, in the
    // same recalculation.
    Cursor st(dm().engine);
    st.set_path(dm().table_path(Table::ReiseStation));
    st.open();
    st.set_filter(QStringLiteral("Reise_ID = %1").arg(ids[0]));
    st.first();
    QVERIFY(st.edit());
    st.set_value(u"Datum_bis", d("17.02.2026"));
    QVERIFY(st.post());
    // Saved as the main window saves: the recalculation stores the edited trip.
    QVERIFY(dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {ids[0]}));
    QVERIFY(dm().T_Reise1.edit());
    dm().T_Reise1.set_value(u"Datum_bis", d("17.02.2026"));
    QCOMPARE(reise_berechnen(dm(), dm().T_Reise1), RecalcResult::Done);
    QCOMPARE(stored(ids[0]), QStringLiteral("28;0"));
    QCOMPARE(stored(ids[1]), QStringLiteral("56;0"));
    // A day's line names the meals taken off its allowance (breakfast: 20 % of 28 €, § 9 Abs. 4a
    // Satz 8 EStG).
    const QVector<int> fed = build(
        {trip("10.05.2026 08:00 - 11.05.2026 12:00", {{"meals", QVariantList{"11.05.2026 F"}}})});
    compute(fed[0]);
    QCOMPARE(spesen_hinweis(dm()),
             QStringLiteral("Spesensatz:\r\n1. Tag (10.05.2026) Deutschland: 8 - 24 h: 14,00 "
                            "Euro\r\n2. Tag (11.05.2026) Deutschland: 8 - 24 h: 14,00 Euro, "
                            "Mahlzeiten - 5,60 Euro\r\n"));
}

// In a run the second trip is left to its own turn. When that turn is refused (by the station
// check, or by the answer to the long-trip question), the trip still follows the first one's
// recalculation, as it would outside a run; the station check's payout of 0 stays.
void TestTage::a_refused_trip_in_a_run_follows_the_one_before_data() {
    QTest::addColumn<bool>("station_check");
    QTest::newRow("station check fails") << true;
    QTest::newRow("long trip question answered No") << false;
}

void TestTage::a_refused_trip_in_a_run_follows_the_one_before() {
    QFETCH(bool, station_check);
    const QVector<int> ids = build(
        {trip("16.02.2026 08:00 - 18.02.2026 12:00"), trip("18.02.2026 15:00 - 20.02.2026 18:00")});
    compute(ids[0]);
    compute(ids[1]);
    QCOMPARE(stored(ids[1]), QStringLiteral("42;0"));
    const double payout = row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(ids[1]))
                              .as_float(u"Auszahlungssumme_EU");
    auto set = [&](Table t, int id, const char* field, const QVariant& v) {
        Cursor& c = row(dm(), t, QStringLiteral("Reise_ID = %1").arg(id));
        QVERIFY(c.edit());
        c.set_value(QString::fromLatin1(field), v);
        QVERIFY(c.post());
    };
    // The first trip's station now pays no allowance, so the shared day goes to the second.
    set(Table::ReiseStation, ids[0], "keine_Spesen", true);
    if (station_check) {
        set(Table::ReiseStation, ids[1], "Datum_bis", d("21.02.2026")); // past the trip's end
    } else {
        set_user(dm(), {{"Reisedauer", 1}}); // both trips ask; the second is answered No
        set(Table::Reise, ids[1], "keine_Warnung", false);
    }
    Transaction tx(dm().engine);
    RecalcRun run(dm(), ids);
    compute(ids[0]);
    QVERIFY(dm().T_Reise1.locate(QStringLiteral("Reise_ID"), {ids[1]}));
    if (station_check) {
        QVERIFY(!check_reisestation(dm(), dm().T_Reise1));
    } else {
        db_->port().set_yes_to_all(false);
        QCOMPARE(recalc(dm(), dm().T_Reise1, 1), RecalcResult::Refused);
        EventsOff off(dm().T_Reise1);
        dm().T_Reise1.cancel();
    }
    run.refused(ids[1], station_check);
    tx.commit();
    QCOMPARE(stored(ids[0]), QStringLiteral("0;0"));
    QCOMPARE(stored(ids[1]), QStringLiteral("56;0"));
    QCOMPARE(row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(ids[1]))
                 .as_float(u"Auszahlungssumme_EU"),
             station_check ? 0.0 : payout + 14);
}

// A trip's computation fills in its missing times from the user's settings. The trips before it
// in a run read it without them, so they follow it once it is computed.
void TestTage::a_run_follows_times_a_later_trip_fills_in() {
    set_user(dm(), {{"Standard_Zeit_von", QTime(8, 0)}, {"Standard_Zeit_bis", QTime(18, 0)}});
    const QVector<int> ids = build({trip("18.02.2026 07:00 - 18.02.2026 16:00")});
    const int ohne =
        add_trip(dm(), {{"Datum_von", d("18.02.2026")}, {"Datum_bis", d("18.02.2026")}});
    add_station(dm(), ohne, {{"Datum_von", d("18.02.2026")}, {"Datum_bis", d("18.02.2026")}});
    compute(ids[0]);
    QCOMPARE(stored(ids[0]), QStringLiteral("14;0"));
    Transaction tx(dm().engine);
    const RecalcRun run(dm(), {ids[0], ohne});
    compute(ids[0]);
    compute(ohne);
    tx.commit();
    // One-day absences of a day count together, paid to the longer one (BMF-Schreiben vom
    // 25.11.2020): 9 and 10 hours.
    QCOMPARE(stored(ohne), QStringLiteral("14;0"));
    QCOMPARE(stored(ids[0]), QStringLiteral("0;0"));
}

void TestTage::negative_mileage_percentage_pays_nothing() {
    const QVector<int> ids = build({trip("16.02.2026 08:00 - 16.02.2026 18:00",
                                         {{"km_Prozent", -50.0}, {"Entfernung", 100}})});
    compute(ids[0]);
    QString why;
    QVERIFY2(fields_match(row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(ids[0])),
                          {{"km-Geld_EU", 0}, {"km-Geld_offen_EU", 30}}, &why),
             qPrintable(why));
}

// The night rule of the old rate sets counted a two-day trip on its last day and dropped the
// first day's station with its distance and meals.
void TestTage::old_rule_night_keeps_the_other_days_station() {
    const int id = add_trip(dm(), {{"Datum_von", d("04.03.2013")},
                                   {"Zeit_von", QTime(20, 0)},
                                   {"Datum_bis", d("05.03.2013")},
                                   {"Zeit_bis", QTime(6, 0)}});
    add_station(
        dm(), id,
        {{"Datum_von", d("04.03.2013")}, {"Datum_bis", d("04.03.2013")}, {"Entfernung", 40}});
    add_station(
        dm(), id,
        {{"Datum_von", d("05.03.2013")}, {"Datum_bis", d("05.03.2013")}, {"Entfernung", 10}});
    compute(id);
    QString why;
    QVERIFY2(fields_match(row(dm(), Table::Reise, QStringLiteral("Reise_ID = %1").arg(id)),
                          {{"Spesen_EU", 6}, {"Entfernung", 50}, {"km-Geld_EU", 15}}, &why),
             qPrintable(why));
}

QTEST_GUILESS_MAIN(TestTage)
#include "test_tage.moc"

// A run looks its trips' rate sets up in the table's copy, not on the rate cursor; when it ends,
// the rate period that the reports show is the last trip's, as after saving trip by trip.
void TestTage::a_run_ends_on_its_last_trips_rate_set() {
    const QVector<int> ids = build(
        {trip("02.03.2026 08:00 - 03.03.2026 18:00"), trip("05.03.2012 08:00 - 06.03.2012 18:00")});
    QVERIFY(get_Spesensatz(dm(), QStringLiteral("D"), d("01.06.2026")));
    QCOMPARE(rate_period(dm()).von, d("01.01.2014"));
    compute_in_run(ids);
    QCOMPARE(rate_period(dm()).von, d("01.01.2008"));
    QCOMPARE(rate_period(dm()).bis, d("31.12.2013"));
    QVERIFY(dm().T_Spesen1.filter().isEmpty());
    const QStringList by_run{stored(ids[0]), stored(ids[1])};
    QVERIFY(get_Spesensatz(dm(), QStringLiteral("D"), d("01.06.2026")));
    for (int id : ids)
        compute(id);
    QCOMPARE((QStringList{stored(ids[0]), stored(ids[1])}), by_run);
    QCOMPARE(rate_period(dm()).von, d("01.01.2008"));
    QVERIFY(dm().T_Spesen1.filter().isEmpty());
}

// Twenty trips with hotels, meals, overnight choices, shared days and receipts of their own.
QVector<int> TestTage::many_trips() {
    add_rate(dm(), "F", "Frankreich", d("01.01.2014"), {},
             {{"bis_24", 36.0},
              {"ab_24", 53.0},
              {"Ue_Pauschale", 30.0},
              {"km_Pauschale1", 0.30},
              {"km_Pauschale11", 0.30},
              {"Ue_Frueh_Pausch_Aus", 20.0},
              {"Ue_Mittag_Pausch_Aus", 40.0},
              {"Ue_Abend_Pausch_Aus", 40.0},
              {"Spesen_AnAbreise_Neu", true}});
    QVariantList trips;
    for (int i = 0; i < 20; ++i) {
        // every third trip begins on the day the one before ends: shared days
        const QDate von = d("02.02.2026").addDays(2 * i - (i % 3 == 1 ? 1 : 0));
        const QByteArray span = (format_date(von) + QStringLiteral(" 0%1:00 - ").arg(6 + i % 4) +
                                 format_date(von.addDays(1 + i % 2)) + QStringLiteral(" 17:30"))
                                    .toLatin1();
        QVariantMap t{{"land", i % 4 == 3 ? "F" : "D"}, {"Entfernung", 40 + i}};
        if (i % 5 == 0)
            t.insert("Kunde", "Werk Nord");
        if (i % 3 == 0)
            t.insert("hotel", QVariantMap{{"Typ", 20},
                                          {"Betrag_bar", 90.0 + i},
                                          {"Anz_Ue_Frueh_Pausch", 1 + i % 2}});
        if (i % 4 == 1)
            t.insert("meals", QVariantList{format_date(von) + QStringLiteral(" M 3")});
        if (i % 7 == 2)
            t.insert("ue", i % 2 ? "nein" : "ja");
        if (i % 6 == 4)
            t.insert("Anz_Frueh_Pausch", 1);
        trips << trip(span.constData(), t);
    }
    const QVector<int> ids = build(trips);
    for (int k = 0; k < ids.size(); k += 2) {
        Cursor& st = row(dm(), Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(ids[k]));
        const int station = st.as_int(u"ReiseStation_ID");
        add_raw_receipt(dm(), ids[k], station,
                        {{"Typ", 10}, {"BetragEU_bar", 50.0 + k}, {"BetragDM_bar", 50.0 + k}});
        add_raw_receipt(dm(), ids[k], station,
                        {{"Typ", 50},
                         {"BetragEU_bar", 30.0},
                         {"BewirtungBetrag_EU", 4.5},
                         {"BewirtungBetrag", 4.5}});
        add_raw_receipt(dm(), ids[k], station, {{"Typ", 60}, {"BetragEU_Rech", 12.5}});
    }
    return ids;
}

// Every column of the trips, their stations and receipts; a booked row's key is new each
// time, so the receipts go by trip and in the order they were written.
QStringList TestTage::snapshot() {
    QStringList out;
    for (Table t : {Table::Reise, Table::ReiseStation, Table::Ausgaben}) {
        Cursor c(dm().engine);
        c.set_path(dm().table_path(t));
        c.open();
        c.set_index_fields(t == Table::Ausgaben ? QStringLiteral("Reise_ID;auton")
                                                : QStringLiteral("auton"));
        for (c.first(); !c.eof(); c.next()) {
            QStringList line;
            for (int f = 0; f < c.field_count(); ++f)
                if (!(t == Table::Ausgaben && c.def().fields[f].name == u"auton"))
                    line << c.value(f).toString();
            out << line.join(u';');
        }
    }
    return out;
}

// A run of many trips reads their stations, receipts, meals and overnight choices table by
// table; every row it stores is the one that saving the trips one by one stores.
void TestTage::a_run_of_many_trips_stores_what_saving_them_one_by_one_stores() {
    const QVector<int> ids = many_trips();
    for (int id : ids)
        compute(id);
    for (int id : ids)
        compute(id);
    const QStringList one_by_one = snapshot();
    compute_in_run(ids);
    const QStringList by_run = snapshot();
    QCOMPARE(by_run.size(), one_by_one.size());
    for (int i = 0; i < by_run.size(); ++i)
        QCOMPARE(by_run[i], one_by_one[i]);
}

// A run writes a trip's booked rows and its stations' mileage only where they differ from what
// it computes; where another writer changed them, or a receipt came after them, they end as
// saving the trip writes them.
void TestTage::a_run_rewrites_only_booked_rows_and_mileage_that_differ() {
    const QVector<int> ids = many_trips();
    for (int id : ids)
        compute(id);
    const QString receipts = dm().table_path(Table::Ausgaben);
    auto booked = [&](int id, const QStringList& columns) {
        return read_columns(dm().engine, receipts,
                            QStringLiteral("Reise_ID = %1 and (Typ = 70 or Typ = 80)").arg(id),
                            columns);
    };
    auto first_booked = [&](int id) {
        const auto rows = booked(id, {QStringLiteral("auton")});
        return rows.empty() ? qint64(0) : rows.front()[0].toLongLong();
    };
    for (int k : {1, 2, 3, 4, 6})
        QVERIFY(first_booked(ids[k]) != 0);
    auto station = [&](int k) -> Cursor& {
        return row(dm(), Table::ReiseStation, QStringLiteral("Reise_ID = %1").arg(ids[k]));
    };
    // What other writers leave: a receipt after the booked rows, odd fields and types, a row gone.
    add_raw_receipt(dm(), ids[1], station(1).as_int(u"ReiseStation_ID"),
                    {{"Typ", 30}, {"BetragEU_bar", 7.0}});
    update_row(dm().engine, receipts, first_booked(ids[2]), {"BelegNr"}, {5});
    update_row(dm().engine, receipts, first_booked(ids[3]), {"Name"}, {"Spesen von Hand"});
    delete_rows(dm().engine, receipts, QStringLiteral("auton = %1").arg(first_booked(ids[4])));
    add_raw_receipt(dm(), ids[5], station(5).as_int(u"ReiseStation_ID"),
                    {{"Typ", 70}, {"Name", "fremd"}, {"Datum", d("01.02.2026")}});
    add_raw_receipt(dm(), ids[6], station(6).as_int(u"ReiseStation_ID"),
                    {{"Typ", 65}, {"BetragEU_bar", 1.0}});
    update_row(dm().engine, dm().table_path(Table::ReiseStation), station(7).row_id(),
               {"km-Geld_EU", "km_Pauschale"}, {999.0, QVariant()});
    std::map<int, std::vector<QVariantList>> untouched;
    for (int k = 12; k < ids.size(); ++k)
        untouched[ids[k]] = booked(ids[k], {QStringLiteral("auton")});
    compute_in_run(ids);
    const QStringList by_run = snapshot();
    // Rows a run finds as it computes them keep their keys: nothing was written.
    for (const auto& [id, keys] : untouched)
        QCOMPARE(booked(id, {QStringLiteral("auton")}), keys);
    // The receipt of another writer is followed by the rows written anew, as saving does it.
    const auto order =
        read_columns(dm().engine, receipts, QStringLiteral("Reise_ID = %1").arg(ids[1]), {"Typ"});
    QVERIFY(order.back()[0].toInt() == 70 || order.back()[0].toInt() == 80);
    // Saving every trip once more, its booked rows new: the same rows.
    delete_rows(dm().engine, receipts, QStringLiteral("Typ = 70 or Typ = 80"));
    for (int id : ids)
        compute(id);
    const QStringList by_saving = snapshot();
    QCOMPARE(by_run.size(), by_saving.size());
    for (int i = 0; i < by_run.size(); ++i)
        QCOMPARE(by_run[i], by_saving[i]);
}

// Hours of absence are differences of local times; the short way from the day's midnight gives
// the instant Qt gives, on the nights the clocks change too (02:30 missing or twice).
void TestTage::local_times_are_the_instants_qt_gives() {
    const QTime times[] = {QTime(0, 0), QTime(1, 59, 59),       QTime(2, 0),      QTime(2, 30),
                           QTime(3, 0), QTime(12, 15, 30, 250), QTime(23, 59, 59)};
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "UTC"}) {
        const QTimeZone tz{QByteArray(zone)};
        QVERIFY(tz.isValid());
        for (QDate day(2025, 12, 30); day <= QDate(2027, 1, 2); day = day.addDays(1))
            for (const QTime& t : times)
                QVERIFY2(local_time(day, t, tz).toMSecsSinceEpoch() ==
                             QDateTime(day, t, tz).toMSecsSinceEpoch(),
                         qPrintable(QStringLiteral("%1 %2 %3")
                                        .arg(QString::fromLatin1(zone), format_date(day),
                                             t.toString(u"hh:mm:ss.zzz"))));
    }
}
