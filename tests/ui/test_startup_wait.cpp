// The first start while another program holds the database (a long `recalc --all` of the
// command line): the window waits, says so, and stays closable.

#include "ui_fixture.h"

#include <QFile>
#include <QTimer>

#include <sqlite3.h>

using namespace velunda;
using namespace velunda::test;

namespace {

const QString kWaiting = QStringLiteral("Die Datenbank wird gerade von einem anderen Programm "
                                        "benutzt. Warte, bis es fertig ist ... (Exit beendet "
                                        "das Programm)");

// Another program's exclusive lock on the user table, as a writer committing a large
// transaction holds it.
struct OtherWriter {
    sqlite3* db = nullptr;
    explicit OtherWriter(const QString& file) {
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        locked = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    void finish() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
    ~OtherWriter() {
        finish();
        sqlite3_close(db);
    }
    bool locked = false;
};

// Starts the window; while its first pass waits, `then` acts. The status line seen meanwhile.
QString start_waiting(UiFixture& f, std::function<void(MainWindow&)> then) {
    QString shown;
    f.before_pass = [&](MainWindow& w) {
        QTimer::singleShot(300, &w, [&shown, &w, then] {
            shown = w.status_line();
            then(w);
        });
    };
    f.start();
    return shown;
}

} // namespace

class StartupWait : public QObject {
    Q_OBJECT
private slots:
    void closing_while_waiting_ends_the_start() {
        UiFixture f;
        OtherWriter other(f.dm().table_path(Table::Stamm));
        QVERIFY(other.locked);
        // Exit twice, as the status line asks, once the window says it waits.
        const QString shown = start_waiting(f, [](MainWindow& w) {
            w.commands().exit->trigger();
            w.commands().exit->trigger();
        });
        QCOMPARE(shown, kWaiting);
        QVERIFY(!f.w->isVisible());
        QVERIFY(!f.dm().startup_finished);
        QCOMPARE(f.port().texts(), QStringList());
    }

    void the_start_goes_on_when_the_other_program_is_done() {
        UiFixture f;
        OtherWriter other(f.dm().table_path(Table::Stamm));
        QVERIFY(other.locked);
        const QString shown = start_waiting(f, [&](MainWindow&) { other.finish(); });
        QCOMPARE(shown, kWaiting);
        QVERIFY(f.w->isVisible());
        QVERIFY(f.dm().startup_finished);
        QVERIFY(f.cmd().datei_menu->isEnabled());
        QCOMPARE(f.port().texts(), QStringList());
    }
};

QTEST_MAIN(StartupWait)
#include "test_startup_wait.moc"
