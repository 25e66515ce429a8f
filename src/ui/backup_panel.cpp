/*
 * Provides the backup and restore mode panel and its menu wiring. The panel shows the database and
 * backup folders read-only and lets only its own function's button work. run asks for
 * confirmation, lets the user pick a folder, calls DBSichernRuecksichern, shows the folders again
 * and finishes the panel when the operation was done or a restart is due. open_backup stops the
 * window's timers and scroll reactions around the modal panel and has the grids release their
 * files first. Afterwards it either exits for a restart or marks a reinitialisation and starts the
 * timers again.
 */
#include "backup_panel.h"

#include "datamodule.h"
#include "filter_panel.h"
#include "grid_model.h"
#include "help_viewer.h"
#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velunda {

namespace {
// The page help_page returns for this mode.
const QString kHelpPage = QStringLiteral("DatensicherungundRegistrierungswiederherstellung.html");
}

BackupPanel::BackupPanel(DataModule& dm, DbOperation function, QWidget* parent)
    : ModePanel(parent), dm_(dm), function_(function) {
    setObjectName(QStringLiteral("backupPanel"));
    auto* heading = new QLabel(QStringLiteral("Datenbanksicherung"), this);
    QFont big = heading->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    heading->setFont(big);
    database_ = new QLineEdit(dm.folders.database, this);
    database_->setObjectName(QStringLiteral("datenbankpfad"));
    database_->setReadOnly(true);
    backup_ = new QLineEdit(dm.folders.backup, this);
    backup_->setObjectName(QStringLiteral("sicherungspfad"));
    backup_->setReadOnly(true);
    backup_button_ = new QPushButton(QStringLiteral("Datenbank Sicherung"), this);
    backup_button_->setObjectName(QStringLiteral("sicherungButton"));
    restore_button_ = new QPushButton(QStringLiteral("Datenbank Rücksicherung"), this);
    restore_button_->setObjectName(QStringLiteral("ruecksicherungButton"));
    QPushButton* chosen = function == DbOperation::Restore ? restore_button_ : backup_button_;
    QPushButton* other = chosen == backup_button_ ? restore_button_ : backup_button_;
    // the chosen function in green and bold on a green mark; the other one cannot be used
    chosen->setStyleSheet(QStringLiteral("QPushButton { color: #006400; font-weight: bold; "
                                         "background-color: #c0ffc0; }"));
    // The other button is disabled and never connected, so only the function given at construction
    // can run.
    other->setEnabled(false);
    connect(chosen, &QPushButton::clicked, this, &BackupPanel::run);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Datenbankpfad"), database_);
    form->addRow(QStringLiteral("Sicherungspfad"), backup_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(backup_button_);
    buttons->addWidget(restore_button_);
    buttons->addStretch();
    auto* box = new QVBoxLayout(this);
    box->addWidget(heading);
    box->addLayout(form);
    box->addLayout(buttons);
    box->addStretch();

    // Default: a folder dialog opening at start. An empty result, as on cancel, ends run before
    // anything is touched.
    choose_folder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Verzeichnis auswählen"),
                                                 start);
    };
}

QString BackupPanel::help_page() const {
    return kHelpPage;
}

QWidget* BackupPanel::first_field() {
    // Focus goes to the one enabled button.
    return function_ == DbOperation::Restore ? restore_button_ : backup_button_;
}

void BackupPanel::run() {
    // Confirmation comes before the folder choice. Declining either returns before
    // before_operation and before any file is handled.
    if (!confirm_db_operation(dm_.port(), function_))
        return;
    // The dialog starts in the current backup folder.
    const QString folder = choose_folder(dm_.folders.backup);
    if (folder.isEmpty())
        return;
    // Optional; open_backup uses it to make the grids let go of the files.
    if (before_operation)
        before_operation();
    result_ = DBSichernRuecksichern(dm_, function_, folder);
    // Read again from dm_.folders so the fields show any change the operation made.
    database_->setText(dm_.folders.database);
    backup_->setText(dm_.folders.backup);
    // When neither flag is set, no finished signal is emitted.
    if (result_.done || result_.restart)
        emit finished(QDialog::Accepted);
}

namespace {

// One backup or restore from the window: no refresh pass may touch the tables meanwhile, and a
// refresh follows; a restore ends the program, which starts again.
void open_backup(MainWindow& w, DataModule& dm, DbOperation function) {
    // Both timers are stopped so no refresh pass runs during the operation. They are started again
    // at the end unless a restart is due.
    w.init_timer.stop();
    w.currency_timer.stop();
    Controller& c = w.ctl();
    c.set_scroll_reactions(false);
    w.master_dialog_open = true;
    BackupPanel panel(dm, function);
    // the grids read through views of their own, which must let go of the files too
    panel.before_operation = [&w] { release_grid_files(&w); };
    run_panel(&panel, &w);
    w.master_dialog_open = false;
    // Restored to the start-up state rather than to true, so reactions stay off if start-up has
    // not finished.
    c.set_scroll_reactions(dm.startup_finished); // on since the start-up was done
    // On restart the flag is set and the event loop exits with 0. The timers are not started
    // again.
    if (panel.result().restart) {
        w.restart_requested = true;
        QApplication::exit(0);
        return;
    }
    // The reinit mark is set only after a completed operation; the refresh pass started below
    // follows in either case.
    if (panel.result().done)
        c.service().set_reinit_pending(true);
    w.init_timer.start(); // the refresh pass
    w.currency_timer.start();
}

} // namespace

void wire_backup(MainWindow& w, DataModule& dm) {
    // Object names of the menu actions, each paired with its operation. An action not found is
    // skipped and left as it was.
    const std::pair<const char*, DbOperation> entries[] = {
        {"sicherung", DbOperation::Backup}, {"ruecksicherung", DbOperation::Restore}};
    for (const auto& [name, function] : entries)
        if (auto* a = w.findChild<QAction*>(QString::fromLatin1(name))) {
            a->setEnabled(true);
            // A structured binding cannot be captured by a lambda before C++20, so the function is
            // copied into a plain variable.
            const DbOperation f = function;
            // w and dm are captured by reference, so the data module must outlive the window's
            // actions.
            QObject::connect(a, &QAction::triggered, &w, [&w, &dm, f] { open_backup(w, dm, f); });
        }
    // The start-up reminder's entry point always runs a backup, never a restore.
    w.run_backup = [&w, &dm] { open_backup(w, dm, DbOperation::Backup); };
}

} // namespace velunda
