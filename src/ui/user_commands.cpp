#include "user_commands.h"

#include "controller.h"
#include "datamodule.h"
#include "login_panel.h"
#include "main_window.h"
#include "rate_update_panel.h"
#include "rates.h"
#include "users.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velunda {

namespace {

// Escape and the window's close button ask the panel, like "S&chließen".
class PanelDialog : public QDialog {
public:
    PanelDialog(ModePanel* panel, QWidget* parent) : QDialog(parent), panel_(panel) {}
    void reject() override {
        if (panel_ && !panel_->may_close())
            return;
        if (result_set_)
            return;
        QDialog::reject();
    }
    void finish(int r) {
        result_set_ = true;
        done(r);
    }

private:
    QPointer<ModePanel> panel_;
    bool result_set_ = false;
};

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
        w_.ctl().service().set_reinit_pending(pending);
        w_.init_timer.start();
    }
    int show(ModePanel& panel) {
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
    log_in(LoginPanel::Mode::Switch);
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

int run_panel(ModePanel* panel, QWidget* parent) {
    PanelDialog d(panel, parent);
    d.setObjectName(QStringLiteral("panelDialog"));
    if (auto* lp = qobject_cast<LoginPanel*>(panel))
        d.setWindowTitle(lp->title());
    else if (auto* rp = qobject_cast<RateUpdatePanel*>(panel))
        d.setWindowTitle(rp->title());
    auto* v = new QVBoxLayout(&d);
    v->addWidget(panel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("S&chließen"), &d);
    close->setObjectName(QStringLiteral("schliessen"));
    close->setAutoDefault(false);
    close->setToolTip(QStringLiteral("Schließen..."));
    QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
    row->addWidget(close);
    v->addLayout(row);
    QObject::connect(panel, &ModePanel::finished, &d, [&d](int r) { d.finish(r); });
    if (QWidget* first = panel->first_field())
        QMetaObject::invokeMethod(
            first, [first] { first->setFocus(); }, Qt::QueuedConnection);
    const int r = d.exec();
    panel->setParent(nullptr); // the panel belongs to the caller
    return r;
}

void install_user_commands(MainWindow& window) {
    auto* c = new UserCommands(window, window.ctl().dm);
    c->wire();
}

} // namespace velunda
