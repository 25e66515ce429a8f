// Trips and stations: insert, edit, the automatic first save, save, cancel, delete, copy.
#include "base.h"
#include "controller.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "filter.h"
#include "trip_form.h"

#include <QAction>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTreeWidget>

namespace velunda {

namespace {
using N = Navigator::Btn;
const QString kAchtung = QStringLiteral("Achtung");
const QString kFehler = QStringLiteral("Fehler");

QString negative_text(const QString& name) {
    return QStringLiteral("Bitte prüfen Sie Ihre Eingabe im Feld '") + name +
           QStringLiteral("'\r\nNegative Werte sind als Eingabe nicht zulässig.");
}
} // namespace

// ---------------------------------------------------------------- navigators and commands

void Controller::guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const Abort&) {
        // a refused command has shown its own message
    } catch (const DbError& e) {
        port.error(e.text());
    }
}

void Controller::trip_nav(int button) {
    if (button != N::Edit)
        clear_status_list();
    Cursor& r = dm.T_Reise1;
    guarded([&] {
        switch (button) {
        case N::First:
        case N::Prior:
        case N::Next:
        case N::Last:
            if (r.editing())
                break;
            countries_stale = true;
            Navigator::move(r, button);
            break;
        case N::Insert:
            countries_stale = true;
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
            if (dm.T_Ausgaben1.editing())
                dm.T_Ausgaben1.cancel();
            if (dm.T_ReiseStation1.editing())
                cancel_station();
            cancel_trip();
            break;
        }
    });
    if (button != N::Delete)
        remember_trip();
    if (!dm.T_Ausgaben1.editing())
        area->tabs->setEnabled(true);
}

void Controller::station_nav(int button) {
    Cursor& s = dm.T_ReiseStation1;
    guarded([&] {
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
        area->tabs->setEnabled(true);
}

void Controller::zufuegen() {
    if (dm.T_Reise1.editing() && !dm.T_ReiseStation1.editing())
        station_nav(N::Insert);
    else if (!dm.T_Reise1.editing())
        trip_nav(N::Insert);
}

void Controller::aendern() {
    if (!dm.T_Reise1.editing())
        trip_nav(N::Edit);
    else
        station_nav(N::Edit);
}

void Controller::speichern() {
    if (dm.T_ReiseStation1.editing())
        station_nav(N::Post);
    else
        trip_nav(N::Post);
}

void Controller::abbrechen() {
    try {
        cancel_innermost();
    } catch (const DbError& e) {
        port.error(e.text());
    }
}

void Controller::loeschen() {
    trip_nav(N::Delete);
}

// ---------------------------------------------------------------- insert

void Controller::insert_trip() {
    save_pending_expense();
    list_off();
    Cursor& r = dm.T_Reise1;
    if (r.editing())
        return;
    if (!r.append())
        return;
    const int number = dm.new_Reise_ID();
    current_trip_number = number;
    Cursor& u = dm.T_Stamm1;
    r.set_value(u"Reise_ID", number);
    r.set_value(u"Mandant", dm.current_user);
    r.set_value(u"Datum_von", Clock::today());
    r.set_value(u"Datum_bis", Clock::today());
    r.set_value(u"Zeit_von", u.value(u"Standard_Zeit_von"));
    r.set_value(u"Zeit_bis", u.value(u"Standard_Zeit_bis"));
    for (const char* f : {"keine_Spesen", "Ganztaegig", "gedruckt", "Privat", "Betrag_erhalten",
                          "Station_in_Fahrtenbuch"})
        r.set_value(QString::fromLatin1(f), false);
    r.set_value(u"Firmen_PKW", u.value(u"Firmen_PKW"));
    const QString vehicle = u.as_string(u"PKW").trimmed() + u' ' + u.as_string(u"PKW_KZ").trimmed();
    r.set_value(u"PKW", vehicle);
    r.set_value(u"km_Prozent", u.is_null(u"km_Prozent") ? QVariant(100.0) : u.value(u"km_Prozent"));
    r.set_value(u"Spesen_Prozent",
                u.is_null(u"Spesen_Prozent") ? QVariant(100) : u.value(u"Spesen_Prozent"));
    set_FahrzeugTyp(vehicle);
    bindings.read(r);
    state_for_all_fields(true, Scope::Trip);
    grid_enable(false);
    area->expense_nav->setVisible(false);
    area->expense_help->setVisible(false);
    // the first station of the new trip
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing())
        s.cancel();
    s.set_filter(QStringLiteral("Reise_ID = %1").arg(number));
    insert_station();
    form->datum_von->setFocus();
    countries_stale = true;
    rebuild_dropdowns(r.as_date(u"Datum_von").isValid() ? r.as_date(u"Datum_von") : Clock::today());
    refresh_display();
}

void Controller::scan_free_days() {
    free_first = free_last = QDate();
    free_last_km = 0;
    Cursor& r = dm.T_Reise1;
    const QDate from = r.as_date(u"Datum_von"), to = r.as_date(u"Datum_bis");
    if (!from.isValid() || !to.isValid())
        return;
    Cursor& s2 = dm.T_ReiseStation2;
    const int trip = r.as_int(u"Reise_ID");
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        const QString ds = format_date(d);
        s2.set_filter(QStringLiteral("Reise_ID = %1 and Datum_von <= '%2' and Datum_bis >= '%3'")
                          .arg(trip)
                          .arg(ds, ds));
        if (!s2.is_empty()) {
            if (free_first.isValid())
                break;
        } else {
            if (!free_first.isValid())
                free_first = d;
            free_last = d;
        }
        if (!s2.is_empty() && !s2.is_null(u"km-Stand_Ende"))
            free_last_km = s2.as_int(u"km-Stand_Ende");
    }
    s2.set_filter(QString());
}

