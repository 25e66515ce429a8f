// The master-data dialog driven as a user drives it: the commands that open it, the navigators
// of its pages, the user page, customers, colours and the journey of a newcomer.
#include "fixture.h"
#include "help_viewer.h"
#include "master_data_dialog.h"
#include "master_page.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>

using namespace velunda;

// Lets the QTest data columns carry a QList<int>, as the expected navigator buttons in
// navigators_data do.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// The dialog that master_data_dialog yields for the fixture's main window. Tests use it to set its
// hooks before it opens and to reach it while it is modal.
MasterDataDialog* dialog(test::UiFixture& f) {
    return master_data_dialog(f.w.get());
}

// Runs `body` once the dialog is shown (it is modal: the caller's code waits meanwhile).
void when_shown(MasterDataDialog* dlg, std::function<void()> body) {
    // The timer is parented to the dialog, so it goes when the dialog goes. Polling every 5 ms is
    // needed because the dialog runs modally: the caller's `open` blocks, and only the dialog's
    // own event loop delivers these ticks.
    auto* t = new QTimer(dlg);
    t->setInterval(5);
    // `body` is captured by value because when_shown returns long before the tick that runs it,
    // and callers pass temporaries.
    QObject::connect(t, &QTimer::timeout, dlg, [t, dlg, body] {
        if (!dlg->isVisible())
            return;
        // Stopping and scheduling deletion before calling `body` means it runs once, on the first
        // tick that finds the dialog visible, even if `body` spins the event loop itself.
        t->stop();
        t->deleteLater();
        // Makes the dialog the active window, so key clicks, focus checks and F1 reach it rather
        // than the main window.
        QApplication::setActiveWindow(dlg);
        body();
    });
    t->start();
}

// Runs `inside` while the dialog is shown after `open`, then closes it with "S&chließen".
void in_dialog(test::UiFixture& f, const std::function<void()>& open,
               const std::function<void(MasterDataDialog&)>& inside) {
    // A failed check here returns from in_dialog before anything is opened, so no modal loop is
    // left waiting.
    MasterDataDialog* dlg = dialog(f);
    QVERIFY(dlg);
    // Proves the body actually ran. If `open` never showed the dialog, nothing would fail
    // otherwise.
    bool ran = false;
    when_shown(dlg, [&] {
        ran = true;
        inside(*dlg);
        // A failed QCOMPARE inside `inside` returns only from that lambda, so these lines still
        // close the dialog and `open` can return. The close button is used first so its own
        // handling runs like a user's click.
        if (dlg->isVisible() && dlg->close_button()->isEnabled())
            QTest::mouseClick(dlg->close_button(), Qt::LeftButton);
        // This fallback ends the modal loop when the close button is disabled or did not close the
        // dialog.
        if (dlg->isVisible())
            dlg->done(QDialog::Rejected);
    });
    // Blocks until the dialog closes. That is why the by-reference captures of `ran` and `dlg`
    // above stay valid.
    open();
    QVERIFY(ran);
    QVERIFY(!dlg->isVisible());
}

void press(test::UiFixture& f, int key) {
    // The key column is stored as int in the data tables, so it is cast back to Qt::Key and always
    // sent with Ctrl.
    QTest::keyClick(f.w.get(), Qt::Key(key), Qt::ControlModifier);
}

template <class T> T* child(MasterDataDialog& d, const char* name) {
    // Looks the widget up by its object name. The warning names the missing widget in the log,
    // because the caller gets only a null pointer.
    T* w = d.findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qWarning("no widget %s", name);
    return w;
}

void click_tab(MasterDataDialog& d, int page) {
    // The tab is clicked at the centre of its rectangle on the tab bar, as a user would, so the
    // dialog's reaction to a page change runs. The check after it then confirms which page became
    // current.
    QTabBar* bar = d.findChild<QTabWidget*>(QStringLiteral("masterTabs"))->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    QCOMPARE(d.current_page(), page);
}

// The record of a table that matches the filter, read on a cursor of its own.
std::unique_ptr<Cursor> stored(test::UiFixture& f, Table t, const QString& filter) {
    // Uses a cursor of its own on the table's path, so the test reads what reached the table
    // rather than what the UI's cursors still hold.
    auto c = std::make_unique<Cursor>(f.dm().engine);
    c->set_path(f.dm().table_path(t));
    c->set_filter(filter);
    c->open();
    // Returns the cursor placed on the first matching record. The caller owns it through the
    // unique_ptr.
    c->first();
    return c;
}

