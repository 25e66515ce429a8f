#pragma once

#include "backup.h"
#include "mode_panel.h"

#include <functional>

class QLineEdit;
class QPushButton;

namespace velunda {

class DataModule;
class MainWindow;

// The mode "Datenbanksicherung": the database and backup folders, and the button of the chosen
// function (backup or restore) in front, the other one disabled. The operation asks first,
// lets the user choose the folder and reports through the data module's port.
class BackupPanel : public ModePanel {
    Q_OBJECT
public:
    BackupPanel(DataModule& dm, DbOperation function, QWidget* parent = nullptr);
    QString help_page() const override;
    QWidget* first_field() override;

    // The folder dialog; tests put an answer in its place. Empty: cancelled.
    std::function<QString(const QString& start)> choose_folder;
    // Called after the user chose the folder, right before the files are handled.
    std::function<void()> before_operation;
    // What the last operation did (a restore ends the program and starts it again).
    const DbOperationResult& result() const { return result_; }

private:
    void run();

    DataModule& dm_;
    DbOperation function_;
    QLineEdit* database_;
    QLineEdit* backup_;
    QPushButton* backup_button_;
    QPushButton* restore_button_;
    DbOperationResult result_;
};

// Menu entries "Datenbank Sicherung" and "Datenbank Rücksicherung" and the backup of the
// start-up reminder.
void wire_backup(MainWindow& window, DataModule& dm);

} // namespace velunda