bool Controller::insert_station() {
    save_pending_expense();
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing() || !dm.T_Reise1.editing())
        return false;
    scan_free_days();
    if (!free_first.isValid() && dm.T_Reise1.as_int(u"auton") > 0) {
        if (port.message(
                kAchtung,
                QStringLiteral("Für diese Reise ist bereits für jeden Tag eine Reisestation "
                               "eingegeben.\r\nFortfahren?"),
                Buttons::YesNo) != Answer::Yes)
            return false;
    }
    if (!s.append())
        return false;
    station_autosave_pending = true;
    close_tree();
    form->tree_button->setVisible(false);
    cmd->nach_datum->setChecked(false);
    cmd->nach_eingabe->setChecked(false);
    if (area->page() == ExpenseArea::ListPage)
        area->show_page(ExpenseArea::GridPage);
    new_station_number = dm.new_ReiseStation_ID();
    s.set_value(u"Reise_ID", dm.T_Reise1.as_int(u"Reise_ID"));
    s.set_value(u"ReiseStation_ID", new_station_number);
    s.set_value(u"Datum_von", free_first.isValid() ? QVariant(free_first) : QVariant());
    s.set_value(u"Datum_bis", free_last.isValid() ? QVariant(free_last) : QVariant());
    s.set_value(u"Land", dm.T_Stamm1.value(u"Standardland"));
    s.set_value(u"Ue_Pauschale", false);
    s.set_value(u"keine_Spesen", false);
    s.set_value(u"km_Pauschalex1_Limit", 0.0);
    if (free_last_km > 0)
        s.set_value(u"km-Stand", free_last_km);
    bindings.read(s);
    tab_changed(false);
    state_for_all_fields(true, Scope::Station);
    grid_enable(false);
    area->expense_nav->setVisible(false);
    area->expense_help->setVisible(false);
    form->st_datum_von->setFocus();
    return true;
}

// ---------------------------------------------------------------- edit

void Controller::edit_trip() {
    Cursor& r = dm.T_Reise1;
    if (r.editing() || r.is_empty())
        return;
    list_off();
    if (!r.edit())
        return;
    // paging marked the country list stale: it is refilled for the trip's date before editing
    if (countries_stale)
        rebuild_dropdowns(r.as_date(u"Datum_von"));
    state_for_all_fields(true, Scope::Trip);
    form->datum_von->setFocus();
}

void Controller::edit_station() {
    Cursor& s = dm.T_ReiseStation1;
    if (!dm.T_Reise1.editing() || s.editing() || s.is_empty())
        return;
    cmd->nach_datum->setChecked(false);
    cmd->nach_eingabe->setChecked(false);
    close_tree();
    form->tree_button->setVisible(false);
    if (!s.edit())
        return;
    state_for_all_fields(true, Scope::Station);
    tab_changed(false);
    form->st_datum_von->setFocus();
}

