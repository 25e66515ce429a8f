#include "controller.h"

#include "base.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "rates.h"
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
using N = Navigator::Btn;

void colour(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Base, c);
    p.setColor(QPalette::Inactive, QPalette::Base, c);
    p.setColor(QPalette::Disabled, QPalette::Base, QApplication::palette().color(QPalette::Window));
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && !cb->isEditable()) {
        // a pick list without free text is drawn as a button: it takes the colours there, and
        // stays as readable as the other fields outside editing
        p.setColor(QPalette::Active, QPalette::Button, c);
        p.setColor(QPalette::Inactive, QPalette::Button, c);
        p.setColor(QPalette::Disabled, QPalette::Button,
                   QApplication::palette().color(QPalette::Window));
        p.setColor(QPalette::Disabled, QPalette::ButtonText,
                   w->palette().color(QPalette::Disabled, QPalette::Text));
    }
    w->setPalette(p);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
        cb->lineEdit()->setPalette(p);
}

QColor window_colour() {
    return QApplication::palette().color(QPalette::Window);
}
} // namespace

Controller::Controller(DataModule& dm_, WindowPort& port_, QObject* parent)
    : QObject(parent), dm(dm_), port(port_), calc(dm_) {}

void Controller::attach(QMainWindow* w, TripForm* f, CostPanel* c, ExpenseArea* a,
                        QStackedWidget* r, QTreeWidget* t, QLabel* s, Commands* commands) {
    window = w;
    form = f;
    cost = c;
    area = a;
    right = r;
    tree = t;
    status_text = s;
    cmd = commands;
    connect(form->trip_nav, &Navigator::clicked, this, &Controller::trip_nav);
    connect(form->station_nav, &Navigator::clicked, this, &Controller::station_nav);
    connect(form->tree_button, &QPushButton::clicked, this, &Controller::toggle_tree);
    connect(tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* i) { tree_selected(i); });
    port.on_status = [this](const QString& line) { add_status(line); };
    install_reactions();
    install_expense_events();
    dm.hooks.trip_must_save = [this] { return must_save; };
    rate_hooks(dm).rate_set_saved = [this] {
        if (!dm.startup_finished)
            return;
        countries_stale = true;
        rebuild_dropdowns(Clock::today());
    };
    dm.hooks.list_changed = [this](LookupList l) {
        switch (l) {
        case LookupList::Vehicles:
            vehicles_stale = true;
            break;
        case LookupList::StartPlaces:
            start_places_stale = true;
            break;
        case LookupList::Occasions:
            occasions_stale = true;
            break;
        case LookupList::CustomerGroups:
            customer_groups_stale = true;
            break;
        case LookupList::Customers:
            customers_stale = true;
            break;
        }
        rebuild_dropdowns(Clock::today());
    };
}

// ---------------------------------------------------------------- fields on and off

void Controller::state_for_all_fields(bool on, Scope scope) {
    const QColor c = on ? edit_colour : window_colour();
    const QColor c2 = on ? computed_colour : window_colour();
    if (scope != Scope::Station) {
        trip_fields_on = on;
        for (QWidget* w :
             QList<QWidget*>{form->datum_von, form->datum_bis, form->startort, form->pkw,
                             form->zeit_von, form->zeit_bis, cost->vorschuss, cost->bemerkung}) {
            w->setEnabled(on);
            colour(w, c);
        }
        for (QWidget* w : QList<QWidget*>{cost->spesen_prozent, cost->km_prozent}) {
            w->setEnabled(on);
            colour(w, c2);
        }
        // the pick buttons wait for the master-data dialog
        form->pkw_pick->setEnabled(false);
        form->startort_pick->setEnabled(false);
        for (QWidget* w : QList<QWidget*>{form->firmen_pkw, form->keine_spesen, cost->privat,
                                          form->ganztaegig, cost->betrag_erhalten})
            w->setEnabled(on);
        form->trip_date_copy->setVisible(on);
        if (cmd && cmd->fahrtenbuch_menu)
            cmd->fahrtenbuch_menu->setEnabled(false); // the logbook comes with its own issue
        if (right->currentWidget() == static_cast<QWidget*>(tree)) {
            right->setCurrentWidget(cost);
            form->tree_button->setText(QStringLiteral("Übersicht"));
        }
    }
    if (scope != Scope::Trip) {
        station_fields_on = on;
        for (QWidget* w : form->station_fields()) {
            w->setEnabled(on);
            colour(w, c);
        }
        const bool stored = dm.T_ReiseStation1.is_open() && dm.T_ReiseStation1.as_int(u"auton") > 0;
        grid_enable(on && stored);
        for (QWidget* w : QList<QWidget*>{form->ue_pauschale, form->st_keine_spesen})
            w->setEnabled(on);
        form->kunde_pick->setEnabled(false);
        form->land_pick->setEnabled(false);
        form->anlass_pick->setEnabled(false);
        area->expense_nav->setVisible(on && stored && !area->overview_shown() &&
                                      !area->allowance_shown());
        area->expense_help->setVisible(area->expense_nav->isVisible());
        form->st_date_copy->setVisible(on);
        form->st_from_trip->setVisible(on);
        const bool coloured = on && stored;
        for (int col = 0; col < ExpenseArea::ColCount; ++col) {
            const bool computed = col >= ExpenseArea::Waehr && col <= ExpenseArea::MwStConv;
            area->receipts->set_column_colour(
                col, coloured ? (computed ? computed_colour : edit_colour) : window_colour());
        }
    }
    layout_station_navigator();
    enable_commands(on);
    emit fields_switched(on);
}

