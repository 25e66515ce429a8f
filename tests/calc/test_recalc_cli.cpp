#include "fixture.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

class TestRecalcCli : public QObject {
    Q_OBJECT
private slots:
    void recalculates_as_saving_the_trip_does();
};

void TestRecalcCli::recalculates_as_saving_the_trip_does() {
    TestDb db; // 02.03.2026 10:00
    DataModule& dm = db.dm();
    install_calc_rules(dm);
    add_rate(dm, "D", "Deutschland", d("01.01.2014"), {},
             {{"bis_10", 14.0},
              {"bis_12", 14.0},
              {"bis_14", 14.0},
              {"bis_24", 14.0},
              {"ab_24", 28.0},
              {"Spesen_AnAbreise_Neu", true}});
    auto trip = [&](const char* von, const char* bis, const char* st_von, const char* st_bis) {
        const int id = add_trip(dm, {{"Datum_von", d(von)},
                                     {"Zeit_von", QTime(8, 0)},
                                     {"Datum_bis", d(bis)},
                                     {"Zeit_bis", QTime(18, 0)}});
        const int st = add_station(dm, id, {{"Datum_von", d(st_von)}, {"Datum_bis", d(st_bis)}});
        if (!add_receipt(dm, id, st, {{"Typ", 60}, {"Betrag_bar", 10.0}}))
            qFatal("receipt refused: %s", qPrintable(db.port().texts().join(u'\n')));
        return id;
    };
    const int one = trip("23.02.2026", "23.02.2026", "23.02.2026", "23.02.2026");
    const int two = trip("23.02.2026", "25.02.2026", "23.02.2026", "25.02.2026");
    const int future = trip("20.03.2026", "20.03.2026", "20.03.2026", "20.03.2026");
    const int gap = trip("23.02.2026", "24.02.2026", "23.02.2026", "23.02.2026");
    const int reversed = trip("25.02.2026", "23.02.2026", "23.02.2026", "25.02.2026");
    // A trip of another user is not touched.
    const int user2 = dm.append_new_user();
    dm.current_user = user2;
    const int foreign = trip("23.02.2026", "23.02.2026", "23.02.2026", "23.02.2026");
    dm.current_user = 1;
    dm.set_user_filter();
    set_user(dm, {{"Letzter_Nutzer", 1}}); // the one who worked last is the default

    const QStringList base{"--db", db.db_dir(), "--now", "02.03.2026 10:00"};
    auto dump = [&](int id) {
        const auto r = run_cli(
            base + QStringList{"dump", "reise", "--filter", QStringLiteral("Reise_ID = %1").arg(id),
                               "--columns", "Reisedauer_num,Spesen_EU,Auszahlungssumme_EU"});
        return r.out.split(u'\n').value(1);
    };

    auto r = run_cli(base + QStringList{"recalc", "--trip", QString::number(one)});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.err, QString());
    QCOMPARE(dump(one), QStringLiteral("10,14,24"));

    r = run_cli(base + QStringList{"recalc", "--all"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts),
             (QStringList{"Achtung: Diese Dienstreise beginnt mehr als 7 Tage\\nin der Zukunft. "
                          "Ist dies richtig?",
                          "Achtung: Für den 24.02.2026 existiert keine Reise-Station.\\n"
                          "Berechnung wurde abgebrochen.",
                          QStringLiteral("Fehler: Reise %1: Bitte prüfen Sie Ihre Eingabe der "
                                         "Reisedaten.\\nDas Reiseende kann nicht vor dem Beginn "
                                         "liegen.")
                              .arg(reversed)}));
    // 23.02. is paid once, to the one-day trip that began at the same time with a lower number
    // (several trips on one calendar day: one allowance, the higher; BMF-Schreiben vom
    // 25.11.2020 zu den Reisekosten).
    QCOMPARE(dump(two), QStringLiteral("58,42,52"));
    QCOMPARE(dump(future), QStringLiteral(",,")); // refused: unchanged
    QCOMPARE(dump(gap), QStringLiteral(",,0"));   // the failed check sets the payout to 0
    QCOMPARE(dump(foreign), QStringLiteral(",,"));

    r = run_cli(base + QStringList{"--yes", "recalc", "--trip", QString::number(future)});
    QCOMPARE(r.code, 0);
    QCOMPARE(dump(future), QStringLiteral("10,14,24"));

    r = run_cli(base + QStringList{"--user", QString::number(user2), "recalc", "--all"});
    QCOMPARE(r.code, 0);
    QCOMPARE(dump(foreign), QStringLiteral("10,14,24"));

    r = run_cli(base + QStringList{"recalc", "--trip", QString::number(foreign)});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("Fehler: Die Reise %1 gibt es für den Benutzer 1 nicht.").arg(foreign));
    QCOMPARE(run_cli(base + QStringList{"recalc"}).code, 2);
    QCOMPARE(run_cli(base + QStringList{"recalc", "--all", "--trip", "1"}).code, 2);
}

QTEST_GUILESS_MAIN(TestRecalcCli)
#include "test_recalc_cli.moc"
