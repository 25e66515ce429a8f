/*
 * Drives the main window through start-up using UiFixture, which holds a test database, a scripted
 * message port and a fixed clock. Most tests call f.start() and then check the window, the status
 * line, the recorded messages and the velunda.ini file in the database folder. Some tests
 * construct the MainWindow themselves instead of calling f.start(). This lets them look at the
 * window before or during the deferred pass, or set hooks such as run_backup and
 * open_user_data_page first. The same hooks can also be set through f.before_pass.
 */
#include "ui_fixture.h"

#include "boxport.h"
#include "qt_german.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QSettings>

using namespace velunda;
using namespace velunda::test;
using N = Navigator::Btn;

// Start-up, the deferred pass, the user-data check, the backup status and the two-step exit.
class Startup : public QObject {
    Q_OBJECT
private slots:
    void first_start_of_a_new_database();
    void incomplete_user_data_is_requested();
    void backup_status_line_data();
    void backup_status_line();
    void exit_takes_two_clicks();
    void window_position_data();
    void window_position();
    void maximised_window_stays_maximised();
    void closing_refused_while_editing();
    void progress_texts();
    void no_printer_is_told_when_printing();
    void deferred_pass_follows_the_first_paint();
    void later_pass_returns_to_trip();
    void marker_files();
    void home_currency_data();
    void home_currency();
    void german_buttons();
    void qt_texts_in_german();
};

void Startup::first_start_of_a_new_database() {
    UiFixture f;
    QVERIFY(!f.dm().startup_finished);
    f.start();
    QVERIFY(f.dm().startup_finished);
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Velunda Reisekosten - Erika Muster"));
    // a new database keeps its euro sign
    QCOMPARE(f.dm().T_Stamm1.as_string(u"Waehrung"), QStringLiteral("€"));
    QVERIFY(f.dm().T_Stamm1.as_bool(u"Euro"));
    QVERIFY(!f.w->progress->isVisible());
    QVERIFY(f.w->clock->isVisible());
    QVERIFY(f.tabs()->isEnabled());
    QCOMPARE(f.tabs()->tabText(f.tabs()->currentIndex()), QStringLiteral("Übersi&cht"));
    QCOMPARE(f.form().trip_count->text(), QStringLiteral("0 Datensätze"));
    // A new database offers two entries in the country list.
    QCOMPARE(f.form().land->count(), 2);
    QVERIFY(f.messages().isEmpty());
    // The currency timer is set to 3000 ms once start-up is done.
    QVERIFY(f.w->currency_timer.interval() == 3000);
}

void Startup::incomplete_user_data_is_requested() {
    UiFixture f(QDateTime(QDate(2026, 3, 2), QTime(10, 0)), false);
    int pages = 0;
    f.before_pass = [&](MainWindow& w) { w.open_user_data_page = [&] { ++pages; }; };
    f.start();
    // During the pass the user page is opened once, through the hook set before the pass.
    QCOMPARE(pages, 1); // the user page is opened for him
    QCOMPARE(f.messages(),
             (QStringList{
                 QStringLiteral("Achtung: Bitte tragen Sie Ihre Benutzerdaten vollständig ein."),
                 QStringLiteral("Fehler: Ohne Benutzerdaten kann keine Abrechnung "
                                "gedruckt werden.")}));
    // Without complete user data the title carries no user name.
    QCOMPARE(f.w->windowTitle(), QStringLiteral("Velunda Reisekosten"));
    // while a re-initialisation is pending the check passes without a message
    f.port().clear();
    // While a re-initialisation is pending, check_benutzerdaten passes and shows no messages,
    // because the next pass runs the check again.
    f.c().service().set_reinit_pending(true);
    QVERIFY(f.w->check_benutzerdaten());
    QVERIFY(f.messages().isEmpty());
}

