/*
 * Drives the velunda-cli binary through run_cli against a TestDb and reads results back with its
 * own dump command, so each check goes through the command line rather than in-process calls. The
 * first test builds five trips for user 1 and one for a second user. It recalculates them one at a
 * time and with --all, then checks refusals, the --yes confirmation, the --user switch and usage
 * errors. The second test covers the overnight and meals commands and how their inputs change the
 * allowance and meal deduction. It also checks that opening the database repairs a master counter
 * left behind the trips.
 */
#include "fixture.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

class TestRecalcCli : public QObject {
    Q_OBJECT
private slots:
    void recalculates_as_saving_the_trip_does();
    void meals_overnight_and_counters();
};

void TestRecalcCli::recalculates_as_saving_the_trip_does() {
    TestDb db; // 02.03.2026 10:00
    DataModule& dm = db.dm();
    install_calc_rules(dm);
    // One German rate valid from 01.01.2014. Every partial-day step pays 14 and a full day 28,
    // which keeps the worked sums below simple.
    add_rate(dm, "D", "Deutschland", d("01.01.2014"), {},
             {{"bis_10", 14.0},
              {"bis_12", 14.0},
              {"bis_14", 14.0},
              {"bis_24", 14.0},
              {"ab_24", 28.0},
              {"Spesen_AnAbreise_Neu", true}});
    // Each trip runs 08:00 to 18:00 with one station and one receipt of 10 cash. A recalculated
    // one-day trip therefore shows 10 hours, 14 allowance and a payout of 24.
    auto trip = [&](const char* von, const char* bis, const char* st_von, const char* st_bis) {
        const int id = add_trip(dm, {{"Datum_von", d(von)},
                                     {"Zeit_von", QTime(8, 0)},
                                     {"Datum_bis", d(bis)},
                                     {"Zeit_bis", QTime(18, 0)}});
        const int st = add_station(dm, id, {{"Datum_von", d(st_von)}, {"Datum_bis", d(st_bis)}});
        // A refused receipt aborts the whole run and prints the port's collected messages, so a
        // broken fixture shows its cause.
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
    // current_user is switched back and the user filter is reapplied, so the trips and dumps that
    // follow belong to user 1 again.
    dm.current_user = 1;
    dm.set_user_filter();
    // Without --user, the CLI runs as this stored last user.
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

    // --all keeps going past failing trips but still exits with 1. Each problem appears on its own
    // stderr line, with the literal \n kept from the message texts.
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

    // --yes answers the more-than-7-days-ahead question, so the future trip is now computed like
    // the first one.
    r = run_cli(base + QStringList{"--yes", "recalc", "--trip", QString::number(future)});
    QCOMPARE(r.code, 0);
    QCOMPARE(dump(future), QStringLiteral("10,14,24"));

    r = run_cli(base + QStringList{"--user", QString::number(user2), "recalc", "--all"});
    QCOMPARE(r.code, 0);
    QCOMPARE(dump(foreign), QStringLiteral("10,14,24"));

    // Run as the default user 1, the other user's trip is reported as not found and not computed.
    r = run_cli(base + QStringList{"recalc", "--trip", QString::number(foreign)});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("Fehler: Die Reise %1 gibt es für den Benutzer 1 nicht.").arg(foreign));
    // Exit code 2 marks a usage error: neither --all nor --trip, or both given.
    QCOMPARE(run_cli(base + QStringList{"recalc"}).code, 2);
    QCOMPARE(run_cli(base + QStringList{"recalc", "--all", "--trip", "1"}).code, 2);
}

