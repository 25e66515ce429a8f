/*
 * Tests the receipt grid of the trip form through UiFixture. open_second_station seeds a trip with
 * two stations and opens the second for editing; each test then picks a receipt tab, types into
 * grid cells with grid_type and reads back the receipt cursor, the grid model in receipts() and
 * the stored rows through count(). Tab titles carry the & of their shortcut and are passed to
 * tab() that way. Receipts are stored by the receipt navigator, the station navigator, the Down
 * key or a tab change, and the tests check which of these store, drop or keep a row.
 */
#include "ui_fixture.h"

#include <QHeaderView>
#include <QLineEdit>

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;

// The receipt grid: date keys, saving on tab change, allowance tabs, the hospitality panel,
// "Beträge löschen" and the overview.
class Grid : public QObject {
    Q_OBJECT
private slots:
    void date_keys_data();
    void date_keys();
    void tab_change_saves_receipt();
    void insert_button_then_typing();
    void down_key_stores_and_opens_next();
    void allowance_tabs_are_read_only();
    void hospitality_panel();
    void clear_amounts();
    void overview_sums();
    void country_by_code_then_name_data();
    void country_by_code_then_name();
    void refused_cell_input_data();
    void refused_cell_input();
    void text_no_longer_than_its_column();
};

namespace {
// A trip 03.–05.03. whose second station (04.–05.03.) is opened for editing.
void open_second_station(UiFixture& f) {
    // Station A covers the 3rd, and station B the 4th and 5th; the + and - date keys below expect
    // B's range.
    const QDate d3(2026, 3, 3), d4(2026, 3, 4), d5(2026, 3, 5);
    f.add_trip(d3, d5,
               {{d3, d3, QStringLiteral("A"), 0, {}}, {d4, d5, QStringLiteral("B"), 0, {}}});
    f.start();
    f.click(f.form().trip_nav, N::Edit);
    f.click(f.form().station_nav, N::Last);
    // Last, then Edit, opens station B, which the customer check confirms.
    f.click(f.form().station_nav, N::Edit);
    QCOMPARE(f.form().kunde->currentText(), QStringLiteral("B"));
}
} // namespace

void Grid::date_keys_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDate>("date");
    // # is expected to give the 2nd, the same day the editing tests rebuild their dropdowns for; +
    // and - give the start and the end of the open station.
    QTest::newRow("# today") << QStringLiteral("#") << QDate(2026, 3, 2);
    QTest::newRow("+ start of the station") << QStringLiteral("+") << QDate(2026, 3, 4);
    QTest::newRow("- end of the station") << QStringLiteral("-") << QDate(2026, 3, 5);
}

void Grid::date_keys() {
    QFETCH(QString, key);
    QFETCH(QDate, date);
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("T&ickets"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    // A single key typed into the date cell sets the receipt's date.
    f.grid_type(0, ExpenseArea::Datum, key);
    QCOMPARE(f.dm().T_Ausgaben1.as_date(u"Datum"), date);
    // typed in the open cell editor as well
    f.grid_type(0, ExpenseArea::Datum, QStringLiteral("1") + key);
    QCOMPARE(f.dm().T_Ausgaben1.as_date(u"Datum"), date);
    f.click(f.receipt_nav(), N::Post);
    // The date is compared in dd.MM.yyyy form inside the filter string.
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 40 and Datum = '%1'")
                                          .arg(date.toString(QStringLiteral("dd.MM.yyyy")))),
             1);
}