// ---------------------------------------------------------------- automatic first save

void Controller::Post_n_Edit(QWidget* left) {
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    auto station_complete = [&] {
        for (const char* f : {"Kunde", "Reiseziel", "Reiseanlass", "Land", "Entfernung"})
            if (s.is_null(QString::fromLatin1(f)) || s.as_string(QString::fromLatin1(f)).isEmpty())
                return false;
        return true;
    };
    try {
        if (!r.editing() || !s.editing())
            return;
        if (r.is_null(u"auton") && !r.is_null(u"Datum_von") && !r.is_null(u"Zeit_von") &&
            !r.is_null(u"Datum_bis") && !r.is_null(u"Zeit_bis") && s.is_null(u"auton") &&
            station_complete()) {
            if (!r.post())
                return;
            update_trip_count(); // the commands offered for the stored trip depend on it
            r.edit();
            state_for_all_fields(true, Scope::Trip);
            state_for_all_fields(true, Scope::Station);
            station_autosave_pending = false;
            refresh_display();
            if (left && left->isEnabled())
                left->setFocus();
            return;
        }
        if (station_autosave_pending && s.is_null(u"auton") && station_complete()) {
            station_autosave_pending = false;
            if (s.is_null(u"Kundengruppe"))
                s.set_value(u"Kundengruppe", calc.get_kundengruppe_id(s.as_string(u"Kunde")));
            if (!s.post())
                return;
            s.edit();
            bindings.read(s);
            state_for_all_fields(true, Scope::Station);
            tab_changed(false);
            if (left && left->isEnabled())
                left->setFocus();
        }
    } catch (...) {
        // a failed automatic save leaves the record as it is
    }
}

// ---------------------------------------------------------------- save

bool Controller::save_station() {
    save_pending_expense();
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing()) {
        for (const char* f : {"Kunde", "Reiseziel", "Land", "Reiseanlass"})
            if (s.as_string(QString::fromLatin1(f)).trimmed().isEmpty()) {
                port.message(kAchtung, QStringLiteral("Bitte geben Sie vor dem Abspeichern der "
                                                      "Reisestation die Daten vollständig ein."));
                return false;
            }
        const std::pair<QLineEdit*, const char*> checks[] = {
            {form->km_stand, "km-Stand Beginn"},        {form->entfernung, "Entfernung dienstlich"},
            {form->entf_privat, "Entfernung privat"},   {form->km_stand_ende, "km-Stand Ende"},
            {form->mitfahrer_zahl, "Anzahl Mitfahrer"}, {form->anz_frueh, "Frühstückspauschale"},
            {form->anz_mittag, "Mittagessenpauschale"}, {form->anz_abend, "Abendessenpauschale"}};
        QString name;
        for (const auto& [field, label] : checks) {
            const QString t = field->text().trimmed();
            if (t.isEmpty())
                continue;
            bool ok = false;
            const int v = t.toInt(&ok);
            if (!ok) {
                port.message(kFehler, QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(t));
                return false;
            }
            if (v < 0)
                name = QString::fromUtf8(label);
        }
        if (!name.isEmpty()) {
            port.message(kFehler, negative_text(name));
            return false;
        }
        if (form->mitfahrer_zahl->text().trimmed().toInt() > 4)
            port.message(kFehler,
                         QStringLiteral("Bitte prüfen Sie Ihre Eingabe im Feld '") +
                             QStringLiteral("Anzahl Mitfahrer") +
                             QStringLiteral("'\r\nDer eingegebene Wert scheint unplausibel."));
        if (s.is_null(u"Kundengruppe"))
            s.set_value(u"Kundengruppe", calc.get_kundengruppe_id(s.as_string(u"Kunde")));
        if (!s.post())
            return false;
    }
    station_autosave_pending = false;
    form->tree_button->setVisible(true);
    state_for_all_fields(false, Scope::Station);
    close_hospitality();
    calc.recalc_station();
    customers_stale = true; // the station may have added or changed a customer
    rebuild_dropdowns_kunden();
    area->tabs->setEnabled(true);
    tab_changed(false);
    bindings.read(s);
    return true;
}

