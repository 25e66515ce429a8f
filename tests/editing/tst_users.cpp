// The users without a window: list order, log-in with its password check and the growing wait
// after wrong passwords, new users, passwords and deletion with everything a user owns.
#include "testdb.h"
#include "users.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::test;

Q_DECLARE_METATYPE(LoginOutcome)

namespace {

// The fixed clock time each TestDb here starts with; the wait test sets the clock to offsets from
// it in seconds.
const QDateTime t0(QDate(2026, 3, 2), QTime(10, 0));

// Appends a row to a table file without record rules; fails the test when it is not stored.
void add_row(DataModule& dm, const QString& path, const QList<QPair<QString, QVariant>>& values) {
    // A cursor of its own on the engine, so test rows are written without moving the DataModule's
    // shared cursors.
    Cursor c(dm.engine);
    c.set_path(path);
    c.open();
    c.append();
    for (const auto& f : c.def().fields) { // required columns get a plain value first
        // AutoInc columns are left for the engine to number.
        if (!f.required || f.type == FieldType::AutoInc)
            continue;
        switch (f.type) {
        case FieldType::String:
            c.set_value(f.name, QString());
            break;
        case FieldType::Date:
            c.set_value(f.name, QDate(2026, 1, 1));
            break;
        case FieldType::Logical:
            c.set_value(f.name, false);
            break;
        default:
            c.set_value(f.name, 0);
        }
    }
    // These run after the placeholders, so a given value replaces the placeholder of a required
    // column with the same name.
    for (const auto& [col, v] : values)
        c.set_value(col, v);
    // QVERIFY only returns from add_row, so the calling test goes on but is marked failed.
    QVERIFY(c.post());
}

// Reads one column of a user's Stamm row as text; a missing row gives the marker instead of an
// empty string, so an empty password and a missing user cannot be mixed up. A logical value reads
// as "true" or "false".
QString stamm_value(DataModule& dm, int user, const char* column) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Stamm));
    c.open();
    c.set_filter(QStringLiteral("Mandant = %1").arg(user));
    return c.is_empty() ? QStringLiteral("<kein Datensatz>")
                        : c.value(QString::fromLatin1(column)).toString();
}

// Each test builds its own fixture. db is declared before users, so the database exists when
// UserService is built on its DataModule and port.
struct Fx {
    TestDb db{t0};
    UserService users{db.dm(), db.port()};
    DataModule& dm() { return db.dm(); }

    // A new user with names; `password` stored as the window stores it. User 1 stays current.
    int user(const QString& vorname, const QString& name, const QString& password = {}) {
        const int n = users.create_user();
        name_user(n, vorname, name);
        // An empty password is skipped because set_password with an empty text removes the
        // password.
        if (!password.isEmpty())
            users.set_password(n, password);
        users.Benutzer_setzen(1);
        return n;
    }
    void name_user(int n, const QString& vorname, const QString& name) {
        Cursor& u = dm().T_Stamm1;
        u.set_filter(QStringLiteral("Mandant = %1").arg(n));
        u.edit();
        u.set_value(u"Vorname", vorname);
        u.set_value(u"Name", name);
        QVERIFY(u.post());
        dm().set_user_filter();
    }

    // A trip of the user with one station, one receipt and a row in each side table.
    void trip(int user, int reise_id) {
        // Station and receipt are linked by ReiseStation_ID = reise_id * 10, e.g. trip 201 gets
        // station 2010. Each call adds exactly one row to each of six files, which the deletion
        // test subtracts per trip.
        const QDate day(2026, 2, 10);
        add_row(dm(), dm().table_path(Table::Reise),
                {{"Mandant", user}, {"Reise_ID", reise_id}, {"Datum_von", day}});
        add_row(dm(), dm().table_path(Table::ReiseStation),
                {{"Reise_ID", reise_id}, {"ReiseStation_ID", reise_id * 10}, {"Datum_von", day}});
        add_row(dm(), dm().table_path(Table::Ausgaben),
                {{"Reise_ID", reise_id}, {"ReiseStation_ID", reise_id * 10}, {"Typ", 10}});
        add_row(dm(), dm().side_table_path(SideTable::ReiseTag),
                {{"Reise_ID", reise_id}, {"Datum", day}, {"Frueh", true}});
        add_row(dm(), dm().side_table_path(SideTable::ReiseOpt),
                {{"Reise_ID", reise_id}, {"Uebernachtung", QStringLiteral("ja")}});
        add_row(dm(), dm().side_table_path(SideTable::DatevExport),
                {{"Mandant", user}, {"Reise_ID", reise_id}, {"Exportiert_am", t0}});
    }

