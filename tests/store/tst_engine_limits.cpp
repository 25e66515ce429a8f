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
        Transaction tx(e);
        for (int i = 1; i <= 3000; ++i) {
            c.append();
            c.set_value(u"Reise_ID", i);
            QVERIFY(c.post());
        }
        tx.commit();
        QStringList ors, ands;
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

    void number_texts_in_both_notations() {
        Engine e;
        const QString path = tmp.filePath(QStringLiteral("numbers.db"));
        e.create_table(path, def());
        Cursor c(e);
        c.set_path(path);
        c.open();
        c.append();
        const std::pair<const char*, double> cases[] = {
            {"1,234", 1.234}, {"1.234", 1.234}, {"1.234,5", 1234.5}, {"-0,5", -0.5}, {"12", 12}};
        for (const auto& [text, want] : cases) {
            c.set_value(u"Betrag", QString::fromLatin1(text));
            QCOMPARE(c.value(u"Betrag").toDouble(), want);
        }
        c.cancel();
    }
};

QTEST_GUILESS_MAIN(TestEngineLimits)
#include "tst_engine_limits.moc"
