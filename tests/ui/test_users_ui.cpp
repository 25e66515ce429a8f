// The user commands through the real window: log-in at start and later, switch, new user and
// deletion, the trip import form and the rate update page, driven by keys and clicks.
#include "cp1252.h"
#include "login_panel.h"
#include "mode_panel.h"
#include "rate_update_panel.h"
#include "ui_fixture.h"
#include "users.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <deque>

using namespace velunda;
using namespace velunda::test;

namespace {

// Acts on the panel dialogs in the order they come up; each runs its own event loop.
class Dialogs : public QObject {
public:
    using Act = std::function<void(QDialog*)>;
    // Each act runs once, in the order given, on the next modal dialog that shows up. A timer
    // polls every 20 ms because the dialog's own exec loop blocks the call that opened it; timer
    // events are still delivered inside that loop.
    explicit Dialogs(std::initializer_list<Act> acts) : acts_(acts) {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start();
    }
    // Tests check this after the triggering call returns, so a dialog that never came up fails the
    // test.
    bool all_done() const { return acts_.empty(); }
    // Window title of each dialog that was acted on, in the order they appeared.
    QStringList titles;

private:
    void poll() {
        // Only a visible modal dialog counts. Once no acts are left the poll does nothing, and any
        // later dialog is left to the test.
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible() || acts_.empty())
            return;
        // the master-data dialog comes up again for the next panel: a showing is told by its panel
        QObject* showing = d;
        // The same dialog object may come back with another panel; in that case the visible
        // ModePanel child carries the handled mark, so each showing is acted on once.
        for (ModePanel* p : d->findChildren<ModePanel*>())
            if (p->isVisible())
                showing = p;
        // Without the mark, every tick while the dialog stays open would run the next act on the
        // same dialog.
        if (showing->property("handled").toBool())
            return;
        showing->setProperty("handled", true);
        titles << d->windowTitle();
        // The act is copied and popped before it runs. If it opens a nested dialog, the poll that
        // runs inside that dialog's loop already finds the following act at the front.
        Act act = acts_.front();
        acts_.pop_front();
        act(d);
        // a failed check leaves the dialog open: close it so that the test ends
        if (QTest::currentTestFailed() && d->isVisible())
            d->done(QDialog::Rejected);
    }
    std::deque<Act> acts_;
    QTimer timer_;
};

// QVERIFY2 can only return from a void function, so it sits in a lambda. The failure is recorded
// with the object name, and the caller still gets the null pointer.
template <class T> T* child(QDialog* d, const char* name) {
    T* w = d->findChild<T*>(QString::fromLatin1(name));
    [&] { QVERIFY2(w, name); }();
    return w;
}

// First checks that the field masks its input, then types the password and confirms with Return.
void type_and_enter(QDialog* d, const QString& password) {
    auto* field = child<QLineEdit>(d, "password");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, password);
    QTest::keyClick(field, Qt::Key_Return);
}

// Picks a row of the user list by keys: Home, Down as often as needed, Enter to the password.
void pick_user(QDialog* d, int row) {
    auto* list = child<QTreeWidget>(d, "userList");
    list->setFocus();
    // Home first, so the rows are counted from the top whatever row was current.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < row; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
}

void escape(QDialog* d) {
    // Escape goes through the password field, as a user would cancel from there.
    QTest::keyClick(child<QLineEdit>(d, "password"), Qt::Key_Escape);
}

void set_names(DataModule& dm, int user, const QString& vorname, const QString& name) {
    // Writes both names straight into the user table row of that Mandant, bypassing the window;
    // the test fails if post fails.
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Stamm));
    c.open();
    c.set_filter(QStringLiteral("Mandant = %1").arg(user));
    c.edit();
    c.set_value(u"Vorname", vorname);
    c.set_value(u"Name", name);
    QVERIFY(c.post());
}

int letzter_nutzer(DataModule& dm) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Stamm));
    c.open();
    // Letzter_Nutzer is read from the row with Mandant 1, whoever is current.
    c.set_filter(QStringLiteral("Mandant = 1"));
    return c.as_int(u"Letzter_Nutzer");
}