void Controller::layout_station_navigator() {
    Navigator* tn = form->trip_nav;
    Navigator* sn = form->station_nav;
    const bool trip_edit = dm.T_Reise1.editing();
    const bool station_edit = dm.T_ReiseStation1.editing();
    if (must_save) {
        tn->show_only({N::Post});
        sn->show_only({N::Post});
        return;
    }
    if (trip_edit)
        tn->show_only({N::Post, N::Cancel});
    else if (trips_exist())
        tn->show_all();
    else
        tn->show_only({N::First, N::Prior, N::Next, N::Last, N::Insert, N::Post, N::Cancel});
    if (trip_edit && station_edit) {
        sn->show_only({N::Post, N::Cancel});
    } else if (trip_edit) {
        // counted on an independent view with the station cursor's filter
        Cursor probe(dm.engine);
        probe.set_path(dm.T_ReiseStation1.path());
        probe.set_filter(dm.T_ReiseStation1.filter());
        probe.open();
        if (probe.record_count() > 0)
            sn->show_all();
        else
            sn->show_only({N::Insert});
    } else {
        sn->show_only({N::First, N::Prior, N::Next, N::Last});
    }
}

bool Controller::trips_exist() const {
    return form->trip_count->text() != QStringLiteral("0 Datensätze");
}

void Controller::enable_commands(bool on) {
    if (!cmd)
        return;
    // before the first deferred pass the menus stay off
    const bool ready = dm.startup_finished;
    for (QAction* a : {cmd->datei_menu, cmd->konfiguration_menu, cmd->exit, cmd->hilfe_menu})
        if (a)
            a->setEnabled(!on && ready);
    cmd->zufuegen->setEnabled(!on);
    cmd->filter_ein->setEnabled(false); // the trip filter comes with its own issue
    cmd->filter_aus->setEnabled(false);
    const bool trip_browse = dm.T_Reise1.state() == Cursor::State::Browse;
    const bool trip_edit = dm.T_Reise1.editing();
    const bool station_edit = dm.T_ReiseStation1.editing();
    if (trips_exist()) {
        cmd->aendern->setEnabled(trip_browse);
        cmd->kopie->setEnabled(!on);
        cmd->akt_kopie->setEnabled(!on);
        cmd->loeschen->setEnabled(!on);
        const bool both = on && trip_edit && station_edit;
        cmd->ausgaben->setEnabled(both);
        if (!both)
            cmd->ausgaben->setText(QStringLiteral("» Ausgaben »"));
    } else {
        for (QAction* a : {cmd->aendern, cmd->kopie, cmd->akt_kopie, cmd->loeschen, cmd->ausgaben})
            a->setEnabled(false);
    }
    cmd->speichern->setEnabled(on);
    cmd->abbrechen->setEnabled(on);
    QList<QAction*> paging{cmd->anfang, cmd->rueckwaerts, cmd->vorwaerts, cmd->ende};
    if (trip_edit && !station_edit) {
        for (QAction* a : paging)
            a->setEnabled(true);
        cmd->aendern->setEnabled(true);
        cmd->speichern->setEnabled(true);
        cmd->abbrechen->setEnabled(true);
    } else if (trip_edit && station_edit) {
        for (QAction* a : paging)
            a->setEnabled(false);
        cmd->aendern->setEnabled(false);
        cmd->speichern->setEnabled(true);
        cmd->abbrechen->setEnabled(true);
    } else if (!on) {
        for (QAction* a : paging)
            a->setEnabled(true);
        cmd->aendern->setEnabled(trips_exist());
        cmd->speichern->setEnabled(false);
        cmd->abbrechen->setEnabled(false);
    }
    if (must_save) {
        cmd->abbrechen->setEnabled(false);
        cmd->loeschen->setEnabled(false);
    }
}

void Controller::show_all_trip_buttons() {
    layout_station_navigator();
}

