// Start-up of the main window: set-up, the synchronous start, the deferred initialisation and
// its later re-initialisation passes, and the user-data check.
#include "base.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "main_window.h"
#include "trip_form.h"
#include "upgrade.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QProgressBar>
#include <optional>

namespace velunda {

namespace {
// Takes the Windows colour layout with red in the lowest byte: 0x123456 gives red 0x56, green
// 0x34, blue 0x12.
QColor from_windows(int v) {
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

// While another program holds the database at the start (a long `recalc --all` of the command
// line), the window keeps painting, says what it waits for and can be closed; closing ends the
// wait.
class StartupWait {
public:
    // The previous hook is kept and put back by the destructor; copying is deleted because two
    // copies would both restore it.
    explicit StartupWait(MainWindow& w) : w_(w) {
        old_ = Engine::set_wait_hook([this] { return wait(); });
    }
    ~StartupWait() { Engine::set_wait_hook(std::move(old_)); }
    StartupWait(const StartupWait&) = delete;
    StartupWait& operator=(const StartupWait&) = delete;

private:
    // Only the first call writes the status line and enables Exit; every call processes events so
    // the window paints, and the result is false once the window is hidden.
    bool wait() {
        if (!told_) {
            w_.set_status_line(QStringLiteral("Die Datenbank wird gerade von einem anderen "
                                              "Programm benutzt. Warte, bis es fertig ist ... "
                                              "(Exit beendet das Programm)"),
                               true);
            // the pass keeps the menus shut until it is done; the way out must stay open
            w_.commands().exit->setEnabled(true);
            told_ = true;
        }
        QApplication::processEvents();
        return w_.isVisible();
    }
    MainWindow& w_;
    std::function<bool()> old_;
    bool told_ = false;
};

// Halves to the even neighbour, on the exact value of a ratio of integers.
int round_ratio(int num, int den) {
    // Ties go to the even quotient: 5/2 gives 2, 7/2 gives 4; otherwise it rounds to nearest, e.g.
    // 1000/140 has remainder 20 and gives 7.
    const int q = num / den, r = num % den;
    if (2 * r > den || (2 * r == den && (q % 2) != 0))
        return q + 1;
    return q;
}
} // namespace

// Leaves the window with every list stale, the rate-update question armed for the next deferred
// pass and the fields, tabs and Reise menu disabled until deferred_pass enables them.
void MainWindow::window_setup(const QString& program_dir) {
    Controller& c = *ctl_;
    c.service().mark_all_stale();
    ask_rate_update = true;
    area_->select_overview();
    area_->set_allowance_tabs(false);
    dm_.folders = default_folders(program_dir);
    ini = SettingsFile(settings_file_path(dm_.folders.program));
    std::optional<SettingsFile::Position> pos;
    try {
        ini.read(dm_.folders, dm_.last_backup, pos);
    } catch (...) {
        // an unreadable settings file leaves the default folders and the window's own place
    }
    // A database path given from outside wins over the one in the settings file.
    if (!database_override_.isEmpty())
        dm_.folders.database = database_override_;
    // a place on a screen that is gone (another monitor set-up) would hide the window: the
    // window system places it then
    if (pos && QGuiApplication::screenAt(QPoint(pos->left + 40, pos->top + 10)))
        move(pos->left, pos->top);
    if (pos && pos->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    progress->setValue(0);
    // User 1 holds only until the first deferred pass calls choose_last_user.
    dm_.current_user = 1;
    // Both marker files are looked up relative to the current working directory, not the program
    // folder.
    service_mode = QFile::exists(QStringLiteral("data.chk"));
    c.set_technical_view(QFile::exists(QStringLiteral("rwrd.chk")));
    // Service mode reveals the data-management entry and every separator of the Datei menu.
    if (service_mode)
        for (QAction* a : cmd_.datei->actions())
            if (a->objectName() == QStringLiteral("datenverwaltung") || a->isSeparator())
                a->setVisible(true);
    const QString logo_file = dm_.folders.images + QStringLiteral("logo1.bmp");
    if (QFile::exists(logo_file)) {
        QPixmap p(logo_file);
        if (!p.isNull()) {
            // scaledToHeight keeps the logo's aspect ratio at 36 pixels high.
            logo->setPixmap(p.scaledToHeight(36, Qt::SmoothTransformation));
            logo->setVisible(true);
        }
    }
    c.state_for_all_fields(false, Controller::Scope::Both);
    area_->set_tabs_enabled(false);
    cmd_.reise_menu->setEnabled(false);
}

void MainWindow::advance_progress(int step) {
    progress->setValue(progress->value() + step);
    const int pos = progress->value();
    // Below 121 the line shows a rounded percentage of the maximum: with 140, a value of 120 gives
    // 12000/140 = 85.7, shown as 86.
    if (pos < 121) {
        set_status_line(QStringLiteral("Initialisiere (%1 %2) ...")
                            .arg(round_ratio(pos * 100, progress->maximum()))
                            .arg(QStringLiteral("%")));
    } else {
        const QString almost = QStringLiteral("         Fast fertig ...         ");
        // The padded text is set only when it differs, sparing repeated updates in the last steps.
        if (status_line() != almost)
            set_status_line(almost);
    }
    QApplication::processEvents();
}

// Both printer branches add 80, so the steps always total 110 of 140, shown as 79 percent
// (11000/140 = 78.57).
void MainWindow::synchronous_start() {
    set_status_line(QStringLiteral("Initialisiere ..."));
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(kProductName);
    show();
    repaint();
    progress->setRange(0, 140);
    progress->setValue(0);
    advance_progress(10); // master-data dialog
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull() || printer.printerName().isEmpty()) {
        no_printer = true;
        advance_progress(80);
    } else {
        for (int i = 0; i < 8; ++i)
            advance_progress(10); // report layouts
    }
    advance_progress(10); // data-management dialog
    advance_progress(10); // program information
    // the missing printer is told when something is to be printed (printer_ready), not at every
    // start of a program that may never print
    restart_requested = false;
    // The window stands painted (repaint() and the progress steps' event processing): the long
    // work follows at the next turn of the event loop instead of after a fixed half second.
    init_timer.start(0);
}

void MainWindow::choose_currency() {
    // The Euro field set is chosen unless the master table is open, not empty and says Euro is
    // false.
    const bool euro =
        !dm_.T_Stamm1.is_open() || dm_.T_Stamm1.is_empty() || dm_.T_Stamm1.as_bool(u"Euro");
    ctl_->bind_fields(euro ? QStringLiteral("_EU") : QString(),
                      euro ? QStringLiteral("EU") : QStringLiteral("DM"));
}

void MainWindow::deferred_pass() {
    // pass_running blocks re-entry, for instance from event processing in the wait hook; Clear
    // resets it on every return and on an exception.
    if (pass_running)
        return;
    pass_running = true;
    init_timer.stop();
    struct Clear {
        bool& b;
        ~Clear() { b = false; }
    } clear{pass_running};
    // A pass while the master dialog is open is dropped, with the timer already stopped.
    if (master_dialog_open)
        return;
    Controller& c = *ctl_;
    const bool first = !dm_.startup_finished;
    std::optional<StartupWait> wait;
    // The wait hook only covers the first pass; the optional destroys it when the function
    // returns, restoring the previous hook.
    if (first)
        wait.emplace(*this);
    try {
        // A later pass only marks customers, groups and vehicles stale and remembers the current
        // trip's auton to return to it at the end.
        if (!first) {
            for (List l : {List::Customers, List::CustomerGroups, List::Vehicles})
                c.service().mark_stale(l);
            trip_before_pass_ = dm_.T_Reise1.as_int(u"auton");
        } else {
            c.service().mark_all_stale();
            try {
                // A changed database ends the program with code 0 and restart_requested set; a
                // FatalStartError ends it with code 1 and startup_failed set.
                if (open_and_upgrade(dm_).changed()) {
                    port_.message(QStringLiteral("Achtung"),
                                  QStringLiteral("Zum Abschluss der Änderungen muss\r\ndas "
                                                 "Programm neu gestartet werden."));
                    restart_requested = true;
                    QApplication::exit(0);
                    return;
                }
            } catch (const FatalStartError&) {
                startup_failed = true;
                QApplication::exit(1);
                return;
            }
            dm_.choose_last_user();
            c.service().install_rules();
            // Without a backup date from the settings, the master record's creation date stands
            // in.
            if (!dm_.last_backup.isValid() && !dm_.T_Stamm1.is_empty())
                dm_.last_backup = dm_.T_Stamm1.as_datetime(u"Angelegt_am").date();
            Cursor& r = dm_.T_Reise1;
            r.set_index_name(QStringLiteral("Datum_von"));
            // The trip cursor is sorted by start date and shows only the current user's Mandant.
            r.set_filter(QStringLiteral("Mandant = %1").arg(dm_.current_user));
            dm_.T_ReiseStation1.set_index_name(QStringLiteral("Datum_von"));
            c.rebuild_dropdowns(Clock::today());
        }
        Cursor& u = dm_.T_Stamm1;
        // the home country's currency, and the Euro since 2002
        if (!u.is_empty()) {
            const QVariant waehrung = c.service().calc().home_currency(u.as_string(u"Inland"));
            const bool euro_era = Clock::now() > QDateTime(QDate(2001, 12, 31), QTime(0, 0));
            const bool take = waehrung.isValid() && !waehrung.toString().isEmpty() &&
                              waehrung.toString() != u.as_string(u"Waehrung");
            // The record is edited only when the home currency differs or the clock is past the
            // cut-over; a failed post is cancelled so the cursor does not stay in edit state.
            if (take || euro_era) {
                u.edit();
                if (take)
                    u.set_value(u"Waehrung", waehrung);
                if (euro_era)
                    u.set_value(u"Euro", true);
                if (!u.post())
                    u.cancel();
            }
        }
        if (u.as_int(u"Grid_Farbe") > 0) {
            const int g = u.as_int(u"Grid_Farbe");
            c.look().edit_colour = from_windows(g);
            // The focus colour is 0x22 darker per channel when no channel underflows: 0xFFFFFF
            // gives 0xDDDDDD.
            c.look().focus_colour = from_windows(g - 0x222222);
            dm_.field_colour = g;
        }
        if (!u.is_null(u"Reg_Farbe"))
            c.look().tab_colour = from_windows(u.as_int(u"Reg_Farbe"));
        area_->set_tab_colour(c.look().tab_colour);
        choose_currency();
        if (first) {
            dm_.T_Reise1.last();
        }
        // The log-in runs once per program run, and only with a log_in hook and a non-blank
        // password in the master record.
        if (!login_done) {
            login_done = true;
            // a failed or cancelled log-in ends the program, in service mode as well: the marker
            // file must not open someone else's trips
            if (log_in && !u.as_string(u"Password").trimmed().isEmpty() && !log_in()) {
                startup_failed = true;
                QApplication::exit(1);
                return;
            }
        }
        QString caption = kAppTitle;
        if (!u.as_string(u"Vorname").isEmpty() && !u.as_string(u"Name").isEmpty())
            caption +=
                QStringLiteral(" - ") + u.as_string(u"Vorname") + u' ' + u.as_string(u"Name");
        setWindowTitle(caption);
        QApplication::setApplicationName(kAppTitle);

        // Days are counted from the start of the backup day, in fractions; with no backup 1e9
        // makes every 30-day check pass.
        const double days = dm_.last_backup.isValid()
                                ? dm_.last_backup.startOfDay().secsTo(Clock::now()) / 86400.0
                                : 1e9;
        if (!service_mode && u.as_bool(u"Backup_mahnen") && days > 30 && run_backup) {
            Answer a = port_.message(
                QStringLiteral("Achtung"),
                QStringLiteral("Ihre letzte Datensicherung liegt mehr als 30 Tage zurück. Nur eine "
                               "Datensicherung schützt Ihre eingegebenen Reisen bei einer "
                               "Neuinstallation.\r\n\r\nMöchten Sie jetzt eine Datensicherung "
                               "erstellen?"),
                Buttons::YesNo);
            // The confirmation inverts its answer: Yes to being sure becomes No and skips the
            // backup, No becomes Yes and runs it.
            if (a != Answer::Yes)
                a = port_.message(QStringLiteral("Achtung"),
                                  QStringLiteral("Sind Sie sicher, dass Sie jetzt keine "
                                                 "Datensicherung erstellen möchten?"),
                                  Buttons::YesNo) == Answer::Yes
                        ? Answer::No
                        : Answer::Yes;
            if (a == Answer::Yes)
                run_backup();
        }
        progress->setVisible(false);
        clock->setVisible(true);
        clock->setText(Clock::now().toString(QStringLiteral("dd.MM.yyyy  hh:mm")));
        // The status line tells the age even in service mode or with reminders off; int()
        // truncates, 35.6 days shows as 35.
        if (days > 30) {
            if (!dm_.last_backup.isValid())
                set_status_line(QStringLiteral("letzte Datensicherung: noch nicht erfolgt"), true);
            else
                set_status_line(QStringLiteral("letzte Datensicherung: %1 (vor %2 Tagen)")
                                    .arg(format_datetime(dm_.last_backup.startOfDay()))
                                    .arg(int(days)),
                                true);
        } else {
            set_status_line(QString());
        }
        c.update_trip_count();
        c.state_for_all_fields(false, Controller::Scope::Both);
        area_->set_tabs_enabled(true);
        hints_on_ = u.is_null(u"Hinweise_zeigen") || u.as_bool(u"Hinweise_zeigen");
        const bool allowances = u.as_bool(u"Spesenbuchen");
        area_->set_allowance_tabs(allowances);
        form_->arrange_switches(u.as_bool(u"ReiseGanztaegig"));
        for (QAction* a : {cmd_.datei_menu, cmd_.reise_menu, cmd_.fahrtenbuch_menu,
                           cmd_.konfiguration_menu, cmd_.exit, cmd_.hilfe_menu})
            a->setEnabled(true);
        cmd_.benutzer_menu->setEnabled(true);
        // Puts the cursor back on the trip remembered at the pass's start.
        if (!first && trip_before_pass_ > 0)
            dm_.T_Reise1.locate(QStringLiteral("auton"), {trip_before_pass_});
        dm_.startup_finished = true;
        // The result is not used here; the check may show its own messages.
        check_benutzerdaten();
        c.service().set_reinit_pending(false);
        // ask_rate_update is armed by window_setup and cleared right after, so only the first pass
        // after set-up asks.
        if (ask_rate_update && run_rate_update &&
            QFile::exists(dm_.folders.program + QStringLiteral("spesen.upd"))) {
            if (port_.message(QStringLiteral("Achtung"),
                              QStringLiteral("Es liegt eine Aktualisierung der Pauschalsätze vor. "
                                             "Möchten Sie die Daten jetzt einlesen?"),
                              Buttons::OkCancel) == Answer::Ok)
                run_rate_update();
        }
        ask_rate_update = false;
        currency_timer.start();
        c.set_scroll_reactions(true);
        c.filter_stations_to_trip();
        c.refresh_display();
        c.tab_changed(false);
        c.show_hint();
        clear_expense_codes_converted(dm_);
        // The timer is started only if a child with that object name exists.
        if (auto* update_timer = findChild<QTimer*>(QStringLiteral("updateTimer")))
            update_timer->start();
    } catch (const DbError& e) {
        if (first && !isVisible())
            return; // closed while waiting for the database
        port_.error(e.text());
    }
}

// Returns true while a re-initialisation is pending or the four fields are filled. It returns
// false quietly while an error or warning message or the master dialog is open, so messages do not
// stack. Otherwise it warns, calls the page hook and checks the fields again after the hook
// returns.
bool MainWindow::check_benutzerdaten() {
    if (ctl_->service().reinit_pending())
        return true;
    Cursor& u = dm_.T_Stamm1;
    auto complete = [&] {
        for (const char* f : {"Name", "Vorname", "PKW", "PKW_KZ"})
            if (u.as_string(QString::fromLatin1(f)).trimmed().isEmpty())
                return false;
        return true;
    };
    if (complete())
        return true;
    for (const QString& cap : port_.open_captions)
        if (cap == QStringLiteral("Fehler") || cap == QStringLiteral("Achtung"))
            return false;
    if (master_dialog_open)
        return false;
    port_.message(QStringLiteral("Achtung"),
                  QStringLiteral("Bitte tragen Sie Ihre Benutzerdaten vollständig ein."));
    if (open_user_data_page)
        open_user_data_page();
    if (complete())
        return true;
    port_.message(QStringLiteral("Fehler"),
                  QStringLiteral("Ohne Benutzerdaten kann keine Abrechnung gedruckt werden."));
    return false;
}

} // namespace velunda