bool Controller::save_trip() {
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    captured_trip_number = r.as_int(u"Reise_ID");
    save_pending_expense();
    if (s.editing()) {
        if (s.as_int(u"auton") <= 0) {
            port.message(kAchtung,
                         QStringLiteral("Bitte geben Sie vor dem Abspeichern der Reise die "
                                        "Daten der Reisestation vollständig ein."));
            return false;
        }
        if (!save_station())
            return false;
        QString name;
        if (!cost->vorschuss->text().isEmpty() && cost->vorschuss->text().contains(u'-'))
            name = QStringLiteral("Vorschuss");
        for (auto [e, label] : {std::pair{cost->spesen_prozent, "anteilige Spesenberechnung"},
                                std::pair{cost->km_prozent, "anteiliges Kilometergeld"}}) {
            const QString t = e->text().trimmed();
            if (t.isEmpty())
                continue;
            bool ok = false;
            const double v = parse_number(t, &ok);
            if (!ok) {
                port.message(kFehler,
                             QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(t));
                return false;
            }
            if (v < 0)
                name = QString::fromUtf8(label);
        }
        if (!name.isEmpty()) {
            port.message(kFehler, negative_text(name));
            return false;
        }
    }
    if (r.editing() && !r.post())
        return false;
    must_save = false;
    tab_reaction_ = false;
    // the receipt grid and its filter come back on every way out of the calculation
    auto restore = [this] {
        tab_reaction_ = true;
        area->tabs->setEnabled(true);
        area->grid->setUpdatesEnabled(true);
        tab_changed(false);
    };
    try {
        if (calc.check_reisestation(r.as_int(u"Reise_ID")))
            calc.recalc();
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (r.editing()) {
        // the recalculation was refused by a question: the trip stays in edit
        refresh_display();
        return false;
    }
    filter_stations_to_trip();
    update_trip_count();
    state_for_all_fields(false, Scope::Both);
    close_hospitality();
    if (right->currentWidget() == static_cast<QWidget*>(tree))
        rebuild_tree();
    tab_changed(false);
    refresh_display();
    remember_trip();
    return true;
}

// ---------------------------------------------------------------- cancel

void Controller::cancel_innermost() {
    if (dm.T_Ausgaben1.editing()) {
        dm.T_Ausgaben1.cancel();
        return;
    }
    if (dm.T_ReiseStation1.editing()) {
        cancel_station();
        return;
    }
    if (dm.T_Reise1.editing())
        cancel_trip();
}

void Controller::cancel_station() {
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing() && !s.cancel())
        return;
    station_autosave_pending = false;
    form->tree_button->setVisible(true);
    state_for_all_fields(false, Scope::Station);
    close_hospitality();
    area->tabs->setEnabled(true);
    bindings.read(s);
    tab_changed(false);
}

void Controller::cancel_trip() {
    Cursor& r = dm.T_Reise1;
    if (must_save)
        return; // only saving ends the must-save state
    if (dm.T_ReiseStation1.editing()) {
        EventsOff off(dm.T_ReiseStation1);
        dm.T_ReiseStation1.cancel();
    }
    if (r.editing() && !r.cancel())
        return;
    station_autosave_pending = false;
    form->tree_button->setVisible(true);
    filter_stations_to_trip();
    update_trip_count();
    state_for_all_fields(false, Scope::Both);
    close_hospitality();
    refresh_display();
}

// ---------------------------------------------------------------- delete

void Controller::delete_station() {
    Cursor& s = dm.T_ReiseStation1;
    if (s.editing() || s.is_empty())
        return;
    if (!confirm_delete(port))
        return;
    s.remove();
    form->tree_button->setVisible(true);
    state_for_all_fields(false, Scope::Station);
    close_hospitality();
    bindings.read(s);
    tab_changed(false);
}