const QString kWrong = QStringLiteral("Fehler: Falsches Passwort. Benutzer wurde nicht gewechselt");
const QString kTitle = QStringLiteral("Velunda Reisekosten - ");

// The required columns of a rate set and a row for them: an update file for Germany.
void write_update_file(const QString& path) {
    // Gueltig_von comes first with its own value. Then every required field that is not
    // auto-increment follows, with D for Land_kurz, Deutschland for Land, EUR for Waehrung and 1
    // for all others.
    QStringList names{QStringLiteral("Gueltig_von")}, values{QStringLiteral("02.01.2027")};
    for (const FieldDef& f : table_def(Table::Spesen).fields) {
        if (!f.required || f.type == FieldType::AutoInc)
            continue;
        names << f.name;
        values << (f.name == u"Land_kurz"  ? QStringLiteral("D")
                   : f.name == u"Land"     ? QStringLiteral("Deutschland")
                   : f.name == u"Waehrung" ? QStringLiteral("EUR")
                                           : QStringLiteral("1"));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is CP1252 with CRLF line ends: a header line, the column names and one row, each
    // separated by semicolons.
    file.write(cp1252::encode(QStringLiteral(";spesen-update;01.01.2027;\r\n") + names.join(u';') +
                              QStringLiteral("\r\n") + values.join(u';') + QStringLiteral("\r\n")));
}

// A complete rate table as the program delivers it, one set "D from 01.01.2014".
void write_delivered_table(const QString& path) {
    // The folder of the table may not exist yet.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    Engine e;
    e.create_table(path, table_def(Table::Spesen));
    Cursor c(e);
    c.set_path(path);
    c.open();
    c.append();
    // Each required field that is not auto-increment gets D if it is a string and 1.0 otherwise.
    // Land and Gueltig_von are set afterwards, whatever the loop gave them.
    for (const FieldDef& f : table_def(Table::Spesen).fields)
        if (f.required && f.type != FieldType::AutoInc)
            c.set_value(f.name, f.type == FieldType::String ? QVariant(QStringLiteral("D"))
                                                            : QVariant(1.0));
    c.set_value(u"Land", QStringLiteral("Deutschland"));
    c.set_value(u"Gueltig_von", QDate(2014, 1, 1));
    QVERIFY(c.post());
}

QStringList rate_sets(DataModule& dm) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Spesen));
    // Sorted by country code, then start date, so the list compares in a fixed order.
    c.set_index_fields(QStringLiteral("Land_kurz;Gueltig_von"));
    c.open();
    QStringList out;
    // Each set reads "code from-to", and an open end leaves nothing after the dash, as in "A
    // 01.01.2020-".
    for (c.first(); !c.eof(); c.next())
        out << QStringLiteral("%1 %2-%3")
                   .arg(c.as_string(u"Land_kurz"), c.as_string(u"Gueltig_von"),
                        c.as_string(u"Gueltig_bis"));
    return out;
}

} // namespace

class UsersUi : public QObject {
    Q_OBJECT

private slots:
    // Per row: the passwords typed in order, whether a data.chk marker is present at start,
    // whether the start ends, and how often the wrong-password message must appear.
    void login_at_start_data() {
        QTest::addColumn<QStringList>("typed"); // each followed by Enter; "<Esc>" cancels
        QTest::addColumn<bool>("service_mode");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<int>("wrong");
        QTest::newRow("right") << QStringList{"Geheim 7"} << false << false << 0;
        QTest::newRow("wrong, then right")
            << QStringList{"geheim 7", "Geheim 7"} << false << false << 1;
        QTest::newRow("cancelled") << QStringList{"<Esc>"} << false << true << 0;
        QTest::newRow("wrong, then cancelled") << QStringList{"x", "<Esc>"} << false << true << 1;
        QTest::newRow("service mode, wrong, then cancelled")
            << QStringList{"x", "<Esc>"} << true << true << 1;
    }

