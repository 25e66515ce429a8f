// velunda-cli logbook-add, logbook-list, logbook-delete, logbook-check and print logbook: the same
// guards as the window, exit codes, and a change made past the program found by the check.

#include "fixture.h"

#include <QFile>

using namespace velunda;
using namespace velunda::test;

class TestCliLogbook : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    // Ids filled by init. The first trip and station use the Golf. The second trip has no PKW, so
    // entering its station is refused.
    int trip = 0, station = 0, no_vehicle_trip = 0, no_vehicle_station = 0;

    // Options that point the tool at this test's database folder and working folder. They also fix
    // "now", which is why Insert_am comes out as 2026-03-02 in the listing.
    QStringList base() const {
        return test::cli_options(db->db_dir(), db->dir(), QStringLiteral("02.03.2026 10:00"));
    }
    // As user 1 unless another is given (user 2 was added last).
    CliResult cli(const QStringList& args) {
        // The check works on whole list elements, so it only matches "--user" given as its own
        // argument. For example, cli({"logbook-delete", "1"}) runs base() followed by --user 1
        // logbook-delete 1. A call that already names a user is passed on unchanged.
        return run_cli(base() +
                       (args.contains(QStringLiteral("--user"))
                            ? args
                            : QStringList{QStringLiteral("--user"), QStringLiteral("1")} + args));
    }
    // Builds the argument list for logbook-add. For example, add(3, 4) gives logbook-add --trip 3
    // --station 4.
    QStringList add(int t, int s) {
        return {QStringLiteral("logbook-add"), QStringLiteral("--trip"), QString::number(t),
                QStringLiteral("--station"), QString::number(s)};
    }

