#pragma once

#include "mode_panel.h"

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace velunda {

class DataModule;
class UserPort;
class UserService;

// The user mode of the master-data dialog: log-in at start, switch and the log-in before a
// deletion show the user list and the password field; the trip import shows the import form in
// their place. Rules live in the user service and the import; the panel shows and forwards.
class LoginPanel : public ModePanel {
    Q_OBJECT
public:
    enum class Mode { Login, Switch, Delete, Import };
    LoginPanel(Mode mode, DataModule& dm, UserService& users, UserPort& port,
               QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    QString title() const; // caption and heading
    QString help_page() const override;
    QWidget* first_field() override;
    bool may_close() override;

    // Asked for the export file by the browse button; the file dialog unless set (tests).
    std::function<QString(QWidget*)> choose_file;
    // After an import pass: the main window shows the new trips.
    std::function<void()> reload_main_window;

    // Runs one pass over the chosen file (check or import).
    void check_file();
    void import_file();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build_user_group();
    void build_import_group();
    void fill_users();
    void weiter();
    void cancel();
    void browse();
    void run_pass(bool import);

    Mode mode_;
    DataModule& dm_;
    UserService& users_;
    UserPort& port_;
    QLabel* heading_ = nullptr;
    QGroupBox* user_group_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* weiter_ = nullptr;
    QGroupBox* import_group_ = nullptr;
    QLineEdit* file_ = nullptr;
    QCheckBox* assign_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* period_ = nullptr;
    QPushButton* import_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

} // namespace velunda