HelpViewer* viewer() {
    // Only a visible help viewer counts, so a hidden one left from earlier is not mistaken for the
    // one F1 just opened. Returns nullptr when none is shown.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<HelpViewer*>(w); v && v->isVisible())
            return v;
    return nullptr;
}

} // namespace

// Each test builds its own UiFixture and starts it, so no database state passes from one test to
// the next.
class TestMasterDialog : public QObject {
    Q_OBJECT
private slots:
    // Ctrl+1 … Ctrl+8 open the pages 0 … 7, Ctrl+D the settings; F1 shows the page's topic.
    void commands_open_their_page_data() {
        // The data tables below pair each key or page with its expected result. Each row becomes a
        // separate run of the matching test slot.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("help");
        QTest::newRow("Ctrl+1 Benutzer") << int(Qt::Key_1) << 0 << "EingabederBenutzerdaten.html";
        QTest::newRow("Ctrl+2 Spesensätze")
            << int(Qt::Key_2) << 1 << "EingabePflegeundAktualisierungvonReisepauschalen.html";
        QTest::newRow("Ctrl+3 Reiseanlässe")
            << int(Qt::Key_3) << 2 << "EingabeundPflegevonReiseanlassen.html";
        QTest::newRow("Ctrl+4 Startorte")
            << int(Qt::Key_4) << 3 << "EingabeundPflegevonStartorten.html";
        QTest::newRow("Ctrl+5 Kunden")
            << int(Qt::Key_5) << 4 << "EingabeundPflegevonKundendaten.html";
        QTest::newRow("Ctrl+6 Kundengruppen")
            << int(Qt::Key_6) << 5 << "EingabevonKundengruppen.html";
        QTest::newRow("Ctrl+7 Standardausgaben")
            << int(Qt::Key_7) << 6 << "EingabevonStandardausgaben.html";
        QTest::newRow("Ctrl+8 Fahrzeuge") << int(Qt::Key_8) << 7 << "EingabevonFahrzeugen.html";
        // Ctrl+D reaches index 8, one past the eight pages that Ctrl+1 … Ctrl+8 open.
        QTest::newRow("Ctrl+D Grundeinstellungen")
            << int(Qt::Key_D) << 8 << "Programmkonfiguration.html";
    }
    // Checks both the page a command selects and the help topic F1 shows for that page.
    void commands_open_their_page() {
        QFETCH(int, key);
        QFETCH(int, page);
        QFETCH(QString, help);
        test::UiFixture f;
        f.start();
        in_dialog(
            f, [&] { press(f, key); },
            [&](MasterDataDialog& d) {
                QCOMPARE(d.windowTitle(), QStringLiteral("Stammdaten"));
                QCOMPARE(d.current_page(), page);
                // The viewer is looked up straight after the key click, so F1 must show it without
                // blocking. It is closed again so the dialog can be closed afterwards.
                QTest::keyClick(&d, Qt::Key_F1);
                HelpViewer* v = viewer();
                QVERIFY(v);
                // Only the file name of the viewer's source is compared, not the folder the help
                // files sit in.
                QCOMPARE(v->browser()->source().fileName(), help);
                v->close();
            });
    }