void TestRecalcCli::meals_overnight_and_counters() {
    TestDb db; // 02.03.2026 10:00
    DataModule& dm = db.dm();
    install_calc_rules(dm);
    add_rate(dm, "D", "Deutschland", d("01.01.2014"), {},
             {{"bis_24", 14.0},
              {"bis_10", 14.0},
              {"bis_12", 14.0},
              {"bis_14", 14.0},
              {"ab_24", 28.0},
              {"Ue_Frueh_Pausch_Aus", 20.0},
              {"Ue_Mittag_Pausch_Aus", 40.0},
              {"Ue_Abend_Pausch_Aus", 40.0},
              {"Spesen_AnAbreise_Neu", true}});
    // 15:00 on the 23rd to 10:00 on the 24th makes 19 hours across two calendar days.
    const int id = add_trip(dm, {{"Datum_von", d("23.02.2026")},
                                 {"Zeit_von", QTime(15, 0)},
                                 {"Datum_bis", d("24.02.2026")},
                                 {"Zeit_bis", QTime(10, 0)}});
    add_station(dm, id, {{"Datum_von", d("23.02.2026")}, {"Datum_bis", d("24.02.2026")}});
    // A counter behind the trips, as a crash could leave it.
    {
        Cursor& u = dm.T_Stamm1;
        EventsOff off(u);
        QVERIFY(u.edit());
        u.set_value(u"Reise_ID", 0);
        QVERIFY(u.post());
    }
    const QStringList base{"--db", db.db_dir(), "--now", "02.03.2026 10:00"};
    const QString trip = QString::number(id);
    auto dump = [&] {
        return run_cli(base + QStringList{"dump", "reise", "--filter", "Reise_ID = " + trip,
                                          "--columns", "Spesen_EU,Essen_Pausch_EU"})
            .out.split(u'\n')
            .value(1);
    };
    // velunda-cli repairs the counters on opening, as the program's start does.
    auto r = run_cli(base + QStringList{"dump", "stamm", "--columns", "Reise_ID"});
    QCOMPARE(r.out.split(u'\n').value(1), trip);

    // With an overnight stay, arrival and departure day each pay 14, giving 28, and no meals are
    // recorded yet.
    r = run_cli(base + QStringList{"overnight", trip, "yes"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dump(), QStringLiteral("28,0"));
    // The paid amount takes a comma decimal and is stored as 2.5. Midday and evening are 40 % of
    // 28 each, so 11.20 + 11.20 − 2.50.
    r = run_cli(base + QStringList{"meals", trip, "23.02.2026", "M", "A", "--paid-a", "2,50"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // 11,20 + 8,70, capped at the arrival day's 14.
    QCOMPARE(dump(), QStringLiteral("28,14"));
    // The meal letter is accepted in lower case. Breakfast on the 24th is 20 % of 28 = 5.60, so
    // the deduction becomes 14 + 5.60 = 19.6.
    r = run_cli(base + QStringList{"meals", trip, "24.02.2026", "f"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dump(), QStringLiteral("28,19.6"));
    // With only a trip id, meals lists the stored entries as CSV, one row per day in date order.
    r = run_cli(base + QStringList{"meals", trip});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("Reise_ID,Datum,Frueh,Mittag,Abend,Frueh_bezahlt,Mittag_bezahlt,"
                                   "Abend_bezahlt\n%1,2026-02-23,false,true,true,0,0,2.5\n"
                                   "%1,2026-02-24,true,false,false,0,0,0\n")
                        .arg(id));
    // No meal: the day's entry goes.
    QCOMPARE(run_cli(base + QStringList{"meals", trip, "24.02.2026"}).code, 0);
    // auto leaves the overnight decision to the calculation instead of forcing yes or no.
    QCOMPARE(run_cli(base + QStringList{"overnight", trip, "auto"}).code, 0);
    // Without a stay the 19 hours pay one 14 on the 23rd, where the meals cut it to 0.
    QCOMPARE(dump(), QStringLiteral("14,14"));

    // A date outside the trip is a run error (1) that names the trip's span, not a usage error.
    r = run_cli(base + QStringList{"meals", trip, "25.02.2026", "M"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("Fehler: Der 25.02.2026 liegt nicht in der Reise %1 (23.02.2026 - "
                            "24.02.2026).")
                 .arg(id));
    // An unknown meal letter, a paid amount for a meal that was not named, and an overnight value
    // other than the known words are all usage errors (2).
    QCOMPARE(run_cli(base + QStringList{"meals", trip, "24.02.2026", "X"}).code, 2);
    QCOMPARE(run_cli(base + QStringList{"meals", trip, "24.02.2026", "--paid-m", "3"}).code, 2);
    QCOMPARE(run_cli(base + QStringList{"overnight", trip, "vielleicht"}).code, 2);
    r = run_cli(base + QStringList{"overnight", "999", "no"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.trimmed(),
             QStringLiteral("Fehler: Die Reise 999 gibt es für den Benutzer 1 nicht."));
}

QTEST_GUILESS_MAIN(TestRecalcCli)
#include "test_recalc_cli.moc"