    // Everything else a user owns or shares.
    void belongings(int user) {
        // One row per user in each of six files: Kunde, StammOpt and DatevEinstellungen rows must
        // go with the user, while Fahrzeug, Startort and Fahrtenbuch rows must stay. Beraternummer
        // 1000 + user keeps the rows apart.
        add_row(dm(), dm().table_path(Table::Kunde),
                {{"Mandant", user}, {"Kunde", QStringLiteral("Kunde von %1").arg(user)}});
        add_row(dm(), dm().table_path(Table::Fahrzeug),
                {{"Mandant", user}, {"PKW", QStringLiteral("Wagen %1").arg(user)}});
        add_row(dm(), dm().table_path(Table::Startort),
                {{"Mandant", user}, {"Startort", QStringLiteral("Ort %1").arg(user)}});
        add_row(dm(), dm().table_path(Table::Fahrtenbuch),
                {{"Mandant", user}, {"Fahrzeug", QStringLiteral("Wagen %1").arg(user)}});
        add_row(dm(), dm().side_table_path(SideTable::StammOpt),
                {{"Mandant", user}, {"Dreimonatsfrist", false}});
        add_row(dm(), dm().side_table_path(SideTable::DatevEinstellungen),
                {{"Mandant", user}, {"Beraternummer", 1000 + user}});
    }

    // Rows per table file: what deletion may and may not touch.
    QMap<QString, int> rows() {
        // Keyed by file name over every table and side table, so one QCOMPARE of the whole map
        // catches a row lost or left in any file.
        QMap<QString, int> m;
        auto add = [&](const QString& path) {
            Cursor c(dm().engine);
            c.set_path(path);
            c.open();
            m[QFileInfo(path).fileName()] = c.record_count();
        };
        for (Table t : all_tables())
            add(dm().table_path(t));
        for (SideTable t : all_side_tables())
            add(dm().side_table_path(t));
        return m;
    }
};

} // namespace