    // Each page offers its navigator buttons; fields take input only between insert or edit
    // and save or cancel.
    void navigators_data() {
        using N = Navigator;
        // Each row gives a page, the exact buttons its navigator shows in order, the button that
        // starts an edit there, and whether the page has a record count label.
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<int>("opens"); // the button that begins an edit
        QTest::addColumn<bool>("counted");
        // `all` has nine buttons including Delete. `grid` is the same list without Delete.
        // `record` is for single-record pages, which can only be edited, saved or cancelled.
        const QList<int> all{N::First,  N::Prior, N::Next, N::Last,  N::Insert,
                             N::Delete, N::Edit,  N::Post, N::Cancel};
        const QList<int> grid{N::First,  N::Prior, N::Next, N::Last,
                              N::Insert, N::Edit,  N::Post, N::Cancel};
        const QList<int> record{N::Edit, N::Post, N::Cancel};
        QTest::newRow("0 Benutzer") << 0 << record << int(N::Edit) << false;
        // Page 1 shows all buttons yet starts its edit with Edit, unlike the other pages that show
        // all buttons.
        QTest::newRow("1 Spesensätze") << 1 << all << int(N::Edit) << true;
        QTest::newRow("2 Reiseanlässe") << 2 << grid << int(N::Insert) << false;
        QTest::newRow("3 Startorte") << 3 << grid << int(N::Insert) << true;
        QTest::newRow("4 Kunden") << 4 << all << int(N::Insert) << true;
        QTest::newRow("5 Kundengruppen") << 5 << grid << int(N::Insert) << true;
        QTest::newRow("6 Standardausgaben") << 6 << record << int(N::Edit) << false;
        QTest::newRow("7 Fahrzeuge") << 7 << all << int(N::Insert) << true;
        QTest::newRow("8 Einstellungen") << 8 << record << int(N::Edit) << false;
    }
    void navigators() {
        QFETCH(int, page);
        QFETCH(QList<int>, buttons);
        QFETCH(int, opens);
        QFETCH(bool, counted);
        test::UiFixture f;
        f.start();
        in_dialog(
            f, [&] { dialog(f)->exec_page(page); },
            [&](MasterDataDialog& d) {
                MasterPageWidget* p = d.page(page);
                QList<int> shown;
                // The buttons are compared as ints in the order shown, so a reordered navigator
                // also fails.
                for (Navigator::Btn b : p->navigator()->shown())
                    shown << int(b);
                QCOMPARE(shown, buttons);
                QCOMPARE(p->count_label() != nullptr, counted);
                // With three records, for example, the label must read "3 Datensätze".
                if (counted)
                    QCOMPARE(p->count_label()->text(),
                             QStringLiteral("%1 Datensätze").arg(p->cursor().record_count()));
                QVERIFY(!p->editing());
                const int before = p->cursor().record_count();
                // Starting an edit with the page's own button and then cancelling it must leave
                // the record count unchanged. For pages that open with Insert, this means a
                // cancelled insert adds no row.
                f.click(p->navigator(), Navigator::Btn(opens));
                QVERIFY(p->editing());
                f.click(p->navigator(), Navigator::Cancel);
                QVERIFY(!p->editing());
                QCOMPARE(p->cursor().record_count(), before);
            });
    }

    // Saving the user page carries a vehicle not yet known into the vehicle table, public when
    // it is a company vehicle; the trip form offers it.
    void user_page_carries_the_vehicle_data() {
        // Both rows enter the same vehicle. They differ only in the company-vehicle flag, which
        // also decides whether the vehicle becomes public.
        QTest::addColumn<bool>("company");
        QTest::newRow("company vehicle") << true;
        QTest::newRow("private vehicle") << false;
    }
    void user_page_carries_the_vehicle() {
        QFETCH(bool, company);
        test::UiFixture f;
        f.start();
        in_dialog(
            f, [&] { press(f, Qt::Key_1); },
            [&](MasterDataDialog& d) {
                MasterPageWidget* p = d.page(PageBenutzer);
                f.click(p->navigator(), Navigator::Edit);
                f.type(child<QLineEdit>(d, "userPkw"), QStringLiteral("Passat"));
                f.type(child<QLineEdit>(d, "userPkwKz"), QStringLiteral("B-XY 1"));
                QCheckBox* firmen = child<QCheckBox>(d, "userFirmenPkw");
                // The box is clicked near its left edge, where the indicator is drawn, and only
                // when it does not already match. This makes the test work whatever the stored
                // flag was.
                if (firmen->isChecked() != company)
                    QTest::mouseClick(firmen, Qt::LeftButton, {}, QPoint(6, firmen->height() / 2));
                QCOMPARE(firmen->isChecked(), company);
                // While the edit is open, the checkbox already writes through to T_Stamm1's
                // Firmen_PKW, before Post.
                QCOMPARE(f.dm().T_Stamm1.as_bool(u"Firmen_PKW"), company);
                f.click(p->navigator(), Navigator::Post);
                QVERIFY(!p->editing());
            });
        // After the dialog has closed, exactly one vehicle row named Passat exists. The checks
        // after it read that row for the plate, Mandant 1, and Public and Firmen_PKW both equal to
        // `company`.
        QCOMPARE(f.count(Table::Fahrzeug, QStringLiteral("PKW = 'Passat'")), 1);
        auto v = stored(f, Table::Fahrzeug, QStringLiteral("PKW = 'Passat'"));
        QCOMPARE(v->as_string(u"PKW_KZ"), QStringLiteral("B-XY 1"));
        QCOMPARE(v->as_int(u"Mandant"), 1);
        QCOMPARE(v->as_bool(u"Public"), company);
        QCOMPARE(v->as_bool(u"Firmen_PKW"), company);
        // The trip form lists vehicles as name and plate joined by a blank, so the new vehicle
        // appears as "Passat B-XY 1".
        QVERIFY(f.form().pkw->findText(QStringLiteral("Passat B-XY 1")) >= 0);
    }