void Controller::enter_must_save() {
    must_save = true;
    area->tabs->setEnabled(true);
    layout_station_navigator();
    if (cmd) {
        cmd->abbrechen->setEnabled(false);
        cmd->loeschen->setEnabled(false);
    }
}

void Controller::update_trip_count() {
    form->trip_count->setText(QString::number(dm.T_Reise1.record_count()) +
                              QStringLiteral(" Datensätze"));
}

// ---------------------------------------------------------------- display

void Controller::bind_fields(const QString& ts, const QString& es) {
    trip_suffix = ts;
    expense_suffix = es;
    currency_symbol = ts == QStringLiteral("_EU") ? QStringLiteral("€") : QStringLiteral("SFr");
    cost->bind_currency(ts, currency_symbol);
    area->bind_currency(ts, es, currency_symbol);
    // working days, 1 = Sunday … 7 = Saturday
    const char* const days[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    for (int i = 0; i < 7; ++i)
        working_day[i + 1] = dm.T_Stamm1.as_bool(QString::fromLatin1(days[i]));
    // the currency timer may fire while a trip is typed: the fields keep what is being typed
    if (!dm.T_Reise1.editing())
        refresh_display();
    else
        for (const auto& b : bindings.all())
            if (b->kind() == Binding::Kind::Display)
                b->read();
}

void Controller::refresh_display() {
    bindings.read_all();
    change_Mask();
    const bool tech = technical_view;
    form->id_label->setVisible(tech);
    form->id_auton->setVisible(tech);
    form->id_reise->setVisible(tech);
    form->id_station->setVisible(tech);
}

void Controller::change_Mask() {
    QPalette p = cost->auszahlbar->palette();
    p.setColor(QPalette::Window, calc.payout_negative() ? QColor(255, 192, 192) : window_colour());
    cost->auszahlbar->setPalette(p);
}

void Controller::apply_field_colours() {
    state_for_all_fields(trip_fields_on, Scope::Trip);
    state_for_all_fields(station_fields_on, Scope::Station);
}

void Controller::clear_status_list() {
    area->status_list->clear();
    QPalette p = area->status_list->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Button));
    area->status_list->setPalette(p);
}

void Controller::add_status(const QString& line) {
    // one remark, one entry: its line breaks become blanks
    area->status_list->addItem(
        QString(line).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified());
    QPalette p = area->status_list->palette();
    p.setColor(QPalette::Base, Qt::white);
    area->status_list->setPalette(p);
}

// ---------------------------------------------------------------- moving

void Controller::filter_stations_to_trip() {
    Cursor& s = dm.T_ReiseStation1;
    if (!s.is_open() || s.editing())
        return;
    const int id = dm.T_Reise1.as_int(u"Reise_ID");
    const QString f = QStringLiteral("Reise_ID = %1").arg(id);
    if (s.filter() != f) {
        s.set_filter(f); // moves to the first station, which shows it
    } else {
        s.refresh();
        on_station_scrolled();
    }
}

void Controller::on_trip_scrolled() {
    if (!scroll_handler_on)
        return;
    filter_stations_to_trip();
    refresh_display();
    if (form->entfernung->isEnabled())
        state_for_all_fields(false, Scope::Both);
    if (!reinit_pending) {
        const QDate d = dm.T_Reise1.as_date(u"Datum_von");
        const QDate from = calc.period_from(), to = calc.period_to();
        if (d.isValid() && from.isValid() && (d < from || (to.isValid() && d > to))) {
            countries_stale = true;
            rebuild_dropdowns(d);
        }
    }
}

void Controller::on_station_scrolled() {
    if (!scroll_handler_on)
        return;
    bindings.read(dm.T_ReiseStation1);
    tab_changed(false);
    if (right->currentWidget() == static_cast<QWidget*>(tree))
        rebuild_tree();
}

void Controller::remember_trip() {
    current_trip_number = dm.T_Reise1.as_int(u"Reise_ID");
    last_start_date = dm.T_Reise1.as_date(u"Datum_von");
    last_auton = dm.T_Reise1.as_int(u"auton");
}

void Controller::page(int button) {
    if (dm.T_Reise1.state() == Cursor::State::Browse)
        trip_nav(button);
    else
        station_nav(button);
    window->update();
}