void Grid::tab_change_saves_receipt() {
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("&Sonstiges"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("4"));
    f.grid_type(0, ExpenseArea::Name, QStringLiteral("Porto"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("3,20"));
    // The first cells typed leave the receipt in Insert, not yet stored.
    QCOMPARE(f.dm().T_Ausgaben1.state(), Cursor::State::Insert);
    // the amount reads as money, as typed
    QCOMPARE(f.receipts()->index(0, ExpenseArea::Bar).data().toString(), QStringLiteral("3,20"));
    // the tabs are locked while the receipt is open; the program's own tab change saves it
    QVERIFY(!f.tabs()->isEnabled());
    // The tabs are enabled by hand so that tab() can switch. The receipt is then stored without a
    // message, and the Parken list shows no rows.
    f.tabs()->setEnabled(true);
    f.tab(QStringLiteral("&Parken"));
    QVERIFY2(f.messages().isEmpty(), qPrintable(f.messages().join(u'\n')));
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 60 and Name = 'Porto'")), 1);
    QCOMPARE(f.receipts()->rowCount(), 0);
}

void Grid::insert_button_then_typing() {
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("&Hotel"));
    // the standard text comes with the first key typed into a receipt inserted by the button
    f.click(f.receipt_nav(), N::Insert);
    QVERIFY(f.dm().T_Ausgaben1.is_null(u"Name"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("5"));
    // Once a receipt number is typed, the Name cell holds the tab's standard text.
    QCOMPARE(f.receipts()->index(0, ExpenseArea::Name).data().toString(), QStringLiteral("Hotel"));
    f.click(f.receipt_nav(), N::Post);
    // one inserted and left untouched is not stored
    f.click(f.receipt_nav(), N::Insert);
    // A second receipt is inserted but left empty. Posting the station drops it, so only the first
    // receipt of this tab is counted.
    QCOMPARE(f.dm().T_Ausgaben1.state(), Cursor::State::Insert);
    f.click(f.form().station_nav, N::Post);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 20")), 1);
    QCOMPARE(
        f.count(Table::Ausgaben, QStringLiteral("Typ = 20 and BelegNr = 5 and Name = 'Hotel'")), 1);
}

void Grid::down_key_stores_and_opens_next() {
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("&Parken"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("4,50"));
    // Down stores the receipt with 4.5 in cash, inserts a new one and moves to row 1.
    QTest::keyClick(f.grid(), Qt::Key_Down);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 30 and Betrag_bar = 4.5")), 1);
    QCOMPARE(f.dm().T_Ausgaben1.state(), Cursor::State::Insert);
    QCOMPARE(f.receipts()->rowCount(), 2);
    QCOMPARE(f.grid()->currentIndex().row(), 1);
    f.grid_type(1, ExpenseArea::BelegNr, QStringLiteral("2"));
    f.grid_type(1, ExpenseArea::Bar, QStringLiteral("3"));
    // while the cell editor is still open, too
    QTableView* g = f.grid();
    g->setCurrentIndex(g->model()->index(1, ExpenseArea::Zuordnung));
    g->setFocus();
    // Typing P into the current cell opens its editor, which takes the focus; the rest of the word
    // and Down then go to that editor.
    QTest::keyClick(g, 'P');
    QWidget* editor = QApplication::focusWidget();
    QVERIFY(editor != g);
    QTest::keyClicks(editor, QStringLiteral("rojekt"));
    QTest::keyClick(editor, Qt::Key_Down);
    // Down from the open editor first commits the typed text, so the stored receipt holds
    // "Projekt".
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 30 and Zuordnung = 'Projekt'")), 1);
    // the new empty one is dropped when nothing is typed into it
    f.click(f.form().station_nav, N::Post);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Typ = 30")), 2);
}

void Grid::allowance_tabs_are_read_only() {
    UiFixture f;
    open_second_station(f);
    QVERIFY(f.tabs()->isTabVisible(6)); // Spesenbuchen is on for a new user
    f.tab(QStringLiteral("Spesen"));
    // An allowance tab disables the grid, hides the receipt navigator and narrows or hides the
    // columns it does not use.
    QVERIFY(!f.grid()->isEnabled());
    QVERIFY(!f.receipt_nav()->isVisible());
    QTableView* g = f.grid();
    QCOMPARE(g->columnWidth(ExpenseArea::BelegNr), 1);
    QVERIFY(g->isColumnHidden(ExpenseArea::MwSt));
    QVERIFY(g->isColumnHidden(ExpenseArea::Anzeige));
    QCOMPARE(g->columnWidth(ExpenseArea::Name), 286);
    // Back on Hotel the grid is enabled again with a different set of columns, so the layout is
    // set for each tab.
    f.tab(QStringLiteral("&Hotel"));
    QVERIFY(g->isEnabled());
    QCOMPARE(g->columnWidth(ExpenseArea::Name), 107); // beside a country column that shows names
    QVERIFY(!g->isColumnHidden(ExpenseArea::FP));
    QVERIFY(g->isColumnHidden(ExpenseArea::SB));
}

void Grid::hospitality_panel() {
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("Be&wirtung"));
    QTableView* g = f.grid();
    QVERIFY(!g->isColumnHidden(ExpenseArea::Anzeige));
    // Only cash is typed; after the post, Name holds the tab's standard text.
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("80"));
    f.click(f.receipt_nav(), N::Post);
    QCOMPARE(f.receipts()->index(0, ExpenseArea::Name).data().toString(),
             QStringLiteral("Geschäftsessen"));
    // A click on the Anzeige cell opens the panel, narrows and disables the grid, fills in the
    // place and puts the focus on the occasion text.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                      g->visualRect(f.receipts()->index(0, ExpenseArea::Anzeige)).center());
    QVERIFY(f.area().findChild<QWidget*>(QStringLiteral("hospitalityPanel"))->isVisible());
    QCOMPARE(g->width(), 400);
    QVERIFY(!g->isEnabled());
    QCOMPARE(f.area().findChild<QLineEdit*>(QStringLiteral("hospOrt"))->text(),
             QStringLiteral("Ziel B")); // the station's destination
    // typing goes into the panel, and afterwards back into the grid, never into a trip field
    QVERIFY(f.area().findChild<QPlainTextEdit*>(QStringLiteral("hospAnlass"))->hasFocus());
    f.area()
        .findChild<QPlainTextEdit*>(QStringLiteral("hospPersonen"))
        ->setPlainText(QStringLiteral("Herr Huber"));
    // OK closes the panel, restores the grid's width, returns the focus to the grid and stores the
    // entry; Bewirtungs_Anzeige then holds "..." as its mark.
    QTest::mouseClick(f.area().findChild<QPushButton*>(QStringLiteral("hospOk")), Qt::LeftButton);
    QVERIFY(!f.area().findChild<QWidget*>(QStringLiteral("hospitalityPanel"))->isVisible());
    QCOMPARE(g->width(), 783);
    QVERIFY(g->hasFocus());
    QCOMPARE(f.count(Table::Ausgaben,
                     QStringLiteral("Bewirtungs_Anzeige = '...' and Bewirtungs_Ort = 'Ziel B'")),
             1);
    // OK with all three texts empty clears the mark
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                      g->visualRect(f.receipts()->index(0, ExpenseArea::Anzeige)).center());
    f.area().findChild<QPlainTextEdit*>(QStringLiteral("hospPersonen"))->clear();
    f.area().findChild<QPlainTextEdit*>(QStringLiteral("hospAnlass"))->clear();
    f.area().findChild<QLineEdit*>(QStringLiteral("hospOrt"))->clear();
    QTest::mouseClick(f.area().findChild<QPushButton*>(QStringLiteral("hospOk")), Qt::LeftButton);
    QCOMPARE(f.count(Table::Ausgaben,
                     QStringLiteral("Bewirtungs_Anzeige is null and Bewirtungs_Ort is null")),
             1);
}

