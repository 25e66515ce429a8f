/*
 * Drives the main window through UiFixture and checks, for each editing state of trips, stations
 * and receipts, which navigator buttons are shown, which menu commands are enabled and which
 * colours the fields take. Each test builds and starts its own fixture. Most reach their state by
 * clicks and typing rather than by writing tables, so the window's own save rules run. enter_trip
 * leaves one stored trip in browse state as the common start of several tests.
 */
#include "ui_fixture.h"

#include <QMenuBar>

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;

// The modes of the main window: which navigator buttons and commands each state offers.
class Modes : public QObject {
    Q_OBJECT
private slots:
    void no_trips();
    void first_trip_of_a_new_user();
    void browsing_trips();
    void new_station_keeps_grid_disabled();
    void must_save_after_receipt();
    void colours_of_editing();
};

namespace {
// A stored trip 02.03.–03.03.2026 with one station, entered through the window.
void enter_trip(UiFixture& f) {
    const FormWidgets t = f.form();
    // Insert starts a new trip in edit mode; only its end date is set here.
    f.click(t.trip_nav, N::Insert);
    f.pick_date(t.datum_bis, QDate(2026, 3, 3));
    f.leave(t.datum_bis);
    f.type(t.kunde, QStringLiteral("Kunde A"));
    f.type(t.reiseziel, QStringLiteral("Köln"));
    f.type(t.anlass, QStringLiteral("Besuch"));
    f.type(t.entfernung, QStringLiteral("50"));
    // Leaving the field commits the typed distance before the Post click.
    f.leave(t.entfernung);
    // the trip is stored, its new station waits for its own save
    f.click(t.trip_nav, N::Post);
    // The trip's first Post is refused with this warning because its new station is not yet saved;
    // the port records the message instead of showing a box.
    QCOMPARE(f.messages().value(0),
             QStringLiteral("Achtung: Bitte geben Sie vor dem Abspeichern der Reise die Daten der "
                            "Reisestation vollständig ein."));
    // Clears the recorded messages so later checks see only their own.
    f.port().clear();
    // The station is posted first; only then does the trip's Post succeed and return it to Browse.
    f.click(t.station_nav, N::Post);
    f.click(t.trip_nav, N::Post);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
}
} // namespace

void Modes::no_trips() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    QCOMPARE(t.trip_count->text(), QStringLiteral("0 Datensätze"));
    // An empty trip table still shows the movement, Insert, Post and Cancel buttons of the trip
    // navigator, while the station navigator offers only movement.
    QCOMPARE(t.trip_nav->shown(),
             (QList<N>{N::First, N::Prior, N::Next, N::Last, N::Insert, N::Post, N::Cancel}));
    QCOMPARE(t.station_nav->shown(), (QList<N>{N::First, N::Prior, N::Next, N::Last}));
    // Every command that needs a current trip must be off while there are no trips.
    for (QAction* a : {f.cmd().aendern, f.cmd().kopie, f.cmd().akt_kopie, f.cmd().loeschen,
                       f.cmd().ausgaben, f.cmd().speichern, f.cmd().abbrechen})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    QVERIFY(f.cmd().zufuegen->isEnabled());
    QVERIFY(f.cmd().exit->isEnabled());
    // the hints of the navigators
    QCOMPARE(t.trip_nav->button(N::Insert)->toolTip(), QStringLiteral("Reise einfügen"));
    QCOMPARE(t.station_nav->button(N::First)->toolTip(),
             QStringLiteral("Erste Reisestation dieser Reise"));
    QCOMPARE(f.receipt_nav()->button(N::Post)->toolTip(), QStringLiteral("Übernehmen"));
    // the print and master-data entries are on; menus of later issues are there
    QVERIFY(f.w->findChild<QAction*>(QStringLiteral("vorschauAbrechnung"))->isEnabled());
    QVERIFY(f.w->findChild<QAction*>(QStringLiteral("stammdaten1"))->isEnabled());
    QCOMPARE(f.w->findChild<QAction*>(QStringLiteral("stammdaten3"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+3")));
}

void Modes::first_trip_of_a_new_user() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Insert);
    f.type(t.kunde, QStringLiteral("Kunde A"));
    f.type(t.reiseziel, QStringLiteral("Köln"));
    f.type(t.anlass, QStringLiteral("Besuch"));
    f.type(t.entfernung, QStringLiteral("50"));
    f.leave(t.entfernung);
    // the automatic first save stored the trip: it is counted
    QVERIFY(f.dm().T_Reise1.as_int(u"auton") > 0);
    QCOMPARE(t.trip_count->text(), QStringLiteral("1 Datensätze"));
    // The new station is stored and reopened for editing so its receipt tabs can be used.
    f.click(t.station_nav, N::Post);
    f.click(t.station_nav, N::Edit);
    f.tab(QStringLiteral("&Tanken"));
    // F4 takes the focus into the receipt grid and back
    QVERIFY(f.cmd().ausgaben->isEnabled());
    // processEvents lets the focus change take effect before F4 is sent; F4 then moves the focus
    // into the receipt grid, and the command's caption changes to show the way back.
    t.reiseziel->setFocus();
    QApplication::processEvents();
    QTest::keyClick(t.reiseziel, Qt::Key_F4);
    QVERIFY(f.grid()->hasFocus());
    QCOMPARE(f.cmd().ausgaben->text(), QStringLiteral("» Reise »"));
    QTest::keyClick(f.grid(), Qt::Key_F4);
    QVERIFY(t.reiseziel->hasFocus());
}