private slots:
    void init() {
        db = std::make_unique<TestDb>();
        DataModule& dm = db->dm();
        // User 1 gets a name and a vehicle. The listing below expects "Erika Muster" as
        // Fahrzeugbenutzer and Golf as Fahrzeug.
        set_user(dm, {{"Name", QStringLiteral("Muster")},
                      {"Vorname", QStringLiteral("Erika")},
                      {"PKW", QStringLiteral("Golf")},
                      {"PKW_KZ", QStringLiteral("M-EM 42")}});
        trip = add_trip(dm, {{"Datum_von", d("02.03.2026")},
                             {"Datum_bis", d("02.03.2026")},
                             {"PKW", QStringLiteral("Golf")},
                             {"Startort", QStringLiteral("Büro")}});
        // A business distance of 60 plus a private distance of 5 gives the 65 the listing shows as
        // Entfernung, with km-Stand running from 1000 to 1065.
        station = add_station(dm, trip,
                              {{"Datum_von", d("02.03.2026")},
                               {"Datum_bis", d("02.03.2026")},
                               {"Kunde", QStringLiteral("Kunde, A")},
                               {"Reiseziel", QStringLiteral("Augsburg")},
                               {"Reiseanlass", QStringLiteral("Wartung")},
                               {"Entfernung", 60},
                               {"Entfernung_Privat", 5},
                               {"km-Stand", 1000},
                               {"km-Stand_Ende", 1065}});
        // This trip gets no PKW, which is what makes logbook-add for its station fail with the
        // vehicle message.
        no_vehicle_trip =
            add_trip(dm, {{"Datum_von", d("03.03.2026")}, {"Datum_bis", d("03.03.2026")}});
        no_vehicle_station = add_station(dm, no_vehicle_trip,
                                         {{"Datum_von", d("03.03.2026")},
                                          {"Datum_bis", d("03.03.2026")},
                                          {"Kunde", QStringLiteral("B")},
                                          {"Reiseziel", QStringLiteral("Ulm")},
                                          {"Reiseanlass", QStringLiteral("Besuch")}});
        // Adds user 2, which the delete case uses to act on an entry that belongs to user 1.
        dm.append_new_user();
    }
    void cleanup() { db.reset(); }

    // Exit code 2 marks a usage error found in the arguments. Exit code 1 marks a failure found in
    // the data, such as an entry number that does not exist.
    void wrong_usage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("no station")
            << QStringList{"logbook-add", "--trip", "1"} << 2 << "--station N fehlt.\n";
        QTest::newRow("no vehicle to list")
            << QStringList{"logbook-list"} << 2 << "--vehicle FAHRZEUG fehlt.\n";
        QTest::newRow("entry number") << QStringList{"logbook-delete", "x"} << 2
                                      << "Die Nummer des Eintrags muss eine Zahl sein.\n";
        QTest::newRow("unknown entry")
            << QStringList{"logbook-delete", "9"} << 1 << "Fehler: Den Eintrag 9 gibt es nicht.\n";
        QTest::newRow("print without vehicle") << QStringList{"print", "logbook", "--pdf", "x.pdf"}
                                               << 2 << "--vehicle FAHRZEUG fehlt.\n";
    }
    void wrong_usage() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        const CliResult r = cli(args);
        QCOMPARE(r.code, code);
        // Only checks that the expected message appears somewhere in stderr, not that stderr holds
        // nothing else.
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    // The steps run in order and each one depends on the state the previous ones left. Entry 1 is
    // added, then reported as a duplicate, marked deleted, entered again as entry 2, listed,
    // checked and finally altered from outside the program.
    void entries_and_guards() {
        CliResult r = cli(add(trip, station));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("STATUS: Eintrag=1\n"));
        // A second add for the same station creates nothing. It reports the existing entry number
        // with "(schon eingetragen)" and still exits with 0.
        r = cli(add(trip, station));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("STATUS: Eintrag=1 (schon eingetragen)\n"));

        r = cli(add(no_vehicle_trip, no_vehicle_station));
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Achtung: Bitte geben Sie für einen Eintrag in das "
                                       "Fahrtenbuch das für die Reise benutzte Fahrzeug an.\n"));

        // Another user's entry is not marked; the question comes first, as in the window.
        r = cli({"--yes", "--user", "2", "logbook-delete", "1"});
        // --yes answers the question, but the ownership guard still refuses, so stderr holds both
        // the question and the refusal.
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Achtung: Datensatz löschen?\nAchtung: Einträge von "
                                       "anderen Benutzern können nicht gelöscht werden.\n"));
        // Without --yes the question counts as answered No, so the call exits with 1 and nothing
        // changes.
        r = cli({"logbook-delete", "1"}); // answered No
        QCOMPARE(r.code, 1);
        // Deleting marks the entry rather than removing it. The listing below still shows entry 1,
        // with Geloescht true.
        r = cli({"--yes", "logbook-delete", "1"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QStringLiteral("Achtung: Datensatz löschen?\n"));
        // The marked entry no longer blocks the station, so a new entry with number 2 is created
        // for it.
        r = cli(add(trip, station)); // entered again after its entry was marked deleted
        QCOMPARE(r.out, QStringLiteral("STATUS: Eintrag=2\n"));

        // The vehicle name is given with surrounding spaces and still selects Golf. In the CSV,
        // "Kunde, A" is quoted because of its comma, and Privat is empty on both rows.
        r = cli({"logbook-list", "--vehicle", " Golf "});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QStringLiteral(
                     "auton,Mandant,Reise_ID,ReiseStation_ID,Insert_am,Fahrzeugbenutzer,Fahrzeug,"
                     "Kunde,Startort,Reiseziel,Reiseanlass,Entfernung,Datum_von,km-Stand,"
                     "km-Stand_Ende,Privat,Geloescht\n"
                     "1,1,%1,%2,2026-03-02,Erika Muster,Golf,\"Kunde, A\",Büro,Augsburg,Wartung,65,"
                     "2026-03-02,1000,1065,,true\n"
                     "2,1,%1,%2,2026-03-02,Erika Muster,Golf,\"Kunde, A\",Büro,Augsburg,Wartung,65,"
                     "2026-03-02,1000,1065,,false\n")
                     .arg(trip)
                     .arg(station));

        // Without --vehicle the check covers every vehicle and prints where each chain starts.
        r = cli({"logbook-check"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Golf: Prüfkette ab Eintrag 1\nPrüfkette in Ordnung.\n"));
        // All tables are closed so the file can be changed with plain SQLite outside the program.
        // An empty return from plain_sql means the statement ran.
        db->dm().close_all();
        QCOMPARE(plain_sql(db->db_dir() + QStringLiteral("/fahrtenbuch.db"),
                           QStringLiteral("UPDATE fahrtenbuch SET \"km-Stand\" = 990 WHERE "
                                          "auton = 2")),
                 QString());
        // The check compares the stored row with its link: km-Stand reads 990 where the link holds
        // 1000. The break goes to stdout and the exit code becomes 1.
        r = cli({"logbook-check", "--vehicle", "Golf"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QStringLiteral("Golf: Prüfkette ab Eintrag 1\n"
                                       "Golf: Eintrag 2 wurde geändert: km-Stand 990 statt "
                                       "1000.\n"));
        // A vehicle that has no entries passes the check and exits with 0.
        QCOMPARE(cli({"logbook-check", "--vehicle", "Polo"}).code, 0);
    }

    // The printed checksum of a page is the stored hash of its last entry's newest link.
    void print_checksum() {
        QCOMPARE(cli(add(trip, station)).code, 0);
        const QString pdf = db->dir() + QStringLiteral("/fb.pdf");
        const QString tr = db->dir() + QStringLiteral("/fb.txt");
        // --trace also writes the text drawn on the pages to a file, and the test searches that
        // file instead of reading the PDF.
        const CliResult r = cli({"print", "logbook", "--vehicle", "Golf", "--from", "01.03.2026",
                                 "--to", "02.03.2026", "--pdf", pdf, "--trace", tr});
        QCOMPARE(r.code, 0);
        QVERIFY(QFile(pdf).size() > 0);
        QFile f(tr);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString trace = QString::fromUtf8(f.readAll());
        Cursor& k = row(db->dm(), Table::Fahrtenbuch, QStringLiteral("auton = 1"));
        QCOMPARE(k.as_int(u"Entfernung"), 65);
        // A separate cursor on the chain's side table. last() moves it to the newest link, whose
        // Hash must appear in the page footer.
        Cursor link(db->dm().engine);
        link.set_path(db->dm().side_table_path(SideTable::FahrtenbuchKette));
        link.open();
        link.last();
        QVERIFY(trace.contains(QStringLiteral(";Seitenfuss;13.0;198.5;Prüfsumme bis Eintrag 1: ") +
                               link.value(u"Hash").toString() + u'\n'));
        // The entry's Privat field is empty, so all 65 km count as business even though the
        // station had 5 private km.
        QVERIFY(trace.contains(QStringLiteral("km gesamt: 65   km dienstlich: 65   km privat: 0")));
    }
};

// Builds a main with a QCoreApplication only, since no window is needed.
QTEST_GUILESS_MAIN(TestCliLogbook)
#include "tst_cli_logbook.moc"
