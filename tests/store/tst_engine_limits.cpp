// Filters and values at the edges the exchange layer reaches: selections naming thousands of
// trips, numbers in German notation.

#include "cursor.h"
#include "engine.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace velunda;

class TestEngineLimits : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

    // A probe table of three fields, an auto-increment auton, an integer Reise_ID and a float
    // Betrag, with one index, Main, on auton.
    TableDef def() const {
        TableDef d;
        d.name = QStringLiteral("probe");
        d.fields = {{QStringLiteral("auton"), FieldType::AutoInc, 0, true},
                    {QStringLiteral("Reise_ID"), FieldType::Integer, 0, false},
                    {QStringLiteral("Betrag"), FieldType::Float, 0, false}};
        d.indexes = {{QStringLiteral("Main"), QStringLiteral("auton"), true, true}};
        return d;
    }

private slots:
    void long_or_and_chains_compile() {
        Engine e;
        const QString path = tmp.filePath(QStringLiteral("chain.db"));
        e.create_table(path, def());
        Cursor c(e);
        c.set_path(path);
        c.open();
        // All 3000 posts run inside one transaction.
        Transaction tx(e);
        for (int i = 1; i <= 3000; ++i) {
            c.append();
            c.set_value(u"Reise_ID", i);
            QVERIFY(c.post());
        }
        tx.commit();
        QStringList ors, ands;
        // ors holds 1500 equality terms, one for each even id from 2 to 3000, and ands holds 1500
        // inequality terms, one for each odd id from 1 to 2999. Either filter therefore leaves
        // exactly the 1500 even trips, and after the second the cursor stands on the first of
        // them, Reise_ID 2.
        for (int i = 2; i <= 3000; i += 2)
            ors << QStringLiteral("Reise_ID = %1").arg(i);
        for (int i = 0; i < 1500; ++i)
            ands << QStringLiteral("Reise_ID <> %1").arg(2 * i + 1);
        c.set_filter(QStringLiteral("Reise_ID > 0 and (") + ors.join(QStringLiteral(" or ")) +
                     u')');
        QCOMPARE(c.record_count(), 1500);
        c.set_filter(ands.join(QStringLiteral(" and ")));
        QCOMPARE(c.record_count(), 1500);
        QCOMPARE(c.as_int(u"Reise_ID"), 2);
    }

    void the_same_filter_again_reads_anew() {
        Engine e;
        const QString path = tmp.filePath(QStringLiteral("again.db"));
        e.create_table(path, def());
        Cursor c(e), other(e);
        for (Cursor* x : {&c, &other}) {
            x->set_path(path);
            x->open();
        }
        // c counts 0 here, and the two trips added next through the second cursor reach c only
        // when it reads again.
        c.set_filter(QStringLiteral("Reise_ID > 5"));
        QCOMPARE(c.record_count(), 0);
        for (int id : {7, 6}) {
            other.append();
            other.set_value(u"Reise_ID", id);
            QVERIFY(other.post());
        }
        c.last();
        // Setting the identical filter text again must still query anew. It finds 7 and 6 and
        // moves from the last record back to the first, trip 7, which was appended first.
        c.set_filter(QStringLiteral("Reise_ID > 5"));
        QCOMPARE(c.record_count(), 2);
        QCOMPARE(c.as_int(u"Reise_ID"), 7); // on the first record again
        // A filter that does not parse throws DbError and leaves the previous filter in place.
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_filter(QStringLiteral("Reise_ID >")));
        QCOMPARE(c.filter(), QStringLiteral("Reise_ID > 5"));
    }

    void date_times_read_back() {
        TableDef d = def();
        d.fields << FieldDef{QStringLiteral("Stempel"), FieldType::DateTime, 0, false};
        Engine e;
        const QString path = tmp.filePath(QStringLiteral("stamps.db"));
        e.create_table(path, d);
        Cursor c(e);
        c.set_path(path);
        c.open();
        const QDateTime stamps[] = {QDateTime(QDate(2026, 3, 29), QTime(1, 59, 59)),
                                    QDateTime(QDate(1999, 12, 31), QTime(23, 0, 5)),
                                    QDateTime(QDate(2026, 2, 28), QTime(0, 0))};
        // The three stamps, seconds included, must read back unchanged and in the order they were
        // posted.
        for (const QDateTime& dt : stamps) {
            c.append();
            c.set_value(u"Stempel", dt);
            QVERIFY(c.post());
        }
        int i = 0;
        for (c.first(); !c.eof(); c.next())
            QCOMPARE(c.as_datetime(u"Stempel"), stamps[i++]);
        // i counts the records walked from first to eof and must reach exactly 3.
        QCOMPARE(i, 3);
    }

    void number_texts_in_both_notations() {
        Engine e;
        const QString path = tmp.filePath(QStringLiteral("numbers.db"));
        e.create_table(path, def());
        Cursor c(e);
        c.set_path(path);
        c.open();
        c.append();
        // Text set into a float field is parsed in either notation. A comma is the decimal sign,
        // so 1,234 is 1.234. A lone dot is one too, so 1.234 stays 1.234. With both, the dot
        // groups thousands, so 1.234,5 is 1234.5.
        const std::pair<const char*, double> cases[] = {
            {"1,234", 1.234}, {"1.234", 1.234}, {"1.234,5", 1234.5}, {"-0,5", -0.5}, {"12", 12}};
        for (const auto& [text, want] : cases) {
            c.set_value(u"Betrag", QString::fromLatin1(text));
            QCOMPARE(c.value(u"Betrag").toDouble(), want);
        }
        // The record was never posted, and cancel discards it.
        c.cancel();
    }
};

QTEST_GUILESS_MAIN(TestEngineLimits)
#include "tst_engine_limits.moc"