void Grid::clear_amounts() {
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("&Tanken"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("7"));
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("50"));
    f.click(f.receipt_nav(), N::Post);
    QVERIFY(f.count(Table::Ausgaben, QStringLiteral("Betrag_bar = 50")) == 1);
    QVERIFY(f.grid()->actions().contains(f.clear_amounts()));
    QCOMPARE(f.clear_amounts()->text(), QStringLiteral("Beträge löschen"));
    // The action empties the cash amount, its EU value and the EU VAT, while the receipt number
    // and the name stay.
    f.clear_amounts()->trigger();
    f.click(f.receipt_nav(), N::Post);
    QCOMPARE(
        f.count(
            Table::Ausgaben,
            QStringLiteral(
                "BelegNr = 7 and Betrag_bar is null and BetragEU_bar is null and MwStEU is null")),
        1);
    QCOMPARE(f.count(Table::Ausgaben, QStringLiteral("Name = 'Tanken'")), 1);
}

void Grid::overview_sums() {
    UiFixture f;
    const int trip =
        f.add_trip(QDate(2026, 3, 3), QDate(2026, 3, 3),
                   {{QDate(2026, 3, 3), QDate(2026, 3, 3), QStringLiteral("A"), 0, {}}});
    // T_Reise2 is filtered to the seeded trip and its sums are set directly, so the overview shows
    // stored values without a calculation.
    Cursor& r = f.dm().T_Reise2;
    r.set_filter(QStringLiteral("Reise_ID = %1").arg(trip));
    r.edit();
    r.set_value(u"Summe_EU_Hotel_bar", 1234.5);
    r.set_value(u"Summe_Hotel_bar", 99.0);
    r.set_value(u"Auszahlungssumme_EU", -12.0);
    r.set_value(u"Reisedauer_num", 9.5);
    r.post();
    f.start();
    // Amounts use a point for thousands, a comma for decimals and the euro sign; a sum that was
    // never set shows as empty.
    QCOMPARE(f.area().findChild<QLabel*>(QStringLiteral("sum_Hotel_bar"))->text(),
             QStringLiteral("1.234,50 €"));
    QCOMPARE(f.area().findChild<QLabel*>(QStringLiteral("sum_Hotel_Rech"))->text(), QString());
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("auszahlbar"))->text(),
             QStringLiteral("-12,00 €"));
    // The duration of 9.5 shows as "9,50", without a currency sign.
    QCOMPARE(f.cost().findChild<QLabel*>(QStringLiteral("reisedauer"))->text(),
             QStringLiteral("9,50"));
    // a negative payout is shown light red
    QCOMPARE(f.cost()
                 .findChild<QLabel*>(QStringLiteral("auszahlbar"))
                 ->palette()
                 .color(QPalette::Window),
             QColor(255, 192, 192));
}