    // Ctrl+5 shows the current station's customer; the search finds a name or destination in
    // any letter case and says when nothing more matches.
    void customer_page_and_search() {
        test::UiFixture f;
        // Three customers with distinct destinations. The trip below makes Bauer the current
        // station's customer, which Ctrl+5 must show first.
        f.add_customer(QStringLiteral("Anton"), QStringLiteral("Aachen"), QStringLiteral("D"), 10);
        f.add_customer(QStringLiteral("Bauer"), QStringLiteral("Hamburg"), QStringLiteral("D"), 20);
        f.add_customer(QStringLiteral("Müller GmbH"), QStringLiteral("München"),
                       QStringLiteral("D"), 30);
        f.add_trip(QDate(2026, 2, 2), QDate(2026, 2, 2),
                   {{QDate(2026, 2, 2), QDate(2026, 2, 2), QStringLiteral("Bauer"), 0, {}}});
        // Dänemark also begins with D. This makes the later keyboard search prove that "D" matches
        // the country code before any name.
        f.add_rate(QStringLiteral("DK"), QStringLiteral("Dänemark"), QDate(2020, 1, 1));
        f.start();
        in_dialog(
            f, [&] { press(f, Qt::Key_5); },
            [&](MasterDataDialog& d) {
                QLineEdit* kunde = child<QLineEdit>(d, "customerKunde");
                QLineEdit* search = child<QLineEdit>(d, "customerSearch");
                QCOMPARE(kunde->text(), QStringLiteral("Bauer"));
                // On opening, the focus starts in the search field, ready for typing.
                QCOMPARE(QApplication::focusWidget(), search);
                // Mixed case "mÜNCH" must match the destination "München" of Müller GmbH. This
                // shows that the search ignores letter case and looks at destinations as well as
                // names.
                f.type(search, QStringLiteral("mÜNCH"));
                QTest::mouseClick(child<QPushButton>(d, "customerFind"), Qt::LeftButton);
                QCOMPARE(kunde->text(), QStringLiteral("Müller GmbH"));
                QVERIFY(f.messages().isEmpty());
                // Searching on past the only match shows the information message, keeps Müller
                // GmbH current and returns the focus to the search field.
                QTest::mouseClick(child<QPushButton>(d, "customerFindNext"), Qt::LeftButton);
                QCOMPARE(f.messages(),
                         QStringList{"Information: Keine weiteren passenden Einträge gefunden."});
                QCOMPARE(kunde->text(), QStringLiteral("Müller GmbH"));
                QCOMPARE(QApplication::focusWidget(), search);

                // the country by its code first: "D" is Deutschland, not Dänemark
                f.click(d.page(PageKunden)->navigator(), Navigator::Edit);
                auto* land = child<QComboBox>(d, "customerLand");
                land->setFocus();
                QTest::keyClick(land, Qt::Key_A);
                // Waiting longer than the keyboard input interval makes the combo box treat D as a
                // fresh search rather than continuing "AD".
                QTest::qWait(QApplication::keyboardInputInterval() + 50);
                QTest::keyClick(land, Qt::Key_D);
                QCOMPARE(land->currentText(), QStringLiteral("Deutschland"));
                f.click(d.page(PageKunden)->navigator(), Navigator::Cancel);
            });
    }