void Controller::switch_focus() {
    if (area->page() == ExpenseArea::ListPage) {
        if (area->list->hasFocus()) {
            if (form->trip_nav->isEnabled())
                form->trip_nav->setFocus();
            cmd->ausgaben->setText(QStringLiteral("» Liste »"));
        } else {
            if (area->list->isEnabled())
                area->list->setFocus();
            cmd->ausgaben->setText(QStringLiteral("» Reise »"));
        }
        return;
    }
    if (dm.T_Reise1.as_int(u"auton") <= 0)
        return;
    const bool grid_has_focus =
        area->grid->hasFocus() || area->grid->isAncestorOf(QApplication::focusWidget());
    if (!grid_has_focus) {
        QWidget* focused = QApplication::focusWidget();
        const QList<QWidget*> order{
            form->datum_von,    form->zeit_von,     form->datum_bis,       form->zeit_bis,
            form->st_datum_von, form->st_datum_bis, form->kunde,           form->reiseziel,
            form->land,         form->anlass,       form->entfernung,      form->firmen_pkw,
            form->ue_pauschale, form->keine_spesen, form->mitfahrer_namen, form->mitfahrer_zahl,
            form->km_stand,     form->anz_frueh,    form->anz_mittag,      form->anz_abend,
            cost->vorschuss,    cost->privat,       form->ganztaegig,      cost->betrag_erhalten};
        remembered_focus = form->datum_von;
        for (QWidget* w : order)
            if (focused && (w == focused || w->isAncestorOf(focused))) {
                remembered_focus = w;
                break;
            }
        cmd->ausgaben->setText(QStringLiteral("» Reise »"));
        if (area->grid->isEnabled())
            area->grid->setFocus();
    } else {
        cmd->ausgaben->setText(QStringLiteral("» Ausgaben »"));
        if (remembered_focus && remembered_focus->isEnabled())
            remembered_focus->setFocus();
    }
}

// ---------------------------------------------------------------- trip list

void Controller::toggle_list(QAction* sender) {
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
    if (r.editing()) {
        sender->setChecked(false);
        return;
    }
    const qint64 id = r.row_id();
    if (sender == cmd->nach_eingabe)
        r.set_index_fields(QStringLiteral("auton"));
    else
        r.set_index_name(QStringLiteral("Datum_von"));
    if (id)
        r.goto_row(id);
    area->list_model->reload();
    area->show_page(ExpenseArea::ListPage);
    const int row = area->list_model->row_of_current();
    if (row >= 0)
        area->list->selectRow(row);
    area->list->setFocus();
    cmd->ausgaben->setText(QStringLiteral("» Liste »"));
    cmd->ausgaben->setEnabled(true);
}

void Controller::list_off() {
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
    if (was_eingabe && !dm.T_Reise1.editing()) {
        const qint64 id = dm.T_Reise1.row_id();
        dm.T_Reise1.set_index_name(QStringLiteral("Datum_von"));
        if (id)
            dm.T_Reise1.goto_row(id);
    }
    tab_changed(false);
}

void Controller::list_row_changed() {
    const int row = area->list->currentIndex().row();
    if (row < 0)
        return;
    area->list_model->move_to(row);
}

void Controller::list_double_clicked() {
    list_row_changed();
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
    right->setCurrentWidget(static_cast<QWidget*>(tree));
    form->tree_button->setText(QStringLiteral("Schließen"));
}

void Controller::close_tree() {
    if (right->currentWidget() == static_cast<QWidget*>(tree))
        right->setCurrentWidget(cost);
    form->tree_button->setText(QStringLiteral("Übersicht"));
}

void Controller::rebuild_tree() {
    tree->clear();
    Cursor& r = dm.T_Reise1;
    auto* root = new QTreeWidgetItem(
        tree, {r.as_string(u"Datum_von") + QStringLiteral(" - ") + r.as_string(u"Datum_bis")});
    Cursor& s = dm.T_ReiseStation1;
    if (!s.editing()) {
        const qint64 keep = s.row_id();
        {
            EventsOff off(s);
            for (s.first(); !s.eof(); s.next())
                new QTreeWidgetItem(root, {s.as_string(u"Datum_von") + QStringLiteral(" - ") +
                                           s.as_string(u"Datum_bis") + QStringLiteral(" - ") +
                                           s.as_string(u"Kunde")});
            if (keep)
                s.goto_row(keep);
        }
    }
    tree->expandAll();
}

void Controller::tree_selected(QTreeWidgetItem* item) {
    if (!item || !item->parent())
        return;
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing())
        return;
    qint64 found = 0;
    {
        EventsOff off(s);
        const qint64 keep = s.row_id();
        for (s.first(); !s.eof(); s.next())
            if (s.as_string(u"Datum_von") + QStringLiteral(" - ") + s.as_string(u"Datum_bis") +
                    QStringLiteral(" - ") + s.as_string(u"Kunde") ==
                item->text(0)) {
                found = s.row_id();
                break;
            }
        if (!found && keep)
            s.goto_row(keep);
    }
    if (found)
        s.goto_row(found);
    on_station_scrolled();
}

} // namespace velunda
