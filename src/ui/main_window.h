#pragma once

#include "boxport.h"
#include "controller.h"
#include "settings_file.h"

#include <QMainWindow>
#include <QTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QLineEdit;

namespace velunda {

class DataModule;

// The main window of Velunda: header line, trip and station panel, cost panel, the lower area,
// the menus and the status line. Start-up and shutdown of the program run here as well: the
// deferred initialisation is the window's timer.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(DataModule& dm, UserPort& port, const QString& program_dir,
               const QString& database_override = {});
    ~MainWindow() override;

    Controller& ctl() { return *ctl_; }
    WindowPort& window_port() { return port_; }
    Commands& commands() { return cmd_; }

    // Start-up (synchronous part after the window exists), then the deferred pass 500 ms later.
    void synchronous_start();
    void deferred_pass();
    bool check_benutzerdaten();
    void advance_progress(int step);
    void set_status_line(const QString& text, bool red = false);
    // Every print command asks first: without a printer it shows why nothing is printed.
    bool printer_ready();
    // A second start of the program asks the running one to come to the front.
    void bring_forward();
    QString status_line() const;

    bool startup_failed = false; // the application must end (message shown)
    bool restart_requested = false;
    bool login_done = false;
    bool ask_rate_update = true;
    bool service_mode = false;
    bool no_printer = false;
    bool pass_running = false;
    bool master_dialog_open = false;
    QTimer init_timer, currency_timer;

    // Later issues plug in here; an empty hook leaves its step out.
    std::function<void()> run_backup;
    std::function<void()> run_rate_update;
    std::function<void()> open_user_data_page;
    // The log-in at start when the last user has a password; false: failed or cancelled.
    std::function<bool()> log_in;

    QProgressBar* progress = nullptr;
    QLabel* status_text = nullptr;
    QLabel* clock = nullptr;
    QLineEdit* calculator = nullptr;
    QLabel* logo = nullptr;
    SettingsFile ini;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build_menus();
    void build_layout();
    void initial_size();
    void window_setup(const QString& program_dir);
    void write_settings();
    void exit_clicked();
    void choose_currency();
    void calculate();

    DataModule& dm_;
    WindowPort port_;
    Controller* ctl_;
    // the parts of the window; each keeps its widgets to itself
    TripForm* form_ = nullptr;
    CostPanel* cost_ = nullptr;
    ExpenseArea* area_ = nullptr;
    Commands cmd_;
    QString database_override_;
    bool hints_on_ = true;
    int trip_before_pass_ = 0;
};

} // namespace velunda