void Modes::browsing_trips() {
    UiFixture f;
    f.start();
    enter_trip(f);
    const FormWidgets t = f.form();
    QCOMPARE(t.trip_count->text(), QStringLiteral("1 Datensätze"));
    // A browsing trip navigator shows nine buttons; only their count is checked.
    QCOMPARE(t.trip_nav->shown().size(), 9);
    QCOMPARE(t.station_nav->shown(), (QList<N>{N::First, N::Prior, N::Next, N::Last}));
    for (QAction* a : {f.cmd().aendern, f.cmd().kopie, f.cmd().akt_kopie, f.cmd().loeschen,
                       f.cmd().anfang, f.cmd().ende})
        QVERIFY2(a->isEnabled(), qPrintable(a->text()));
    QVERIFY(!f.cmd().speichern->isEnabled());
    QVERIFY(!f.cmd().ausgaben->isEnabled());
    QVERIFY(!t.kunde->isEnabled());
    // trip editing: the station navigator offers everything, paging moves the stations
    f.click(t.trip_nav, N::Edit);
    QCOMPARE(t.trip_nav->shown(), (QList<N>{N::Post, N::Cancel}));
    QCOMPARE(t.station_nav->shown().size(), 9);
    QVERIFY(f.cmd().speichern->isEnabled());
    QVERIFY(f.cmd().anfang->isEnabled());
    QVERIFY(t.datum_von->isEnabled());
    QVERIFY(!t.kunde->isEnabled());
    // station editing
    f.click(t.station_nav, N::Edit);
    QCOMPARE(t.station_nav->shown(), (QList<N>{N::Post, N::Cancel}));
    QVERIFY(!f.cmd().anfang->isEnabled());
    QVERIFY(!f.cmd().aendern->isEnabled());
    QVERIFY(f.cmd().ausgaben->isEnabled());
    QVERIFY(t.kunde->isEnabled());
    QVERIFY(!t.tree_button->isVisible());
    // Esc cancels the innermost record first
    QTest::keyClick(t.reiseziel, Qt::Key_Escape);
    QCOMPARE(f.dm().T_ReiseStation1.state(), Cursor::State::Browse);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Edit);
    QTest::keyClick(t.datum_von, Qt::Key_Escape);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    QCOMPARE(t.trip_nav->shown().size(), 9);
}

void Modes::new_station_keeps_grid_disabled() {
    UiFixture f;
    f.start();
    enter_trip(f);
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    // The trip is opened and its end date changed before a new station is inserted; the grid of
    // that unsaved station must stay off, with no receipt navigator and no rows.
    f.pick_date(t.datum_bis, QDate(2026, 3, 4));
    f.click(t.station_nav, N::Insert);
    QVERIFY(t.kunde->isEnabled());
    f.tab(QStringLiteral("&Hotel"));
    QVERIFY(!f.grid()->isEnabled());
    QVERIFY(!f.receipt_nav()->isVisible());
    QCOMPARE(f.receipts()->rowCount(), 0);
}

