// velunda-cli: user-add, user-list, user-delete and login end to end.

#include "testdb.h"

#include <QtTest>

using namespace velunda;
using velunda::test::run_cli;

// All test functions share one database folder and run in declaration order. login relies on users
// 2 and 3 from add_list_and_refusals, and delete_users runs last.
class TestCliUsers : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QStringList base() const {
        return test::cli_options(tmp.filePath(QStringLiteral("db")), tmp.path(),
                                 QStringLiteral("02.03.2026 10:15"));
    }
    // Returns the stdout of user-list: a header line followed by one line per user.
    QString list() { return run_cli(base() << "user-list").out; }

private slots:
    void initTestCase() {
        QCOMPARE(run_cli(base() << "init").code, 0);
        // Names user 1, which init created, as Anna Zorn.
        QCOMPARE(run_cli(base() << "user-set"
                                << "Vorname=Anna"
                                << "Name=Zorn")
                     .code,
                 0);
    }

    void add_list_and_refusals() {
        // On stdout user-add prints only the new user's number. The name has a comma and a
        // non-ASCII letter to test quoting and encoding.
        auto r = run_cli(base() << "user-add"
                                << "Vorname=Ömer"
                                << "Name=Yilmaz, Jr.");
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("2\n"));
        QCOMPARE(r.err, QString());
        r = run_cli(base() << "user-add"
                           << "Vorname=Olaf"
                           << "Name=Adler"
                           << "Password=Geheim 1");
        QCOMPARE(r.out, QStringLiteral("3\n"));
        // The list is ordered by the shown name, not by number, so 3 comes before 2. The name that
        // contains a comma is quoted.
        QCOMPARE(list(), QStringLiteral("Mandant,Benutzername\n1,Anna Zorn\n3,Olaf Adler\n"
                                        "2,\"Ömer Yilmaz, Jr.\"\n"));
        r = run_cli(base() << "dump"
                           << "stamm"
                           << "--columns"
                           << "Mandant,Letzter_Nutzer");
        // After the adds, row 1 records user 3, the last one added, as Letzter_Nutzer, while the
        // other rows leave it empty.
        QCOMPARE(r.out, QStringLiteral("Mandant,Letzter_Nutzer\n1,3\n2,\n3,\n"));
        r = run_cli(base() << "dump"
                           << "kundengr"
                           << "--filter"
                           << "Mandant = 3"
                           << "--columns"
                           << "Kundengruppe");
        // Eleven lines mean a header plus ten groups: the new user gets the same ten customer
        // groups as a new database.
        QCOMPARE(int(r.out.count(u'\n')), 11);

        // a wrong column stores nothing, not even the user
        r = run_cli(base() << "user-add"
                           << "Vorname=Paul"
                           << "Farbe=rot");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QStringLiteral("Fehler: Das Feld 'Farbe' gibt es in stamm.db nicht.\n"));
        // Four lines are the header plus users 1 to 3. The failed add left no user behind.
        QCOMPARE(int(list().count(u'\n')), 4);

        r = run_cli(base() << "user-delete"
                           << "abc");
        // A user number that is not a number is a usage error, so the exit code is 2.
        QCOMPARE(r.code, 2);
    }

    void login_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        // last is the Letzter_Nutzer expected on row 1 after the login attempt.
        QTest::addColumn<QString>("last");
        const QString wrong = QStringLiteral("Fehler: Falsches Passwort. Benutzer wurde nicht "
                                             "gewechselt\n");
        // User 3 has the password "Geheim 1". The line break that ends the typed input is not
        // compared.
        QTest::newRow("right, line break not part of it")
            << "3" << QByteArray("Geheim 1\n") << 0 << ""
            << "3";
        QTest::newRow("other case") << "3" << QByteArray("geheim 1\n") << 1 << wrong << "1";
        // Empty input counts as a wrong password for a user that has one.
        QTest::newRow("nothing typed") << "3" << QByteArray() << 1 << wrong << "1";
        // User 2 has no password: an empty line matches, while any typed text is refused.
        QTest::newRow("no password, empty line") << "2" << QByteArray("\n") << 0 << ""
                                                 << "2";
        QTest::newRow("no password, any text") << "2" << QByteArray("x\n") << 1 << wrong << "1";
        QTest::newRow("no such user")
            << "9" << QByteArray("\n") << 1 << "Fehler: Den Benutzer 9 gibt es nicht.\n"
            << "1";
    }
    // exit status 0 on a match; only then is the user stored as the last one
    void login() {
        QFETCH(QString, user);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, err);
        QFETCH(QString, last);
        // Every row first logs in as user 1, who has no password, so each row starts with
        // Letzter_Nutzer = 1 even though all rows share the database.
        QCOMPARE(run_cli(base() << "login"
                                << "1",
                         "\n")
                     .code,
                 0);
        // The second argument of run_cli is the text fed to the tool's stdin.
        const auto r = run_cli(base() << "login" << user, input);
        QCOMPARE(r.code, code);
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, QString());
        const auto d = run_cli(base() << "dump"
                                      << "stamm"
                                      << "--filter"
                                      << "Mandant = 1"
                                      << "--columns"
                                      << "Letzter_Nutzer");
        QCOMPARE(d.out, QStringLiteral("Letzter_Nutzer\n%1\n").arg(last));
    }

    void delete_users() {
        // User 1 cannot be deleted even with --yes.
        auto r = run_cli(base() << "--yes"
                                << "user-delete"
                                << "1");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Dieser Benutzer kann nicht gelöscht werden.\n"));
        // Without --yes the question, which names the user, counts as answered No. The list still
        // has four lines afterwards.
        r = run_cli(base() << "user-delete"
                           << "2");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Achtung: Wollen Sie den Benutzer Ömer Yilmaz, Jr. wirklich "
                                       "löschen? Alle Daten dieses Benutzers gehen "
                                       "unwiederbringlich verloren!\n"));
        QCOMPARE(int(list().count(u'\n')), 4);
        r = run_cli(base() << "--yes"
                           << "user-delete"
                           << "2");
        QCOMPARE(r.code, 0);
        QCOMPARE(list(), QStringLiteral("Mandant,Benutzername\n1,Anna Zorn\n3,Olaf Adler\n"));
        // Deleting the same user again fails, because the number is no longer known.
        r = run_cli(base() << "--yes"
                           << "user-delete"
                           << "2");
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, QStringLiteral("Fehler: Den Benutzer 2 gibt es nicht.\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliUsers)
#include "tst_cli_users.moc"