void Controller::delete_trip() {
    Cursor& r = dm.T_Reise1;
    if (r.editing() || r.is_empty())
        return;
    captured_trip_number = r.as_int(u"Reise_ID");
    save_pending_expense();
    if (!confirm_delete(port))
        return;
    const int trip = captured_trip_number;
    {
        Transaction t(dm.engine);
        r.remove();
        Cursor& r2 = dm.T_Reise2;
        r2.set_filter(
            QStringLiteral("Mandant = %1 and Reise_ID = %2").arg(dm.current_user).arg(trip));
        const bool still_there = !r2.is_empty();
        r2.set_filter(QString());
        if (!still_there) {
            Cursor& a2 = dm.T_Ausgaben2;
            {
                EventsOff off(a2);
                a2.set_filter(QStringLiteral("Reise_ID = %1").arg(trip));
                try {
                    a2.remove_all();
                } catch (const DbError&) {
                }
                a2.set_filter(QString());
            }
            Cursor& s2 = dm.T_ReiseStation2;
            s2.set_filter(QStringLiteral("Reise_ID = %1").arg(trip));
            try {
                s2.remove_all();
            } catch (const DbError&) {
            }
            s2.set_filter(QString());
        }
        t.commit();
    }
    r.set_filter(QStringLiteral("Mandant = %1").arg(dm.current_user));
    if (r.index_fields().startsWith(QStringLiteral("Datum_von"), Qt::CaseInsensitive)) {
        if (last_start_date.isValid())
            r.locate(QStringLiteral("Datum_von"), {last_start_date});
    } else if (last_auton > 0) {
        r.locate(QStringLiteral("auton"), {last_auton});
    }
    filter_stations_to_trip();
    update_trip_count();
    state_for_all_fields(false, Scope::Both);
    close_hospitality();
    refresh_display();
}

// ---------------------------------------------------------------- copy

void Controller::copy_trip(bool today) {
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    if (r.is_empty() && !r.editing())
        return;
    const QDate a = r.as_date(u"Datum_von"), b = r.as_date(u"Datum_bis");
    const QVariant zv = r.value(u"Zeit_von"), zb = r.value(u"Zeit_bis"),
                   fp = r.value(u"Firmen_PKW"), ks = r.value(u"keine_Spesen");
    const QDate e = s.as_date(u"Datum_von"), g = s.as_date(u"Datum_bis");
    QVariantList station;
    const QStringList copied{QStringLiteral("Kunde"),       QStringLiteral("Kundengruppe"),
                             QStringLiteral("Reiseziel"),   QStringLiteral("Land"),
                             QStringLiteral("Reiseanlass"), QStringLiteral("Entfernung"),
                             QStringLiteral("Ue_Pauschale")};
    for (const QString& f : copied)
        station << (s.is_empty() ? QVariant() : s.value(f));
    const int L = a.isValid() && b.isValid() ? int(a.daysTo(b)) : 0;
    const int M = e.isValid() && g.isValid() ? int(e.daysTo(g)) : 0;
    auto next_working = [this](const QDate& from) {
        // a week without any working day ends the search and takes the next day
        for (int i = 1; i <= 7; ++i) {
            const QDate d = from.addDays(i);
            if (working_day[d.dayOfWeek() % 7 + 1])
                return d;
        }
        return from.addDays(1);
    };
    QDate F, K;
    if (today) {
        F = K = Clock::today();
    } else {
        F = next_working(b.isValid() ? b : Clock::today());
        K = next_working(g.isValid() ? g : (b.isValid() ? b : Clock::today()));
    }
    const QDate E = F.addDays(L), J = K.addDays(M);
    const bool trip_was_edited = r.editing();
    zufuegen();
    if (!s.editing() || s.state() != Cursor::State::Insert)
        return;
    if (!trip_was_edited && r.state() == Cursor::State::Insert) {
        r.set_value(u"Datum_von", F);
        r.set_value(u"Datum_bis", E);
        r.set_value(u"Zeit_von", zv);
        r.set_value(u"Zeit_bis", zb);
        r.set_value(u"Firmen_PKW", fp);
        r.set_value(u"keine_Spesen", ks);
        s.set_value(u"Datum_von", F);
        s.set_value(u"Datum_bis", E);
    } else {
        s.set_value(u"Datum_von", K);
        s.set_value(u"Datum_bis", J);
    }
    for (int i = 0; i < copied.size(); ++i)
        s.set_value(copied[i], station[i]);
    const QVariant limit = calc.km_limit();
    s.set_value(u"km_Pauschalex1_Limit", limit.isValid() ? limit : QVariant(0.0));
    refresh_display();
}

} // namespace velunda