void Modes::must_save_after_receipt() {
    UiFixture f;
    f.start();
    enter_trip(f);
    const FormWidgets t = f.form();
    f.click(t.trip_nav, N::Edit);
    f.click(t.station_nav, N::Edit);
    f.tab(QStringLiteral("&Parken"));
    // Typing an amount into the Bar column of the first receipt row starts receipt editing, which
    // locks the tabs.
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("5"));
    QVERIFY(!f.tabs()->isEnabled()); // locked while the receipt is edited
    // Cancelling the receipt unlocks the tabs, but the typed receipt leaves trip and station
    // needing a save: both navigators show only Post, and the cancel and delete commands are off.
    f.click(f.receipt_nav(), N::Cancel);
    QVERIFY(f.tabs()->isEnabled());
    QCOMPARE(t.trip_nav->shown(), QList<N>{N::Post});
    QCOMPARE(t.station_nav->shown(), QList<N>{N::Post});
    QVERIFY(!f.cmd().abbrechen->isEnabled());
    QVERIFY(!f.cmd().loeschen->isEnabled());
    // cancelling the trip is refused without a message
    f.click(t.station_nav, N::Post);
    // Calls the controller's cancel directly, past the disabled command; the trip stays in Edit
    // and no message is recorded.
    f.c().abbrechen();
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Edit);
    QVERIFY(f.messages().isEmpty());
    // Posting the trip ends the must-save state and gives the navigator back its nine browsing
    // buttons.
    f.click(t.trip_nav, N::Post);
    QCOMPARE(f.dm().T_Reise1.state(), Cursor::State::Browse);
    QVERIFY(!f.c().service().must_save());
    QCOMPARE(t.trip_nav->shown().size(), 9);
}

void Modes::colours_of_editing() {
    UiFixture f;
    f.start();
    const FormWidgets t = f.form();
    // outside editing the country reads like the other fields
    QCOMPARE(t.land->palette().color(QPalette::Disabled, QPalette::ButtonText),
             t.reiseziel->palette().color(QPalette::Disabled, QPalette::Text));
    f.click(t.trip_nav, N::Insert);
    // Expected colours of an editable field, of an editable field with focus, and of a computed
    // field.
    const QColor edit(0xC0, 0xFF, 0xC0), focus(0x9E, 0xDD, 0x9E), computed(0xC0, 0xD0, 0xC0);
    QCOMPARE(t.reiseziel->palette().color(QPalette::Active, QPalette::Base), edit);
    QCOMPARE(f.cost()
                 .findChild<QLineEdit*>(QStringLiteral("kmProzent"))
                 ->palette()
                 .color(QPalette::Active, QPalette::Base),
             computed);
    // processEvents lets the focus change update the palette before it is read; moving the focus
    // elsewhere must bring back the edit colour.
    t.reiseziel->setFocus();
    QApplication::processEvents();
    QCOMPARE(t.reiseziel->palette().color(QPalette::Active, QPalette::Base), focus);
    t.mitfahrer_namen->setFocus();
    QApplication::processEvents();
    QCOMPARE(t.reiseziel->palette().color(QPalette::Active, QPalette::Base), edit);
    // the country list, a pick list drawn as a button, follows the same colours
    QCOMPARE(t.land->palette().color(QPalette::Active, QPalette::Button), edit);
    t.land->setFocus();
    QApplication::processEvents();
    QCOMPARE(t.land->palette().color(QPalette::Active, QPalette::Button), focus);
    t.mitfahrer_namen->setFocus();
    QApplication::processEvents();
    QCOMPARE(t.land->palette().color(QPalette::Active, QPalette::Button), edit);
    // the receipt grid of a stored station: computed columns in their own colour
    f.type(t.kunde, QStringLiteral("Kunde A"));
    f.type(t.reiseziel, QStringLiteral("Köln"));
    f.type(t.anlass, QStringLiteral("Besuch"));
    f.type(t.entfernung, QStringLiteral("50"));
    f.leave(t.entfernung);
    f.click(t.station_nav, N::Post);
    f.click(t.station_nav, N::Edit);
    f.tab(QStringLiteral("&Tanken"));
    CursorGridModel* m = f.receipts();
    f.grid_type(0, ExpenseArea::Bar, QStringLiteral("5"));
    // Entered columns carry the edit colour, computed columns the computed colour.
    QCOMPARE(m->index(0, ExpenseArea::Bar).data(Qt::BackgroundRole).value<QColor>(), edit);
    QCOMPARE(m->index(0, ExpenseArea::MwStConv).data(Qt::BackgroundRole).value<QColor>(), computed);
    QCOMPARE(m->headerData(ExpenseArea::BarConv, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("Bar (€)"));
    // Cancels the receipt so the test ends outside receipt editing.
    f.click(f.receipt_nav(), N::Cancel);
}

QTEST_MAIN(Modes)
#include "test_modes.moc"
