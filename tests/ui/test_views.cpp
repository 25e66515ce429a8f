/*
 * Drives the main window through UiFixture to check the trip list, the station tree, the switch
 * command between form and receipt grid, and the country, customer and vehicle lists. Each test
 * builds a fresh fixture, seeds trips, rates, customers or vehicles into the data module, and then
 * calls start() to build the window. It then acts through clicks, key presses, triggered actions
 * or sent events, and compares widget texts, focus, scroll ranges and the current record of
 * T_Reise1. No state carries from one test to the next.
 */
#include "ui_fixture.h"

#include "rates.h"

#include <QHeaderView>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;
using St = UiFixture::Station;

// The trip list, the station tree, the switch command and the lookup lists.
class Views : public QObject {
    Q_OBJECT
private slots:
    void list_by_entry_and_back();
    void station_tree();
    void switch_focus_returns_to_field();
    void country_list_follows_trip_date();
    void vehicle_list();
    void small_screen();
    void lists_in_german_order();
    void wheel_over_a_field_scrolls_the_form();
    void fits_a_laptop_screen();
};

void Views::list_by_entry_and_back() {
    UiFixture f;
    // entered in this order, dated the other way round
    const int late =
        f.add_trip(QDate(2026, 2, 20), QDate(2026, 2, 20),
                   {{QDate(2026, 2, 20), QDate(2026, 2, 20), QStringLiteral("Spät"), 0, {}}});
    const int early =
        f.add_trip(QDate(2026, 2, 10), QDate(2026, 2, 10),
                   {{QDate(2026, 2, 10), QDate(2026, 2, 10), QStringLiteral("Früh"), 0, {}}});
    f.start();
    // The window opens on the trip that is last by date, so the trip entered first (20.02) is
    // current, not the one entered last.
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), late); // last by date
    // Switching to the list by entry puts the first-entered trip (20.02.2026) in row 0, so row 1
    // holds the early trip.
    f.cmd().nach_eingabe->trigger();
    QVERIFY(f.cmd().nach_eingabe->isChecked());
    QCOMPARE(f.area().page(), ExpenseArea::ListPage);
    QCOMPARE(f.cmd().ausgaben->text(), QStringLiteral("» Liste »"));
    QTableView* list = f.trip_list();
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("20.02.2026"));
    QCOMPARE(list->model()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Fahrzeug"));
    // a click shows the row's trip; a double click returns to the form, ordered by date again
    const QRect second = list->visualRect(list->model()->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), early);
    QCOMPARE(f.form().kunde->currentText(), QStringLiteral("Früh"));
    // the arrow keys move through the trips as well
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), late);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), early);
    // The double click leaves the list, and the trip order goes back to the Datum_von index, so
    // Next from the 10.02 trip reaches the 20.02 trip.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(!f.cmd().nach_eingabe->isChecked());
    QVERIFY(f.area().page() != ExpenseArea::ListPage);
    QCOMPARE(f.dm().T_Reise1.index_name(), QStringLiteral("Datum_von"));
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), early);
    f.click(f.form().trip_nav, N::Next);
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), late);
}

