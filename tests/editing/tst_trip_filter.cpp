// The trip filter of the service: which trips the window's trip cursor shows.
#include "fixture.h"
#include "selection.h"
#include "trip_service.h"

using namespace velunda;
using namespace velunda::test;

class TestTripFilter : public QObject {
    Q_OBJECT

private slots:
    void filter_and_back() {
        TestDb db;
        DataModule& dm = db.dm();
        TripService svc(dm, db.port());
        Cursor& r = dm.T_Reise1;
        // Mandant = 1 is the base filter that unfilter_trips must bring back. The Datum_von index
        // decides which trip is first and which is last.
        r.set_index_name(QStringLiteral("Datum_von"));
        r.set_filter(QStringLiteral("Mandant = 1"));
        const int march = add_trip(dm, {{"Datum_von", QDate(2026, 3, 10)}, {"gedruckt", false}});
        const int april1 = add_trip(dm, {{"Datum_von", QDate(2026, 4, 7)}, {"gedruckt", false}});
        const int april2 = add_trip(dm, {{"Datum_von", QDate(2026, 4, 21)}, {"gedruckt", true}});
        // The new user is current while the fourth trip is added, so it must never show for user
        // 1.
        dm.current_user = dm.append_new_user();
        add_trip(dm, {{"Datum_von", QDate(2026, 4, 8)}}); // another user's
        dm.current_user = 1;

        Selection april;
        april.from = QDate(2026, 4, 1);
        april.to = QDate(2026, 4, 30);
        // April keeps april1 and april2, and the cursor sits on the earlier one, 07.04.
        svc.filter_trips(build_selection_filter(dm, 1, april).filter);
        QCOMPARE(r.record_count(), 2);
        QCOMPARE(r.as_int(u"Reise_ID"), april1); // from the first

        Selection unprinted;
        // Without dates, the unprinted filter keeps march and april1, and the cursor moves to
        // march, the earliest.
        unprinted.not_printed = true; // of any date
        svc.filter_trips(build_selection_filter(dm, 1, unprinted).filter);
        QCOMPARE(r.record_count(), 2);
        QCOMPARE(r.as_int(u"Reise_ID"), march);

        svc.trip_changed();
        svc.countries(QDate(2026, 4, 1)); // the country list is fresh now
        QVERIFY(!svc.stale(List::Countries));
        // Unfiltering restores the base filter and puts the cursor on the last trip by date. It
        // also marks the country list stale again, even though countries() had just refreshed it.
        svc.unfilter_trips();
        QCOMPARE(r.filter(), QStringLiteral("Mandant = 1"));
        QCOMPARE(r.record_count(), 3);
        QCOMPARE(r.as_int(u"Reise_ID"), april2); // the last
        QVERIFY(svc.stale(List::Countries));
    }
};

QTEST_GUILESS_MAIN(TestTripFilter)
#include "tst_trip_filter.moc"
