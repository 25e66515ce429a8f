// The help menu and the "Hilfe" buttons of the main window open the right help page.

#include "help.h"
#include "help_viewer.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QTextBrowser>

using namespace velunda;

class TestHelpMenu : public QObject {
    Q_OBJECT

    static HelpViewer* viewer() {
        // Scans the top-level widgets for a visible help viewer and returns null when none is
        // shown, so the caller's QVERIFY fails instead of using a missing window.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* v = qobject_cast<HelpViewer*>(w); v && v->isVisible())
                return v;
        return nullptr;
    }

private slots:
    // The object column names either a menu action or a button; the test looks for an action first
    // and falls back to a button of that name.
    void entries_open_their_page_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("page");
        QTest::newRow("Index (F1)") << "hilfeIndex" << help::kContents;
        QTest::newRow("Quick Guide") << "quickGuide" << help::kQuickGuide;
        QTest::newRow("FAQ") << "faq" << help::kFaq;
        QTest::newRow("trip Hilfe") << "tripHelp" << help::kTrips;
        QTest::newRow("expense Hilfe") << "expenseHelp" << help::kExpenses;
    }
    void entries_open_their_page() {
        QFETCH(QString, object);
        QFETCH(QString, page);
        // Each row starts its own fixture and closes the viewer at its end, so the viewer found
        // next comes from this row's entry.
        test::UiFixture f;
        f.start();
        if (auto* a = f.w->findChild<QAction*>(object)) {
            QVERIFY(a->isEnabled());
            a->trigger();
        } else {
            auto* b = f.w->findChild<QAbstractButton*>(object);
            QVERIFY(b);
            QVERIFY(b->isEnabled());
            b->click();
        }
        HelpViewer* v = viewer();
        QVERIFY(v);
        QCOMPARE(v->browser()->source().fileName(), page);
        v->close();
    }

    void f1_is_the_index() {
        test::UiFixture f;
        f.start();
        QCOMPARE(f.w->findChild<QAction*>(QStringLiteral("hilfeIndex"))->shortcut(),
                 QKeySequence(Qt::Key_F1));
    }

    // The silent check is due ten seconds after the window was made.
    void update_timer_runs_once() {
        test::UiFixture f;
        f.start();
        // Found by object name; it must be running right after start and fire only once.
        auto* t = f.w->findChild<QTimer*>(QStringLiteral("updateTimer"));
        QVERIFY(t);
        QVERIFY(t->isActive());
        QVERIFY(t->isSingleShot());
        QCOMPARE(t->interval(), 10000);
    }

    void info_shows_the_folders() {
        test::UiFixture f;
        f.start();
        // Clearing the port drops the messages shown during start, so the one entry counted comes
        // from the info action.
        f.port().clear();
        f.w->findChild<QAction*>(QStringLiteral("info"))->trigger();
        QCOMPARE(f.port().shown.size(), size_t(1));
        QCOMPARE(f.port().shown[0].caption, QStringLiteral("Velunda Reisekosten - Info"));
        // Nothing follows the "Programmpfad: " label before the line break in this run.
        QVERIFY(f.port().shown[0].text.startsWith(
            QStringLiteral("Aktuelle Programmparameter:\r\n\r\nProgrammpfad: \r\n")));
    }
};

QTEST_MAIN(TestHelpMenu)
#include "test_help_menu.moc"