void Views::station_tree() {
    UiFixture f;
    const QDate d3(2026, 3, 3), d4(2026, 3, 4);
    f.add_trip(d3, d4,
               {{d3, d3, QStringLiteral("A"), 0, {}}, {d4, d4, QStringLiteral("B"), 0, {}}});
    f.start();
    // Opening the tree relabels its button; the top item spans the trip's dates, and each station
    // is a child labelled with its dates and customer.
    QTest::mouseClick(f.form().tree_button, Qt::LeftButton);
    QCOMPARE(f.form().tree_button->text(), QStringLiteral("Schließen"));
    QTreeWidget* tree = f.w->findChild<QTreeWidget*>(QStringLiteral("stationTree"));
    QVERIFY(tree->isVisible());
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("03.03.2026 - 04.03.2026"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QTreeWidgetItem* b = tree->topLevelItem(0)->child(1);
    QCOMPARE(b->text(0), QStringLiteral("04.03.2026 - 04.03.2026 - B"));
    // Clicking the second child moves the form to station B.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(b).center());
    QCOMPARE(f.form().kunde->currentText(), QStringLiteral("B"));
    // editing the trip closes the tree
    f.click(f.form().trip_nav, N::Edit);
    QVERIFY(!tree->isVisible());
    QCOMPARE(f.form().tree_button->text(), QStringLiteral("Übersicht"));
    // Cancel ends the edit so the fixture does not have to discard it on teardown.
    f.click(f.form().trip_nav, N::Cancel);
}

void Views::switch_focus_returns_to_field() {
    UiFixture f;
    const QDate d3(2026, 3, 3);
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    f.click(f.form().trip_nav, N::Edit);
    f.click(f.form().station_nav, N::Edit);
    // The switch command is checked on the Parken tab with the station in edit mode.
    f.tab(QStringLiteral("&Parken"));
    QVERIFY(f.cmd().ausgaben->isEnabled());
    f.form().land->setFocus();
    // Processing events lets the focus reach the country box before the command is triggered, so
    // the command sees it as the field to return to.
    QApplication::processEvents();
    // The first trigger moves the focus into the receipt grid, and the second restores it to the
    // field that had it before.
    f.cmd().ausgaben->trigger();
    QCOMPARE(f.cmd().ausgaben->text(), QStringLiteral("» Reise »"));
    QVERIFY(f.grid()->hasFocus());
    f.cmd().ausgaben->trigger();
    QCOMPARE(f.cmd().ausgaben->text(), QStringLiteral("» Ausgaben »"));
    QVERIFY(f.form().land->hasFocus());
}

void Views::country_list_follows_trip_date() {
    UiFixture f;
    // Schweiz is valid only until the end of 2025, while Frankreich starts in 2026.
    f.add_rate(QStringLiteral("CH"), QStringLiteral("Schweiz"), QDate(2020, 1, 1),
               QDate(2025, 12, 31));
    f.add_rate(QStringLiteral("F"), QStringLiteral("Frankreich"), QDate(2026, 1, 1));
    f.add_trip(QDate(2025, 6, 2), QDate(2025, 6, 2),
               {{QDate(2025, 6, 2), QDate(2025, 6, 2), QStringLiteral("Alt"), 0, {}}});
    f.add_trip(QDate(2026, 2, 2), QDate(2026, 2, 2),
               {{QDate(2026, 2, 2), QDate(2026, 2, 2), QStringLiteral("Neu"), 0, {}}});
    f.start();
    QCOMPARE(f.form().land->findText(QStringLiteral("Schweiz")), -1); // not valid today
    // paging marks the list stale; editing the trip refills it for the trip's date
    f.click(f.form().trip_nav, N::First);
    f.click(f.form().trip_nav, N::Edit);
    QVERIFY(f.form().land->findText(QStringLiteral("Schweiz")) >= 0);
    f.click(f.form().trip_nav, N::Cancel);
    f.click(f.form().trip_nav, N::Last);
    f.click(f.form().trip_nav, N::Edit);
    QCOMPARE(f.form().land->findText(QStringLiteral("Schweiz")), -1);
    f.click(f.form().trip_nav, N::Cancel);
    // a trip outside the period of the rate set looked up last refills the list at once
    QVERIFY(get_Spesensatz(f.dm(), QStringLiteral("F"), QStringLiteral("02.03.2026")));
    f.click(f.form().trip_nav, N::First);
    QVERIFY(f.form().land->findText(QStringLiteral("Schweiz")) >= 0);
}

void Views::vehicle_list() {
    UiFixture f;
    Cursor& v = f.dm().T_Fahrzeug1;
    // One active vehicle without a plate of type 2, and one inactive vehicle with a plate of type
    // 1.
    for (auto [pkw, kz, aktiv, typ] :
         {std::tuple{"Roller", "", true, 2}, std::tuple{"Passat", "M-XY 1", false, 1}}) {
        v.append();
        v.set_value(u"PKW", QString::fromLatin1(pkw));
        v.set_value(u"PKW_KZ", QString::fromLatin1(kz));
        v.set_value(u"Aktiv", aktiv);
        v.set_value(u"Fahrzeug_Typ", typ);
        v.set_value(u"Firmen_PKW", false);
        v.post();
    }
    f.start();
    QComboBox* pkw = f.form().pkw;
    QVERIFY(pkw->findText(QStringLiteral("Roller")) >= 0);        // no plate: the description alone
    QCOMPARE(pkw->findText(QStringLiteral("Passat M-XY 1")), -1); // inactive
    f.click(f.form().trip_nav, N::Insert);
    // Choosing the vehicle copies its type (2) and company-car flag (false) into the trip being
    // inserted.
    f.choose(pkw, QStringLiteral("Roller"));
    QCOMPARE(f.dm().T_Reise1.as_int(u"Fahrzeug_Typ"), 2);
    QCOMPARE(f.dm().T_Reise1.as_bool(u"Firmen_PKW"), false);
    f.click(f.form().trip_nav, N::Cancel);
}

void Views::small_screen() {
    UiFixture f;
    const QDate d3(2026, 3, 3);
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    // the window opens within the screen and can be made smaller than its form
    QVERIFY(f.w->frameGeometry().height() <= f.w->screen()->availableGeometry().height());
    // The resize to 760 × 520 is kept exactly, and because that is below the form's size, the
    // central scroll area gets a vertical range.
    f.w->resize(760, 520);
    QApplication::processEvents();
    QCOMPARE(f.w->size(), QSize(760, 520));
    auto* scroll = f.w->findChild<QScrollArea*>(QStringLiteral("centralScroll"));
    QVERIFY(scroll);
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // F4 into the receipt grid below the form brings the grid into view
    f.click(f.form().trip_nav, N::Edit);
    f.click(f.form().station_nav, N::Edit);
    f.tab(QStringLiteral("&Tanken"));
    f.form().reiseziel->setFocus();
    QApplication::processEvents();
    // F4 from the destination field moves the focus into the receipt grid.
    QTest::keyClick(f.form().reiseziel, Qt::Key_F4);
    QApplication::processEvents();
    QVERIFY(f.grid()->hasFocus());
    // The grid's top edge, mapped into the scroll viewport, must be visible with at least 40
    // pixels below it.
    const QPoint top = f.grid()->mapTo(scroll->viewport(), QPoint(0, 0));
    QVERIFY2(top.y() >= 0 && top.y() < scroll->viewport()->height() - 40,
             qPrintable(QString::number(top.y())));
}

void Views::lists_in_german_order() {
    UiFixture f;
    // Ä sorts as A and Ö as O, and case is ignored, so Ägypten precedes Albanien and bäckerei
    // falls between Ärztehaus and Zander. Deutschland and Österreich come from the fixture's
    // constructor.
    f.add_rate(QStringLiteral("DJI"), QStringLiteral("Dschibuti"), QDate(2020, 1, 1));
    f.add_rate(QStringLiteral("DK"), QStringLiteral("Dänemark"), QDate(2020, 1, 1));
    f.add_rate(QStringLiteral("ET"), QStringLiteral("Ägypten"), QDate(2020, 1, 1));
    f.add_rate(QStringLiteral("AL"), QStringLiteral("Albanien"), QDate(2020, 1, 1));
    f.add_customer(QStringLiteral("Zander"), QString(), QStringLiteral("D"), 10);
    f.add_customer(QStringLiteral("Ärztehaus"), QString(), QStringLiteral("D"), 10);
    f.add_customer(QStringLiteral("Apotheke"), QString(), QStringLiteral("D"), 10);
    f.add_customer(QStringLiteral("bäckerei"), QString(), QStringLiteral("D"), 10);
    f.start();
    auto texts = [](QComboBox* box) {
        QStringList l;
        for (int i = 0; i < box->count(); ++i)
            l << box->itemText(i);
        return l;
    };
    QCOMPARE(texts(f.form().land),
             (QStringList{QStringLiteral("Ägypten"), QStringLiteral("Albanien"),
                          QStringLiteral("Dänemark"), QStringLiteral("Deutschland"),
                          QStringLiteral("Dschibuti"), QStringLiteral("Österreich")}));
    // Each item carries its country code as data, so row 2 (Dänemark) holds DK.
    QCOMPARE(f.form().land->itemData(2).toString(), QStringLiteral("DK"));
    QCOMPARE(texts(f.form().kunde),
             (QStringList{QStringLiteral("Apotheke"), QStringLiteral("Ärztehaus"),
                          QStringLiteral("bäckerei"), QStringLiteral("Zander")}));
}

void Views::wheel_over_a_field_scrolls_the_form() {
    UiFixture f;
    const QDate d3(2026, 3, 3);
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    // The window is made low enough that the form needs scrolling.
    f.w->resize(760, 420);
    QApplication::processEvents();
    f.click(f.form().trip_nav, N::Edit);
    f.click(f.form().station_nav, N::Edit);
    f.form().reiseziel->setFocus();
    auto* scroll = f.w->findChild<QScrollArea*>(QStringLiteral("centralScroll"));
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(0);
    const QString land = f.form().land->currentText();
    QComboBox* box = f.form().land;
    const QPointF at = box->rect().center();
    // One notch downward (angle delta −120) is sent to the country box, which does not have the
    // focus.
    QWheelEvent down(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(box, &down);
    // The wheel must not change the selection or the station's stored country (D from add_trip);
    // it scrolls the form instead.
    QCOMPARE(box->currentText(), land);
    QCOMPARE(f.dm().T_ReiseStation1.as_string(u"Land"), QStringLiteral("D"));
    QVERIFY(bar->value() > 0);
    // a focused field still takes the wheel
    QVERIFY(f.form().reiseziel->hasFocus());
}

void Views::fits_a_laptop_screen() {
    UiFixture f;
    // Seven one-day trips, each with six receipts of type 10, fill both the receipt grid and the
    // trip list.
    for (int day = 2; day <= 8; ++day) {
        const QDate d(2026, 2, day);
        f.add_trip(d, d, {{d, d, QStringLiteral("K%1").arg(day), 0, {10, 10, 10, 10, 10, 10}}});
    }
    f.start();
    // 1366 × 768 less a task bar and a window frame
    f.w->resize(1366 - 8, 768 - 40 - 30);
    QApplication::processEvents();
    QVERIFY2(f.w->minimumSizeHint().width() <= 1366 - 8,
             qPrintable(QString::number(f.w->minimumSizeHint().width())));
    auto* scroll = f.w->findChild<QScrollArea*>(QStringLiteral("centralScroll"));
    // At this size neither scroll bar may have a range, so the whole form fits.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    // Whole rows that fit the viewport: for example, 160 pixels at 30 per row gives 5.
    auto rows_shown = [](QTableView* v) {
        return v->viewport()->height() / v->verticalHeader()->defaultSectionSize();
    };
    f.tab(QStringLiteral("&Tanken"));
    QApplication::processEvents();
    QVERIFY2(rows_shown(f.grid()) >= 5, qPrintable(QString::number(rows_shown(f.grid()))));
    // The list by date must also show at least five rows on the list page.
    f.cmd().nach_datum->trigger();
    QApplication::processEvents();
    QCOMPARE(f.area().page(), ExpenseArea::ListPage);
    QVERIFY2(rows_shown(f.trip_list()) >= 5,
             qPrintable(QString::number(rows_shown(f.trip_list()))));
}

// Creates the application and runs each private slot of Views as one test.
QTEST_MAIN(Views)
#include "test_views.moc"