void Startup::backup_status_line_data() {
    QTest::addColumn<int>("days_ago");
    QTest::addColumn<bool>("mahnen");
    QTest::addColumn<QString>("status");
    // The fixture's day is 02.03.2026: 31 days back is 30.01.2026 and 30 days back is 31.01.2026.
    const QString d31 = QStringLiteral("letzte Datensicherung: 30.01.2026 00:00:00 (vor 31 Tagen)");
    QTest::newRow("31 days") << 31 << true << d31;
    QTest::newRow("30 days, in the morning after midnight")
        << 30 << true
        << QStringLiteral("letzte Datensicherung: 31.01.2026 00:00:00 (vor 30 Tagen)");
    // no reminder: the line of a database without trips says how to begin
    QTest::newRow("29 days") << 29 << true << QStringLiteral("Neue Reise: F5");
    // With reminders off, the line still names the old backup, but no message is shown and no
    // backup is made.
    QTest::newRow("31 days, no reminders wanted") << 31 << false << d31;
}

void Startup::backup_status_line() {
    QFETCH(int, days_ago);
    QFETCH(bool, mahnen);
    UiFixture f;
    Cursor& u = f.dm().T_Stamm1;
    u.edit();
    u.set_value(u"Backup_mahnen", mahnen);
    u.post();
    // Example: 31 days ago gives 30.01.2026, written into LASTBACKUP in the dd.MM.yyyy form the
    // program reads.
    const QDate last = QDate(2026, 3, 2).addDays(-days_ago);
    QSettings ini(f.db.dir() + QStringLiteral("/velunda.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("PROGRAMM/LASTBACKUP"),
                 last.toString(QStringLiteral("dd.MM.yyyy")));
    ini.sync();
    int backups = 0;
    f.before_pass = [&backups](MainWindow& w) { w.run_backup = [&backups] { ++backups; }; };
    f.port().answer_next(Answer::No); // no backup now?
    // The second No, to the "sure?" question, makes the program run a backup. The run_backup hook
    // counts it instead of running one.
    f.port().answer_next(Answer::No); // sure? no: make one
    f.start();
    QTEST(f.w->status_line(), "status");
    // The status line turns red from 30 days on, whether or not reminders are wanted.
    QCOMPARE(f.w->status_text->styleSheet().contains(QStringLiteral("red")), days_ago >= 30);
    QCOMPARE(f.messages().size(), days_ago >= 30 && mahnen ? 2 : 0);
    QCOMPARE(backups, days_ago >= 30 && mahnen ? 1 : 0);
}

void Startup::exit_takes_two_clicks() {
    UiFixture f;
    f.start();
    QVERIFY(f.cmd().exit->isEnabled());
    f.cmd().exit->trigger();
    // The first Exit only asks in the status line, and the window stays open.
    QCOMPARE(f.w->status_line(),
             QStringLiteral("Programm wirklich beenden (nochmal Exit drücken)?"));
    QVERIFY(f.w->isVisible());
    f.cmd().exit->trigger();
    QVERIFY(!f.w->isVisible());
    // the settings file holds all five keys
    QSettings ini(f.db.dir() + QStringLiteral("/velunda.ini"), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("PROGRAMM"));
    QCOMPARE(ini.value(QStringLiteral("DBPFAD")).toString(), f.db.db_dir());
    // On exit LASTBACKUP is written as the fixture's day, 02.03.2026.
    QCOMPARE(ini.value(QStringLiteral("LASTBACKUP")).toString(), QStringLiteral("02.03.2026"));
    QVERIFY(ini.contains(QStringLiteral("BACKUPPFAD")));
    QVERIFY(ini.contains(QStringLiteral("TOP")));
    QVERIFY(ini.contains(QStringLiteral("LEFT")));
}

void Startup::window_position_data() {
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("kept");
    QTest::newRow("on the screen") << 30 << 40 << true;
    QTest::newRow("right of every screen") << 5000 << 40 << false;
    QTest::newRow("above the screen") << 30 << -300 << false;
}

void Startup::window_position() {
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(bool, kept);
    UiFixture f;
    {
        QSettings ini(f.db.dir() + QStringLiteral("/velunda.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("PROGRAMM"));
        ini.setValue(QStringLiteral("TOP"), top);
        ini.setValue(QStringLiteral("LEFT"), left);
    }
    f.start();
    if (kept)
        QCOMPARE(f.w->pos(), QPoint(left, top));
    // the title bar is on a screen, where the user can take hold of it
    QVERIFY(QGuiApplication::screenAt(f.w->frameGeometry().topLeft() + QPoint(40, 10)));
}

void Startup::maximised_window_stays_maximised() {
    UiFixture f;
    const QString path = f.db.dir() + QStringLiteral("/velunda.ini");
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(QStringLiteral("PROGRAMM/TOP"), 40);
        ini.setValue(QStringLiteral("PROGRAMM/LEFT"), 30);
        // MAXIMIERT is stored as the text "true".
        ini.setValue(QStringLiteral("PROGRAMM/MAXIMIERT"), QStringLiteral("true"));
    }
    f.start();
    QVERIFY(f.w->isMaximized());
    // a second start brings the window forward as it was, also out of the task bar
    f.w->bring_forward();
    QVERIFY(f.w->isMaximized());
    // The window is minimised while maximised, as from the task bar. bring_forward must bring it
    // back maximised.
    f.w->setWindowState(f.w->windowState() | Qt::WindowMinimized);
    f.w->bring_forward();
    QVERIFY(!f.w->isMinimized());
    QVERIFY(f.w->isMaximized());
    QVERIFY(f.w->close());
    {
        QSettings ini(path, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("PROGRAMM/MAXIMIERT")).toString(),
                 QStringLiteral("true"));
    }
    f.w->showNormal();
    QVERIFY(f.w->close());
    QSettings ini(path, QSettings::IniFormat);
    // Closing from the normal state removes the key rather than writing false.
    QVERIFY(!ini.contains(QStringLiteral("PROGRAMM/MAXIMIERT")));
}

void Startup::closing_refused_while_editing() {
    UiFixture f;
    f.start();
    // Insert on the trip navigator starts a new trip, which leaves the trip in editing.
    f.click(f.form().trip_nav, N::Insert);
    QVERIFY(!f.w->close());
    QCOMPARE(f.messages(), QStringList{QStringLiteral(
                               "Achtung: Bitte speichern Sie vor dem Beenden des Programms die "
                               "aktuelle Reise ab.")});
    QVERIFY(f.w->isVisible());
    // the refused close still wrote the settings file
    QVERIFY(QFile::exists(f.db.dir() + QStringLiteral("/velunda.ini")));
    // Once the new trip is cancelled, the window closes.
    f.click(f.form().trip_nav, N::Cancel);
    QVERIFY(f.w->close());
}

void Startup::progress_texts() {
    UiFixture f;
    // Building the window without f.start() shows it in its state before the deferred pass.
    f.w = std::make_unique<MainWindow>(f.dm(), f.port(), f.db.dir(), f.db.db_dir());
    // until the first deferred pass the menus and the page control are off
    for (QAction* a : {f.cmd().datei_menu, f.cmd().reise_menu, f.cmd().konfiguration_menu,
                       f.cmd().hilfe_menu, f.cmd().exit})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    QVERIFY(!f.tabs()->isEnabled());
    QCOMPARE(f.w->windowTitle(), QString());
    // Worked steps on a range of 0 to 140. A value of 10 gives 7 %, 90 gives 64 %, and 120 gives
    // 86 % (85.7 rounded). At 130 the line shows "Fast fertig" instead of a percentage.
    f.w->progress->setRange(0, 140);
    f.w->progress->setValue(0);
    f.w->advance_progress(10);
    QCOMPARE(f.w->status_line(), QStringLiteral("Initialisiere (7 %) ..."));
    f.w->advance_progress(80);
    QCOMPARE(f.w->status_line(), QStringLiteral("Initialisiere (64 %) ..."));
    f.w->advance_progress(30);
    QCOMPARE(f.w->status_line(), QStringLiteral("Initialisiere (86 %) ..."));
    f.w->advance_progress(10);
    QCOMPARE(f.w->status_line(), QStringLiteral("         Fast fertig ...         "));
}

// The long work starts as soon as the window stands painted, not after a fixed delay: the next
// turn of the event loop runs it.
void Startup::deferred_pass_follows_the_first_paint() {
    UiFixture f;
    f.w = std::make_unique<MainWindow>(f.dm(), f.port(), f.db.dir(), f.db.db_dir());
    // synchronous_start shows the window. The deferred pass is left for the event loop, so
    // start-up is not finished yet.
    f.w->synchronous_start();
    QVERIFY(f.w->isVisible());
    QVERIFY(!f.dm().startup_finished);
    QCoreApplication::processEvents();
    QVERIFY(f.dm().startup_finished);
    // The currency timer is stopped so it does not fire after the test.
    f.w->currency_timer.stop();
}

void Startup::no_printer_is_told_when_printing() {
    UiFixture f;
    f.w = std::make_unique<MainWindow>(f.dm(), f.port(), f.db.dir(), f.db.db_dir());
    f.w->synchronous_start();
    // Stopping the init timer keeps the deferred pass from running, so only the start itself is
    // under test.
    f.w->init_timer.stop();
    QVERIFY(f.messages().isEmpty());
    QVERIFY(f.w->printer_ready() == !f.w->no_printer);
    f.w->no_printer = true;
    f.port().clear();
    // With no_printer set, printer_ready refuses and gives one message, with \r\n line breaks.
    QVERIFY(!f.w->printer_ready());
    QCOMPARE(f.messages(),
             QStringList{QStringLiteral(
                 "Velunda Reisekosten - Fehlermeldung: Ihr Standarddrucker ist nicht erreichbar "
                 "oder es ist kein Drucker installiert.\r\nSchließen Sie den Drucker an den PC an "
                 "bzw. installieren Sie einen Drucker.\r\n\r\nDie Programm-Druckfunktionen sind "
                 "erst nach Aktivierung des Druckers und\r\neinem Programmneustart aktiv.")});
}

void Startup::later_pass_returns_to_trip() {
    UiFixture f;
    const int a = f.add_trip(QDate(2026, 2, 2), QDate(2026, 2, 2),
                             {{QDate(2026, 2, 2), QDate(2026, 2, 2), QStringLiteral("A"), 0, {}}});
    f.add_trip(QDate(2026, 2, 9), QDate(2026, 2, 9),
               {{QDate(2026, 2, 9), QDate(2026, 2, 9), QStringLiteral("B"), 0, {}}});
    f.start();
    // Start-up lands on the last trip, with customer B.
    QCOMPARE(f.form().kunde->currentText(), QStringLiteral("B")); // the last trip
    f.click(f.form().trip_nav, N::First);
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), a);
    // A pending re-initialisation makes deferred_pass rebuild the window. It must stay on the trip
    // the user had chosen and clear the flag.
    f.c().service().set_reinit_pending(true);
    f.w->deferred_pass();
    QVERIFY(!f.c().service().reinit_pending());
    QCOMPARE(f.dm().T_Reise1.as_int(u"Reise_ID"), a);
    QCOMPARE(f.form().kunde->currentText(), QStringLiteral("A"));
    QVERIFY(f.messages().isEmpty());
}

