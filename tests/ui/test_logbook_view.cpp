// The logbook view in the real main window, driven by clicks: the station entered once, the
// guards' messages, marking as deleted, the red line after a change past the program, and the
// view leaving when the trip is edited.

#include "grid_model.h"
#include "logbook_view.h"
#include "navigator.h"
#include "ui_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

using namespace velunda;
using namespace velunda::test;

class TestLogbookView : public QObject {
    Q_OBJECT
private slots:
    void journey();
};

void TestLogbookView::journey() {
    UiFixture f;
    const int trip =
        f.add_trip(QDate(2026, 3, 2), QDate(2026, 3, 3),
                   {{QDate(2026, 3, 2), QDate(2026, 3, 2), QStringLiteral("A"), 1010, {}},
                    {QDate(2026, 3, 3), QDate(2026, 3, 3), QStringLiteral("B"), 0, {}}});
    {
        Cursor& r = f.dm().T_Reise2;
        QVERIFY(r.locate(QStringLiteral("Reise_ID"), {trip}));
        r.edit();
        r.set_value(u"PKW", QStringLiteral("Golf M-EM 42"));
        r.post();
        Cursor& v = f.dm().T_Fahrzeug1;
        v.append();
        v.set_value(u"PKW", QStringLiteral("Golf"));
        v.set_value(u"PKW_KZ", QStringLiteral("M-EM 42"));
        v.post();
    }
    f.start();
    auto* view = f.w->findChild<LogbookView*>();
    QVERIFY(view);
    QAction* toggle = f.w->findChild<QAction*>(QStringLiteral("ansichtFahrtenbuch"));
    QVERIFY(toggle->isEnabled());
    toggle->trigger();
    QVERIFY(view->isVisible());
    QCOMPARE(view->vehicles->currentText(), QStringLiteral("Golf M-EM 42"));
    QVERIFY(view->enter_station->isEnabled());

    QTest::mouseClick(view->enter_station, Qt::LeftButton);
    QCOMPARE(f.count(Table::Fahrtenbuch, {}), 1);
    QVERIFY(!view->enter_station->isEnabled()); // the new entry is being completed
    QVERIFY(f.dm().T_Fahrtenbuch1.editing());
    f.click(view->nav, Navigator::Post);
    QVERIFY(!f.dm().T_Fahrtenbuch1.editing());
    QTest::mouseClick(view->enter_station, Qt::LeftButton); // the same station again
    QCOMPARE(f.count(Table::Fahrtenbuch, {}), 1);
    QCOMPARE(view->model->rowCount(), 1);
    QVERIFY(f.messages().isEmpty());

    f.click(view->nav, Navigator::Edit);
    QCOMPARE(f.messages(),
             QStringList{QStringLiteral("Achtung: Einträge können nicht nachträglich geändert "
                                        "werden.")});
    f.port().clear();
    f.port().answer_next(Answer::Yes);
    f.click(view->nav, Navigator::Delete);
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Achtung: Datensatz löschen?")});
    QCOMPARE(f.count(Table::Fahrtenbuch, QStringLiteral("Geloescht = 'True'")), 1);
    QCOMPARE(view->model->data(view->model->index(0, 8), Qt::DisplayRole).toString(),
             QStringLiteral("Ja"));
    QTest::mouseClick(view->enter_station, Qt::LeftButton); // again after the marking
    QCOMPARE(f.count(Table::Fahrtenbuch, {}), 2);
    f.click(view->nav, Navigator::Post);
    QVERIFY(view->chain_line->isHidden());

    // A change past the program shows on the view as a red line naming the entry.
    QCOMPARE(plain_sql(f.db.db_dir() + QStringLiteral("/fahrtenbuch.db"),
                       QStringLiteral("UPDATE fahrtenbuch SET Entfernung = 99 WHERE auton = 2")),
             QString());
    toggle->trigger();
    QVERIFY(!view->isVisible());
    toggle->trigger();
    QVERIFY(view->chain_line->isVisible());
    QCOMPARE(view->chain_line->text(),
             QStringLiteral("Prüfkette verletzt: Eintrag 2 wurde geändert: Entfernung 99 statt "
                            "10."));

    // Editing the trip disables the menu and puts the view away.
    f.cmd().aendern->trigger();
    QVERIFY(!f.cmd().fahrtenbuch_menu->isEnabled());
    QVERIFY(!toggle->isChecked());
    QVERIFY(!view->isVisible());
}

QTEST_MAIN(TestLogbookView)
#include "test_logbook_view.moc"
