#include "user_commands.h"

#include "controller.h"
#include "datamodule.h"
#include "filter_panel.h"
#include "login_panel.h"
#include "main_window.h"
#include "rate_update_panel.h"
#include "rates.h"
#include "users.h"

#include <QAction>
#include <QApplication>
#include <QDialog>

namespace velunda {

namespace {

// What the commands share for the life of the window: the user service keeps the count of wrong
// passwords in a row across dialogs.
class UserCommands : public QObject {
public:
    UserCommands(MainWindow& w, DataModule& dm)
        : QObject(&w), w_(w), dm_(dm), users_(dm, w.window_port()) {}

    void wire();
    bool log_in_at_start();
    void switch_user();
    void new_user();
    void delete_user();
    void import_trips();
    void update_rates();

private:
    // The main window is shown afresh for the current user after the dialog closed.
    void reinit(bool pending = true) {
        // another user or new trips: the window starts on the last trip
        if (!dm_.T_Reise1.editing())
            dm_.T_Reise1.last();
        w_.ctl().service().set_reinit_pending(pending);
        w_.init_timer.start();
    }
    template <class P> int show(P& panel) {
        panel.setWindowTitle(panel.title()); // the panel dialog's caption
        const bool was_open = w_.master_dialog_open;
        w_.master_dialog_open = true;
        const int r = run_panel(&panel, &w_);
        w_.master_dialog_open = was_open;
        // a pass asked for while the dialog was open did nothing: it runs now
        if (!was_open && w_.ctl().service().reinit_pending())
            w_.init_timer.start();
        return r;
    }
    bool log_in(LoginPanel::Mode mode) {
        LoginPanel p(mode, dm_, users_, w_.window_port());
        return show(p) == QDialog::Accepted;
    }

    MainWindow& w_;
    DataModule& dm_;
    UserService users_;
};

void UserCommands::wire() {
    auto on = [this](const char* name, void (UserCommands::*f)()) {
        if (auto* a = w_.findChild<QAction*>(QString::fromLatin1(name))) {
            a->setEnabled(true);
            connect(a, &QAction::triggered, this, [this, f] { (this->*f)(); });
        }
    };
    on("benutzerWechseln", &UserCommands::switch_user);
    on("benutzerNeu", &UserCommands::new_user);
    on("benutzerLoeschen", &UserCommands::delete_user);
    on("importiere", &UserCommands::import_trips);
    on("spesenAktualisieren", &UserCommands::update_rates);
    w_.log_in = [this] { return log_in_at_start(); };
    w_.run_rate_update = [this] { update_rates(); };
}

bool UserCommands::log_in_at_start() {
    const int before = dm_.current_user;
    if (!log_in(LoginPanel::Mode::Login))
        return false;
    // the pass so far was for the user who worked last
    if (dm_.current_user != before)
        reinit();
    return true;
}

void UserCommands::switch_user() {
    if (log_in(LoginPanel::Mode::Switch))
        reinit();
}

void UserCommands::new_user() {
    if (!users_.ask_new_user())
        return;
    try {
        users_.create_user();
    } catch (const DbError& e) {
        w_.window_port().error(e.text());
        return;
    }
    // not pending: the check at the end of the pass asks the new user for his data
    reinit(false);
}

void UserCommands::delete_user() {
    if (!users_.ask_delete())
        return;
    if (!log_in(LoginPanel::Mode::Delete))
        return;
    const int user = dm_.current_user;
    reinit();
    if (user == 1) {
        users_.delete_user(user); // refused with its message; nothing is deleted
        return;
    }
    if (!users_.ask_delete_user(user))
        return;
    try {
        if (!users_.delete_user(user))
            return;
    } catch (const DbError& e) {
        w_.window_port().error(e.text());
        return;
    }
    // whoever is current now may hold a password: going on without it would open his trips
    if (!log_in(LoginPanel::Mode::Switch) && users_.has_password(dm_.current_user) &&
        !log_in(LoginPanel::Mode::Login)) {
        w_.startup_failed = true;
        QApplication::exit(1);
    }
}

void UserCommands::import_trips() {
    LoginPanel p(LoginPanel::Mode::Import, dm_, users_, w_.window_port());
    p.reload_main_window = [this] { reinit(); };
    show(p);
}

void UserCommands::update_rates() {
    RateUpdatePanel p(dm_);
    show(p);
    if (p.changed()) {
        if (const RateHooks& h = rate_hooks(dm_); h.rate_set_saved)
            h.rate_set_saved();
        reinit();
    }
}

} // namespace

void install_user_commands(MainWindow& window) {
    auto* c = new UserCommands(window, window.ctl().service().dm());
    c->wire();
}

} // namespace velunda
