#pragma once

#include <functional>

#include "binding.h"
#include "boxport.h"
#include "trip_form.h"
#include "trip_service.h"
#include "window_look.h"

#include <QColor>
#include <QObject>
#include <QPointer>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QStackedWidget;
class QLineEdit;

namespace velunda {

class CostPanel;
class DataModule;
class ExpenseArea;
class StationTree;

// The commands of the main menu that the mode machine switches.
struct Commands {
    QMenu *datei = nullptr, *reise = nullptr, *fahrtenbuch = nullptr, *konfiguration = nullptr,
          *benutzer = nullptr, *hilfe = nullptr;
    QAction *zufuegen = nullptr, *kopie = nullptr, *akt_kopie = nullptr, *aendern = nullptr,
            *speichern = nullptr, *abbrechen = nullptr, *loeschen = nullptr, *ausgaben = nullptr,
            *filter_ein = nullptr, *filter_aus = nullptr, *anfang = nullptr, *rueckwaerts = nullptr,
            *vorwaerts = nullptr, *ende = nullptr, *nach_datum = nullptr, *nach_eingabe = nullptr,
            *rechner = nullptr, *exit = nullptr, *datei_menu = nullptr, *reise_menu = nullptr,
            *fahrtenbuch_menu = nullptr, *konfiguration_menu = nullptr, *benutzer_menu = nullptr,
            *hilfe_menu = nullptr;
};

// Owns the mode machine of the main window: the cursor states, the must-save state, the
// markers, which fields and commands are available, and the editing operations of trips,
// stations and receipts. The window's parts ask it; they never talk to each other.
class Controller : public QObject {
    Q_OBJECT
public:
    enum class Scope { Trip, Station, Both };

    Controller(DataModule& dm, WindowPort& port, QObject* parent = nullptr);
    void attach(QMainWindow* w, TripForm* f, CostPanel* c, ExpenseArea* a, QStackedWidget* right,
                StationTree* tree, QLabel* status_text, Commands* cmd);

    TripService& service() { return svc_; }
    Bindings& bindings() { return bindings_; }
    WindowLook& look() { return look_; }
    // The identifiers of trip and station are shown (a technical view for support).
    void set_technical_view(bool on) { technical_view_ = on; }
    bool technical_view() const { return technical_view_; }
    // Moving the trip or station cursor refreshes the window; off until the start-up is done.
    void set_scroll_reactions(bool on) { scroll_handler_on_ = on; }

    // ---- modes and enabling (controller.cpp)
    void state_for_all_fields(bool on, Scope scope);
    void layout_station_navigator();
    void enable_commands(bool on);
    void show_all_trip_buttons();
    void enter_must_save();
    void show_hint(); // the line above the form
    void update_trip_count();
    bool trips_exist() const;
    void bind_fields(const QString& trip_suffix, const QString& expense_suffix);
    void refresh_display();
    void change_Mask();
    void on_trip_scrolled();
    void on_station_scrolled();
    void filter_stations_to_trip();
    void clear_status_list();
    void add_status(const QString& line);
    void apply_field_colours();
    void page(int navigator_button); // paging commands
    void switch_focus();             // "» Ausgaben »"
    void toggle_list(QAction* sender);
    void list_off();
    void list_double_clicked();
    void toggle_tree();
    void rebuild_tree();
    void tree_selected(int index);
    void close_tree();

    // Runs a command: an abandoned operation ends it silently, an engine error is shown.
    void guarded(const std::function<void()>& command);

    // ---- trips and stations (editing.cpp)
    void trip_nav(int button);
    void station_nav(int button);
    void zufuegen();
    void aendern();
    void speichern();
    void abbrechen();
    void loeschen();
    void insert_trip();
    bool insert_station();
    void edit_trip();
    void edit_station();
    bool save_station();
    bool save_trip();
    void cancel_innermost();
    void cancel_station();
    void cancel_trip();
    void delete_station();
    void delete_trip();
    void copy_trip(bool today);
    // The automatic first save; the focus stays where the user put it.
    void Post_n_Edit();
    // Shows what the service's records hold after one of its operations.
    void show_station_state();
    void show_trip_state();
    void show_trip_cancelled();

    // ---- field reactions (reactions.cpp)
    void install_reactions();
    void field_left(TripForm::Field f);
    void date_left(TripForm::Field field);
    void odometer_left(TripForm::Field field);
    void percent_left();

    // ---- receipts (expenses.cpp)
    void install_expense_events();
    // Before receipts are typed: a new station still in edit is stored first.
    bool enter_receipts();
    void tab_changed(bool from_tab_control);
    QString expense_filter() const;
    void save_pending_expense();
    void expense_nav(int button);
    bool grid_key(QKeyEvent* e);
    bool date_key(QWidget* editor, QKeyEvent* e);
    void hospitality_open();
    void hospitality_ok();
    void hospitality_cancel();
    void close_hospitality();
    void grid_focus();
    void clear_amounts();
    void grid_enable(bool editable);
    void grid_current_changed();

    // ---- lookup lists (lookups.cpp)
    void rebuild_dropdowns(const QDate& d);
    void rebuild_dropdowns_kunden();
    void customer_chosen(bool from_field);
    void set_FahrzeugTyp(const QString& vehicle);

signals:
    void fields_switched(bool on);

private:
    DataModule& dm;
    WindowPort& port;
    Bindings bindings_;
    WindowLook look_;
    bool technical_view_ = false;
    bool scroll_handler_on_ = false;
    // values kept between actions
    bool trip_fields_on = false, station_fields_on = false;
    // where the focus goes back to from the receipts: a field of the form or of the cost panel
    TripForm::Field remembered_field = TripForm::DatumVon;
    QPointer<QWidget> remembered_cost_field;
    QString currency_symbol = QStringLiteral("€");
    QString trip_suffix = QStringLiteral("_EU"), expense_suffix = QStringLiteral("EU");

    QMainWindow* window = nullptr;
    TripForm* form = nullptr;
    CostPanel* cost = nullptr;
    ExpenseArea* area = nullptr;
    QStackedWidget* right = nullptr;
    StationTree* tree = nullptr;
    QLabel* status_text = nullptr;
    Commands* cmd = nullptr;

    TripService svc_;
    QString shown_hint_;
    bool tab_reaction_ = true;
    bool in_tab_change_ = false;
};

} // namespace velunda
