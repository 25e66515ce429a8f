// Trips and stations: insert, edit, the automatic first save, save, cancel, delete, copy.
#include "base.h"
#include "controller.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "filter.h"
#include "station_tree.h"
#include "trip_form.h"

#include <QAction>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTreeWidget>

namespace velunda {

namespace {
using N = Navigator::Btn;
// Caption of every error message this file shows itself.
const QString kFehler = QStringLiteral("Fehler");

// Text that a whole-number field could not take; the record keeps its former value then.
bool refuse_text(UserPort& port, const QString& t) {
    // Only the success flag of toInt is used and the number is discarded. "12" returns false with
    // no message, while "12a" or "1.5" shows the message and returns true. An empty text would
    // also fail, but the caller skips empty fields first.
    bool ok = false;
    t.toInt(&ok);
    if (ok)
        return false;
    port.message(kFehler, QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(t));
    return true;
}
} // namespace

// ---------------------------------------------------------------- navigators and commands

void Controller::guarded(const std::function<void()>& command) {
    // Only Abort and DbError are caught here; any other exception leaves the command and reaches
    // the caller.
    try {
        command();
    } catch (const Abort&) {
        // a refused command has shown its own message
    } catch (const DbError& e) {
        port.error(e.text());
    }
}

void Controller::trip_nav(int button) {
    // Every button but Edit clears the status list first, so remarks shown before survive only the
    // switch into editing.
    if (button != N::Edit)
        clear_status_list();
    Cursor& r = dm.T_Reise1;
    guarded([&] {
        switch (button) {
        case N::First:
        case N::Prior:
        case N::Next:
        case N::Last:
            // Paging is ignored while the trip is edited. Otherwise the country list is marked
            // stale before the move, so edit_trip refills it for the date of the trip the cursor
            // lands on.
            if (r.editing())
                break;
            svc_.mark_stale(List::Countries);
            Navigator::move(r, button);
            break;
        case N::Insert:
            insert_trip();
            break;
        case N::Delete:
            delete_trip();
            break;
        case N::Edit:
            edit_trip();
            break;
        case N::Post:
            save_trip();
            break;
        case N::Cancel:
            cancel_trip();
            break;
        }
    });
    // Runs even when guarded swallowed an error, so the expense tabs come back on unless a receipt
    // is still being edited.
    if (!dm.T_Ausgaben1.editing())
        area->set_tabs_enabled(true);
}

void Controller::station_nav(int button) {
    Cursor& s = dm.T_ReiseStation1;
    guarded([&] {
        // When Navigator::move reports true the button is settled; only otherwise do the edit
        // commands below run.
        if (Navigator::move(s, button))
            return;
        switch (button) {
        case N::Insert:
            insert_station();
            break;
        case N::Delete:
            delete_station();
            break;
        case N::Edit:
            edit_station();
            break;
        case N::Post:
            save_station();
            break;
        case N::Cancel:
            cancel_station();
            break;
        }
    });
    if (!dm.T_Ausgaben1.editing())
        area->set_tabs_enabled(true);
}

void Controller::zufuegen() {
    // While a trip is edited and no station is, Insert adds a station. With no trip in edit it
    // inserts a trip, and with both in edit it does nothing.
    if (dm.T_Reise1.editing() && !dm.T_ReiseStation1.editing())
        station_nav(N::Insert);
    else if (!dm.T_Reise1.editing())
        trip_nav(N::Insert);
}

void Controller::aendern() {
    // Outside trip editing this opens the trip; inside it, it opens the station, and edit_station
    // returns early if the station is already edited.
    if (!dm.T_Reise1.editing())
        trip_nav(N::Edit);
    else
        station_nav(N::Edit);
}

void Controller::speichern() {
    // Saves the innermost open record: the station if one is edited, otherwise the trip.
    if (dm.T_ReiseStation1.editing())
        station_nav(N::Post);
    else
        trip_nav(N::Post);
}

void Controller::abbrechen() {
    // Unlike the other commands this skips trip_nav, so the status list is not cleared and the
    // tabs are not re-enabled here.
    guarded([this] { cancel_innermost(); });
}

void Controller::loeschen() {
    trip_nav(N::Delete);
}

// ---------------------------------------------------------------- insert

void Controller::insert_trip() {
    // A receipt still being typed is stored before the trip cursor moves. If the service then
    // refuses the insert, the form is left unchanged.
    save_pending_expense();
    list_off();
    if (!svc_.insert_trip())
        return;
    bindings_.read(dm.T_Reise1);
    state_for_all_fields(true, Scope::Trip);
    grid_enable(false);
    area->set_receipt_nav_visible(false);
    // If inserting the trip also left a station in edit, the form switches straight to station
    // input.
    if (dm.T_ReiseStation1.editing())
        show_station_state();
    form->focus_field(TripForm::DatumVon);
    const QDate d = dm.T_Reise1.as_date(u"Datum_von");
    // A new trip without a valid start date gets the dropdowns of today's date.
    rebuild_dropdowns(d.isValid() ? d : Clock::today());
    refresh_display();
}

bool Controller::insert_station() {
    save_pending_expense();
    if (!svc_.insert_station())
        return false;
    show_station_state();
    return true;
}

void Controller::show_station_state() {
    close_tree();
    form->set_tree_button_shown(false);
    cmd->nach_datum->setChecked(false);
    cmd->nach_eingabe->setChecked(false);
    // Station input cannot stay on the trip list page, so the receipt grid page is shown instead.
    if (area->page() == ExpenseArea::ListPage)
        area->show_page(ExpenseArea::GridPage);
    bindings_.read(dm.T_ReiseStation1);
    tab_changed(false);
    state_for_all_fields(true, Scope::Station);
    grid_enable(false);
    area->set_receipt_nav_visible(false);
    form->focus_field(TripForm::StDatumVon);
}

// ---------------------------------------------------------------- edit

void Controller::edit_trip() {
    Cursor& r = dm.T_Reise1;
    // There is nothing to do when the trip is already in edit or the table has no record.
    if (r.editing() || r.is_empty())
        return;
    list_off();
    if (!svc_.edit_trip())
        return;
    // paging marked the country list stale: it is refilled for the trip's date before editing
    if (svc_.stale(List::Countries))
        rebuild_dropdowns(r.as_date(u"Datum_von"));
    state_for_all_fields(true, Scope::Trip);
    form->focus_field(TripForm::DatumVon);
}

void Controller::edit_station() {
    Cursor& s = dm.T_ReiseStation1;
    // A station is edited only inside an edited trip, only when one exists, and only when it is
    // not already in edit.
    if (!dm.T_Reise1.editing() || s.editing() || s.is_empty())
        return;
    // The check states, the tree and its button are turned off before the service is asked, so
    // they stay off even when it refuses.
    cmd->nach_datum->setChecked(false);
    cmd->nach_eingabe->setChecked(false);
    close_tree();
    form->set_tree_button_shown(false);
    if (!svc_.edit_station())
        return;
    state_for_all_fields(true, Scope::Station);
    tab_changed(false);
    form->focus_field(TripForm::StDatumVon);
}

// ---------------------------------------------------------------- automatic first save

void Controller::Post_n_Edit() {
    bool saved = false;
    // An Abort or DbError inside auto_save leaves saved false, and the form is then left as it
    // was.
    guarded([&] { saved = svc_.auto_save(); });
    if (!saved)
        return;
    update_trip_count(); // the commands offered for the stored trip depend on it
    // After the first save both the trip and the station fields are open for input again.
    state_for_all_fields(true, Scope::Trip);
    state_for_all_fields(true, Scope::Station);
    bindings_.read(dm.T_ReiseStation1);
    tab_changed(false);
    refresh_display();
}

// ---------------------------------------------------------------- save

bool Controller::save_station() {
    save_pending_expense();
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing()) {
        // text a number field could not take
        using F = TripForm::Field;
        // Each whole-number field of the station is checked. The first bad text shows its message
        // and stops the save with the station still in edit; empty fields pass.
        for (F field : {F::KmStand, F::Entfernung, F::EntfPrivat, F::KmStandEnde, F::MitfahrerZahl,
                        F::AnzFrueh, F::AnzMittag, F::AnzAbend}) {
            const QString t = form->field_text(field).trimmed();
            if (!t.isEmpty() && refuse_text(port, t))
                return false;
        }
    }
    if (!svc_.save_station())
        return false;
    show_trip_state();
    return true;
}

