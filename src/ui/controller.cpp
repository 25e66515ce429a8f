/*
 * Drives the main window from the DataModule cursors and its service object svc_. attach stores
 * the widgets, connects the form and tree signals, sends status lines to the status list and
 * installs the data-module hooks that mark lookup lists stale and rebuild the dropdowns. Which
 * fields, commands and navigator buttons are enabled follows from svc_.availability. The scroll
 * handlers keep the station cursor filtered to the current trip and re-read the bindings. attach
 * must run before the other methods, because they use the widget pointers it stores.
 */
#include "controller.h"

#include "base.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "rates.h"
#include "station_tree.h"
#include "trip_form.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTreeWidget>

namespace velunda {

namespace {
QColor window_colour() {
    // Fields that are switched off take the palette's window colour, so they blend with the
    // background.
    return QApplication::palette().color(QPalette::Window);
}
} // namespace

Controller::Controller(DataModule& dm_, WindowPort& port_, QObject* parent)
    : QObject(parent), dm(dm_), port(port_), svc_(dm_, port_) {}

void Controller::attach(QMainWindow* w, TripForm* f, CostPanel* c, ExpenseArea* a,
                        QStackedWidget* r, StationTree* t, QLabel* s, Commands* commands) {
    window = w;
    form = f;
    cost = c;
    area = a;
    right = r;
    tree = t;
    status_text = s;
    cmd = commands;
    connect(form, &TripForm::trip_nav_clicked, this, &Controller::trip_nav);
    connect(form, &TripForm::station_nav_clicked, this, &Controller::station_nav);
    connect(form, &TripForm::tree_clicked, this, &Controller::toggle_tree);
    connect(tree, &StationTree::station_chosen, this, &Controller::tree_selected);
    // WindowPort::status also calls this, so every status line lands in the expense area's list.
    port.on_status = [this](const QString& line) { add_status(line); };
    install_reactions();
    install_expense_events();
    dm.hooks.trip_must_save = [this] { return svc_.must_save(); };
    rate_hooks(dm).rate_set_saved = [this] {
        // Rate saves during startup are ignored; afterwards they make the country list stale and
        // rebuild the dropdowns for today.
        if (!dm.startup_finished)
            return;
        svc_.mark_stale(List::Countries);
        rebuild_dropdowns(Clock::today());
    };
    dm.hooks.list_changed = [this](LookupList l) {
        switch (l) {
        case LookupList::Vehicles:
            svc_.mark_stale(List::Vehicles);
            break;
        case LookupList::StartPlaces:
            svc_.mark_stale(List::StartPlaces);
            break;
        case LookupList::Occasions:
            svc_.mark_stale(List::Occasions);
            break;
        case LookupList::CustomerGroups:
            svc_.mark_stale(List::CustomerGroups);
            break;
        case LookupList::Customers:
            svc_.mark_stale(List::Customers);
            break;
        }
        rebuild_dropdowns(Clock::today());
    };
}

// ---------------------------------------------------------------- fields on and off

void Controller::state_for_all_fields(bool on, Scope scope) {
    // Both scopes share the colour: the edit colour when switched on, the window colour when off.
    const QColor c = on ? look_.edit_colour : window_colour();
    if (scope != Scope::Station) {
        trip_fields_on = on;
        form->set_trip_fields_enabled(on, c);
        cost->set_editable(on, look_);
        if (cmd && cmd->fahrtenbuch_menu)
            cmd->fahrtenbuch_menu->setEnabled(!on); // not while trip fields are edited
        // When the trip fields switch, an open station tree gives way to the cost panel, and the
        // form's tree button is reset.
        if (right->currentWidget() == static_cast<QWidget*>(tree)) {
            right->setCurrentWidget(cost);
            form->set_tree_open(false);
        }
    }
    if (scope != Scope::Trip) {
        station_fields_on = on;
        form->set_station_fields_enabled(on, c);
        // A station counts as stored when auton > 0. Only then do the grid, the receipt navigation
        // and the column colours follow on.
        const bool stored = dm.T_ReiseStation1.is_open() && dm.T_ReiseStation1.as_int(u"auton") > 0;
        grid_enable(on && stored);
        area->set_receipt_nav_visible(on && stored && !area->overview_shown() &&
                                      !area->allowance_shown());
        area->paint_columns(on && stored, look_);
    }
    // Navigator buttons and commands are recomputed after either scope, from the flags kept above.
    layout_station_navigator();
    enable_commands(on);
    emit fields_switched(on);
}

void Controller::layout_station_navigator() {
    const Availability a = svc_.availability(trip_fields_on || station_fields_on);
    form->show_nav_buttons(a.trip_buttons, a.station_buttons);
}

bool Controller::trips_exist() const {
    return svc_.trips_exist();
}

void Controller::enable_commands(bool on) {
    if (!cmd)
        return;
    const Availability a = svc_.availability(on);
    // The menus are switched on and off together; null entries are skipped.
    for (QAction* x : {cmd->datei_menu, cmd->fahrtenbuch_menu, cmd->konfiguration_menu,
                       cmd->benutzer_menu, cmd->exit, cmd->hilfe_menu})
        if (x)
            x->setEnabled(a.menus);
    cmd->filter_ein->setEnabled(a.zufuegen);
    cmd->filter_aus->setEnabled(a.zufuegen);
    cmd->zufuegen->setEnabled(a.zufuegen);
    cmd->kopie->setEnabled(a.kopie);
    cmd->akt_kopie->setEnabled(a.akt_kopie);
    cmd->aendern->setEnabled(a.aendern);
    cmd->speichern->setEnabled(a.speichern);
    cmd->abbrechen->setEnabled(a.abbrechen);
    cmd->loeschen->setEnabled(a.loeschen);
    cmd->ausgaben->setEnabled(a.ausgaben);
    if (!a.ausgaben)
        cmd->ausgaben->setText(QStringLiteral("» Ausgaben »"));
    for (QAction* x : {cmd->anfang, cmd->rueckwaerts, cmd->vorwaerts, cmd->ende})
        x->setEnabled(a.paging);
    show_hint();
}

void Controller::show_all_trip_buttons() {
    layout_station_navigator();
}

void Controller::enter_must_save() {
    svc_.enter_must_save();
    area->set_tabs_enabled(true);
    layout_station_navigator();
    enable_commands(trip_fields_on || station_fields_on);
}

void Controller::show_hint() {
    if (!dm.startup_finished || !status_text)
        return;
    // another note of the line (the backup reminder) stays until a problem replaces it
    const QString text = svc_.hint_line();
    // The line is only overwritten when it is empty, when it still shows the hint this method last
    // set, or when the new hint reports a problem.
    if (!svc_.hint_is_problem() && !status_text->text().isEmpty() &&
        status_text->text() != shown_hint_)
        return;
    shown_hint_ = text;
    status_text->setText(text);
    status_text->setStyleSheet(svc_.hint_is_problem()
                                   ? QStringLiteral("background-color: rgb(255, 128, 128);")
                                   : QString());
}

void Controller::update_trip_count() {
    form->set_trip_count(dm.T_Reise1.record_count());
}

// ---------------------------------------------------------------- display

void Controller::bind_fields(const QString& ts, const QString& es) {
    trip_suffix = ts;
    expense_suffix = es;
    // The trip suffix "_EU" selects the euro symbol; any other suffix selects "SFr".
    currency_symbol = ts == QStringLiteral("_EU") ? QStringLiteral("€") : QStringLiteral("SFr");
    cost->bind_currency(ts, currency_symbol);
    area->bind_currency(ts, es, currency_symbol);
    svc_.read_working_days();
    // the currency timer may fire while a trip is typed: the fields keep what is being typed
    if (!dm.T_Reise1.editing())
        refresh_display();
    else
        for (const auto& b : bindings_.all())
            if (b->kind() == Binding::Kind::Display)
                b->read();
}

void Controller::refresh_display() {
    bindings_.read_all();
    change_Mask();
    form->set_technical_view(technical_view_);
}

void Controller::change_Mask() {
    cost->show_payout_negative(svc_.calc().payout_negative());
}

void Controller::apply_field_colours() {
    // Each call touches only its own scope, so both flags are re-applied with the current colours.
    state_for_all_fields(trip_fields_on, Scope::Trip);
    state_for_all_fields(station_fields_on, Scope::Station);
}

void Controller::clear_status_list() {
    area->clear_status();
}

void Controller::add_status(const QString& line) {
    area->add_status(line);
}

// ---------------------------------------------------------------- moving

void Controller::filter_stations_to_trip() {
    Cursor& s = dm.T_ReiseStation1;
    // While a station is being edited, its cursor is left alone.
    if (!s.is_open() || s.editing())
        return;
    const int id = dm.T_Reise1.as_int(u"Reise_ID");
    const QString f = QStringLiteral("Reise_ID = %1").arg(id);
    // set_filter is only called when the filter changes. Otherwise, the cursor is refreshed and
    // the station display must be updated by hand.
    if (s.filter() != f) {
        s.set_filter(f); // moves to the first station, which shows it
    } else {
        s.refresh();
        on_station_scrolled();
    }
}

void Controller::on_trip_scrolled() {
    // Does nothing while scroll_handler_on_ is false.
    if (!scroll_handler_on_)
        return;
    filter_stations_to_trip();
    refresh_display();
    if (form->station_fields_enabled())
        state_for_all_fields(false, Scope::Both);
    svc_.trip_changed();
    show_hint();
    if (!svc_.reinit_pending()) {
        const QDate d = dm.T_Reise1.as_date(u"Datum_von");
        const QDate from = svc_.calc().period_from(), to = svc_.calc().period_to();
        // For example, with a period from 01.01.2025 to 31.12.2025, a trip starting on 15.02.2026
        // makes the country list stale and rebuilds it for that date. When the period has no valid
        // end, only its start is checked.
        if (d.isValid() && from.isValid() && (d < from || (to.isValid() && d > to))) {
            svc_.mark_stale(List::Countries);
            rebuild_dropdowns(d);
        }
    }
}

void Controller::on_station_scrolled() {
    if (!scroll_handler_on_)
        return;
    bindings_.read(dm.T_ReiseStation1);
    tab_changed(false);
    if (right->currentWidget() == static_cast<QWidget*>(tree))
        rebuild_tree();
}

void Controller::page(int button) {
    // In browse state, the buttons page through trips; in any other state, they page through
    // stations.
    if (dm.T_Reise1.state() == Cursor::State::Browse)
        trip_nav(button);
    else
        station_nav(button);
    window->update();
}

void Controller::switch_focus() {
    // On the trip list page, focus moves between the list and the trip navigator, and the button
    // label names the other target.
    if (area->page() == ExpenseArea::ListPage) {
        if (area->focus_in_list()) {
            form->focus_trip_navigator();
            cmd->ausgaben->setText(QStringLiteral("» Liste »"));
        } else {
            area->focus_list();
            cmd->ausgaben->setText(QStringLiteral("» Reise »"));
        }
        return;
    }
    // The switch needs enter_receipts to succeed and a stored trip, one with auton > 0.
    if (!enter_receipts() || dm.T_Reise1.as_int(u"auton") <= 0)
        return;
    if (!area->focus_in_grid()) {
        // The form field and the cost field that had the focus are kept, so the way back returns
        // there.
        remembered_field = form->field_to_return_to();
        remembered_cost_field = cost->focused_field();
        cmd->ausgaben->setText(QStringLiteral("» Reise »"));
        area->focus_grid();
    } else {
        cmd->ausgaben->setText(QStringLiteral("» Ausgaben »"));
        // A remembered cost field takes precedence, but only gets the focus while it is enabled.
        if (remembered_cost_field) {
            if (remembered_cost_field->isEnabled())
                remembered_cost_field->setFocus();
        } else {
            form->focus_field(remembered_field);
        }
    }
}

// ---------------------------------------------------------------- trip list

void Controller::toggle_list(QAction* sender) {
    // The two order actions act as one exclusive pair; any other sender switches the list off.
    QAction* other = sender == cmd->nach_datum ? cmd->nach_eingabe : cmd->nach_datum;
    if (sender != cmd->nach_datum && sender != cmd->nach_eingabe) {
        list_off();
        return;
    }
    if (other->isChecked())
        other->setChecked(false);
    if (!sender->isChecked()) {
        list_off();
        return;
    }
    Cursor& r = dm.T_Reise1;
    // While a trip is being edited, the order cannot change, so the check is taken back.
    if (r.editing()) {
        sender->setChecked(false);
        return;
    }
    // The row id is kept across the index change, so the same trip stays current; 0 means no
    // current row.
    const qint64 id = r.row_id();
    if (sender == cmd->nach_eingabe)
        r.set_index_fields(QStringLiteral("auton"));
    else
        r.set_index_name(QStringLiteral("Datum_von"));
    if (id)
        r.goto_row(id);
    area->show_trip_list();
    cmd->ausgaben->setText(QStringLiteral("» Liste »"));
    cmd->ausgaben->setEnabled(true);
}

void Controller::list_off() {
    // The entry order is detected from the action or from the index fields, so it is undone even
    // when the action is already unchecked.
    const bool was_eingabe =
        cmd->nach_eingabe->isChecked() ||
        dm.T_Reise1.index_fields().compare(QStringLiteral("auton"), Qt::CaseInsensitive) == 0;
    cmd->nach_datum->setChecked(false);
    cmd->nach_eingabe->setChecked(false);
    if (area->page() == ExpenseArea::ListPage) {
        area->show_page(ExpenseArea::GridPage);
        cmd->ausgaben->setText(QStringLiteral("» Ausgaben »"));
        cmd->ausgaben->setEnabled(false);
    }
    // Trips return to date order on the same trip, unless a trip is being edited.
    if (was_eingabe && !dm.T_Reise1.editing()) {
        const qint64 id = dm.T_Reise1.row_id();
        dm.T_Reise1.set_index_name(QStringLiteral("Datum_von"));
        if (id)
            dm.T_Reise1.goto_row(id);
    }
    tab_changed(false);
}

void Controller::list_double_clicked() {
    list_off();
    filter_stations_to_trip();
    refresh_display();
}

// ---------------------------------------------------------------- station tree

void Controller::toggle_tree() {
    if (right->currentWidget() == static_cast<QWidget*>(tree)) {
        close_tree();
        return;
    }
    rebuild_tree();
    // The tree is rebuilt before it is shown, so it lists the current trip.
    right->setCurrentWidget(static_cast<QWidget*>(tree));
    form->set_tree_open(true);
}

void Controller::close_tree() {
    if (right->currentWidget() == static_cast<QWidget*>(tree))
        right->setCurrentWidget(cost);
    form->set_tree_open(false);
}

void Controller::rebuild_tree() {
    tree->show_trip(svc_.trip_line(), svc_.station_lines());
}

void Controller::tree_selected(int index) {
    // Tree choices are ignored while a station is being edited.
    if (dm.T_ReiseStation1.editing())
        return;
    svc_.open_station_at(index);
    on_station_scrolled();
}

} // namespace velunda