void Startup::marker_files() {
    UiFixture f;
    const QString keep = QDir::currentPath();
    // The marker files are created in the database folder. That folder is made the current
    // directory while the window is constructed, and the old one is restored afterwards.
    QDir::setCurrent(f.db.dir());
    for (const char* name : {"data.chk", "rwrd.chk"}) {
        QFile file(QString::fromLatin1(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // a backup long ago: service mode shows no reminder
    QSettings ini(f.db.dir() + QStringLiteral("/velunda.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("PROGRAMM/LASTBACKUP"), QStringLiteral("01.01.2025"));
    ini.sync();
    f.w = std::make_unique<MainWindow>(f.dm(), f.port(), f.db.dir(), f.db.db_dir());
    QDir::setCurrent(keep);
    // In service mode no reminder may run, although the last backup is more than a year old.
    f.w->run_backup = [] { QFAIL("no backup reminder in service mode"); };
    f.w->show();
    f.w->deferred_pass();
    QVERIFY(f.w->service_mode);
    QAction* dv = f.w->findChild<QAction*>(QStringLiteral("datenverwaltung"));
    QVERIFY(dv && dv->isVisible());
    // Service mode opens the technical view: the identifier label shows "Reise-ID".
    QVERIFY(f.form().id_label->isVisible());
    QCOMPARE(f.form().id_label->text(), QStringLiteral("Reise-ID"));
    QVERIFY(f.messages().isEmpty());
}

void Startup::home_currency_data() {
    QTest::addColumn<QString>("rate_currency");
    QTest::addColumn<QString>("stored");
    QTest::newRow("rate set without currency keeps the euro sign")
        << QString() << QStringLiteral("€");
    QTest::newRow("the rate set's currency is taken over")
        << QStringLiteral("EUR") << QStringLiteral("EUR");
}

void Startup::home_currency() {
    QFETCH(QString, rate_currency);
    UiFixture f;
    Cursor& s = f.dm().T_Spesen1;
    // EventsOff keeps the cursor's events off while the rate record of country D is edited. The
    // filter is cleared again afterwards.
    EventsOff off(s);
    s.set_filter(QStringLiteral("Land_kurz = 'D'"));
    s.edit();
    // An empty currency is stored as null, not as an empty text.
    s.set_value(u"Waehrung", rate_currency.isEmpty() ? QVariant() : QVariant(rate_currency));
    s.post();
    s.set_filter(QString());
    f.start();
    // Start-up takes the rate set's currency into the user record when the rate set has one, and
    // keeps "€" otherwise.
    QTEST(f.dm().T_Stamm1.as_string(u"Waehrung"), "stored");
}

void Startup::german_buttons() {
    // message boxes answer in German whatever the system language
    QLocale::setDefault(QLocale(QLocale::English));
    BoxPort port;
    QStringList seen;
    // The zero-delay timer fires inside the message box's own event loop. It records the button
    // captions and clicks "Nein" to end the box.
    QTimer::singleShot(0, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                for (QAbstractButton* b : box->buttons())
                    seen << b->text();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == QStringLiteral("Nein"))
                        b->click();
            }
    });
    const Answer a =
        port.message(QStringLiteral("Achtung"), QStringLiteral("Weiter?"), Buttons::YesNo);
    QCOMPARE(a, Answer::No);
    seen.sort();
    QCOMPARE(seen, (QStringList{QStringLiteral("Ja"), QStringLiteral("Nein")}));
    // The German default the other tests expect is put back.
    QLocale::setDefault(de());
}

void Startup::qt_texts_in_german() {
    // install_qt_german loads Qt's German translation. The test needs it to be present.
    QVERIFY2(install_qt_german(*qApp), "qtbase_de.qm is missing (package qt6-translations-l10n)");
    UiFixture f;
    f.start();
    const auto* a = f.w->findChild<QAction*>(QStringLiteral("vorschauAbrechnung"));
    QVERIFY(a);
    // With the translation, the shortcut is shown as "Strg+E", and standard dialog buttons carry
    // German captions.
    QCOMPARE(a->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Strg+E"));
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Speichern"));
}

QTEST_MAIN(Startup)
#include "test_startup.moc"