void Controller::show_trip_state() {
    form->set_tree_button_shown(true);
    state_for_all_fields(false, Scope::Station);
    close_hospitality();
    rebuild_dropdowns_kunden();
    area->set_tabs_enabled(true);
    tab_changed(false);
    bindings_.read(dm.T_ReiseStation1);
}

bool Controller::save_trip() {
    Cursor& r = dm.T_Reise1;
    save_pending_expense();
    // With the station in edit and auton above zero, an unreadable cost share blocks the save, and
    // the text cost returns is shown as the message.
    if (dm.T_ReiseStation1.editing() && dm.T_ReiseStation1.as_int(u"auton") > 0)
        if (const QString refused = cost->unreadable_share(); !refused.isEmpty()) {
            port.message(kFehler, refused);
            return false;
        }
    // Taken before the save, because the save may close the station; that change decides below
    // whether the trip state is shown.
    const bool station_was_edited = dm.T_ReiseStation1.editing();
    tab_reaction_ = false;
    // the receipt grid and its filter come back on every way out of the calculation
    auto restore = [this] {
        tab_reaction_ = true;
        area->set_tabs_enabled(true);
        area->set_grid_updates(true);
        tab_changed(false);
    };
    bool saved = false;
    // restore runs on both the throwing and the normal path. The exception is rethrown so that
    // guarded in trip_nav still reports it.
    try {
        saved = svc_.save_trip();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (station_was_edited && !dm.T_ReiseStation1.editing())
        show_trip_state();
    // A refused save keeps the trip in edit and re-reads its fields from the record.
    if (!saved) {
        bindings_.read(r);
        refresh_display();
        return false;
    }
    filter_stations_to_trip();
    update_trip_count();
    state_for_all_fields(false, Scope::Both);
    close_hospitality();
    // The station tree is rebuilt only while it is the widget shown on the right.
    if (right->currentWidget() == static_cast<QWidget*>(tree))
        rebuild_tree();
    tab_changed(false);
    refresh_display();
    return true;
}

// ---------------------------------------------------------------- cancel

void Controller::cancel_innermost() {
    // When a receipt was cancelled, or nothing was, the service has already done all that is
    // needed and the form stays as it is.
    switch (svc_.cancel_innermost()) {
    case TripService::Cancelled::Station:
        show_trip_state();
        break;
    case TripService::Cancelled::Trip:
        show_trip_cancelled();
        break;
    case TripService::Cancelled::Receipt:
    case TripService::Cancelled::Nothing:
        break;
    }
}

void Controller::cancel_station() {
    svc_.cancel_station();
    // The form returns to trip state only if the station really left edit mode.
    if (!dm.T_ReiseStation1.editing())
        show_trip_state();
}

void Controller::cancel_trip() {
    if (svc_.cancel_trip())
        show_trip_cancelled();
}

void Controller::show_trip_cancelled() {
    form->set_tree_button_shown(true);
    filter_stations_to_trip();
    update_trip_count();
    state_for_all_fields(false, Scope::Both);
    close_hospitality();
    refresh_display();
}

// ---------------------------------------------------------------- delete

void Controller::delete_station() {
    if (!svc_.delete_station())
        return;
    form->set_tree_button_shown(true);
    state_for_all_fields(false, Scope::Station);
    close_hospitality();
    bindings_.read(dm.T_ReiseStation1);
    tab_changed(false);
}

void Controller::delete_trip() {
    save_pending_expense();
    if (!svc_.delete_trip())
        return;
    filter_stations_to_trip();
    update_trip_count();
    state_for_all_fields(false, Scope::Both);
    close_hospitality();
    refresh_display();
}

// ---------------------------------------------------------------- copy

void Controller::copy_trip(bool today) {
    // Copying is refused while a station is in edit inside the edited trip.
    const bool trip_was_edited = dm.T_Reise1.editing();
    if (trip_was_edited && dm.T_ReiseStation1.editing())
        return;
    if (!trip_was_edited)
        list_off();
    save_pending_expense();
    // A copy that throws leaves done false. The form changes below only if the copy left a station
    // in edit, whatever done says.
    bool done = false;
    guarded([&] { done = svc_.copy_trip(today); });
    if (!dm.T_ReiseStation1.editing())
        return;
    // When the copy started from a browsed trip, the trip fields are opened and the dropdowns are
    // set for the copied trip's start date.
    if (!trip_was_edited) {
        bindings_.read(dm.T_Reise1);
        state_for_all_fields(true, Scope::Trip);
        rebuild_dropdowns(dm.T_Reise1.as_date(u"Datum_von"));
    }
    show_station_state();
    if (!trip_was_edited)
        form->focus_field(TripForm::DatumVon);
    if (done)
        refresh_display();
}

} // namespace velunda
