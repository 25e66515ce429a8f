// The selection's trip filter and the period steps of its date fields.

#include "selection.h"
#include "testdb.h"
#include "trip_fixture.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

namespace {

// Finds the id of the user's named customer group through a cursor of its own, so the data
// module's cursors keep their position.
int group_id(DataModule& dm, int user, const QString& name) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Kundengr));
    // The name goes through filter_quote before it is joined into the filter text.
    c.set_filter(QStringLiteral("Mandant = %1 and Kundengruppe = ").arg(user) + filter_quote(name));
    c.open();
    return c.as_int(u"Kundengr_id");
}

void add_customer(DataModule& dm, int user, const QString& name, int group) {
    Cursor& c = dm.T_Kunde1;
    c.append();
    put(c, {{"Mandant", user}, {"Kunde", name}, {"Kundengruppe", group}});
    // QVERIFY in a helper returns only from the helper: the failure is recorded, but the calling
    // test goes on.
    QVERIFY(c.post());
}

// Returns the ids of the trips a filter text selects, read through a fresh cursor.
QList<int> selected(DataModule& dm, const QString& filter) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Reise));
    // Indexed by Reise_ID, so ids come in ascending order, which comparisons such as {t1, t2}
    // depend on.
    c.set_index_fields(QStringLiteral("Reise_ID"));
    c.set_filter(filter);
    c.open();
    QList<int> ids;
    for (c.first(); !c.eof(); c.next())
        ids << c.as_int(u"Reise_ID");
    return ids;
}

} // namespace

class TestSelection : public QObject {
    Q_OBJECT

private slots:
    // Builds customers in two groups, four trips with stations and a second user, then checks
    // filter texts, headings and the trips each filter selects.
    void filter_texts() {
        TestDb db;
        DataModule& dm = db.dm();
        // A second user, whose trip must never show up in user 1's selections.
        const int other = dm.append_new_user();
        dm.add_default_groups();
        const int partner = group_id(dm, 1, QStringLiteral("Partner"));
        add_customer(dm, 1, QStringLiteral("Müller"), partner);
        add_customer(dm, 1, QStringLiteral("O'Brien"), partner);
        add_customer(dm, 1, QStringLiteral("Schmidt"), group_id(dm, 1, QStringLiteral("Kunden")));

        // Two stations for Müller in the period: selected once.
        const int t1 = add_trip(dm, {{"Datum_von", d("01.05.2026")}});
        add_station(dm, t1, {{"Kunde", QStringLiteral("Müller")}, {"Datum_von", d("02.05.2026")}});
        add_station(dm, t1, {{"Kunde", QStringLiteral("Müller")}, {"Datum_von", d("03.05.2026")}});
        // Starts before the period, its station for O'Brien inside it.
        const int t2 = add_trip(dm, {{"Datum_von", d("28.04.2026")}});
        add_station(dm, t2, {{"Kunde", QStringLiteral("O'Brien")}, {"Datum_von", d("02.05.2026")}});
        // Müller, but outside the period.
        const int t3 = add_trip(dm, {{"Datum_von", d("01.06.2026")}, {"gedruckt", true}});
        add_station(dm, t3, {{"Kunde", QStringLiteral("Müller")}, {"Datum_von", d("01.06.2026")}});
        // Another user's trip for Müller in the period.
        dm.current_user = other;
        // current_user decides whose trip add_trip stores, and it is set back to 1 before any
        // filter is built.
        const int t4 = add_trip(dm, {{"Datum_von", d("02.05.2026")}});
        add_station(dm, t4, {{"Kunde", QStringLiteral("Müller")}, {"Datum_von", d("02.05.2026")}});
        dm.current_user = 1;

        Selection s;
        s.from = d("01.05.2026");
        s.to = d("31.05.2026");
        // With only a period the filter tests the trip's own Datum_von, so t2, starting on 28.04,
        // is left out like t3 in June, and t4 belongs to the other user.
        SelectionFilter f = build_selection_filter(dm, 1, s);
        QCOMPARE(f.filter, QStringLiteral("Mandant = 1 and Datum_von >= '01.05.2026' and "
                                          "Datum_von <= '31.05.2026'"));
        // Without a customer or group the heading stays empty.
        QCOMPARE(f.heading, QString());
        QCOMPARE(selected(dm, f.filter), QList<int>{t1});

        s.customer = QStringLiteral("Müller");
        f = build_selection_filter(dm, 1, s);
        // With a customer the filter becomes a list of trip ids: t1 appears once despite two
        // Müller stations in May, t3 lies outside May and t4 is another user's.
        QCOMPARE(f.filter, QStringLiteral("Mandant = 1 and (Reise_ID = %1)").arg(t1));
        QCOMPARE(f.heading, QStringLiteral("für Kunde: Müller"));

        // The apostrophe must survive quoting, and t2 is found by its station on 02.05 although
        // the trip starts in April.
        s.customer = QStringLiteral("O'Brien");
        f = build_selection_filter(dm, 1, s);
        QCOMPARE(selected(dm, f.filter), QList<int>{t2});

        s.group = QStringLiteral("Partner"); // wins over the customer
        f = build_selection_filter(dm, 1, s);
        QCOMPARE(f.heading, QStringLiteral("für Kundengruppe: Partner"));
        // All trips of the group's customers, in id order.
        QCOMPARE(selected(dm, f.filter), (QList<int>{t1, t2}));

        s.group = QStringLiteral("Kunden"); // Schmidt has no trip
        f = build_selection_filter(dm, 1, s);
        QCOMPARE(selected(dm, f.filter), QList<int>());
        QCOMPARE(f.heading, QStringLiteral("für Kundengruppe: Kunden"));
        // An unknown group selects nothing rather than everything.
        s.group = QStringLiteral("gibt es nicht");
        QCOMPARE(selected(dm, build_selection_filter(dm, 1, s).filter), QList<int>());

        // not_received drops period, customer and group and tests Betrag_erhalten only.
        s.not_received = true;
        f = build_selection_filter(dm, 1, s);
        QCOMPARE(f.filter, QStringLiteral("Mandant = 1 and Betrag_erhalten = 'False'"));
        s.not_printed = true; // ignores period, customer and group
        f = build_selection_filter(dm, 1, s);
        // not_printed also wins over not_received, which is still set here.
        QCOMPARE(f.filter, QStringLiteral("Mandant = 1 and gedruckt = 'False'"));
    }

