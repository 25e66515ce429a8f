// The per-day meals as the window edits them: the days of a trip with their countries, the
// payments typed, and what is stored with the trip.
#include "fixture.h"
#include "meals_editor.h"

using namespace velunda;
using namespace velunda::test;

namespace {

using M = MealsEditor;

// A trip from 02.03. to 04.03.2026, in Germany until the 3rd and in France from the 3rd.
struct Fx {
    TestDb db;
    int trip = 0;
    Fx() {
        trip = add_trip(dm(), {{"Datum_von", d("02.03.2026")},
                               {"Zeit_von", QTime(8, 0)},
                               {"Datum_bis", d("04.03.2026")},
                               {"Zeit_bis", QTime(18, 0)}});
        add_station(
            dm(), trip,
            {{"Datum_von", d("02.03.2026")}, {"Datum_bis", d("03.03.2026")}, {"Land", "D"}});
        add_station(
            dm(), trip,
            {{"Datum_von", d("03.03.2026")}, {"Datum_bis", d("04.03.2026")}, {"Land", "F"}});
    }
    DataModule& dm() { return db.dm(); }
    void load(M& e, const char* bis = "04.03.2026", bool keep = false) {
        e.load(dm(), trip, d("02.03.2026"), d(bis), keep);
    }
    // The stored days as "date F M A paid-F paid-M paid-A".
    QStringList stored() {
        QStringList out;
        auto mark = [](bool on, QChar c) { return on ? QString(c) : QStringLiteral("-"); };
        for (const Tagesmahlzeiten& t : mahlzeiten(dm(), trip))
            out << format_date(t.Datum) + u' ' + mark(t.Frueh, u'F') + mark(t.Mittag, u'M') +
                       mark(t.Abend, u'A') + u' ' + t.Frueh_bezahlt.text() + u' ' +
                       t.Mittag_bezahlt.text() + u' ' + t.Abend_bezahlt.text();
        return out;
    }
};

Tagesmahlzeiten day(const char* date, bool f, bool m, bool a) {
    Tagesmahlzeiten t;
    t.Datum = d(date);
    t.Frueh = f;
    t.Mittag = m;
    t.Abend = a;
    return t;
}

} // namespace

class MealsEditorTest : public QObject {
    Q_OBJECT
private slots:
    void days_with_their_countries_and_stored_meals() {
        Fx f;
        set_mahlzeiten(f.dm(), f.trip, day("03.03.2026", false, false, true));
        set_uebernachtung(f.dm(), f.trip, Uebernachtung::Nein);
        M e;
        f.load(e);
        QStringList rows;
        for (const M::Row& r : e.rows())
            rows << format_date(r.tag.Datum) + u' ' + r.land + u' ' +
                        (r.tag.Abend ? QStringLiteral("A") : QStringLiteral("-"));
        // the 3rd belongs to the later station, which it ends in
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("02.03.2026 D -"), QStringLiteral("03.03.2026 F A"),
                              QStringLiteral("04.03.2026 F -")}));
        QCOMPARE(e.overnight(), Uebernachtung::Nein);
        QVERIFY(!e.changed());
        // reversed or missing dates list no day
        e.load(f.dm(), f.trip, d("04.03.2026"), d("02.03.2026"));
        QVERIFY(e.rows().empty());
    }

    void payments_data() {
        QTest::addColumn<bool>("provided");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("kept");
        const QString no_meal = QStringLiteral("Ein Entgelt gehört zu einer gestellten Mahlzeit.");
        QTest::newRow("cents") << true << "3,00"
                               << ""
                               << "3,00";
        QTest::newRow("whole") << true << "3"
                               << ""
                               << "3,00";
        QTest::newRow("one decimal") << true << " 2,5 "
                                     << ""
                                     << "2,50";
        QTest::newRow("none") << true << ""
                              << ""
                              << "";
        QTest::newRow("zero for a meal not provided") << false << "0"
                                                      << ""
                                                      << "";
        QTest::newRow("meal not provided") << false << "3,00" << no_meal << "";
        QTest::newRow("negative") << true << "-1"
                                  << QStringLiteral("'-1' ist kein gültiger Betrag.") << "1,00";
        QTest::newRow("three decimals")
            << true << "3,001" << QStringLiteral("'3,001' ist kein gültiger Betrag.") << "1,00";
        QTest::newRow("decimal point")
            << true << "3.00" << QStringLiteral("'3.00' ist kein gültiger Betrag.") << "1,00";
        QTest::newRow("text") << true << "abc" << QStringLiteral("'abc' ist kein gültiger Betrag.")
                              << "1,00";
    }

    void payments() {
        QFETCH(bool, provided);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, kept);
        Fx f;
        M e;
        f.load(e);
        if (provided) {
            e.set_provided(1, M::Mittag, true);
            QCOMPARE(e.set_paid(1, M::Mittag, QStringLiteral("1,00")), QString());
        }
        QCOMPARE(e.set_paid(1, M::Mittag, typed), refusal);
        QCOMPARE(M::paid_text(e.paid(1, M::Mittag)), kept);
        // no other day or meal is touched
        QVERIFY(e.paid(1, M::Abend).is_zero() && e.paid(0, M::Mittag).is_zero());
    }

    // Stored with the trip: every listed day as it stands, the overnight choice, and no entry
    // of a day the trip no longer has; a meal taken back loses its payment.
    void store_writes_the_days_as_shown() {
        Fx f;
        set_mahlzeiten(f.dm(), f.trip, day("03.03.2026", true, false, true));
        set_mahlzeiten(f.dm(), f.trip, day("05.03.2026", true, false, false)); // no longer in it
        M e;
        f.load(e);
        e.set_provided(0, M::Mittag, true);
        QCOMPARE(e.set_paid(0, M::Mittag, QStringLiteral("3,00")), QString());
        e.set_provided(2, M::Frueh, true);
        QCOMPARE(e.set_paid(2, M::Frueh, QStringLiteral("1,50")), QString());
        e.set_provided(2, M::Frueh, false);
        e.set_provided(1, M::Abend, false);
        e.set_overnight(Uebernachtung::Ja);
        QVERIFY(e.changed());
        {
            Transaction tx(f.dm().engine);
            e.store(f.dm());
            tx.commit();
        }
        QVERIFY(!e.changed());
        QCOMPARE(f.stored(), (QStringList{QStringLiteral("02.03.2026 -M- 0,00 3,00 0,00"),
                                          QStringLiteral("03.03.2026 F-- 0,00 0,00 0,00")}));
        QCOMPARE(uebernachtung(f.dm(), f.trip), Uebernachtung::Ja);
        e.set_overnight(Uebernachtung::Automatisch);
        e.store(f.dm());
        QCOMPARE(uebernachtung(f.dm(), f.trip), Uebernachtung::Automatisch);
    }

    // The trip's dates changed while it is edited: the days still in it keep what was typed.
    void changed_dates_keep_the_edits() {
        Fx f;
        M e;
        f.load(e);
        e.set_provided(1, M::Abend, true);
        e.set_overnight(Uebernachtung::Nein);
        f.load(e, "05.03.2026", true);
        QCOMPARE(e.rows().size(), size_t(4));
        QVERIFY(e.provided(1, M::Abend));
        QCOMPARE(e.overnight(), Uebernachtung::Nein);
        QVERIFY(e.changed());
        f.load(e, "05.03.2026", false); // another load reads what is stored
        QVERIFY(!e.provided(1, M::Abend));
        QCOMPARE(e.overnight(), Uebernachtung::Automatisch);
    }
};

QTEST_GUILESS_MAIN(MealsEditorTest)
#include "tst_meals_editor.moc"
