/*
 * Implements UiFixture, the harness behind the UI tests. It seeds the test database through the
 * data module's cursors, builds and shows MainWindow in start(), and looks up widgets by object
 * name. Its helpers drive those widgets with mouse clicks, synthetic key events or direct setters,
 * and first check with QVERIFY2 that each widget is enabled or shown. FormWidgets resolves all
 * form fields in one pass. The destructor discards a pending trip edit and clears an exit request
 * the window left behind, so that the next test's dialogs are not affected.
 */
#include "ui_fixture.h"

#include "fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace velunda::test {

namespace {
// Key presses for any text, umlauts included.
void key_text(QWidget* w, const QString& text) {
    // ASCII characters send their upper-case code as the key, which matches Qt's letter keys. For
    // example, 'a' sends key 65 with text "a". Any other character, such as 'ä', sends
    // Key_unknown, and its text still carries the character.
    for (QChar c : text) {
        const int key =
            c.unicode() < 128 ? int(QChar(c).toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// A widget of the window by its object name; a missing one ends the test run with its name.
template <class T> T* named(const QObject& in, const char* name) {
    // qFatal aborts the whole run rather than failing a single test.
    T* found = in.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no widget named %s", name);
    return found;
}
} // namespace

// Every field is looked up once; a missing or renamed widget stops the run with the name that
// failed.
FormWidgets::FormWidgets(QWidget& f)
    : datum_von(named<DateField>(f, "datumVon")), datum_bis(named<DateField>(f, "datumBis")),
      st_datum_von(named<DateField>(f, "stDatumVon")),
      st_datum_bis(named<DateField>(f, "stDatumBis")), zeit_von(named<QLineEdit>(f, "zeitVon")),
      zeit_bis(named<QLineEdit>(f, "zeitBis")), reiseziel(named<QLineEdit>(f, "reiseziel")),
      entfernung(named<QLineEdit>(f, "entfernung")), entf_privat(named<QLineEdit>(f, "entfPrivat")),
      km_stand(named<QLineEdit>(f, "kmStand")), km_stand_ende(named<QLineEdit>(f, "kmStandEnde")),
      mitfahrer_namen(named<QLineEdit>(f, "mitfahrerNamen")),
      mitfahrer_zahl(named<QLineEdit>(f, "mitfahrerZahl")),
      anz_frueh(named<QLineEdit>(f, "anzFrueh")), anz_mittag(named<QLineEdit>(f, "anzMittag")),
      anz_abend(named<QLineEdit>(f, "anzAbend")), kostenstelle(named<QLineEdit>(f, "kostenstelle")),
      kunde(named<QComboBox>(f, "kunde")), land(named<QComboBox>(f, "land")),
      anlass(named<QComboBox>(f, "anlass")), startort(named<QComboBox>(f, "startort")),
      pkw(named<QComboBox>(f, "pkw")), ue_pauschale(named<QCheckBox>(f, "uePauschale")),
      st_keine_spesen(named<QCheckBox>(f, "stKeineSpesen")),
      firmen_pkw(named<QCheckBox>(f, "firmenPkw")),
      keine_spesen(named<QCheckBox>(f, "keineSpesen")),
      ganztaegig(named<QCheckBox>(f, "ganztaegig")),
      st_bemerkung(named<QPlainTextEdit>(f, "stBemerkung")),
      trip_date_copy(named<QToolButton>(f, "tripDateCopy")),
      trip_nav(named<Navigator>(f, "tripNav")), station_nav(named<Navigator>(f, "stationNav")),
      trip_count(named<QLabel>(f, "tripCount")), id_label(named<QLabel>(f, "idLabel")),
      tree_button(named<QPushButton>(f, "treeButton")) {}

QTabBar* UiFixture::tabs() {
    return named<QTabBar>(area(), "tabs");
}

QTableView* UiFixture::grid() {
    return named<QTableView>(area(), "receiptGrid");
}

CursorGridModel* UiFixture::receipts() {
    // The cast yields null when the grid's model is not a CursorGridModel.
    return qobject_cast<CursorGridModel*>(grid()->model());
}

Navigator* UiFixture::receipt_nav() {
    return named<Navigator>(area(), "expenseNav");
}

QTableView* UiFixture::trip_list() {
    return named<QTableView>(area(), "tripList");
}

QAction* UiFixture::clear_amounts() {
    return named<QAction>(area(), "clearAmounts");
}

UiFixture::UiFixture(const QDateTime& now, bool complete_user) : db(now) {
    // The profile variable is pointed into the test's own directory before the window exists, so
    // anything read from that path comes from there.
    qputenv("ALLUSERSPROFILE", (db.dir() + QStringLiteral("/all")).toUtf8());
    // These two rates from 2020 give every test Deutschland and Österreich in the country list.
    add_rate(QStringLiteral("D"), QStringLiteral("Deutschland"), QDate(2020, 1, 1));
    add_rate(QStringLiteral("A"), QStringLiteral("Österreich"), QDate(2020, 1, 1));
    if (complete_user) {
        // Fills the user's name and default car in T_Stamm1 for tests that need a complete user.
        Cursor& u = dm().T_Stamm1;
        u.edit();
        u.set_value(u"Name", QStringLiteral("Muster"));
        u.set_value(u"Vorname", QStringLiteral("Erika"));
        u.set_value(u"PKW", QStringLiteral("Golf"));
        u.set_value(u"PKW_KZ", QStringLiteral("M-EM 42"));
        u.post();
    }
}

UiFixture::~UiFixture() {
    // The cursor is checked for being open before its edit state is read.
    if (w && dm().T_Reise1.is_open() && dm().T_Reise1.editing()) {
        // past the must-save refusal: the test is over
        EventsOff off(dm().T_Reise1);
        dm().T_Reise1.cancel();
    }
    // Read before the reset, because the window holds the flags.
    const bool ended = w && (w->startup_failed || w->restart_requested);
    w.reset();
    if (ended) {
        // The window ended the program with QApplication::exit() while no loop ran, as a test
        // drives it; that request would make the next test's dialogs return at once. Running
        // the main loop once clears it.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

void UiFixture::start() {
    // The window reads the data module as it stands, so seeding has to come before this call.
    w = std::make_unique<MainWindow>(dm(), db.port(), db.dir(), db.db_dir());
    w->show();
    QApplication::setActiveWindow(w.get());
    // Waiting for activation makes focus checks and key events in the tests reliable.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // The hook lets a test adjust the window before the deferred pass runs.
    if (before_pass)
        before_pass(*w);
    // The deferred pass is called directly, so its work is done when start() returns, and the
    // currency timer is stopped so it cannot fire during the test.
    w->deferred_pass();
    w->currency_timer.stop();
}

void UiFixture::click(Navigator* nav, Navigator::Btn b) {
    QToolButton* btn = nav->button(b);
    // A missing or hidden button fails the check, and the message gives the navigator's name and
    // the button's enum value.
    QVERIFY2(btn && btn->isVisible(),
             qPrintable(nav->objectName() + QStringLiteral(" button %1 not shown").arg(int(b))));
    QTest::mouseClick(btn, Qt::LeftButton);
}

void UiFixture::type(QWidget* wd, const QString& text) {
    QVERIFY2(wd->isEnabled(), qPrintable(wd->objectName() + QStringLiteral(" is disabled")));
    wd->setFocus(Qt::OtherFocusReason);
    QWidget* target = wd;
    // Selecting the existing text first makes the typed text replace it instead of adding to it.
    if (auto* cb = qobject_cast<QComboBox*>(wd); cb && cb->lineEdit())
        cb->lineEdit()->selectAll();
    else if (auto* le = qobject_cast<QLineEdit*>(wd))
        le->selectAll();
    key_text(target, text);
}

void UiFixture::leave(QWidget* wd) {
    wd->setFocus(Qt::OtherFocusReason);
    // the status list never takes the focus; the focus leaves the field for good
    QWidget* next = wd->nextInFocusChain();
    // Walks the focus chain past the field itself, its own children, and any widget that is
    // disabled, hidden or never takes focus, so the field loses focus and its leave handling runs.
    while (next && (next == wd || !next->isEnabled() || !next->isVisible() ||
                    next->focusPolicy() == Qt::NoFocus || wd->isAncestorOf(next)))
        next = next->nextInFocusChain();
    if (next)
        next->setFocus(Qt::TabFocusReason);
    // Lets the focus-out handlers finish before the caller goes on.
    QApplication::processEvents();
}

void UiFixture::pick_date(DateField* d, const QDate& date) {
    QVERIFY2(d->isEnabled(), qPrintable(d->objectName() + QStringLiteral(" is disabled")));
    d->setFocus(Qt::OtherFocusReason);
    d->setDate(date);
}

void UiFixture::choose(QComboBox* box, const QString& text) {
    QVERIFY2(box->isEnabled(), qPrintable(box->objectName() + QStringLiteral(" is disabled")));
    box->setFocus(Qt::OtherFocusReason);
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text + QStringLiteral(" not in ") + box->objectName()));
    box->setCurrentIndex(i);
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so it is
    // emitted by hand to run the handlers bound to a choice.
    emit box->activated(i);
}

// The caption must match including its mnemonic ampersand, such as "&Tanken"; a caption that is
// not found fails the test.
void UiFixture::tab(const QString& caption) {
    QTabBar* t = tabs();
    for (int i = 0; i < t->count(); ++i)
        if (t->tabText(i) == caption) {
            QVERIFY2(t->isEnabled(), "tabs are disabled");
            QTest::mouseClick(t, Qt::LeftButton, {}, t->tabRect(i).center());
            QCOMPARE(t->currentIndex(), i);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no tab ") + caption));
}

void UiFixture::grid_type(int row, int col, const QString& text) {
    QTableView* g = grid();
    QVERIFY2(g->isEnabled(), "grid is disabled");
    g->setFocus(Qt::OtherFocusReason);
    g->setCurrentIndex(g->model()->index(row, col));
    // The first character, sent to the grid, opens a cell editor; for "12,50", '1' opens it and
    // "2,50" goes to the editor, and Tab commits the cell.
    key_text(g, text.left(1));
    QWidget* ed = QApplication::focusWidget();
    QVERIFY(ed);
    if (auto* le = qobject_cast<QLineEdit*>(ed)) {
        key_text(le, text.mid(1));
        QTest::keyClick(le, Qt::Key_Tab);
    } else if (ed == g) {
        // consumed by the grid itself (the date keys)
    } else {
        key_text(ed, text.mid(1));
        QTest::keyClick(ed, Qt::Key_Tab);
    }
    QApplication::processEvents();
}

void UiFixture::enter_station(const QString& kunde, const QString& ziel, const QString& anlass,
                              const QString& entfernung) {
    // Each field is typed and then left in turn, so its leave handling runs before the next field
    // is filled.
    const FormWidgets t = form();
    const std::pair<QWidget*, QString> fields[] = {
        {t.kunde, kunde}, {t.reiseziel, ziel}, {t.anlass, anlass}, {t.entfernung, entfernung}};
    for (const auto& [w, text] : fields) {
        type(w, text);
        leave(w);
    }
}

void UiFixture::add_rate(const QString& code, const QString& name, const QDate& from,
                         const QDate& to) {
    // Every rate gets the same currency, VAT and allowance values, so only the code, name and
    // validity period differ.
    test::add_rate(dm(), code, name, from, to,
                   {{"Waehrung", QStringLiteral("€")},
                    {"MwSt", 19.0},
                    {"MwStHotel", 7.0},
                    {"bis_24", 14.0},
                    {"ab_24", 28.0},
                    {"km_Pauschale1", 0.30},
                    {"km_Pauschalex1_Limit", 20.0},
                    {"Ue_Frueh_Pausch_In", 5.6}});
}

int UiFixture::add_trip(const QDate& von, const QDate& bis, const QList<Station>& stations) {
    DataModule& d = dm();
    const int id = d.new_Reise_ID();
    // The rows go in through the second set of cursors, not the ones the window shows.
    Cursor& r = d.T_Reise2;
    r.append();
    r.set_value(u"Reise_ID", id);
    r.set_value(u"Mandant", 1);
    r.set_value(u"Datum_von", von);
    r.set_value(u"Datum_bis", bis);
    r.set_value(u"Zeit_von", QTime(8, 0));
    r.set_value(u"Zeit_bis", QTime(17, 0));
    r.set_value(u"Firmen_PKW", false);
    r.set_value(u"keine_Spesen", false);
    r.set_value(u"Fahrzeug_Typ", 1);
    r.post();
    for (const Station& st : stations) {
        const int sid = d.new_ReiseStation_ID();
        Cursor& s = d.T_ReiseStation2;
        s.append();
        s.set_value(u"Reise_ID", id);
        s.set_value(u"ReiseStation_ID", sid);
        s.set_value(u"Datum_von", st.von);
        s.set_value(u"Datum_bis", st.bis);
        s.set_value(u"Kunde", st.kunde);
        // Each station gets a destination made from its customer, country D, distance 10 and no
        // overnight flat rate.
        s.set_value(u"Reiseziel", QStringLiteral("Ziel ") + st.kunde);
        s.set_value(u"Land", QStringLiteral("D"));
        s.set_value(u"Reiseanlass", QStringLiteral("Besuch"));
        s.set_value(u"Entfernung", 10);
        s.set_value(u"km_Pauschalex1_Limit", 20.0);
        s.set_value(u"Ue_Pauschale", false);
        // The ending odometer reading is written only when it is nonzero.
        if (st.km_ende)
            s.set_value(u"km-Stand_Ende", st.km_ende);
        s.post();
        // One receipt per list entry, with that entry as its type and 10.00 paid in cash; events
        // on the receipts cursor are off while it is written.
        for (int typ : st.receipts) {
            Cursor& a = d.T_Ausgaben2;
            EventsOff off(a);
            a.append();
            a.set_value(u"Reise_ID", id);
            a.set_value(u"ReiseStation_ID", sid);
            a.set_value(u"Typ", typ);
            a.set_value(u"Name", QStringLiteral("Beleg"));
            a.set_value(u"Betrag_bar", 10.0);
            a.set_value(u"BetragEU_bar", 10.0);
            a.post();
        }
    }
    // Returns the new trip's ID, which tests compare against the current T_Reise1 record.
    return id;
}

int UiFixture::count(Table t, const QString& filter) {
    return test::count(dm(), t, filter);
}

void UiFixture::add_customer(const QString& name, const QString& ziel, const QString& land,
                             int entf, int user, bool is_public) {
    // Customers are written through T_Kunde1, each with the fixed occasion "Kundenbesuch".
    Cursor& k = dm().T_Kunde1;
    k.append();
    k.set_value(u"Kunde", name);
    k.set_value(u"Mandant", user);
    k.set_value(u"Reiseziel", ziel);
    k.set_value(u"Land", land);
    k.set_value(u"Entfernung", entf);
    k.set_value(u"Reiseanlass", QStringLiteral("Kundenbesuch"));
    k.set_value(u"Public", is_public);
    k.post();
}

} // namespace velunda::test