    // Each row gives a period, whether to step by year, the step and the expected period.
    void period_steps_data() {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("by_year");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QDate>("new_from");
        QTest::addColumn<QDate>("new_to");
        // A month step ignores the days and sets the whole month after or before the month of
        // from.
        QTest::newRow("month forward") << d("15.05.2026") << d("20.05.2026") << false << 1
                                       << d("01.06.2026") << d("30.06.2026");
        QTest::newRow("month back") << d("15.05.2026") << d("20.05.2026") << false << -1
                                    << d("01.04.2026") << d("30.04.2026");
        QTest::newRow("into next year") << d("10.12.2026") << d("31.12.2026") << false << 1
                                        << d("01.01.2027") << d("31.01.2027");
        QTest::newRow("into previous year") << d("01.01.2026") << d("31.01.2026") << false << -1
                                            << d("01.12.2025") << d("31.12.2025");
        // A year step keeps the days, but a period ending on the last of February still ends on
        // the last day: 28.02.2003 becomes 29.02.2004.
        QTest::newRow("year to leap day") << d("01.02.2003") << d("28.02.2003") << true << 1
                                          << d("01.02.2004") << d("29.02.2004");
        // 29.02.2004 has no match in 2005, so both ends become 28.02.2005.
        QTest::newRow("year from leap day") << d("29.02.2004") << d("29.02.2004") << true << 1
                                            << d("28.02.2005") << d("28.02.2005");
        QTest::newRow("year back") << d("15.03.2026") << d("20.04.2026") << true << -1
                                   << d("15.03.2025") << d("20.04.2025");
    }

    void period_steps() {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, by_year);
        QFETCH(int, delta);
        // step_year and step_month change from and to in place, and the sign of delta picks the
        // direction.
        by_year ? step_year(from, to, delta) : step_month(from, to, delta);
        QTEST(from, "new_from");
        QTEST(to, "new_to");
    }
};

QTEST_GUILESS_MAIN(TestSelection)
#include "tst_selection.moc"
