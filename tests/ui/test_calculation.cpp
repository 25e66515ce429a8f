/*
 * Drives the main window through UiFixture the way a user would and checks what it shows of the
 * calculation. Each test builds its own fixture, and trips added with add_trip before start are
 * already there when the window opens. click, type, leave, tab and grid_type act on the form's
 * navigators, fields, tabs and expense grid. Results are read back from the message log, the
 * status line and list, labels of the cost area and record counts in the tables.
 */
#include "ui_fixture.h"

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;

// What the window shows of the calculation: the customer list after a station save, the
// station check's hint, and plausibility remarks in the status list.
class Calculation : public QObject {
    Q_OBJECT
private slots:
    void new_customer_offered_after_station_save();
    void station_check_failure_is_shown();
    void remarks_go_to_status_list();
};

void Calculation::new_customer_offered_after_station_save() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    // The customer is unknown before the test begins.
    QCOMPARE(t.kunde->findText(QStringLiteral("Neukunde KG")), -1);
    f.click(t.trip_nav, N::Insert);
    f.type(t.kunde, QStringLiteral("Neukunde KG"));
    f.leave(t.kunde);
    f.type(t.reiseziel, QStringLiteral("Passau"));
    f.type(t.anlass, QStringLiteral("Messe"));
    f.type(t.entfernung, QStringLiteral("190"));
    f.leave(t.entfernung);
    // Posting the station adds the customer to the combo box and stores one Kunde record carrying
    // the destination, the distance and Mandant 1. The trip itself is posted afterwards.
    f.click(t.station_nav, N::Post);
    QVERIFY(t.kunde->findText(QStringLiteral("Neukunde KG")) >= 0);
    QCOMPARE(
        f.count(Table::Kunde, QStringLiteral("Kunde = 'Neukunde KG' and Reiseziel = 'Passau' and "
                                             "Entfernung = 190 and Mandant = 1")),
        1);
    f.click(t.trip_nav, N::Post);
}

void Calculation::station_check_failure_is_shown() {
    UiFixture f;
    const QDate d3(2026, 3, 3), d5(2026, 3, 5);
    // The trip runs from 3 to 5 March but has stations only on the 3rd and the 5th, so the 4th has
    // none.
    f.add_trip(d3, d5,
               {{d3, d3, QStringLiteral("A"), 0, {}}, {d5, d5, QStringLiteral("B"), 0, {}}});
    f.start();
    f.click(f.form().trip_nav, N::Edit);
    // Posting after Edit runs the calculation, which stops at the missing day. The warning goes to
    // the messages, the status line shows the same text with the background 255, 128, 128, and the
    // payable amount stays 0,00 €.
    f.click(f.form().trip_nav, N::Post);
    const QString text = QStringLiteral("Für den 04.03.2026 existiert keine Reise-Station.\r\n"
                                        "Berechnung wurde abgebrochen.");
    QCOMPARE(f.messages(), QStringList{QStringLiteral("Achtung: ") + text});
    QVERIFY(f.w->status_line().startsWith(QStringLiteral("Für den 04.03.2026")));
    QVERIFY(f.w->status_text->styleSheet().contains(QStringLiteral("255, 128, 128")));
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("auszahlbar"))->text(),
             QStringLiteral("0,00 €"));
}

void Calculation::remarks_go_to_status_list() {
    UiFixture f;
    const QDate d3(2026, 3, 3);
    f.add_trip(d3, d3, {{d3, d3, QStringLiteral("A"), 0, {}}});
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    f.click(t.station_nav, N::Edit);
    f.tab(QStringLiteral("&Tanken"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("40"));
    // Posting the trip with a cash fuel receipt of 40 on the first grid row raises the
    // plausibility remark, and the trip is back in Browse state afterwards.
    f.click(t.trip_nav, N::Post); // no company car: fuel is paid with the mileage
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    const QString f2 = QStringLiteral(
        "Es liegen Tankrechnungen vor, aber es wurde nicht mit einem \r\nFirmenwagen gefahren? "
        "Diese Tankrechnungen werden nicht \r\nberücksichtigt, die Kosten sind mit der "
        "km-Pauschale abgegolten.");
    // The message keeps the line breaks of the text, while the list item shows it with the breaks
    // removed.
    QVERIFY(f.messages().contains(QStringLiteral("Achtung: ") + f2));
    QListWidget* list = f.area().findChild<QListWidget*>(QStringLiteral("statusList"));
    QVERIFY(list->count() >= 1);
    QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::white));
    // the remark reads as one sentence, wrapped within the list rather than cut off at its edge
    QCOMPARE(list->item(0)->text(),
             QStringLiteral("Es liegen Tankrechnungen vor, aber es wurde nicht mit einem "
                            "Firmenwagen gefahren? Diese Tankrechnungen werden nicht "
                            "berücksichtigt, die Kosten sind mit der km-Pauschale abgegolten."));
    f.tab(QStringLiteral("Übersi&cht"));
    // Fixing the list at 300 by 200 keeps the wrap test narrow. The item must fit within the
    // viewport width and span at least three text lines.
    list->setFixedSize(300, 200); // the page's layout would widen it again
    QApplication::processEvents();
    const QRect item = list->visualItemRect(list->item(0));
    QVERIFY(item.width() <= list->viewport()->width());
    QVERIFY(item.height() >= 3 * list->fontMetrics().height());
    // The fuel receipt is not counted, so the cash fuel sum is 0,00 €.
    QCOMPARE(f.area().findChild<QLabel*>(QStringLiteral("sum_Tanken_bar"))->text(),
             QStringLiteral("0,00 €"));
    // the next action of the trip navigator clears the list
    f.click(t.trip_nav, N::First);
    QCOMPARE(list->count(), 0);
}

QTEST_MAIN(Calculation)
#include "test_calculation.moc"
