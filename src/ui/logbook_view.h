#pragma once

// The vehicle logbook in the lower area of the main window: the vehicle filter, "Reisestation
// ins Fahrtenbuch", the logbook's navigator and grid, the hint and colour of the entry shown and
// the red line that names the first entry whose stored form was changed outside the program.
// The rules are the editing service's and the logbook cursors' own; the view forwards actions.

#include <QDate>
#include <QDialog>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QMainWindow;
class QPushButton;
class QTableView;

namespace velunda {

class Controller;
class CursorGridModel;
class DataModule;
class Navigator;

class LogbookView : public QWidget {
    Q_OBJECT
public:
    LogbookView(DataModule& dm, Controller& ctl, QWidget* parent = nullptr);

    // View on: the vehicle of the trip shown, its entries, the grid focused.
    void show_view();
    // View off: a pending edit is stored.
    void leave();
    QString vehicle() const;
    void choose_vehicle(const QString& text); // without regard to case; none when not listed
    void fill_vehicles();

    QComboBox* vehicles;
    QPushButton* enter_station;
    QPushButton* help;
    Navigator* nav;
    QTableView* grid;
    CursorGridModel* model;
    QLabel* chain_line;

private:
    void vehicle_changed();
    void enter_clicked();
    void nav_clicked(int button);
    void double_clicked();
    void row_selection();        // whole rows, no editing
    void refresh(bool scrolled); // grid, hint, colour, enabling
    void check_chain();

    DataModule& dm_;
    Controller& ctl_;
};

// The period and vehicle of a logbook print; "&Weiter" only with a vehicle.
class LogbookPrintDialog : public QDialog {
    Q_OBJECT
public:
    LogbookPrintDialog(const QStringList& vehicles, const QString& vehicle, const QDate& from,
                       const QDate& to, QWidget* parent = nullptr);
    QString vehicle() const;
    QDate from() const;
    QDate to() const;

    QComboBox* vehicle_box;
    QDateEdit *from_edit, *to_edit;
    QPushButton* weiter;
};

// Puts the view into the lower area and wires the menu "Fahrtenbuch" of the window.
void install_logbook(QMainWindow& window, DataModule& dm, Controller& ctl);

} // namespace velunda
