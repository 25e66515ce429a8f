// A writer killed at any moment leaves every table file readable, with each transaction either
// fully stored (in both files) or not at all.

#include "cursor.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace velunda;

class TestCrash : public QObject {
    Q_OBJECT

private slots:
    void killed_writer_loses_nothing_committed_data() {
        QTest::addColumn<int>("commits_before_kill");
        QTest::newRow("early") << 1;
        QTest::newRow("later") << 8;
        QTest::newRow("much later") << 30;
    }

    void killed_writer_loses_nothing_committed() {
        QFETCH(int, commits_before_kill);
        QTemporaryDir tmp;
        int last_reported = 0;
        for (int round = 0; round < 2; ++round) { // the second round starts on the killed files
            QProcess p;
            p.start(QStringLiteral(CRASH_WRITER), {tmp.path()});
            QVERIFY(p.waitForStarted());
            int seen = 0;
            QByteArray pending;
            while (seen < commits_before_kill) {
                QVERIFY(p.waitForReadyRead(30000));
                pending += p.readAllStandardOutput();
                while (pending.contains('\n')) {
                    const int nl = pending.indexOf('\n');
                    const QByteArray line = pending.left(nl);
                    pending.remove(0, nl + 1);
                    last_reported = line.split(' ').value(1).toInt();
                    ++seen;
                }
            }
            p.kill(); // SIGKILL, in the middle of the next transaction
            QVERIFY(p.waitForFinished());
            pending += p.readAllStandardOutput();
            for (const QByteArray& line : pending.split('\n'))
                if (line.startsWith("committed"))
                    last_reported = line.split(' ').value(1).toInt();

            Engine e;
            Cursor trips(e), stations(e);
            trips.set_path(tmp.filePath(QStringLiteral("reise.db")));
            stations.set_path(tmp.filePath(QStringLiteral("reisestation.db")));
            trips.open();
            stations.open();
            const int n = trips.record_count();
            QVERIFY2(n >= last_reported,
                     qPrintable(QStringLiteral("%1 < %2").arg(n).arg(last_reported)));
            QCOMPARE(n % 50, 0);                  // whole transactions only
            QCOMPARE(stations.record_count(), n); // and in both files alike
            QVERIFY(e.check_table(trips.path()).isEmpty());
            QVERIFY(e.check_table(stations.path()).isEmpty());
            trips.last();
            QCOMPARE(trips.as_int(u"Reise_ID"), n);
        }
    }

    // Destroying an engine under a live cursor stops the program with the file's name
    // instead of corrupting the heap for a later, unrelated crash.
    void engine_destroyed_under_a_cursor_stops_at_once() {
        QTemporaryDir tmp;
        QProcess p;
        p.start(QStringLiteral(CRASH_WRITER), {tmp.path(), QStringLiteral("--orphan")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(p.readAllStandardError().contains("reise.db"));
    }
};

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