    // A record being inserted or edited is stored when the user turns to another page.
    void leaving_a_page_saves_its_edit() {
        test::UiFixture f;
        f.start();
        in_dialog(
            f, [&] { press(f, Qt::Key_5); },
            [&](MasterDataDialog& d) {
                MasterPageWidget* p = d.page(PageKunden);
                // A new customer is left unsaved on purpose. Only the page change below may store
                // it.
                f.click(p->navigator(), Navigator::Insert);
                f.type(child<QLineEdit>(d, "customerKunde"), QStringLiteral("Neukunde"));
                f.type(child<QLineEdit>(d, "customerOrt"), QStringLiteral("Bonn"));
                // Leaving the customer page ends the insert. The checks after the dialog show it
                // was posted, not cancelled.
                click_tab(d, PageFahrzeuge);
                QVERIFY(!p->editing());
                click_tab(d, PageBenutzer);
                // A second pending edit, this time on the user page, is left open when the test
                // turns to the expenses page. The dialog then closes through in_dialog.
                f.click(d.page(PageBenutzer)->navigator(), Navigator::Edit);
                f.type(child<QLineEdit>(d, "userFirma"), QStringLiteral("Muster AG"));
                click_tab(d, PageAusgaben);
            });
        // What was typed into customerOrt is stored as Reiseziel, and the customer belongs to
        // Mandant 1.
        auto k = stored(f, Table::Kunde, QStringLiteral("Kunde = 'Neukunde'"));
        QCOMPARE(k->as_string(u"Reiseziel"), QStringLiteral("Bonn"));
        QCOMPARE(k->as_int(u"Mandant"), 1);
        QCOMPARE(stored(f, Table::Stamm, QStringLiteral("Mandant = 1"))->as_string(u"Firma"),
                 QStringLiteral("Muster AG"));
        // the trip form offers the new customer
        QVERIFY(f.form().kunde->findText(QStringLiteral("Neukunde")) >= 0);
    }

    // A new tab colour is stored on closing and repaints the tabs of both windows; closing
    // without a change stores nothing.
    void colours_data() {
        QTest::addColumn<bool>("change");
        QTest::newRow("changed") << true;
        QTest::newRow("unchanged") << false;
    }
    void colours() {
        QFETCH(bool, change);
        test::UiFixture f;
        f.start();
        // The change stamp is read before the dialog opens. The unchanged case then proves that
        // closing wrote nothing to the user record.
        const QVariant stamp =
            stored(f, Table::Stamm, QStringLiteral("Mandant = 1"))->value(u"Geaendert_am");
        // The hook replaces the colour picker and always returns red, whatever colour it is
        // offered. It is set before the dialog opens so the button's click uses it.
        dialog(f)->choose_colour = [](const QColor&) { return QColor(0xFF, 0x00, 0x00); };
        in_dialog(
            f, [&] { press(f, Qt::Key_D); },
            [&](MasterDataDialog& d) {
                // In the unchanged case the dialog is opened and closed without touching anything.
                if (change)
                    QTest::mouseClick(child<QPushButton>(d, "regFarbe"), Qt::LeftButton);
            });
        auto u = stored(f, Table::Stamm, QStringLiteral("Mandant = 1"));
        const QString red = QStringLiteral("color: #ff0000");
        if (change) {
            // The chosen red #ff0000 is stored as the integer 0x0000FF: red in the lowest byte,
            // blue in the highest.
            QCOMPARE(u->as_int(u"Reg_Farbe"), 0x0000FF);
            // The main window's tabs and the dialog's own tab widget both get the new colour in
            // their style sheets.
            QVERIFY(f.tabs()->styleSheet().contains(red));
            QVERIFY(dialog(f)->findChild<QTabWidget*>()->styleSheet().contains(red));
        } else {
            QCOMPARE(u->value(u"Geaendert_am"), stamp);
            QVERIFY(!f.tabs()->styleSheet().contains(red));
        }
    }

