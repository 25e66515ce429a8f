#pragma once

#include "filter_panel.h"

#include <QObject>
#include <QPrinter>
#include <functional>

namespace velunda {

class DataModule;
class MainWindow;

// The window's print, export, filter, printer and logo commands: "Filter ein"/"Filter aus", the
// print runs behind the "Vorschau" and "Druck" entries, "Exportiere Reisen", "Druckerauswahl"
// and "Logo-Import / Ausdruck". The reports themselves are computed by src/reports; this class
// asks the user (selection panel, printer, file) and brings the window back afterwards.
class PrintMenus : public QObject {
    Q_OBJECT
public:
    explicit PrintMenus(MainWindow& w);

    FilterPanel& panel() { return *panel_; }
    ~PrintMenus() override;
    QPrinter& printer() { return printer_; }

    // The dialogs of the system, replaceable where no person sits at the screen.
    std::function<bool(QPrinter&)> choose_printer; // false: cancelled
    std::function<QString(const QString& caption, const QString& filter)> ask_save_file;
    std::function<QString(const QString& caption, const QString& filter)> ask_open_file;
    std::function<int(ModePanel*, QWidget*)> show_panel = run_panel;

    void filter_ein();
    void filter_aus();
    void print_run(reports::PanelUse use, bool preview);
    void export_trips();
    // The printer choice; false when cancelled. Every paper print asks it first.
    bool choose_printer_for_reports();
    void logo_import();

private:
    bool commands_available() const;
    void run(const std::function<void(DataModule&, qint64 shown)>& body);
    void apply_remembered_printer();
    bool ask_panel(reports::PanelUse use, bool preview);
    bool output(const reports::PrintJob& job, bool preview);
    void restore_trip(qint64 auton);

    MainWindow& w_;
    FilterPanel* panel_; // owned; the dialog that shows it gives it back
    QPrinter printer_;
    int printer_user_ = 0; // the user whose remembered printer was applied
};

// Wires the entries of the main menu to a PrintMenus of the window.
PrintMenus* install_print_menus(MainWindow& w);

} // namespace velunda
