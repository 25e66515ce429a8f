/*
 * Shows either a user list with a password field, for logging in, switching or deleting users, or
 * a file picker for checking and importing trips, chosen by mode. Enter in the list moves to the
 * password and Enter there runs weiter, which passes the chosen user and password to the user
 * service and emits finished(1) on a successful login; cancel drops a pending user edit, resets
 * the user filter and emits finished(0). Browsing and the assign box run a check pass, the import
 * button a real pass, each with the data module's port swapped for one that drives the progress
 * bar.
 */
#include "login_panel.h"

#include "datamodule.h"
#include "trip_import.h"
#include "users.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velunda {

namespace {

// Passes everything to the window's port and shows the import's progress in the panel.
class ProgressPort : public UserPort {
public:
    ProgressPort(UserPort& inner, QProgressBar* bar) : inner_(inner), bar_(bar) {}
    Answer message(const QString& caption, const QString& text, Buttons buttons) override {
        return inner_.message(caption, text, buttons);
    }
    void status(const QString& line) override { inner_.status(line); }
    // The bar shows only for a positive maximum: progress(3, 10, …) shows 3 of 10, while a maximum
    // of 0 hides it.
    void progress(int value, int maximum, const QString&) override {
        bar_->setVisible(maximum > 0);
        if (maximum > 0) {
            bar_->setRange(0, maximum);
            bar_->setValue(value);
        }
    }
    void error(const QString& text) override { inner_.error(text); }
    // Lets the window repaint and react during a long import.
    void process_events() override { QApplication::processEvents(); }

private:
    UserPort& inner_;
    QProgressBar* bar_;
};

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter belongs to the list and the password field, never to a default button
    b->setAutoDefault(false);
    return b;
}

} // namespace

LoginPanel::LoginPanel(Mode mode, DataModule& dm, UserService& users, UserPort& port,
                       QWidget* parent)
    : ModePanel(parent), mode_(mode), dm_(dm), users_(users), port_(port) {
    setObjectName(QStringLiteral("loginPanel"));
    setWindowTitle(title());
    auto* v = new QVBoxLayout(this);
    heading_ = new QLabel(title(), this);
    heading_->setObjectName(QStringLiteral("heading"));
    QFont f = heading_->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading_->setFont(f);
    v->addWidget(heading_);
    build_user_group();
    build_import_group();
    v->addWidget(user_group_);
    v->addWidget(import_group_);
    // The mode decides which group is shown; import mode shows only the file group.
    user_group_->setVisible(mode_ != Mode::Import);
    import_group_->setVisible(mode_ == Mode::Import);

    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* cancel_button = button(QStringLiteral("&Abbrechen"), "cancel", this);
    connect(cancel_button, &QPushButton::clicked, this, &LoginPanel::cancel);
    row->addWidget(cancel_button);
    // Only the user modes get a "&Weiter" button; import mode offers just the import button and
    // cancel.
    if (mode_ != Mode::Import) {
        weiter_ = button(QStringLiteral("&Weiter"), "weiter", this);
        connect(weiter_, &QPushButton::clicked, this, &LoginPanel::weiter);
        row->addWidget(weiter_);
    }
    v->addLayout(row);
    // The user list is filled only when it is shown.
    if (mode_ != Mode::Import)
        fill_users();
}

// Switch, and any value the cases do not name, falls through to the last title.
QString LoginPanel::title() const {
    switch (mode_) {
    case Mode::Login:
        return QStringLiteral("Benutzer anmelden");
    case Mode::Delete:
        return QStringLiteral("Benutzer löschen");
    case Mode::Import:
        return QStringLiteral("Reisedaten importieren");
    case Mode::Switch:
        break;
    }
    return QStringLiteral("Benutzer wechseln");
}

// Every mode leads to the same help page.
QString LoginPanel::help_page() const {
    return QStringLiteral("AnmeldenundWechselndesBenutzers.html");
}

QWidget* LoginPanel::first_field() {
    if (mode_ == Mode::Import)
        return nullptr;
    // the current user's row is chosen; Enter moves on to the password
    return list_;
}

// Closing always cancels first, so finished(0) is emitted and closing is allowed.
bool LoginPanel::may_close() {
    cancel();
    return true;
}