    // Enter moves to the next field, with the jumps back that close a page's round.
    void enter_moves_on_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // Each row names the page, the field that receives Return, and the field that must get the
        // focus.
        QTest::newRow("next field") << 0 << "userFirma"
                                    << "userAbteilung";
        QTest::newRow("last bank field back to Firma") << 0 << "userKontoBic"
                                                       << "userFirma";
        QTest::newRow("conversion rate back to country code") << 1 << "rate_Umrech_kurs"
                                                              << "rate_Land_kurz";
        QTest::newRow("customer public back to Kunde") << 4 << "customerPublic"
                                                       << "customerKunde";
        QTest::newRow("database folder to Standard-Reisebeginn") << 8 << "dbFolder"
                                                                 << "setting_Standard_Zeit_von";
    }
    void enter_moves_on() {
        QFETCH(int, page);
        QFETCH(QString, from);
        QFETCH(QString, to);
        test::UiFixture f;
        f.start();
        in_dialog(
            f, [&] { dialog(f)->exec_page(page); },
            [&](MasterDataDialog& d) {
                MasterPageWidget* p = d.page(page);
                // Fields take input only during an edit, so the customer page starts with Insert
                // and the others with Edit.
                f.click(p->navigator(), page == PageKunden ? Navigator::Insert : Navigator::Edit);
                QWidget* w = d.findChild<QWidget*>(from);
                QVERIFY(w);
                w->setFocus();
                QTest::keyClick(w, Qt::Key_Return);
                // Compares the focused widget's object name after Return, then cancels so nothing
                // typed is kept.
                QCOMPARE(QApplication::focusWidget()->objectName(), to);
                QVERIFY(d.isVisible()); // Enter never closes the dialog
                f.click(p->navigator(), Navigator::Cancel);
            });
    }

    // A pick button opens its page; the record current there goes into the field.
    void pick_buttons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field"); // of the trip or station
        QTest::addColumn<QString>("value");
        // Each row gives the pick button in the trip form, the page it must open, the trip or
        // station field it fills, and the value expected there.
        QTest::newRow("Kunde") << "kundePick" << 4 << "Kunde"
                               << "Müller GmbH";
        QTest::newRow("Land, rate list") << "landPick" << 1 << "Land"
                                         << "A";
        QTest::newRow("Reiseanlass") << "anlassPick" << 2 << "Reiseanlass"
                                     << "Messebesuch";
        // A vehicle without a plate is picked as name, blank and empty plate, so the trailing
        // blank stays.
        QTest::newRow("Fahrzeug, not trimmed") << "pkwPick" << 7 << "PKW"
                                               << "Passat ";
        QTest::newRow("Startort") << "startortPick" << 3 << "Startort"
                                  << "Zentrale";
    }
    void pick_buttons() {
        QFETCH(QString, button);
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QString, value);
        test::UiFixture f;
        f.add_customer(QStringLiteral("Müller GmbH"), QStringLiteral("München"),
                       QStringLiteral("D"), 30);
        f.add_trip(QDate(2026, 2, 2), QDate(2026, 2, 2),
                   {{QDate(2026, 2, 2), QDate(2026, 2, 2), QStringLiteral("Bauer"), 0, {}}});
        f.start();
        // Kunde, Land and Reiseanlass belong to the station; PKW and Startort belong to the trip
        // itself.
        const bool station = field != u"PKW" && field != u"Startort";
        // Pick buttons are enabled only while the record they fill is being edited. So the trip,
        // and for station fields the station too, is put into edit mode first.
        f.click(f.form().trip_nav, Navigator::Edit);
        if (station)
            f.click(f.form().station_nav, Navigator::Edit);
        auto* b = f.w->findChild<TripForm*>()->findChild<QToolButton*>(button);
        QVERIFY(b && b->isEnabled());
        in_dialog(
            f, [&] { QTest::mouseClick(b, Qt::LeftButton); },
            [&](MasterDataDialog& d) {
                QCOMPARE(d.current_page(), page);
                MasterPageWidget* p = d.page(page);
                // Each page makes its wanted record current in its own way. Afterwards picked()
                // must return the value.
                switch (page) {
                case PageKunden:
                    f.type(child<QLineEdit>(d, "customerSearch"), QStringLiteral("MÜNCHEN"));
                    QTest::mouseClick(child<QPushButton>(d, "customerFind"), Qt::LeftButton);
                    break;
                // The rate page must open in its list view with the grid visible.
                case PageSpesen: {
                    QVERIFY(p->list_box()->isChecked());
                    QVERIFY(p->grid()->isVisible());
                    auto* m = p->grid()->model();
                    // Clicks the second cell of each row whose code column holds "A"; the last
                    // such row becomes current.
                    for (int r = 0; r < m->rowCount(); ++r)
                        if (m->index(r, 0).data().toString() == u"A")
                            QTest::mouseClick(p->grid()->viewport(), Qt::LeftButton, {},
                                              p->grid()->visualRect(m->index(r, 1)).center());
                    break;
                }
                case PageAnlass:
                case PageStartort:
                    f.click(p->navigator(), Navigator::Insert);
                    // Opens the editor on the current cell of the newly inserted row. The editor
                    // then holds the focus that the typing below goes to.
                    p->grid()->edit(p->grid()->currentIndex());
                    QTest::keyClicks(QApplication::focusWidget(), value);
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                    // Lets the grid commit the typed value before Post, otherwise the record would
                    // be saved without it.
                    QApplication::processEvents(); // the grid commits what was typed
                    f.click(p->navigator(), Navigator::Post);
                    QVERIFY(!p->editing());
                    break;
                case PageFahrzeuge:
                    // a vehicle without plate: the value keeps the blank between the two
                    f.click(p->navigator(), Navigator::Insert);
                    f.type(child<QLineEdit>(d, "vehiclePkw"), QStringLiteral("Passat"));
                    f.click(p->navigator(), Navigator::Post);
                    break;
                default:
                    break;
                }
                // picked() must equal the expected value while the dialog is still open.
                QCOMPARE(p->picked(), value);
            });
        // After the dialog closes, the filled record is still being edited: a pick only writes the
        // field, it does not save.
        Cursor& r = station ? f.dm().T_ReiseStation1 : f.dm().T_Reise1;
        QVERIFY(r.editing());
        QCOMPARE(r.as_string(field), value);
        // Picking a customer also fills the station's destination with that customer's Reiseziel.
        if (page == PageKunden)
            QCOMPARE(r.as_string(u"Reiseziel"), QStringLiteral("München"));
    }

    // A newcomer: the start asks for the user data and opens the user page in edit mode; he
    // enters his data and vehicle, then a customer, and the next pass asks nothing more.
    // The folder button of the settings page moves the database files; choosing instead a folder
    // that holds no database is refused and changes nothing.
    void database_folder_moved_then_refused() {
        test::UiFixture f;
        f.start();
        // `to` does not exist yet, while `empty` is created beforehand as a folder with no
        // database in it.
        const QString old = f.dm().folders.database;
        const QString to = f.db.dir() + QStringLiteral("/verschoben");
        const QString empty = f.db.dir() + QStringLiteral("/leer");
        QVERIFY(QDir().mkpath(empty));
        QStringList offered;
        QString next = to;
        // The hook records the folder each choice starts from and returns whatever `next` holds at
        // that moment. `next` is captured by reference, so the change below takes effect.
        dialog(f)->choose_folder = [&](const QString& start) {
            offered << start;
            return next;
        };
        // Clears what was recorded so far, so the message list checked at the end holds only what
        // the dialog produced.
        f.port().clear();
        in_dialog(
            f, [&] { press(f, Qt::Key_D); },
            [&](MasterDataDialog& d) {
                auto* folder = child<QLineEdit>(d, "dbFolder");
                auto* select = child<QPushButton>(d, "dbSelect");
                auto* move = child<QCheckBox>(d, "dbMove");
                QCOMPARE(folder->text(), old);
                QVERIFY(move->isChecked());
                // Answers the confirmation that the select button raises with Yes.
                f.port().answer_next(Answer::Yes);
                QTest::mouseClick(select, Qt::LeftButton);
                QCOMPARE(folder->text(), to);
                // Unchecking Move switches the next choice from moving the database to selecting
                // another one.
                QTest::mouseClick(move, Qt::LeftButton, {}, QPoint(6, move->height() / 2));
                QVERIFY(!move->isChecked());
                next = empty;
                f.port().answer_next(Answer::Yes);
                QTest::mouseClick(select, Qt::LeftButton);
                // Choosing the empty folder is refused after its confirmation, and the field keeps
                // the moved folder.
                QCOMPARE(folder->text(), to);
            });
        // The second choice starts from `to`, the folder the field then showed.
        QCOMPARE(offered, (QStringList{old, to}));
        QCOMPARE(f.messages(),
                 (QStringList{"Achtung: Sie sind dabei, die Datenbank in ein anderes Verzeichnis "
                              "zu\r\nbewegen. Soll diese Funktion wirklich ausgeführt werden?",
                              "Achtung: Sie sind dabei, eine andere Datenbank auszuwählen.\r\n"
                              "Soll diese Funktion wirklich ausgeführt werden?",
                              "Fehler: In diesem Verzeichnis existiert keine Datenbank für\r\n"
                              "dieses Programm. Wählen Sie ein anderes Verzeichnis."}));
        QCOMPARE(f.dm().folders.database, to);
        QVERIFY(QFileInfo::exists(to + QStringLiteral("/reise.db")));
        // The move leaves no database files behind in the old folder, and the refused folder stays
        // empty.
        QCOMPARE(QDir(old).entryList({QStringLiteral("*.db")}, QDir::Files), QStringList());
        QCOMPARE(QDir(empty).entryList(QDir::Files), QStringList());
        // the window goes on with the moved files, without a word
        f.w->deferred_pass();
        // The deferred pass adds no message to the three the dialog produced, and the trip table
        // is open again on the moved files.
        QCOMPARE(f.messages().size(), 3);
        QVERIFY(f.dm().T_Reise1.is_open());
    }

    void newcomer_journey() {
        // Unlike the other tests, the fixture is built with its own date-time and false. The start
        // must then ask for the user data.
        test::UiFixture f(QDateTime(QDate(2026, 3, 2), QTime(10, 0)), false);
        bool ran = false;
        // The hook runs before the start's pass, so the wait for the dialog is in place before the
        // start opens it modally.
        f.before_pass = [&](MainWindow&) {
            MasterDataDialog* d = dialog(f);
            // Captures `d` by value: the before_pass lambda has returned by the time this body
            // runs.
            when_shown(d, [&f, &ran, d] {
                ran = true;
                QCOMPARE(d->current_page(), int(PageBenutzer));
                QVERIFY(d->page(PageBenutzer)->editing());
                QVERIFY(d->findChild<QLabel*>(QStringLiteral("userHint"))->isVisible());
                f.type(child<QLineEdit>(*d, "userAnrede"), QStringLiteral("Frau"));
                f.type(child<QLineEdit>(*d, "userVorname"), QStringLiteral("Erika"));
                f.type(child<QLineEdit>(*d, "userName"), QStringLiteral("Muster"));
                f.type(child<QLineEdit>(*d, "userPkw"), QStringLiteral("Golf"));
                f.type(child<QLineEdit>(*d, "userPkwKz"), QStringLiteral("M-EM 42"));
                // Posting the user page with a vehicle adds Golf to the vehicle table, as the
                // later count confirms.
                f.click(d->page(PageBenutzer)->navigator(), Navigator::Post);
                click_tab(*d, PageKunden);
                f.click(d->page(PageKunden)->navigator(), Navigator::Insert);
                f.type(child<QLineEdit>(*d, "customerKunde"), QStringLiteral("Erster Kunde"));
                f.click(d->page(PageKunden)->navigator(), Navigator::Post);
                // f.start only returns after this click closes the dialog.
                QTest::mouseClick(d->close_button(), Qt::LeftButton);
            });
        };
        f.start();
        QVERIFY(ran);
        // The only message is the request to complete the user data, shown once before the dialog
        // opened.
        QCOMPARE(f.messages(),
                 QStringList{"Achtung: Bitte tragen Sie Ihre Benutzerdaten vollständig ein."});
        auto u = stored(f, Table::Stamm, QStringLiteral("Mandant = 1"));
        QCOMPARE(u->as_string(u"Name"), QStringLiteral("Muster"));
        QCOMPARE(f.count(Table::Fahrzeug, QStringLiteral("PKW = 'Golf' and PKW_KZ = 'M-EM 42'")),
                 1);
        QCOMPARE(f.count(Table::Kunde, QStringLiteral("Kunde = 'Erster Kunde' and Mandant = 1")),
                 1);
        // the re-initialisation the dialog scheduled finds the data complete
        QVERIFY(f.w->init_timer.isActive());
        // Running that pass at once finds the data complete: no second message appears, and the
        // new vehicle is offered as "Golf M-EM 42".
        f.w->deferred_pass();
        QCOMPARE(f.messages().size(), 1);
        QVERIFY(f.form().pkw->findText(QStringLiteral("Golf M-EM 42")) >= 0);
    }
};

// Creates the application and runs every private slot, each data slot's rows as separate runs. The
// moc include follows because the class is declared in this file.
QTEST_MAIN(TestMasterDialog)
#include "test_master_data.moc"
