/*
 * Runs the rate-get command line against a test database with two rate sets for one country, a
 * closed one and an open-ended successor, and checks the output and the exit code. A found set
 * prints a header line and one CSV row with ISO dates, quoted text and a decimal point. A day with
 * no set prints nothing on stdout, an error on stderr and exits with 1. A missing date argument
 * exits with 2.
 */
#include "rates.h"
#include "testdb.h"

#include <QtTest>

using namespace velunda;
using velunda::test::run_cli;
using velunda::test::TestDb;

class TestRateGetCli : public QObject {
    Q_OBJECT
private slots:
    void prints_the_set_the_lookup_finds();
};

void TestRateGetCli::prints_the_set_the_lookup_finds() {
    TestDb db;
    {
        Cursor& c = db.dm().T_Spesen1;
        // With events off, the two rows are posted past the save rules.
        EventsOff off(c);
        for (const auto& [von, bis, ab] :
             {std::tuple{"01.01.2008", "31.12.2009", 20.0}, std::tuple{"01.01.2010", "", 30.5}}) {
            c.append();
            c.set_value(u"Land_kurz", QStringLiteral("F"));
            c.set_value(u"Land", QStringLiteral("Frankreich, \"Fr\""));
            c.set_value(u"Gueltig_von", parse_date(QString::fromLatin1(von)));
            if (*bis)
                c.set_value(u"Gueltig_bis", parse_date(QString::fromLatin1(bis)));
            // Every required field that is still null, except auto-increment fields, gets 0 so
            // that the post can succeed.
            for (const auto& f : c.def().fields)
                if (f.required && c.is_null(f.name) && f.type != FieldType::AutoInc)
                    c.set_value(f.name, 0.0);
            c.set_value(u"ab_24", ab);
            QVERIFY(c.post());
        }
    }
    const QString dir = db.db_dir();
    const auto r = run_cli({"--db", dir, "rate-get", "F", "15.06.2011"});
    QCOMPARE(r.code, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(QStringLiteral("auton,Gueltig_von,Gueltig_bis,Land_kurz,Land,")));
    // auton 2 is the second row appended. The comma and the quotes in Land force CSV quoting, with
    // the inner quotes doubled.
    QVERIFY2(lines[1].startsWith(QStringLiteral("2,2010-01-01,,F,\"Frankreich, \"\"Fr\"\"\",")),
             qPrintable(lines[1]));
    QVERIFY(lines[1].contains(QStringLiteral(",30.5,")));

    // The last day of the closed period still finds that set, so Gueltig_bis counts as inclusive.
    const auto closed = run_cli({"--db", dir, "rate-get", "F", "31.12.2009"});
    QCOMPARE(closed.code, 0);
    QVERIFY(closed.out.split(u'\n')[1].startsWith(QStringLiteral("1,2008-01-01,2009-12-31,F,")));

    const auto none = run_cli({"--db", dir, "rate-get", "F", "01.01.2007"});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.out, QString());
    QCOMPARE(none.err.trimmed(),
             QStringLiteral("Fehler: Für das Land 'F' gibt es zum 01.01.2007 keinen Spesensatz."));

    QCOMPARE(run_cli({"--db", dir, "rate-get", "F"}).code, 2);
}

QTEST_GUILESS_MAIN(TestRateGetCli)
#include "test_rate_get_cli.moc"