void LoginPanel::build_user_group() {
    user_group_ = new QGroupBox(this);
    user_group_->setObjectName(QStringLiteral("userGroup"));
    auto* v = new QVBoxLayout(user_group_);
    list_ = new QTreeWidget(user_group_);
    list_->setObjectName(QStringLiteral("userList"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Benutzername"), QStringLiteral("Nr.")});
    // The hidden column holds the user number that weiter reads back.
    list_->setColumnHidden(1, true);
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    // Both filters let eventFilter catch Enter in the list and the password field.
    list_->installEventFilter(this);
    v->addWidget(list_);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Passwort"), user_group_);
    password_ = new QLineEdit(user_group_);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    password_->installEventFilter(this);
    label->setBuddy(password_);
    row->addWidget(label);
    row->addWidget(password_, 1);
    v->addLayout(row);
}

void LoginPanel::build_import_group() {
    import_group_ = new QGroupBox(this);
    import_group_->setObjectName(QStringLiteral("importGroup"));
    auto* v = new QVBoxLayout(import_group_);
    auto* row = new QHBoxLayout;
    file_ = new QLineEdit(import_group_);
    file_->setObjectName(QStringLiteral("importFile"));
    // The path is set only through browse, which also runs the check.
    file_->setReadOnly(true);
    auto* browse_button = new QToolButton(import_group_);
    browse_button->setObjectName(QStringLiteral("browse"));
    browse_button->setText(QStringLiteral("..."));
    browse_button->setToolTip(QStringLiteral("Exportdatei wählen"));
    connect(browse_button, &QToolButton::clicked, this, &LoginPanel::browse);
    row->addWidget(file_, 1);
    row->addWidget(browse_button);
    v->addLayout(row);
    assign_ =
        new QCheckBox(QStringLiteral("Reisen dem aktuellem Benutzer zuordnen"), import_group_);
    assign_->setObjectName(QStringLiteral("assignCurrent"));
    // clicked fires only on user clicks, so each change by the user reruns the check with the new
    // setting.
    connect(assign_, &QCheckBox::clicked, this, &LoginPanel::check_file);
    v->addWidget(assign_);
    status_ = new QLabel(QStringLiteral("Reisen für Benutzer:"), import_group_);
    status_->setObjectName(QStringLiteral("importStatus"));
    period_ = new QLabel(QStringLiteral("Zeitraum:"), import_group_);
    period_->setObjectName(QStringLiteral("importPeriod"));
    v->addWidget(status_);
    v->addWidget(period_);
    progress_ = new QProgressBar(import_group_);
    progress_->setObjectName(QStringLiteral("importProgress"));
    progress_->setVisible(false);
    v->addWidget(progress_);
    import_ = button(QStringLiteral("Reisedaten importieren"), "importButton", import_group_);
    // Stays disabled until a check pass enables it through the import_enabled callback.
    import_->setEnabled(false);
    connect(import_, &QPushButton::clicked, this, &LoginPanel::import_file);
    v->addWidget(import_);
}

void LoginPanel::fill_users() {
    list_->clear();
    for (const UserEntry& u : users_.users()) {
        auto* item = new QTreeWidgetItem(list_, {u.name, QString::number(u.number)});
        // The current user's row becomes the current item, so Enter can move straight on to the
        // password.
        if (u.number == dm_.current_user)
            list_->setCurrentItem(item);
    }
}

bool LoginPanel::eventFilter(QObject* o, QEvent* e) {
    // Enter in the list or password field is consumed; all other events go to the base class.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (o == list_) {
                password_->setFocus();
                return true;
            }
            if (o == password_) {
                weiter();
                return true;
            }
        }
    }
    return ModePanel::eventFilter(o, e);
}

void LoginPanel::weiter() {
    QTreeWidgetItem* item = list_->currentItem();
    // Nothing happens when no user row is current.
    if (!item)
        return;
    // The number comes from the hidden column; text that is not a number yields 0.
    const int user = item->text(1).toInt();
    const QString typed = password_->text();
    // the typed password stays in the field no longer than needed
    password_->clear();
    const LoginResult r = users_.log_in(user, typed);
    if (r.outcome == LoginOutcome::LoggedIn) {
        emit finished(1);
        return;
    }
    // On any other outcome the emptied field gets the focus for a new try.
    password_->setFocus();
}

void LoginPanel::cancel() {
    Cursor& u = dm_.T_Stamm1;
    if (u.editing()) {
        // The pending user edit is cancelled inside an EventsOff scope for that cursor.
        EventsOff off(u);
        u.cancel();
    }
    dm_.set_user_filter();
    emit finished(0);
}

void LoginPanel::browse() {
    QString name;
    // A set choose_file hook replaces the file dialog, and its empty result counts as cancelled.
    if (choose_file) {
        name = choose_file(this);
    } else {
        QFileDialog d(this, QStringLiteral("Reisedaten importieren"));
        d.setNameFilter(QStringLiteral("Reisekosten-Import (*.rdt)"));
        d.setDefaultSuffix(QStringLiteral("rdt"));
        d.setFileMode(QFileDialog::ExistingFile);
        d.setAcceptMode(QFileDialog::AcceptOpen);
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
            name = d.selectedFiles().first();
    }
    if (name.isEmpty())
        return;
    // Only the file name part is checked, so "/data/reisen" becomes "/data/reisen.rdt" while
    // "reisen.alt" stays as it is.
    if (!QFileInfo(name).fileName().contains(u'.'))
        name += QStringLiteral(".rdt");
    file_->setText(name);
    check_file();
}

void LoginPanel::check_file() {
    run_pass(false);
}

void LoginPanel::import_file() {
    run_pass(true);
}

void LoginPanel::run_pass(bool import) {
    // Without a chosen file neither pass runs.
    if (file_->text().isEmpty())
        return;
    ImportView view;
    // The callbacks let the import write the status and period labels and enable the import
    // button.
    view.assign_to_current_user = assign_->isChecked();
    view.status_line = [this](const QString& t) { status_->setText(t); };
    view.period_line = [this](const QString& t) { period_->setText(t); };
    view.import_enabled = [this](bool on) { import_->setEnabled(on); };
    view.reload_main_window = reload_main_window;
    ProgressPort progress(dm_.port(), progress_);
    // The old port is kept before the swap so it can be put back afterwards.
    UserPort& keep = dm_.port();
    dm_.set_port(progress);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the port, hides the bar and drops the wait cursor on normal return
    // and on any exception; being declared after the progress port, it runs before that port is
    // destroyed.
    struct Restore {
        DataModule& dm;
        UserPort& port;
        QProgressBar* bar;
        ~Restore() {
            dm.set_port(port);
            bar->setVisible(false);
            QApplication::restoreOverrideCursor();
        }
    } restore{dm_, keep, progress_};
    try {
        importiere_reisen(dm_, file_->text(), import ? ImportPass::Import : ImportPass::Check,
                          view);
    } catch (const DbError& e) {
        // Database errors go to the panel's own port; other exceptions propagate after the cleanup
        // runs.
        port_.error(e.text());
    }
}

} // namespace velunda
