// The data-management functions without the dialog: opening any table in the scratch cursor,
// filters only through the filter language, counting, index rebuild, the takeover choice, and
// the log-in of user 1 before the dialog opens.

#include "admin_login.h"
#include "data_management.h"
#include "testdb.h"

#include <QtTest>

using namespace velunda;
using velunda::test::TestDb;

namespace {

void add_vehicles(DataModule& dm) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Fahrzeug));
    c.open();
    for (const char* name : {"Golf", "Passat", "O'Brien"}) {
        c.append();
        c.set_value(u"Mandant", 1);
        c.set_value(u"PKW", QString::fromLatin1(name));
        c.post();
    }
}

} // namespace

class TestDataManagement : public QObject {
    Q_OBJECT

private slots:
    // Filters are expressions of the filter language; text that is no expression is refused
    // and changes neither the filter nor the table.
    void filters_data() {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("refused");
        QTest::newRow("none") << ""
                              << "3 Datensätze" << false;
        QTest::newRow("one") << "PKW = 'Golf'"
                             << "1 Datensätze" << false;
        QTest::newRow("quote") << "PKW = 'O''Brien'"
                               << "1 Datensätze" << false;
        QTest::newRow("or") << "PKW = 'Golf' or PKW = 'Passat'"
                            << "2 Datensätze" << false;
        QTest::newRow("sql") << "1=1; DROP TABLE fahrzeug"
                             << "3 Datensätze" << true;
        QTest::newRow("unknown column") << "Farbe = 'rot'"
                                        << "3 Datensätze" << true;
        QTest::newRow("subquery") << "PKW in (select name from sqlite_master)"
                                  << "3 Datensätze" << true;
    }
    void filters() {
        QFETCH(QString, expr);
        QFETCH(QString, count);
        QFETCH(bool, refused);
        TestDb t;
        add_vehicles(t.dm());
        DataManagement d(t.dm());
        d.open(Table::Fahrzeug);
        bool threw = false;
        try {
            d.set_filter(expr);
        } catch (const DbError&) {
            threw = true;
        }
        QCOMPARE(threw, refused);
        if (refused)
            QCOMPARE(d.cursor().filter(), QString());
        QCOMPARE(d.count_text(), count);
        QCOMPARE(test::count(t.dm(), Table::Fahrzeug), 3);
    }

    // "Lösche Indices" opens a table without its indexes; the rebuild makes each one anew from
    // its definition.
    void indexes() {
        TestDb t;
        DataManagement d(t.dm());
        d.open(Table::Ausgaben);
        const QStringList all = d.index_fields();
        QCOMPARE(all.first(), QStringLiteral("auton"));
        QVERIFY(all.contains(QStringLiteral("ReiseStation_ID;Datum;Typ")));
        d.rebuild_indexes();
        QCOMPARE(d.index_fields(), all);
        d.open(Table::Ausgaben, true);
        QCOMPARE(d.index_fields(), QStringList{QStringLiteral("auton")});
    }

    // Only trips, expenses, rates, customers and logbook entries are filled from an old file,
    // and never from a file of the database folder.
    void takeover_choice_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<bool>("offered");
        for (Table tb : all_tables())
            QTest::newRow(qPrintable(table_file(tb)))
                << int(tb)
                << (tb == Table::Reise || tb == Table::Ausgaben || tb == Table::Spesen ||
                    tb == Table::Kunde || tb == Table::Fahrtenbuch);
    }
    void takeover_choice() {
        QFETCH(int, table);
        QFETCH(bool, offered);
        QCOMPARE(DataManagement::offers_takeover(Table(table)), offered);
    }
    void takeover_refuses_the_live_table() {
        TestDb t;
        DataManagement d(t.dm());
        t.port().clear();
        const TakeoverResult r = d.fill_from(Table::Reise, t.dm().table_path(Table::Reise));
        QVERIFY(!r.opened);
        QVERIFY(QFileInfo::exists(t.dm().table_path(Table::Reise)));
        QCOMPARE(t.port().texts(),
                 QStringList{QStringLiteral("Fehler: Eine Tabelle des Datenbankverzeichnisses "
                                            "kann nicht übernommen werden. Kopieren Sie die alte "
                                            "Tabelle zuerst in ein anderes Verzeichnis.")});
    }

    // The dialog opens after the log-in of user 1 when user 1 has a password.
    void log_in_of_user1_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("typed"); // "-": cancelled
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QStringList>("messages");
        const QStringList wrong{QStringLiteral("Fehler: Das Passwort ist falsch.")};
        QTest::newRow("no password") << ""
                                     << "-" << true << QStringList();
        QTest::newRow("right") << "geheim"
                               << "geheim" << true << QStringList();
        QTest::newRow("wrong") << "geheim"
                               << "Geheim" << false << wrong;
        QTest::newRow("empty typed") << "geheim"
                                     << "" << false << wrong;
        QTest::newRow("cancelled") << "geheim"
                                   << "-" << false << QStringList();
    }
    void log_in_of_user1() {
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(bool, allowed);
        QFETCH(QStringList, messages);
        TestDb t;
        {
            Cursor u(t.dm().engine);
            u.set_path(t.dm().table_path(Table::Stamm));
            u.set_filter(QStringLiteral("Mandant = 1"));
            u.open();
            u.edit();
            u.set_value(u"Password", password_hash(password));
            u.post();
        }
        t.port().clear();
        int asked = 0;
        const bool ok = log_in_user1(t.dm(), [&]() -> std::optional<QString> {
            ++asked;
            return typed == u"-" ? std::nullopt : std::optional<QString>(typed);
        });
        QCOMPARE(ok, allowed);
        QCOMPARE(asked, password.isEmpty() ? 0 : 1);
        QCOMPARE(t.port().texts(), messages);
    }
};

QTEST_GUILESS_MAIN(TestDataManagement)
#include "tst_data_management.moc"