    // A failed or cancelled log-in at start ends the program, in service mode as well.
    void login_at_start() {
        QFETCH(QStringList, typed);
        QFETCH(bool, service_mode);
        QFETCH(bool, ends);
        QFETCH(int, wrong);
        UiFixture f;
        // User 1 gets a password before the start, so the start asks for it.
        UserService(f.dm(), f.port()).set_password(1, QStringLiteral("Geheim 7"));
        const QString keep = QDir::currentPath();
        // The marker is created relative to the working directory, so the test switches to the
        // database folder and switches back right after the start.
        QDir::setCurrent(f.db.dir());
        if (service_mode) {
            QFile marker(QStringLiteral("data.chk"));
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        Dialogs dialogs{[&](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Benutzer anmelden"));
            // the masked field starts empty: the stored hash is never shown
            QCOMPARE(child<QLineEdit>(d, "password")->text(), QString());
            QCOMPARE(child<QTreeWidget>(d, "userList")->currentItem()->text(0),
                     QStringLiteral("Erika Muster"));
            // The list, not the password field, has the focus at first.
            QVERIFY(d->focusWidget() == child<QTreeWidget>(d, "userList"));
            for (const QString& t : typed) {
                if (t == u"<Esc>")
                    escape(d);
                else
                    type_and_enter(d, t);
            }
        }};
        // The user data page becomes a no-op, so no further modal page follows the log-in.
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; };
        f.start();
        QDir::setCurrent(keep);
        QVERIFY(dialogs.all_done());
        QCOMPARE(f.w->service_mode, service_mode);
        QCOMPARE(f.w->startup_failed, ends);
        if (ends) {
            // the program was told to end; outside a running loop that would end every later
            // dialog of this test at once
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        QCOMPARE(f.dm().startup_finished, !ends);
        // Each wrong password adds one message.
        QCOMPARE(int(f.messages().count(kWrong)), wrong);
        if (!ends)
            QCOMPARE(f.w->windowTitle(), kTitle + QStringLiteral("Erika Muster"));
    }

    // Ctrl+M switches to another user after his password; a wrong one keeps the previous user.
    void switch_user_later() {
        UiFixture f;
        // One trip for user 1 makes the switch visible on the form: one record before it, none for
        // Berta.
        f.add_trip(QDate(2026, 2, 2), QDate(2026, 2, 2),
                   {{QDate(2026, 2, 2), QDate(2026, 2, 2), QStringLiteral("Kunde A"), 0, {}}});
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; };
        f.start();
        UserService svc(f.dm(), f.port());
        // Berta is created and named directly, then user 1 is made current again so that Ctrl+M
        // starts from Erika.
        const int berta = svc.create_user();
        set_names(f.dm(), berta, QStringLiteral("Berta"), QStringLiteral("Bauer"));
        svc.set_password(berta, QStringLiteral("b"));
        svc.Benutzer_setzen(1);
        // Clears earlier messages, so only those from the switch are compared.
        f.port().clear();

        // list in German order: Berta Bauer (row 0), Erika Muster (row 1)
        Dialogs wrong{[&](QDialog* d) {
            QCOMPARE(child<QTreeWidget>(d, "userList")->currentItem()->text(0),
                     QStringLiteral("Erika Muster"));
            pick_user(d, 0);
            QVERIFY(d->focusWidget() == child<QLineEdit>(d, "password"));
            type_and_enter(d, QStringLiteral("B"));
            // A wrong password empties the field and keeps the dialog open for another try; Escape
            // then cancels it.
            QCOMPARE(child<QLineEdit>(d, "password")->text(), QString());
            escape(d);
        }};
        QTest::keyClick(f.w.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(wrong.all_done());
        QCOMPARE(wrong.titles, QStringList{"Benutzer wechseln"});
        QCOMPARE(f.messages(), QStringList{kWrong});
        // A wrong password leaves the current user, the stored last user and the shown trip as
        // they were.
        QCOMPARE(f.dm().current_user, 1);
        QCOMPARE(letzter_nutzer(f.dm()), 1);
        QCOMPARE(f.form().trip_count->text(), QStringLiteral("1 Datensätze"));
        QCOMPARE(f.form().datum_von->date(), QDate(2026, 2, 2));

        QApplication::setActiveWindow(f.w.get()); // back from the dialog
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        Dialogs right{[&](QDialog* d) {
            pick_user(d, 0);
            type_and_enter(d, QStringLiteral("b"));
        }};
        QTest::keyClick(f.w.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(right.all_done());
        QCOMPARE(f.dm().current_user, berta);
        QCOMPARE(letzter_nutzer(f.dm()), berta);
        // The title follows the switch later, so the comparison is retried.
        QTRY_COMPARE(f.w->windowTitle(), kTitle + QStringLiteral("Berta Bauer"));
        QCOMPARE(f.form().trip_count->text(), QStringLiteral("0 Datensätze"));
        QVERIFY(f.form().datum_von->is_blank());
    }

    // "neu anlegen" makes a new current user; "löschen" refuses user 1 before deleting anything
    // and deletes another user with his data after his log-in and the named question.
    void new_and_delete_users() {
        UiFixture f;
        f.add_customer(QStringLiteral("Kunde A"), QStringLiteral("Köln"), QStringLiteral("D"), 10);
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; }; // no modal page
        f.start();
        // Actions are found by object name.
        auto trigger = [&](const char* name) {
            f.w->findChild<QAction*>(QString::fromLatin1(name))->trigger();
        };
        // Queues the answer for the next question the port asks.
        f.port().answer_next(Answer::Yes);
        trigger("benutzerNeu");
        // The new user gets Mandant 2, becomes current and gets ten customer group rows of his
        // own.
        QCOMPARE(f.dm().current_user, 2);
        QCOMPARE(count(f.dm(), Table::Kundengr, QStringLiteral("Mandant = 2")), 10);
        // Waits until the start timer has stopped and the pass run for the new user is over.
        QTRY_VERIFY(!f.w->init_timer.isActive() && !f.w->pass_running);
        // the new user is asked for his data
        QVERIFY(f.messages().contains(
            QStringLiteral("Achtung: Bitte tragen Sie Ihre Benutzerdaten vollständig ein.")));
        f.port().clear();

        const int kunden = count(f.dm(), Table::Kunde), gruppen = count(f.dm(), Table::Kundengr);
        f.port().answer_next(Answer::Yes);
        Dialogs one{[&](QDialog* d) { // rows: "Benutzer 2", "Erika Muster"
            QCOMPARE(d->windowTitle(), QStringLiteral("Benutzer löschen"));
            // Row 1 is Erika Muster, user 1: the question comes and is answered Yes, and only then
            // is the deletion refused, with nothing removed.
            pick_user(d, 1);
            QTest::keyClick(child<QLineEdit>(d, "password"), Qt::Key_Return);
        }};
        trigger("benutzerLoeschen");
        QVERIFY(one.all_done());
        QCOMPARE(f.messages(),
                 (QStringList{"Achtung: Benutzer wirklich löschen? Alle Daten dieses Benutzers "
                              "gehen unwiederbringlich verloren!",
                              "Fehler: Dieser Benutzer kann nicht gelöscht werden."}));
        QCOMPARE(count(f.dm(), Table::Kunde), kunden);
        QCOMPARE(count(f.dm(), Table::Kundengr), gruppen);
        QCOMPARE(count(f.dm(), Table::Stamm), 2);
        QTRY_VERIFY(!f.w->init_timer.isActive() && !f.w->pass_running);
        f.port().clear();

        f.port().answer_next(Answer::Yes);
        f.port().answer_next(Answer::Yes);
        // The first act deletes Benutzer 2 at row 0 with an empty password. The second handles the
        // switch dialog that follows, which now lists one user, and cancels it.
        Dialogs two{[&](QDialog* d) {
                        pick_user(d, 0);
                        QTest::keyClick(child<QLineEdit>(d, "password"), Qt::Key_Return);
                    },
                    [&](QDialog* d) {
                        QCOMPARE(child<QTreeWidget>(d, "userList")->topLevelItemCount(), 1);
                        escape(d);
                    }};
        trigger("benutzerLoeschen");
        QVERIFY(two.all_done());
        QCOMPARE(two.titles, (QStringList{"Benutzer löschen", "Benutzer wechseln"}));
        QCOMPARE(f.messages().at(1),
                 QStringLiteral("Achtung: Wollen Sie den Benutzer   wirklich löschen? Alle Daten "
                                "dieses Benutzers gehen unwiederbringlich verloren!"));
        // The user's row and his ten customer group rows are gone, while the customers stay.
        QCOMPARE(count(f.dm(), Table::Stamm), 1);
        QCOMPARE(count(f.dm(), Table::Kundengr), gruppen - 10);
        QCOMPARE(count(f.dm(), Table::Kunde), kunden);
        // Cancelling the switch leaves user 1 current and stored as the last user.
        QCOMPARE(f.dm().current_user, 1);
        QCOMPARE(letzter_nutzer(f.dm()), 1);
        QTRY_COMPARE(f.w->windowTitle(), kTitle + QStringLiteral("Erika Muster"));
    }

    // After a deletion the program falls back to user 1; when he has a password, cancelling the
    // switch asks for it, and cancelling that too ends the program instead of opening his trips.
    void cancelled_switch_after_deletion_needs_password() {
        UiFixture f;
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; }; // no modal page
        f.start();
        f.port().answer_next(Answer::Yes);
        f.w->findChild<QAction*>(QStringLiteral("benutzerNeu"))->trigger();
        QCOMPARE(f.dm().current_user, 2);
        QTRY_VERIFY(!f.w->init_timer.isActive() && !f.w->pass_running);
        // User 1 gets a password only after the new user exists, so the switch after the deletion
        // asks for it.
        UserService(f.dm(), f.port()).set_password(1, QStringLiteral("geheim"));
        f.port().clear();
        f.port().answer_next(Answer::Yes);
        f.port().answer_next(Answer::Yes);
        // The three dialogs in order: the deletion log-in at row 0, the switch dialog, cancelled,
        // and a third one, cancelled as well.
        Dialogs d{[&](QDialog* dlg) {
                      pick_user(dlg, 0);
                      QTest::keyClick(child<QLineEdit>(dlg, "password"), Qt::Key_Return);
                  },
                  [&](QDialog* dlg) { escape(dlg); }, [&](QDialog* dlg) { escape(dlg); }};
        f.w->findChild<QAction*>(QStringLiteral("benutzerLoeschen"))->trigger();
        QVERIFY(d.all_done());
        QCOMPARE(d.titles.size(), 3);
        QCOMPARE(d.titles.at(1), QStringLiteral("Benutzer wechseln"));
        // Cancelling both ends the program as a failed start.
        QVERIFY(f.w->startup_failed);
    }

