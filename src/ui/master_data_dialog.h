#pragma once

#include "datamodule.h"
#include "master_data.h"
#include "mode_panel.h"

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace velunda {

class MasterPageWidget;

// The master-data dialog "Stammdaten": the current user's data and settings and the shared
// master data on nine pages, and the single-purpose panels (filter and print options, rate
// update, log-in, backup) that other commands show in front of the pages.
class MasterDataDialog : public QDialog {
    Q_OBJECT
public:
    MasterDataDialog(DataModule& dm, UserPort& port, QWidget* parent = nullptr);
    ~MasterDataDialog() override;

    // Shows the dialog modally on a page (MasterPage); with `edit` the page's record is edited
    // at once (incomplete user data).
    int exec_page(int page, bool edit = false);
    // Shows a mode panel in front of the disabled pages; the dialog closes on the panel's
    // finished(int) with that result. The panel is the caller's; it is taken out again afterwards.
    int exec_mode(ModePanel* panel);

    DataModule& dm() const { return dm_; }
    UserPort& port() const { return port_; }
    int current_page() const;
    MasterPageWidget* page(int index) const;
    bool in_mode() const { return panel_ != nullptr; }
    QString help_topic() const; // of the mode or page shown

    // Opened to pick a value for a field of the trip form: closing schedules no re-initialisation.
    bool picking = false;
    // The value the page shown offered to a pick button when the dialog was closed.
    QString picked() const { return picked_; }

    // What the main window shows now; each may stay empty (standalone use, tests).
    struct Current {
        std::function<QString()> kunde, kundengruppe, startort, land;
        std::function<QDate()> station_date;
    } current;

    // Tells the main window; each may stay empty.
    std::function<void()> schedule_reinit;
    std::function<void(const QColor& tab, int grid_farbe)> colours_stored;
    // After another database folder was selected whose last user has a password: asks for it;
    // false ends the program.
    std::function<bool(int user)> ask_login;
    // The colour choice of the colour fields; empty: the colour dialog.
    std::function<QColor(const QColor&)> choose_colour;
    // Moves the database files to another folder or selects another database folder (the folder
    // button of the settings page).
    std::function<void(bool move)> relocate_database;
    // The folder choice of the folder button; empty: the folder dialog.
    std::function<QString(const QString& start)> choose_folder;

    // The colours shown in the settings page's fields (Windows colour values 0x00BBGGRR).
    int reg_farbe() const { return reg_farbe_; }
    int grid_farbe() const { return grid_farbe_; }
    void set_colours(int reg_farbe, int grid_farbe);
    // The caption colour of the active tab, in this dialog's tabs.
    void paint_tabs(const QColor& colour);
    QColor tab_colour() const { return tab_colour_; }

    // Fills the dialog's lists (countries, occasions, groups) again.
    void refresh_lists();
    QPushButton* close_button() const { return close_; }

    static QColor from_windows(int bgr);
    static int to_windows(const QColor& c);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void show_page(int index);
    void page_changing(int from);
    void close_clicked();
    void show_help();
    void prepare_show();

    DataModule& dm_;
    UserPort& port_;
    QTabWidget* tabs_;
    QStackedWidget* front_;
    QWidget* panel_host_;
    QPointer<ModePanel> panel_;
    QPushButton *close_, *help_;
    QToolButton* general_help_;
    QList<MasterPageWidget*> pages_;
    int shown_page_ = -1;
    int reg_farbe_ = 0x990000, grid_farbe_ = 0xC0FFC0;
    QColor tab_colour_{0x00, 0x00, 0x99};
    bool closing_ = false;
    QString picked_;
};

// The dialog of the main window (null before it was made).
MasterDataDialog* master_data_dialog(QWidget* main_window);

} // namespace velunda