class TestUsers : public QObject {
    Q_OBJECT

private slots:
    // An empty stored text means fx.user sets no password at all.
    void log_in_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<LoginOutcome>("outcome");
        QTest::newRow("no password, empty field") << ""
                                                  << "" << LoginOutcome::LoggedIn;
        QTest::newRow("no password, any text is wrong") << ""
                                                        << "x" << LoginOutcome::WrongPassword;
        QTest::newRow("right password") << "Geheim7!"
                                        << "Geheim7!" << LoginOutcome::LoggedIn;
        QTest::newRow("compared case-sensitively") << "Geheim7!"
                                                   << "geheim7!" << LoginOutcome::WrongPassword;
        QTest::newRow("empty field for a password") << "Geheim7!"
                                                    << "" << LoginOutcome::WrongPassword;
        QTest::newRow("umlauts") << "Größe-ß"
                                 << "Größe-ß" << LoginOutcome::LoggedIn;
    }

    // The password is checked before anything changes: the chosen user becomes current and is
    // stored as the last user only on a match.
    void log_in() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(LoginOutcome, outcome);
        Fx fx;
        fx.name_user(1, QStringLiteral("Anna"), QStringLiteral("Adler"));
        const int berta = fx.user(QStringLiteral("Berta"), QStringLiteral("Bauer"), stored);
        fx.db.port().clear();
        QCOMPARE(fx.users.has_password(berta), !stored.isEmpty());

        const LoginResult r = fx.users.log_in(berta, typed);
        QCOMPARE(r.outcome, outcome);
        const bool match = outcome == LoginOutcome::LoggedIn;
        // On a mismatch user 1 stays current, because fx.user switched back to 1.
        QCOMPARE(fx.dm().current_user, match ? berta : 1);
        // The last user is kept in user 1's Stamm row, whoever logs in.
        QCOMPARE(stamm_value(fx.dm(), 1, "Letzter_Nutzer"), QString::number(match ? berta : 1));
        QCOMPARE(fx.dm().T_Stamm1.filter(), QStringLiteral("Mandant = %1").arg(match ? berta : 1));
        QCOMPARE(fx.dm().T_Reise1.filter(), QStringLiteral("Mandant = %1").arg(match ? berta : 1));
        QCOMPARE(fx.db.port().texts(),
                 match ? QStringList()
                       : QStringList{"Fehler: Falsches Passwort. Benutzer wurde nicht gewechselt"});
        // never the password itself, only its salted hash
        const QString hash = stamm_value(fx.dm(), berta, "Password");
        // Without a password both hash columns stay empty.
        QCOMPARE(hash.isEmpty(), stored.isEmpty());
        if (!stored.isEmpty()) {
            QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
            // Password2 holds the same hash as Password.
            QCOMPARE(stamm_value(fx.dm(), berta, "Password2"), hash);
        }
    }

    // The expected wait starts at 5 s at five failures and doubles with each further one: 6 gives
    // 10, 7 gives 20, 10 gives 5 * 2^5 = 160; 11 would give 320 and is capped at 300.
    void delay_after_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        QTest::newRow("four wrong: no wait") << 4 << 0;
        QTest::newRow("five wrong") << 5 << 5;
        QTest::newRow("six") << 6 << 10;
        QTest::newRow("seven") << 7 << 20;
        QTest::newRow("ten") << 10 << 160;
        QTest::newRow("eleven: at most five minutes") << 11 << 300;
        QTest::newRow("a hundred") << 100 << 300;
    }
    void delay_after() {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        // delay_after is called on the class, so it needs neither a service nor the clock.
        QCOMPARE(UserService::delay_after(failures), seconds);
    }

    // After five wrong passwords in a row a try is taken only after the wait, not even checked
    // before; the wait grows with every further wrong password and a match ends it.
    void wrong_passwords_in_a_row_slow_further_tries() {
        // The fifth failure is counted from t0, the clock TestDb was given, so its 5 s wait ends
        // at t0 + 5.
        Fx fx;
        const int berta = fx.user(QStringLiteral("Berta"), QStringLiteral("Bauer"), "richtig");
        for (int i = 0; i < 4; ++i)
            QCOMPARE(fx.users.log_in(berta, "falsch").outcome, LoginOutcome::WrongPassword);
        QCOMPARE(fx.users.wait_seconds(), 0);
        const LoginResult fifth = fx.users.log_in(berta, "falsch");
        QCOMPARE(fifth.outcome, LoginOutcome::WrongPassword);
        QCOMPARE(fifth.wait_seconds, 5);
        fx.db.port().clear();

        // At t0 + 3 the right password is refused unchecked, with 5 - 3 = 2 s left.
        Clock::set_fixed(t0.addSecs(3));
        const LoginResult early = fx.users.log_in(berta, "richtig");
        QCOMPARE(early.outcome, LoginOutcome::MustWait);
        QCOMPARE(early.wait_seconds, 2);
        QCOMPARE(fx.db.port().texts(),
                 QStringList{"Fehler: Zu viele falsche Passwörter. Bitte warten Sie noch 2 "
                             "Sekunden und versuchen Sie es dann erneut."});
        QCOMPARE(fx.dm().current_user, 1);
        QCOMPARE(fx.users.failures_in_a_row(), 5); // a refused try is no wrong password

        // At t0 + 5 the wait is over; a wrong password now is the sixth, so the next wait is 10 s
        // and ends at t0 + 15.
        Clock::set_fixed(t0.addSecs(5));
        QCOMPARE(fx.users.log_in(berta, "falsch").wait_seconds, 10);
        // At t0 + 14 one second is left, so even the right password is refused.
        Clock::set_fixed(t0.addSecs(14));
        QCOMPARE(fx.users.log_in(berta, "richtig").outcome, LoginOutcome::MustWait);
        // At t0 + 15 the try is checked; the match resets counter and wait.
        Clock::set_fixed(t0.addSecs(15));
        QCOMPARE(fx.users.log_in(berta, "richtig").outcome, LoginOutcome::LoggedIn);
        QCOMPARE(fx.users.failures_in_a_row(), 0);
        QCOMPARE(fx.users.wait_seconds(), 0);
        QCOMPARE(fx.dm().current_user, berta);
    }

    // New users get the initial values, the default groups and become current; the list is in
    // German collation, a user without names shows his number.
    void new_users_and_the_list() {
        // User 1 and three users through fx.user take numbers 1 to 4, so the next new user is 5.
        Fx fx;
        fx.name_user(1, QStringLiteral("Anna"), QStringLiteral("Zorn"));
        fx.user(QStringLiteral("Ömer"), QStringLiteral("Yilmaz"));
        fx.user(QStringLiteral("Olaf"), QStringLiteral("Adler"));
        fx.user(QStringLiteral("Paul"), QStringLiteral("Pohl"));
        fx.db.port().clear();
        const int n = fx.users.create_user();
        QCOMPARE(n, 5);
        QCOMPARE(fx.dm().current_user, 5);
        // The new user also becomes the last user stored in user 1's row.
        QCOMPARE(stamm_value(fx.dm(), 1, "Letzter_Nutzer"), QStringLiteral("5"));
        QCOMPARE(stamm_value(fx.dm(), 5, "auton"), QStringLiteral("5"));
        QCOMPARE(stamm_value(fx.dm(), 5, "Reisedauer"), QStringLiteral("7"));
        QCOMPARE(stamm_value(fx.dm(), 5, "Spesenbuchen"), QStringLiteral("true"));
        // A new user gets ten customer groups, one of them named 'keine'.
        QCOMPARE(count(fx.dm(), Table::Kundengr, QStringLiteral("Mandant = 5")), 10);
        QCOMPARE(count(fx.dm(), Table::Kundengr,
                       QStringLiteral("Mandant = 5 and Kundengruppe = "
                                      "'keine'")),
                 1);
        // User 5 has no names and is listed as "Benutzer 5", so it sorts under B. German collation
        // puts Ömer beside Olaf, and l before m sets Olaf first; byte order would put Ö after P.
        QStringList names;
        for (const UserEntry& e : fx.users.users())
            names << QStringLiteral("%1 %2").arg(e.number).arg(e.name);
        // Ö beside O, before P
        QCOMPARE(names, (QStringList{"1 Anna Zorn", "5 Benutzer 5", "3 Olaf Adler", "2 Ömer Yilmaz",
                                     "4 Paul Pohl"}));
        // Creating users shows no messages.
        QCOMPARE(fx.db.port().texts(), QStringList());
    }

    // An empty text clears both hash columns, after which an empty field logs in.
    void password_is_stored_as_hash_and_removed_by_empty() {
        Fx fx;
        const int berta = fx.user(QStringLiteral("Berta"), QStringLiteral("Bauer"));
        fx.users.set_password(berta, QStringLiteral("neu"));
        QVERIFY(stamm_value(fx.dm(), berta, "Password").startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(fx.users.has_password(berta));
        fx.users.set_password(berta, QString());
        QCOMPARE(stamm_value(fx.dm(), berta, "Password"), QString());
        QCOMPARE(stamm_value(fx.dm(), berta, "Password2"), QString());
        QVERIFY(!fx.users.has_password(berta));
        QCOMPARE(fx.users.log_in(berta, QString()).outcome, LoginOutcome::LoggedIn);
    }

    // User 1 holds the counters: his deletion is refused before anything of his is deleted.
    void user_1_is_refused_before_anything_is_deleted() {
        Fx fx;
        fx.name_user(1, QStringLiteral("Anna"), QStringLiteral("Adler"));
        fx.trip(1, 101);
        fx.belongings(1);
        // A snapshot of all files, so the later comparison proves nothing at all was deleted.
        const auto before = fx.rows();
        fx.db.port().clear();
        QVERIFY(!fx.users.delete_user(1));
        QCOMPARE(fx.db.port().texts(),
                 QStringList{"Fehler: Dieser Benutzer kann nicht gelöscht werden."});
        QCOMPARE(fx.rows(), before);
    }

    // Deleting a user removes exactly his trips with stations, receipts and their side rows, his
    // customers, groups and settings rows; vehicles, start places and logbook entries stay, and
    // nothing of the other users is touched.
    void deletion_removes_exactly_his_rows() {
        Fx fx;
        fx.name_user(1, QStringLiteral("Anna"), QStringLiteral("Adler"));
        const int berta = fx.user(QStringLiteral("Berta"), QStringLiteral("Bauer"));
        const int carl = fx.user(QStringLiteral("Carl"), QStringLiteral("Christ"));
        for (int user : {1, berta, carl})
            fx.belongings(user);
        fx.trip(1, 101);
        fx.trip(berta, 201);
        fx.trip(berta, 202);
        fx.trip(carl, 301);
        QVERIFY(fx.users.log_in(berta, {}).outcome == LoginOutcome::LoggedIn);
        // Expected counts: minus 2 in each trip file for her two trips, minus 1 in stamm, kunde,
        // stammopt and datev, minus 10 in kundengr for the groups create_user gave her.
        auto expected = fx.rows();
        for (const char* file : {"reise.db", "reisestation.db", "ausgaben.db", "reisetag.db",
                                 "reiseopt.db", "datev_export.db"})
            expected[QString::fromLatin1(file)] -= 2; // his two trips
        for (const char* file : {"stamm.db", "kunde.db", "stammopt.db", "datev.db"})
            expected[QString::fromLatin1(file)] -= 1;
        expected[QStringLiteral("kundengr.db")] -= 10;

        QVERIFY(fx.users.delete_user(berta));
        QCOMPARE(fx.rows(), expected);
        for (Table t : {Table::Stamm, Table::Reise, Table::Kunde, Table::Kundengr})
            QCOMPARE(count(fx.dm(), t, QStringLiteral("Mandant = %1").arg(berta)), 0);
        for (Table t : {Table::Fahrzeug, Table::Startort, Table::Fahrtenbuch})
            QCOMPARE(count(fx.dm(), t, QStringLiteral("Mandant = %1").arg(berta)), 1);
        // Her stations 2010 and 2020 belong to trips 201 and 202.
        QCOMPARE(count(fx.dm(), Table::ReiseStation,
                       QStringLiteral("Reise_ID >= 201 and "
                                      "Reise_ID <= 202")),
                 0);
        // Carl's receipt on trip 301 stays.
        QCOMPARE(count(fx.dm(), Table::Ausgaben, QStringLiteral("Reise_ID = 301")), 1);
        QCOMPARE(fx.dm().current_user, 1);
        QCOMPARE(stamm_value(fx.dm(), 1, "Letzter_Nutzer"), QStringLiteral("1"));
        QCOMPARE(fx.dm().T_Reise1.filter(), QStringLiteral("Mandant = 1"));
        QVERIFY(!fx.users.delete_user(berta)); // gone: nothing more to do
    }

    void questions() {
        Fx fx;
        const int berta = fx.user(QStringLiteral("Berta"), QStringLiteral("O'Brien"));
        fx.db.port().clear();
        // Each answer_next queues one Yes for the next question; ask_delete below gets none and
        // returns false, though its question is still shown.
        fx.db.port().answer_next(Answer::Yes);
        QVERIFY(fx.users.ask_new_user());
        QVERIFY(!fx.users.ask_delete());
        fx.db.port().answer_next(Answer::Yes);
        QVERIFY(fx.users.ask_delete_user(berta));
        // The name in the third question comes from the user's Vorname and Name, apostrophe
        // included.
        QCOMPARE(fx.db.port().texts(),
                 (QStringList{"Achtung: Benutzer wirklich neu anlegen?",
                              "Achtung: Benutzer wirklich löschen? Alle Daten dieses Benutzers "
                              "gehen unwiederbringlich verloren!",
                              "Achtung: Wollen Sie den Benutzer Berta O'Brien wirklich löschen? "
                              "Alle Daten dieses Benutzers gehen unwiederbringlich verloren!"}));
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
