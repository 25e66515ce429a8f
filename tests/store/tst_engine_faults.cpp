// The engine under faults: a second writer, a transaction that SQLite rolled back by itself, a
// transaction committed twice, a table file that is damaged or not ours.

#include "cursor.h"
#include "engine.h"
#include "table_definitions.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace velunda;

class TestEngineFaults : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Both table files live in the test object's temporary folder, which stays the same for every
    // test slot of this object.
    QString path() const { return tmp.filePath(QStringLiteral("reise.db")); }
    QString stations() const { return tmp.filePath(QStringLiteral("reisestation.db")); }

    // Appends one trip with the given Reise_ID and posts it. Append and post must both report
    // success. A thrown DbError passes on to the caller, and the second-writer test relies on
    // that.
    static void append_trip(Cursor& c, int id) {
        QVERIFY(c.append());
        c.set_value(u"Reise_ID", id);
        QVERIFY(c.post());
    }

private slots:
    // QtTest calls this before every test slot. Both files are removed and created empty again
    // from their table definitions, the one at path() as Reise and the other as ReiseStation, so
    // no test sees the records of another.
    void init() {
        for (const QString& p : {path(), stations()}) {
            QFile::remove(p);
            Engine().create_table(p, table_def(p == path() ? Table::Reise : Table::ReiseStation));
        }
    }

    void a_second_commit_throws() {
        Engine e;
        Cursor c(e);
        c.set_path(path());
        c.open();
        Transaction tx(e);
        append_trip(c, 1);
        tx.commit();
        // The first commit ended the transaction, so a second one is refused with DbError rather
        // than committing anything again. The depth stays at 0 and the single record stays stored.
        QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        QCOMPARE(e.transaction_depth(), 0);
        QCOMPARE(c.record_count(), 1);
    }

    // SQLite ends a transaction by itself after a full disk or an I/O error; the connection then
    // stores every further statement on its own. A ROLLBACK behind the engine's back leaves the
    // connection in exactly that state.
    void a_transaction_that_sqlite_rolled_back_stores_nothing_more() {
        Engine e;
        Cursor c(e), s(e);
        c.set_path(path());
        s.set_path(stations());
        c.open();
        s.open();
        {
            Transaction tx(e);
            append_trip(c, 1);
            {
                // The lease gives the raw connection the engine uses for the trip file. The
                // ROLLBACK on it ends SQLite's transaction while the engine's Transaction still
                // counts as open. The inner block returns the lease before the cursor writes
                // again.
                Lease l(e, path());
                e.exec(l.get(), QStringLiteral("ROLLBACK"));
            }
            // Each of the trips 2 to 4 must be refused with the German write-error text. cancel
            // takes the cursor out of its pending insert so that the next append can begin, and
            // refused ends at 3.
            int refused = 0;
            for (int id = 2; id <= 4; ++id) {
                try {
                    c.append();
                    c.set_value(u"Reise_ID", id);
                    c.post();
                } catch (const DbError& err) {
                    QCOMPARE(
                        err.text(),
                        QStringLiteral("Die Datenbank hat den Vorgang nach einem Schreibfehler "
                                       "abgebrochen; keine seiner Änderungen wurde "
                                       "gespeichert. Bitte prüfen Sie den freien Platz und "
                                       "die Schreibrechte des Datenbankordners und "
                                       "wiederholen Sie den Vorgang."));
                    ++refused;
                    c.cancel();
                }
            }
            QCOMPARE(refused, 3);
            // Committing the broken transaction throws as well, and leaving the block brings the
            // depth back to 0.
            QVERIFY_THROWS_EXCEPTION(DbError, tx.commit());
        }
        QCOMPARE(e.transaction_depth(), 0);
        // The next operation works again, and nothing of the failed one was stored.
        append_trip(c, 9);
        // A separate engine reads the file with connections of its own, so the count shows what
        // reached the disk. That is only trip 9, since trip 1 was rolled back and trips 2 to 4
        // were refused.
        Engine fresh;
        Cursor check(fresh);
        check.set_path(path());
        check.open();
        QCOMPARE(check.record_count(), 1);
        QCOMPARE(check.as_int(u"Reise_ID"), 9);
    }

    void a_second_writer_is_reported_in_german() {
        Engine e;
        Cursor c(e);
        c.set_path(path());
        c.open();
        // A second connection is opened straight through SQLite. BEGIN IMMEDIATE takes the write
        // lock on the file and holds it until the ROLLBACK below.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        try {
            append_trip(c, 1);
            QFAIL("stored beside another writer");
        } catch (const DbError& err) {
            QCOMPARE(err.text(),
                     QStringLiteral("Die Datenbank wird gerade von einem anderen Programm oder "
                                    "Fenster benutzt. Bitte warten Sie, bis es fertig ist, und "
                                    "versuchen Sie es dann erneut."));
            // Masking with 0xff strips an extended result code down to its primary code, so any
            // BUSY variant matches.
            QCOMPARE(err.code() & 0xff, SQLITE_BUSY);
        }
        // cancel drops the failed insert. Once the other connection has rolled back and closed,
        // trip 2 is stored and is the only record, since trip 1 never was.
        c.cancel();
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        append_trip(c, 2);
        QCOMPARE(c.record_count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestEngineFaults)
#include "tst_engine_faults.moc"