void Grid::country_by_code_then_name_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    // Input is matched first as a code, ignoring case, and only then as the start of a name; "Dä"
    // matches no code, so it gives DK by its name.
    QTest::newRow("a code exactly")
        << QStringLiteral("D") << QStringLiteral("D") << QStringLiteral("Deutschland");
    QTest::newRow("a code in small letters")
        << QStringLiteral("dz") << QStringLiteral("DZ") << QStringLiteral("Algerien");
    QTest::newRow("the start of a name")
        << QStringLiteral("Dä") << QStringLiteral("DK") << QStringLiteral("Dänemark");
}

void Grid::country_by_code_then_name() {
    QFETCH(QString, typed);
    UiFixture f;
    // Two rates are added, so Algerien and Dänemark exist besides Deutschland.
    f.add_rate(QStringLiteral("DZ"), QStringLiteral("Algerien"), QDate(2020, 1, 1));
    f.add_rate(QStringLiteral("DK"), QStringLiteral("Dänemark"), QDate(2020, 1, 1));
    open_second_station(f);
    f.tab(QStringLiteral("&Hotel"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    f.grid_type(0, ExpenseArea::Land, typed);
    // The cursor stores the code, while the cell shows the country's name.
    QTEST(f.dm().T_Ausgaben1.as_string(u"Land"), "code");
    QTEST(f.receipts()->index(0, ExpenseArea::Land).data().toString(), "shown");
    // the column is wide enough for the name it shows
    const QString shown = f.receipts()->index(0, ExpenseArea::Land).data().toString();
    // The Land column has to be at least as wide as "Deutschland" in the grid's font.
    QVERIFY(f.grid()->columnWidth(ExpenseArea::Land) >=
            f.grid()->fontMetrics().horizontalAdvance(QStringLiteral("Deutschland")));
    QVERIFY(!shown.isEmpty());
}

void Grid::refused_cell_input_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString expect = QStringLiteral("Fehler: Im Feld \"%1\" ist \"%2\" nicht zulässig.\r\n"
                                          "Erwartet wird %3.");
    const QString amount = QStringLiteral("ein Betrag ohne Währungszeichen, z. B. 12,50");
    const QString date = QStringLiteral("ein Datum in der Form TT.MM.JJJJ, z. B. 30.11.2026");
    const QString whole = QStringLiteral("eine ganze Zahl, z. B. 120");
    // Each row gives the column, its heading as it appears in the message, the typed text and the
    // expected form.
    const struct {
        const char* row;
        ExpenseArea::Col col;
        const char *title, *typed;
        QString expected;
    } rows[] = {
        {"amount with a currency sign", ExpenseArea::Bar, "Bar", "12,50 €", amount},
        {"amount in words", ExpenseArea::Rech, "Rechn.", "zwölf", amount},
        {"half a date", ExpenseArea::Datum, "Datum", "3.3.", date},
        {"receipt number in letters", ExpenseArea::BelegNr, "Bel.-Nr.", "abc", whole},
    };
    for (const auto& r : rows)
        QTest::newRow(r.row) << int(r.col) << QString::fromUtf8(r.typed)
                             << expect.arg(QString::fromUtf8(r.title), QString::fromUtf8(r.typed),
                                           r.expected);
}

void Grid::refused_cell_input() {
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("T&ickets"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    f.grid_type(0, ExpenseArea::Name, QStringLiteral("Bahn"));
    // The cursor field behind the column comes from the model's column list, so its value can be
    // compared before and after.
    const QString field = f.receipts()->columns()[col].field;
    const QVariant before = f.dm().T_Ausgaben1.value(field);
    f.grid_type(0, col, typed);
    QApplication::processEvents();
    QCOMPARE(f.messages(), QStringList{message});
    QCOMPARE(f.dm().T_Ausgaben1.value(field), before);
    // the cell is open again with what was typed, to be corrected
    auto* ed = qobject_cast<QLineEdit*>(f.grid()->indexWidget(f.receipts()->index(0, col)));
    QVERIFY(ed);
    QCOMPARE(ed->text(), typed);
}

void Grid::text_no_longer_than_its_column() {
    UiFixture f;
    open_second_station(f);
    f.tab(QStringLiteral("T&ickets"));
    f.grid_type(0, ExpenseArea::BelegNr, QStringLiteral("1"));
    f.grid_type(0, ExpenseArea::Name, QStringLiteral("Bahn"));
    const Cursor& a = f.dm().T_Ausgaben1;
    // The Name column's size comes from the receipt table's definition, and the cell editor's
    // maxLength must match it.
    const int size = a.def().fields[a.def().field_index(QStringLiteral("Name"))].size;
    QVERIFY(size > 0);
    const QModelIndex cell = f.receipts()->index(0, ExpenseArea::Name);
    f.grid()->setCurrentIndex(cell);
    f.grid()->edit(cell);
    auto* ed = qobject_cast<QLineEdit*>(f.grid()->indexWidget(cell));
    QVERIFY(ed);
    QCOMPARE(ed->maxLength(), size);
}

QTEST_MAIN(Grid)
#include "test_grid.moc"