    // "Importiere Reisen": the file is checked when chosen, the assign box checks again, the
    // import stores the trip for the current user and the window shows it.
    void import_form_end_to_end() {
        UiFixture f;
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; };
        f.start();
        QFile fixture(QStringLiteral(FIXTURES "/small_export.rdt"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QByteArray bytes = fixture.readAll();
        // The fixture has a version placeholder, which is replaced with the running program's
        // version before the file is written.
        bytes.replace("@VERSION@", version_text().toLatin1());
        // The chooser returns this path without extension, while the file on disk has .rdt.
        const QString file = f.db.dir() + QStringLiteral("/reisen");
        QFile out(file + QStringLiteral(".rdt"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        Dialogs dialogs{[&](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Reisedaten importieren"));
            auto* panel = d->findChild<LoginPanel*>();
            // The user group is hidden on the import form.
            QVERIFY(!child<QWidget>(d, "userGroup")->isVisible());
            panel->choose_file = [&](QWidget*) { return file; }; // no extension: ".rdt" added
            auto* button = child<QPushButton>(d, "importButton");
            // Disabled until a file is chosen and its trips can go to an existing user.
            QVERIFY(!button->isEnabled());
            QTest::mouseClick(child<QToolButton>(d, "browse"), Qt::LeftButton);
            QCOMPARE(child<QLineEdit>(d, "importFile")->text(), file + QStringLiteral(".rdt"));
            // The file's user does not exist here, so the button stays disabled until the box is
            // ticked.
            QCOMPARE(child<QLabel>(d, "importStatus")->text(),
                     QStringLiteral("Benutzer Anna O'Neill nicht vorhanden. Bitte anlegen"));
            QCOMPARE(child<QLabel>(d, "importPeriod")->text(),
                     QStringLiteral("Zeitraum:  01.03.2026  bis  31.03.2026"));
            QVERIFY(!button->isEnabled());
            auto* assign = child<QCheckBox>(d, "assignCurrent");
            // on its box: the box spans the panel, its text does not
            QTest::mouseClick(assign, Qt::LeftButton, {}, QPoint(6, assign->height() / 2));
            QCOMPARE(child<QLabel>(d, "importStatus")->text(),
                     QStringLiteral("Reisen werden dem Benutzer Erika Muster zugeordnet."));
            QVERIFY(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(child<QLabel>(d, "importPeriod")->text(),
                     QStringLiteral("1  Reisen importiert."));
            QVERIFY(!child<QWidget>(d, "importProgress")->isVisible());
            QTest::mouseClick(child<QPushButton>(d, "cancel"), Qt::LeftButton);
        }};
        f.w->findChild<QAction*>(QStringLiteral("importiere"))->trigger();
        QVERIFY(dialogs.all_done());
        QCOMPARE(f.messages(), QStringList{"Information: Reisedaten erfolgreich importiert."});
        // One trip for Mandant 1 and two stations were stored.
        QCOMPARE(count(f.dm(), Table::Reise, QStringLiteral("Mandant = 1")), 1);
        QCOMPARE(count(f.dm(), Table::ReiseStation), 2);
        // The form updates later, so the check is retried.
        QTRY_COMPARE(f.form().trip_count->text(), QStringLiteral("1 Datensätze"));
        // the window shows the imported trip
        QCOMPARE(f.form().datum_von->date(), QDate(2026, 3, 2));
    }

    // A waiting "spesen.upd" is offered at start; the page merges it and retires the file.
    void rate_update_offered_at_start() {
        UiFixture f;
        // The update file is placed in the program folder.
        const QString upd = f.dm().folders.program + QStringLiteral("spesen.upd");
        write_update_file(upd);
        // Answers the offer to read the update that comes up at start.
        f.port().answer_next(Answer::Ok);
        Dialogs dialogs{[&](QDialog* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Spesensätze aktualisieren"));
            auto* action = child<QPushButton>(d, "action");
            QCOMPARE(action->text(), QStringLiteral("Aktuali&sieren"));
            QCOMPARE(child<QLineEdit>(d, "updateFile")->text(), upd);
            // All three options start checked.
            for (const char* box : {"updateExisting", "addNew", "retire"})
                QVERIFY(child<QCheckBox>(d, box)->isChecked());
            QTest::mouseClick(action, Qt::LeftButton);
            QCOMPARE(child<QLabel>(d, "rateStatus")->text(),
                     QStringLiteral("Es wurden 1 Datensätze eingefügt\r\n"));
            QVERIFY(!action->isEnabled());
            QTest::mouseClick(child<QPushButton>(d, "masterClose"), Qt::LeftButton);
        }};
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; };
        f.start();
        QVERIFY(dialogs.all_done());
        QCOMPARE(f.messages(), QStringList{"Achtung: Es liegt eine Aktualisierung der "
                                           "Pauschalsätze vor. Möchten Sie die Daten jetzt "
                                           "einlesen?"});
        // The old D set now ends 01.01.2027 and the set from the file starts 02.01.2027; the A set
        // is untouched.
        QCOMPARE(rate_sets(f.dm()),
                 (QStringList{"A 01.01.2020-", "D 01.01.2020-01.01.2027", "D 02.01.2027-"}));
        QVERIFY(!QFile::exists(upd));
        // The file is not deleted but renamed to the .up_ name checked here.
        QVERIFY(QFile::exists(f.dm().folders.program + QStringLiteral("spesen20260302100000.up_")));
    }

    void replacement_offered_data() {
        QTest::addColumn<QString>("kind"); // of "ini/spesen.db"
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("sets");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("stays");
        // The sets present before any change, which a merge-only run leaves as they are.
        const QStringList old{"A 01.01.2020-", "D 01.01.2020-"};
        QTest::newRow("delivered table: replaced and consumed")
            << "table"
            << "Er&setzen" << QStringList{"D 01.01.2014-"} << QStringList() << false;
        QTest::newRow("a folder of that name: merge only")
            << "folder"
            << "Aktuali&sieren" << old << QStringList() << true;
        QTest::newRow("none: merge only") << "none"
                                          << "Aktuali&sieren" << old << QStringList() << false;
        // The path in the message is filled in by the test with native separators.
        QTest::newRow("cannot be removed: said so")
            << "immutable"
            << "Er&setzen" << QStringList{"D 01.01.2014-"}
            << QStringList{"Achtung: Die neuen Spesen wurden übernommen, aber die Datei '%1' "
                           "konnte nicht entfernt werden. Bitte löschen Sie sie, sonst wird sie "
                           "erneut zum Ersetzen angeboten."}
            << true;
    }

    // "Er&setzen" is offered only while the delivered rate table is there and readable.
    void replacement_offered() {
        QFETCH(QString, kind);
        QFETCH(QString, action);
        QFETCH(QStringList, sets);
        QFETCH(QStringList, messages);
        QFETCH(bool, stays);
        UiFixture f;
        const QString delivered = f.dm().delivered_rate_table();
        if (kind == u"folder")
            QVERIFY(QDir().mkpath(delivered));
        if (kind == u"table" || kind == u"immutable")
            write_delivered_table(delivered);
        // Clears the flag when leaving the test, even after a failed check, so the test folder can
        // be removed.
        struct Unlock {
            QString path;
            ~Unlock() {
                if (!path.isEmpty())
                    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
            }
        } unlock;
        if (kind == u"immutable") {
            // a file that cannot be removed: a read-only folder, or for root an immutable file
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), delivered}) != 0)
                QSKIP("no way to make a file unremovable here");
            unlock.path = delivered;
        }
        for (QString& m : messages)
            m = m.arg(QDir::toNativeSeparators(delivered));
        f.before_pass = [](MainWindow& w) { w.open_user_data_page = [] {}; };
        f.start();
        // Clears start-up messages, so only the page's messages are compared.
        f.port().clear();
        Dialogs dialogs{[&](QDialog* d) {
            auto* button = child<QPushButton>(d, "action");
            QCOMPARE(button->text(), action);
            const bool replacing = action == u"Er&setzen";
            // The update file field is shown only for merging, not for replacing.
            QCOMPARE(child<QLineEdit>(d, "updateFile")->isVisible(), !replacing);
            QCOMPARE(child<QLabel>(d, "rateStatus")->text(),
                     replacing ? QStringLiteral("Klicken Sie zur Übernahme der Spesendatei\r\nauf "
                                                "den Button 'Ersetzen'.")
                               : QString());
            if (replacing) {
                QTest::mouseClick(button, Qt::LeftButton);
                QCOMPARE(child<QLabel>(d, "rateStatus")->text(),
                         QStringLiteral("Die neuen Spesen wurden übernommen"));
            }
            // Escape closes the page.
            QTest::keyClick(d, Qt::Key_Escape);
        }};
        f.w->findChild<QAction*>(QStringLiteral("spesenAktualisieren"))->trigger();
        QVERIFY(dialogs.all_done());
        QCOMPARE(rate_sets(f.dm()), sets);
        QCOMPARE(f.messages(), messages);
        // Replacing consumes the delivered table unless it cannot be removed, and a folder of that
        // name stays.
        QCOMPARE(QFileInfo::exists(delivered), stays);
    }
};

QTEST_MAIN(UsersUi)
#include "test_users_ui.moc"
