// velunda-cli end to end: init, dump, user-set, version, options and exit codes.

#include "testdb.h"

#include <QtTest>

using namespace velunda;
using velunda::test::run_cli;

// All test functions share one temporary folder, and Qt Test runs them in the order they are
// declared. State left by one function, such as the user-set changes, is therefore still there for
// the functions after it.
class TestCliStore : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Puts the database under tmp/db and fixes the clock at 02.03.2026 10:15, the timestamp later
    // expected in Angelegt_am and Geaendert_am.
    QStringList base() const {
        return test::cli_options(tmp.filePath(QStringLiteral("db")), tmp.path(),
                                 QStringLiteral("02.03.2026 10:15"));
    }

private slots:
    // Runs once before every test function. The database must be created with nothing written to
    // stderr.
    void initTestCase() {
        auto r = run_cli(base() << QStringLiteral("init"));
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
    }

    void dump_of_a_new_database() {
        // The table is named without ".db". A new database already holds ten customer groups for
        // user 1.
        auto r = run_cli(base() << "dump"
                                << "kundengr");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("auton,Mandant,Kundengr_id,Kundengruppe\n"
                                       "1,1,1,keine\n2,1,2,Kunden\n3,1,3,Partner\n"
                                       "4,1,4,Subunternehmer\n5,1,5,Konkurrent\n6,1,6,Zulieferer\n"
                                       "7,1,7,Auftraggeber\n8,1,8,Auftragnehmer\n"
                                       "9,1,9,Vertriebspartner\n10,1,10,Wartungskunde\n"));
        // --columns picks the columns and their order, and only the first data row is compared.
        // Firma prints as nothing, while Ausg_Text_60 prints as a pair of quotes, so the dump
        // tells these two stored values apart.
        r = run_cli(base() << "dump"
                           << "stamm"
                           << "--columns"
                           << "Mandant,Angelegt_am,Standard_Zeit_von,Reisedauer,Waehrung,Eurokurs,"
                              "Euro,Sa,Firma,Ausg_Text_50,Ausg_Text_60,Letzter_Nutzer,Grid_Farbe");
        QCOMPARE(r.code, 0);
        QCOMPARE(
            r.out.split(u'\n').at(1),
            QStringLiteral(
                "1,2026-03-02 10:15:00,08:00:00,7,€,1,true,false,,Geschäftsessen,\"\",1,12648384"));
    }

    void dump_with_filter_and_errors() {
        // The table name is accepted in upper case with its extension, and the column name in
        // lower case. The filter compares by character code. "keine" passes because a lower-case k
        // sorts after V, "Kunden" passes through Kundengr_id = 2, and "Partner" and "Konkurrent"
        // fail because they start with upper-case letters before V.
        auto r = run_cli(base() << "dump"
                                << "KUNDENGR.db"
                                << "--filter"
                                << "Kundengruppe >= 'V' or Kundengr_id = 2"
                                << "--columns"
                                << "kundengruppe");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QStringLiteral(
                     "Kundengruppe\nkeine\nKunden\nZulieferer\nVertriebspartner\nWartungskunde\n"));
        // An unknown column inside the filter is reported as an error in the filter expression,
        // with exit code 1.
        r = run_cli(base() << "dump"
                           << "kundengr"
                           << "--filter"
                           << "Gruppe = 'x'");
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.startsWith("Fehler: Fehler im Filterausdruck"), qPrintable(r.err));
        r = run_cli(base() << "dump"
                           << "kunden");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Die Tabelle 'kunden' gibt es nicht.\n"));
        // dump without a table name is a usage error, so the exit code is 2.
        r = run_cli(base() << "dump");
        QCOMPARE(r.code, 2);
    }

    // The values pass through the record rules. EuroKurs=0 is stored as 1, "80,5" written with a
    // comma is read as 80.5, Geaendert_am takes the fixed time, and the password is stored as a
    // hash.
    void user_set_goes_through_the_record_rules() {
        auto r = run_cli(base() << "user-set"
                                << "Name=O'Neill"
                                << "EuroKurs=0"
                                << "Spesenbuchen=false"
                                << "km_Prozent=80,5"
                                << "Password=Geheim");
        QCOMPARE(r.code, 0);
        r = run_cli(base() << "dump"
                           << "stamm"
                           << "--columns"
                           << "Name,Eurokurs,Spesenbuchen,km_Prozent,Geaendert_am,Password");
        // Splitting on commas works for the first five fields because none of them contains a
        // comma. The password field starts with a quote.
        const QStringList row = r.out.split(u'\n').at(1).split(u',');
        QCOMPARE(row.mid(0, 5),
                 (QStringList{"O'Neill", "1", "false", "80.5", "2026-03-02 10:15:00"}));
        QVERIFY(row[5].startsWith(QStringLiteral("\"$argon2"))); // a salted hash, never the text
        QVERIFY(!r.out.contains(QStringLiteral("Geheim")));
        // A repetition that differs keeps the stored password.
        const QStringList password_dump{"dump", "stamm", "--columns", "Password"};
        // The stored hash is read before the failed attempt, so it can be compared with the value
        // afterwards.
        const QString stored = run_cli(base() << password_dump).out;
        // Password and Password2 differ only in letter case. The repeated password is compared
        // case-sensitively, so the change is refused.
        r = run_cli(base() << "user-set"
                           << "Password=Neu"
                           << "Password2=neu");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Passwort wurde nicht korrekt eingegeben. Die "
                                       "Eingabe wurde verworfen.\n"));
        QCOMPARE(run_cli(base() << password_dump).out, stored);
        r = run_cli(base() << "user-set"
                           << "Unbekannt=1");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err,
                 QStringLiteral("Fehler: Das Feld 'Unbekannt' gibt es in stamm.db nicht.\n"));
        // User 5 was never added to this database.
        r = run_cli(base() << "user-set"
                           << "--user"
                           << "5"
                           << "Name=x");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Der Benutzer 5 existiert nicht.\n"));
        // An argument without "=" is a usage error, so the exit code is 2.
        r = run_cli(base() << "user-set"
                           << "Eurokurs");
        QCOMPARE(r.code, 2);
    }

    void version_and_usage() {
        // version needs no database options. It prints "1.0.0 Build" followed by a number.
        auto r = run_cli({QStringLiteral("version")});
        QCOMPARE(r.code, 0);
        QVERIFY(QRegularExpression(QStringLiteral("^1\\.0\\.0 Build \\d+\\n$"))
                    .match(r.out)
                    .hasMatch());
        QCOMPARE(run_cli({}).code, 2);
        QCOMPARE(run_cli({QStringLiteral("gibtsnicht")}).code, 2);
        // A --now value that cannot be read as a time is a usage error, even before a command that
        // needs no time.
        QCOMPARE(
            run_cli({QStringLiteral("--now"), QStringLiteral("morgen"), QStringLiteral("version")})
                .code,
            2);
    }

    // Help is requested in four ways: two options, the help command, and --help placed after
    // another command.
    void help_lists_the_commands_in_order_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
        QTest::newRow("help") << QStringList{QStringLiteral("help")};
        QTest::newRow("after a command")
            << QStringList{QStringLiteral("dump"), QStringLiteral("--help")};
    }

    void help_lists_the_commands_in_order() {
        QFETCH(QStringList, args);
        const auto r = run_cli(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        QVERIFY(r.out.startsWith(QStringLiteral("Aufruf: velunda-cli [--db VERZEICHNIS]")));
        QStringList names;
        // A command is taken to be the first word of each line indented by two spaces. For
        // example, a line "  init ..." gives "init".
        for (const QString& line : r.out.split(u'\n'))
            if (line.startsWith(QStringLiteral("  ")))
                names << line.mid(2).section(u' ', 0, 0);
        const QStringList first{QStringLiteral("init"), QStringLiteral("version"),
                                QStringLiteral("user-set"), QStringLiteral("dump")};
        // Only the first four commands have fixed places. For the rest, only their relative order
        // is checked.
        QCOMPARE(names.mid(0, 4), first);
        QVERIFY(names.indexOf(QStringLiteral("recalc")) < names.indexOf(QStringLiteral("import")));
        QVERIFY(names.indexOf(QStringLiteral("import")) < names.indexOf(QStringLiteral("export")));
        QVERIFY(names.contains(QStringLiteral("rates-replace")));
    }
};

QTEST_GUILESS_MAIN(TestCliStore)
#include "tst_cli_store.moc"
