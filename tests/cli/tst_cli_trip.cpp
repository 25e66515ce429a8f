// velunda-cli trip-add, station-add, receipt-add, trip-copy, trip-delete: numbers, messages and
// exit codes. The totals against the window are compared in the window's journey.

#include "fixture.h"

using namespace velunda;
using namespace velunda::test;

// Each test function gets a fresh database from init, holding one daily allowance rate, and
// cleanup drops it afterwards.
class TestCliTrip : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    QStringList base() const {
        return test::cli_options(db->db_dir(), db->dir(), QStringLiteral("02.03.2026 10:00"));
    }
    // The number a STATUS line "COLUMN=N" reports, 0 when none.
    static int number(const CliResult& r, const QString& column) {
        // Returns the number after the first "=" on the line that starts with "STATUS: COLUMN=".
        // For example, "STATUS: Reise_ID=7" gives 7. toInt also gives 0 when the text after "=" is
        // not a number.
        for (const QString& line : r.out.split(u'\n'))
            if (line.startsWith(QStringLiteral("STATUS: ") + column + u'='))
                return line.section(u'=', 1).toInt();
        return 0;
    }
    int count_of(Table t, const QString& filter) { return count(db->dm(), t, filter); }

private slots:
    void init() {
        db = std::make_unique<TestDb>();
        // The rate for D, valid from 1.1.2020, makes the allowance nonzero. The receipt step
        // relies on that when it expects Spesen_EU > 0.
        add_rate(db->dm(), QStringLiteral("D"), QStringLiteral("Deutschland"), QDate(2020, 1, 1),
                 {}, {{"bis_24", 14.0}, {"ab_24", 28.0}, {"MwSt", 19.0}});
    }
    void cleanup() { db.reset(); }

    // For rows with code 2 only the start of stderr is compared, and for rows with code 1 the
    // whole text. An empty err skips the text check.
    void wrong_usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("no assignment") << QStringList{"trip-add", "Datum_von"} << 2
                                       << "'Datum_von' ist keine Zuweisung SPALTE=WERT.\n";
        QTest::newRow("station without trip")
            << QStringList{"station-add"} << 2 << "Reisenummer angeben.\n";
        QTest::newRow("receipt without type") << QStringList{"receipt-add", "1", "1", "BelegNr=1"}
                                              << 2 << "Typ=10, 20, 30, 40, 50 oder 60 angeben.\n";
        QTest::newRow("trip number")
            << QStringList{"trip-delete", "eins"} << 2 << "REISE muss eine Nummer sein.\n";
        QTest::newRow("unknown trip") << QStringList{"station-add", "99", "Kunde=A"} << 1
                                      << "Fehler: Die Reise 99 gibt es für den Benutzer 1 nicht.\n";
        QTest::newRow("unknown column") << QStringList{"trip-add", "Farbe=blau"} << 1
                                        << "Fehler: Das Feld 'Farbe' gibt es in reise.db nicht.\n";
        QTest::newRow("impossible date") << QStringList{"trip-add", "Datum_von=31.02.2026"} << 1
                                         << QString(); // the engine's own text
    }
    void wrong_usage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        // No --user is given here. The message for an unknown trip shows that user 1 is used.
        const CliResult r = run_cli(base() + args);
        QCOMPARE(r.code, code);
        if (!err.isEmpty()) {
            if (code == 2)
                QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
            else
                QCOMPARE(r.err, err);
        }
        // Every failing call must leave the trip table empty.
        QCOMPARE(count_of(Table::Reise, QString()), 0);
    }

    void build_copy_and_delete() {
        // Only the end date is given. The start takes the fixed date 02.03.2026, as the warning
        // text shows.
        CliResult r = run_cli(base() << "trip-add"
                                     << "Datum_bis=03.03.2026");
        QCOMPARE(r.code, 0);
        const int trip = number(r, QStringLiteral("Reise_ID"));
        QVERIFY(trip > 0);
        // without a station the station check says so; the trip is stored
        QCOMPARE(r.err, QStringLiteral("Achtung: Für den 02.03.2026 existiert keine "
                                       "Reise-Station.\\nBerechnung wurde abgebrochen.\n"));
        // The station gets no dates. The filter below shows that it takes the trip's dates, 02.03
        // to 03.03.2026.
        r = run_cli(base() << "station-add" << QString::number(trip) << "Kunde=Meier"
                           << "Reiseziel=Köln"
                           << "Reiseanlass=Besuch"
                           << "Entfernung=40");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        const int station = number(r, QStringLiteral("ReiseStation_ID"));
        QCOMPARE(count_of(Table::ReiseStation,
                          QStringLiteral("ReiseStation_ID = %1 and Reise_ID = %2 and Datum_von = "
                                         "'02.03.2026' and Datum_bis = '03.03.2026'")
                              .arg(station)
                              .arg(trip)),
                 1);
        // A receipt of type 30 paid in cash with 12,50 is summed on the trip as
        // Summe_EU_Parken_bar = 12.5, and the trip's allowance is recalculated.
        r = run_cli(base() << "receipt-add" << QString::number(trip) << QString::number(station)
                           << "Typ=30"
                           << "Betrag_bar=12,50");
        QCOMPARE(r.code, 0);
        QVERIFY(number(r, QStringLiteral("auton")) > 0);
        QCOMPARE(count_of(Table::Reise, QStringLiteral("Reise_ID = %1 and Summe_EU_Parken_bar = "
                                                       "12.5 and Spesen_EU > 0")
                                            .arg(trip)),
                 1);
        // a receipt for a station of another trip is refused
        r = run_cli(base() << "receipt-add" << QString::number(trip) << "999"
                           << "Typ=30");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err,
                 QStringLiteral("Fehler: Die Station 999 gehört nicht zur Reise %1.\n").arg(trip));

        // the copy starts on the next working day after the end
        r = run_cli(base() << "trip-copy" << QString::number(trip));
        QCOMPARE(r.code, 0);
        const int copy = number(r, QStringLiteral("Reise_ID"));
        QVERIFY(copy > trip);
        QCOMPARE(count_of(Table::Reise, QStringLiteral("Reise_ID = %1 and Datum_von = "
                                                       "'04.03.2026' and Datum_bis = '05.03.2026'")
                                            .arg(copy)),
                 1);
        QCOMPARE(
            count_of(
                Table::ReiseStation,
                QStringLiteral("Reise_ID = %1 and Kunde = 'Meier' and Entfernung = 40").arg(copy)),
            1);
        // With --current the copy starts on the fixed today, 02.03.2026, instead.
        r = run_cli(base() << "trip-copy" << QString::number(trip) << "--current");
        QCOMPARE(r.code, 0);
        QCOMPARE(count_of(Table::Reise, QStringLiteral("Reise_ID = %1 and Datum_von = "
                                                       "'02.03.2026'")
                                            .arg(number(r, QStringLiteral("Reise_ID")))),
                 1);

        // deleting asks; without --yes the answer is No
        const QString mine = QStringLiteral("Reise_ID = %1").arg(trip);
        r = run_cli(base() << "trip-delete" << QString::number(trip));
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Achtung: Datensatz löschen?\n"));
        QCOMPARE(count_of(Table::Reise, mine), 1);
        // With --yes the trip, its stations and its receipts are all removed, while the copy
        // stays.
        r = run_cli(base() << "--yes"
                           << "trip-delete" << QString::number(trip));
        QCOMPARE(r.code, 0);
        QCOMPARE(count_of(Table::Reise, mine), 0);
        QCOMPARE(count_of(Table::ReiseStation, mine), 0);
        QCOMPARE(count_of(Table::Ausgaben, mine), 0);
        QCOMPARE(count_of(Table::Reise, QStringLiteral("Reise_ID = %1").arg(copy)), 1);
    }

    void refused_save_takes_the_receipt_back() {
        // more than seven days ahead: every save asks, and No refuses it
        const QStringList later{"Datum_von=20.03.2026", "Datum_bis=20.03.2026"};
        // The dates lie more than seven days after the fixed today. --yes answers the question
        // when the trip and the station are saved.
        CliResult r = run_cli(base() << "--yes"
                                     << "trip-add" << later);
        const int trip = number(r, QStringLiteral("Reise_ID"));
        r = run_cli(base() << "--yes"
                           << "station-add" << QString::number(trip) << "Kunde=Meier"
                           << "Reiseziel=Köln"
                           << "Reiseanlass=Besuch"
                           << "Entfernung=40");
        const int station = number(r, QStringLiteral("ReiseStation_ID"));
        QVERIFY(station > 0);
        // Without --yes the receipt's save is answered No. No auton is reported, exit code 1
        // follows, and no Ausgaben row remains for the trip.
        r = run_cli(base() << "receipt-add" << QString::number(trip) << QString::number(station)
                           << "Typ=30"
                           << "Betrag_bar=12,50");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("in der Zukunft")), qPrintable(r.err));
        QCOMPARE(number(r, QStringLiteral("auton")), 0);
        QCOMPARE(count_of(Table::Ausgaben, QStringLiteral("Reise_ID = %1").arg(trip)), 0);
        // The same receipt with --yes is stored and reaches the trip's total.
        r = run_cli(base() << "--yes"
                           << "receipt-add" << QString::number(trip) << QString::number(station)
                           << "Typ=30"
                           << "Betrag_bar=12,50");
        QCOMPARE(r.code, 0);
        QCOMPARE(count_of(Table::Reise, QStringLiteral("Reise_ID = %1 and Summe_EU_Parken_bar = "
                                                       "12.5")
                                            .arg(trip)),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestCliTrip)
#include "tst_cli_trip.moc"
