// Trips and stations: insert, edit, the automatic first save, save, cancel, delete, copy, and the
// mode machine the window reads.
#include "trip_service.h"

#include "base.h"
#include "calc.h"
#include "filter.h"
#include "reisetage.h"

namespace velunda {

namespace {
const QString kAchtung = QStringLiteral("Achtung");
const QString kFehler = QStringLiteral("Fehler");

// Builds the message for a field holding a negative number, naming the field by its label.
QString negative_text(const QString& name) {
    return QStringLiteral("Bitte prüfen Sie Ihre Eingabe im Feld '") + name +
           QStringLiteral("'\r\nNegative Werte sind als Eingabe nicht zulässig.");
}

QString trip_filter(int trip) {
    return QStringLiteral("Reise_ID = %1").arg(trip);
}
} // namespace

TripService::TripService(DataModule& dm, UserPort& port) : dm_(dm), port_(port), calc_(dm) {}

void TripService::install_rules() {
    // The rules get a callback rather than a value, so they read the expense type that is current
    // when they run.
    calc_.install_rules([this] { return expense_type_; });
}

// ---------------------------------------------------------------- modes

void TripService::enter_must_save() {
    // Set when a receipt is added. While it is set, only saving is offered and cancel_trip
    // refuses; save_trip clears it.
    must_save_ = true;
}

void TripService::mark_all_stale() {
    for (bool& s : stale_)
        s = true;
}

bool TripService::trips_exist() const {
    // A closed cursor counts as having no trips.
    return dm_.T_Reise1.is_open() && dm_.T_Reise1.record_count() > 0;
}

bool TripService::station_exists() const {
    // counted on an independent view with the station cursor's filter: the cursor itself may
    // hold a new station
    Cursor probe(dm_.engine);
    probe.set_path(dm_.T_ReiseStation1.path());
    probe.set_filter(dm_.T_ReiseStation1.filter());
    probe.open();
    return probe.record_count() > 0;
}

Availability TripService::availability(bool on) const {
    using enum Nav;
    Availability a;
    const Cursor& r = dm_.T_Reise1;
    const bool trip_edit = r.editing();
    const bool station_edit = dm_.T_ReiseStation1.editing();
    const bool exist = trips_exist();
    // navigators
    if (must_save_) {
        // While a save is due, both navigators offer nothing but Post.
        a.trip_buttons = a.station_buttons = {Post};
    } else {
        if (trip_edit)
            a.trip_buttons = {Post, Cancel};
        else if (exist)
            a.trip_buttons = {First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel};
        else
            a.trip_buttons = {First, Prior, Next, Last, Insert, Post, Cancel};
        // Stations can be worked on only while the trip is in edit; a trip with no stored station
        // offers only Insert.
        if (trip_edit && station_edit)
            a.station_buttons = {Post, Cancel};
        else if (trip_edit && station_exists())
            a.station_buttons = {First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel};
        else if (trip_edit)
            a.station_buttons = {Insert};
        else
            a.station_buttons = {First, Prior, Next, Last};
    }
    // menu commands; before the first deferred pass the other menus stay off
    a.menus = !on && dm_.startup_finished;
    // on is true while the window is editing; adding a trip, copying and deleting are offered only
    // outside that.
    a.zufuegen = !on;
    if (exist) {
        a.aendern = r.state() == Cursor::State::Browse;
        a.kopie = a.akt_kopie = a.loeschen = !on;
        // Receipts can be added only while both the trip and its station are being edited.
        a.ausgaben = on && trip_edit && station_edit;
    }
    a.speichern = a.abbrechen = on;
    // The cursors' states override what was set from on. A trip in edit without a station in edit
    // allows paging and saving; once the station is in edit, paging stops.
    if (trip_edit && !station_edit) {
        a.paging = a.aendern = a.speichern = a.abbrechen = true;
    } else if (trip_edit && station_edit) {
        a.paging = a.aendern = false;
        a.speichern = a.abbrechen = true;
    } else if (!on) {
        a.paging = true;
        a.aendern = exist;
        a.speichern = a.abbrechen = false;
    }
    // A pending save overrides everything else: neither cancel nor delete is offered.
    if (must_save_)
        a.abbrechen = a.loeschen = false;
    return a;
}

QString TripService::hint_line() const {
    // A problem text takes precedence over the hint for a new trip.
    if (!problem_.isEmpty())
        return problem_;
    if (!trips_exist() && !dm_.T_Reise1.editing())
        return QStringLiteral("Neue Reise: F5");
    return {};
}

bool TripService::hint_is_problem() const {
    return !problem_.isEmpty();
}

void TripService::set_problem(const QString& text) {
    // Line breaks of message texts become spaces so that the problem fits the one-line hint; the
    // trip it belongs to is remembered.
    problem_ = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    problem_trip_ = dm_.T_Reise1.as_int(u"Reise_ID");
}

void TripService::trip_changed() {
    // The problem is cleared only when another trip becomes current, so the same trip keeps
    // showing it.
    if (!problem_.isEmpty() && dm_.T_Reise1.as_int(u"Reise_ID") != problem_trip_)
        problem_.clear();
}

void TripService::read_working_days() {
    // working_day_ is indexed 1 to 7 with Sunday at 1. next_working_day maps Qt's Monday 1 to
    // Sunday 7 onto it with dayOfWeek % 7 + 1, so Monday gives 2 and Sunday gives 1.
    const char* const days[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    for (int i = 0; i < 7; ++i)
        working_day_[i + 1] = dm_.T_Stamm1.as_bool(QString::fromLatin1(days[i]));
}

// ---------------------------------------------------------------- insert

bool TripService::insert_trip() {
    Cursor& r = dm_.T_Reise1;
    // Fails when the trip is already being edited or no record can be appended.
    if (r.editing() || !r.append())
        return false;
    // The number is taken first so that the first station can point to it.
    const int number = dm_.new_Reise_ID();
    Cursor& u = dm_.T_Stamm1;
    r.set_value(u"Reise_ID", number);
    r.set_value(u"Mandant", dm_.current_user);
    r.set_value(u"Datum_von", Clock::today());
    r.set_value(u"Datum_bis", Clock::today());
    r.set_value(u"Zeit_von", u.value(u"Standard_Zeit_von"));
    r.set_value(u"Zeit_bis", u.value(u"Standard_Zeit_bis"));
    for (const char* f : {"keine_Spesen", "Ganztaegig", "gedruckt", "Privat", "Betrag_erhalten",
                          "Station_in_Fahrtenbuch"})
        r.set_value(QString::fromLatin1(f), false);
    r.set_value(u"Firmen_PKW", u.value(u"Firmen_PKW"));
    // The description and the plate are trimmed and joined by a space, the form set_FahrzeugTyp
    // searches for.
    const QString vehicle = u.as_string(u"PKW").trimmed() + u' ' + u.as_string(u"PKW_KZ").trimmed();
    r.set_value(u"PKW", vehicle);
    // Missing shares of the user default to 100 percent.
    r.set_value(u"km_Prozent", u.is_null(u"km_Prozent") ? QVariant(100.0) : u.value(u"km_Prozent"));
    r.set_value(u"Spesen_Prozent",
                u.is_null(u"Spesen_Prozent") ? QVariant(100) : u.value(u"Spesen_Prozent"));
    set_FahrzeugTyp(vehicle);
    Cursor& s = dm_.T_ReiseStation1;
    // An unsaved station of the previous trip is dropped. The station cursor is then narrowed to
    // the new trip, and its first station is started.
    if (s.editing())
        s.cancel();
    s.set_filter(trip_filter(number));
    insert_station();
    mark_stale(List::Countries);
    return true;
}

// Walks the trip's days for the first run of days that no station covers and stops at the first
// covered day after that run. For a trip of 1 to 5 May with a station on 1 to 2 May, first is 3
// May and last is 5 May.
TripService::FreeDays TripService::scan_free_days() const {
    FreeDays f;
    const Cursor& r = dm_.T_Reise1;
    const QDate from = r.as_date(u"Datum_von"), to = r.as_date(u"Datum_bis");
    if (!from.isValid() || !to.isValid())
        return f;
    Cursor& s2 = dm_.T_ReiseStation2;
    const int trip = r.as_int(u"Reise_ID");
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        const QString ds = format_date(d);
        s2.set_filter(QStringLiteral("Reise_ID = %1 and Datum_von <= '%2' and Datum_bis >= '%3'")
                          .arg(trip)
                          .arg(ds, ds));
        if (!s2.is_empty()) {
            if (f.first.isValid())
                break;
        } else {
            if (!f.first.isValid())
                f.first = d;
            f.last = d;
        }
        // last_km is the end odometer of a covering station from the days before the free run,
        // since the loop breaks before this line on the day that ends the run.
        if (!s2.is_empty() && !s2.is_null(u"km-Stand_Ende"))
            f.last_km = s2.as_int(u"km-Stand_Ende");
    }
    // The second station cursor is left unfiltered for its other users.
    s2.set_filter(QString());
    return f;
}

bool TripService::insert_station() {
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing() || !dm_.T_Reise1.editing())
        return false;
    const FreeDays free = scan_free_days();
    // The question is asked only for a stored trip (auton set); the first station of a new trip is
    // started without asking.
    if (!free.first.isValid() && dm_.T_Reise1.as_int(u"auton") > 0) {
        if (port_.message(
                kAchtung,
                QStringLiteral("Für diese Reise ist bereits für jeden Tag eine Reisestation "
                               "eingegeben.\r\nFortfahren?"),
                Buttons::YesNo) != Answer::Yes)
            return false;
    }
    if (!s.append())
        return false;
    // Marks the new station as still to be stored automatically once it is complete.
    station_autosave_pending_ = true;
    s.set_value(u"Reise_ID", dm_.T_Reise1.as_int(u"Reise_ID"));
    s.set_value(u"ReiseStation_ID", dm_.new_ReiseStation_ID());
    // With no free day, both dates are left empty.
    s.set_value(u"Datum_von", free.first.isValid() ? QVariant(free.first) : QVariant());
    s.set_value(u"Datum_bis", free.last.isValid() ? QVariant(free.last) : QVariant());
    s.set_value(u"Land", dm_.T_Stamm1.value(u"Standardland"));
    s.set_value(u"Ue_Pauschale", false);
    s.set_value(u"keine_Spesen", false);
    s.set_value(u"km_Pauschalex1_Limit", 0.0);
    // The new station's start odometer continues from the end of the preceding station.
    if (free.last_km > 0)
        s.set_value(u"km-Stand", free.last_km);
    return true;
}

// ---------------------------------------------------------------- edit

bool TripService::edit_trip() {
    Cursor& r = dm_.T_Reise1;
    if (r.editing() || r.is_empty())
        return false;
    return r.edit();
}

bool TripService::edit_station() {
    Cursor& s = dm_.T_ReiseStation1;
    if (!dm_.T_Reise1.editing() || s.editing() || s.is_empty())
        return false;
    return s.edit();
}

// ---------------------------------------------------------------- automatic first save

bool TripService::station_complete() const {
    const Cursor& s = dm_.T_ReiseStation1;
    // The station is complete only when each of these five fields is non-null and non-empty.
    for (const char* f : {"Kunde", "Reiseziel", "Reiseanlass", "Land", "Entfernung"})
        if (s.is_null(QString::fromLatin1(f)) || s.as_string(QString::fromLatin1(f)).isEmpty())
            return false;
    return true;
}

bool TripService::auto_save() {
    Cursor& r = dm_.T_Reise1;
    Cursor& s = dm_.T_ReiseStation1;
    // Runs only while both records are being edited and the station has not been stored yet (no
    // auton).
    if (!r.editing() || !s.editing() || !s.is_null(u"auton") || !station_complete())
        return false;
    try {
        if (r.is_null(u"auton")) {
            // the trip first; its station waits for its own save or for the first receipt
            if (r.is_null(u"Datum_von") || r.is_null(u"Zeit_von") || r.is_null(u"Datum_bis") ||
                r.is_null(u"Zeit_bis") || !r.post())
                return false;
            // The stored trip goes straight back into edit, since the window keeps working on it
            // and its station.
            r.edit();
            // The station is then not stored automatically; it is stored by its own save or by
            // prepare_receipts.
            station_autosave_pending_ = false;
            return true;
        }
        if (!station_autosave_pending_)
            return false;
        station_autosave_pending_ = false;
        return store_new_station();
    } catch (const Abort&) {
        // a record rule refused the save and said why; the record stays as typed
        return false;
    }
}

bool TripService::store_new_station() {
    Cursor& s = dm_.T_ReiseStation1;
    // A missing customer group is looked up from the customer name before the station is stored.
    if (s.is_null(u"Kundengruppe"))
        s.set_value(u"Kundengruppe", calc_.get_kundengruppe_id(s.as_string(u"Kunde")));
    if (!s.post())
        return false;
    // The stored station goes back into edit so that the window can keep editing it.
    s.edit();
    return true;
}

bool TripService::prepare_receipts() {
    Cursor& r = dm_.T_Reise1;
    Cursor& s = dm_.T_ReiseStation1;
    // There is nothing to prepare when the station is not being edited or is already stored.
    if (!s.editing() || !s.is_null(u"auton"))
        return true;
    // A complete station is stored, after the trip when the trip is still new. When the station is
    // incomplete or either store fails, the user is told to complete it and no receipt may be
    // added.
    if (station_complete()) {
        if (r.is_null(u"auton"))
            auto_save();
        if (!r.is_null(u"auton") && !r.editing())
            r.edit();
        if (!r.is_null(u"auton") && store_new_station()) {
            station_autosave_pending_ = false;
            return true;
        }
    }
    port_.message(kAchtung, QStringLiteral("Bitte geben Sie vor dem Abspeichern der Reisestation "
                                           "die Daten vollständig ein."));
    return false;
}

// ---------------------------------------------------------------- save

bool TripService::save_station() {
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing()) {
        // These four fields must hold text; spaces alone count as empty.
        for (const char* f : {"Kunde", "Reiseziel", "Land", "Reiseanlass"})
            if (s.as_string(QString::fromLatin1(f)).trimmed().isEmpty()) {
                port_.message(kAchtung, QStringLiteral("Bitte geben Sie vor dem Abspeichern der "
                                                       "Reisestation die Daten vollständig ein."));
                return false;
            }
        const std::pair<const char*, const char*> checks[] = {
            {"km-Stand", "km-Stand Beginn"},
            {"Entfernung", "Entfernung dienstlich"},
            {"Entfernung_Privat", "Entfernung privat"},
            {"km-Stand_Ende", "km-Stand Ende"},
            {"Mitfahrer_Zahl", "Anzahl Mitfahrer"},
            {"Anz_Frueh_Pausch", "Frühstückspauschale"},
            {"Anz_Mittag_Pausch", "Mittagessenpauschale"},
            {"Anz_Abend_Pausch", "Abendessenpauschale"}};
        QString name;
        // Every listed field is checked, but the message names the last negative one in the list.
        for (const auto& [field, label] : checks) {
            const QString f = QString::fromLatin1(field);
            if (!s.is_null(f) && s.as_int(f) < 0)
                name = QString::fromUtf8(label);
        }
        if (!name.isEmpty()) {
            port_.message(kFehler, negative_text(name));
            return false;
        }
        // More than four passengers only brings a warning; the save goes on.
        if (s.as_int(u"Mitfahrer_Zahl") > 4)
            port_.message(kFehler,
                          QStringLiteral("Bitte prüfen Sie Ihre Eingabe im Feld 'Anzahl Mitfahrer'"
                                         "\r\nDer eingegebene Wert scheint unplausibel."));
        if (s.is_null(u"Kundengruppe"))
            s.set_value(u"Kundengruppe", calc_.get_kundengruppe_id(s.as_string(u"Kunde")));
        if (!s.post())
            return false;
    }
    // This point is also reached when the station was not being edited, so the recalculation runs
    // in either case.
    station_autosave_pending_ = false;
    calc_.recalc_station();
    mark_stale(List::Customers); // the station may have added or changed a customer
    return true;
}

bool TripService::save_trip() {
    Cursor& r = dm_.T_Reise1;
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing()) {
        // A station never stored cannot be saved together with the trip; auto_save or
        // prepare_receipts must store it first.
        if (s.as_int(u"auton") <= 0) {
            port_.message(kAchtung,
                          QStringLiteral("Bitte geben Sie vor dem Abspeichern der Reise die "
                                         "Daten der Reisestation vollständig ein."));
            return false;
        }
        if (!save_station())
            return false;
        QString name;
        // The trip's own fields are checked only when a station was being edited; the message
        // names the last negative field found.
        if (r.as_float(u"Vorschuss") < 0 || r.as_float(u"Vorschuss_EU") < 0)
            name = QStringLiteral("Vorschuss");
        if (!r.is_null(u"Spesen_Prozent") && r.as_int(u"Spesen_Prozent") < 0)
            name = QStringLiteral("anteilige Spesenberechnung");
        if (!r.is_null(u"km_Prozent") && r.as_float(u"km_Prozent") < 0)
            name = QStringLiteral("anteiliges Kilometergeld");
        if (!name.isEmpty()) {
            port_.message(kFehler, negative_text(name));
            return false;
        }
    }
    // A reversed trip covers no day: the station check would fail silently and the trip would
    // keep the totals of its former dates. The exchange is offered before anything is stored.
    const QDate von = r.as_date(u"Datum_von"), bis = r.as_date(u"Datum_bis");
    if (r.editing() && von.isValid() && bis.isValid() && von > bis) {
        if (port_.message(kAchtung,
                          QStringLiteral("Reisebeginn muß vor Reiseende liegen! Datum tauschen?"),
                          Buttons::OkCancel) != Answer::Ok)
            return false;
        // The times are exchanged along with the dates, so the start time stays with the new start
        // date.
        const QVariant zv = r.value(u"Zeit_von"), zb = r.value(u"Zeit_bis");
        r.set_value(u"Datum_von", bis);
        r.set_value(u"Datum_bis", von);
        r.set_value(u"Zeit_von", zb);
        r.set_value(u"Zeit_bis", zv);
        // stations that took the reversed dates from the trip are turned with it
        Cursor& s2 = dm_.T_ReiseStation2;
        // Stations whose dates equal the trip's reversed dates exactly are turned as well. Their
        // ids are collected first, because refiltering the cursor to edit each one would break the
        // walk over them.
        s2.set_filter(QStringLiteral("Reise_ID = %1 and Datum_von = '%2' and Datum_bis = '%3'")
                          .arg(r.as_int(u"Reise_ID"))
                          .arg(format_date(von), format_date(bis)));
        QList<int> turned;
        for (s2.first(); !s2.eof(); s2.next())
            turned << s2.as_int(u"auton");
        for (int auton : turned) {
            s2.set_filter(QStringLiteral("auton = %1").arg(auton));
            s2.edit();
            s2.set_value(u"Datum_von", bis);
            s2.set_value(u"Datum_bis", von);
            s2.post();
        }
        s2.set_filter(QString());
        // The window's station cursor is reread to show the turned dates, unless it holds an edit.
        if (!s.editing())
            s.refresh();
    }
    if (r.editing() && !r.post())
        return false;
    // The optional callback gets the trip number after the trip is stored and before the
    // recalculation.
    if (store_beside)
        store_beside(r.as_int(u"Reise_ID"));
    // The recalculation runs only when the station check passes.
    if (calc_.check_reisestation(r.as_int(u"Reise_ID")))
        calc_.recalc();
    if (r.editing())
        return false; // a question of the recalculation was answered No: the trip stays in edit
    must_save_ = false;
    return true;
}

// ---------------------------------------------------------------- cancel

TripService::Cancelled TripService::cancel_innermost() {
    // Only the innermost open edit is ended, receipt before station before trip; the result tells
    // which one.
    if (dm_.T_Ausgaben1.editing())
        return dm_.T_Ausgaben1.cancel() ? Cancelled::Receipt : Cancelled::Nothing;
    if (dm_.T_ReiseStation1.editing()) {
        cancel_station();
        // A station that stays in edit after cancel_station counts as nothing cancelled.
        return dm_.T_ReiseStation1.editing() ? Cancelled::Nothing : Cancelled::Station;
    }
    if (dm_.T_Reise1.editing() && cancel_trip())
        return Cancelled::Trip;
    return Cancelled::Nothing;
}

void TripService::cancel_station() {
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing() && !s.cancel())
        return;
    station_autosave_pending_ = false;
}

bool TripService::cancel_trip() {
    Cursor& r = dm_.T_Reise1;
    if (must_save_)
        return false; // only saving ends the must-save state
    if (dm_.T_Ausgaben1.editing())
        dm_.T_Ausgaben1.cancel();
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing()) {
        EventsOff off(s);
        s.cancel();
    }
    // Read before the cancel, since the cursor's state and its current record change with it.
    const bool never_stored = r.state() == Cursor::State::Insert;
    const int trip = r.as_int(u"Reise_ID");
    if (r.editing() && !r.cancel())
        return false;
    station_autosave_pending_ = false;
    // a station stored for a trip that never was goes with it
    if (never_stored && trip > 0) {
        // The receipts, stations and side rows of the never-stored number are removed in one
        // transaction.
        Transaction t(dm_.engine);
        remove_trip_rows(trip);
        t.commit();
    }
    return true;
}

// ---------------------------------------------------------------- delete

bool TripService::delete_station() {
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing() || s.is_empty())
        return false;
    if (!confirm_delete(port_))
        return false;
    s.remove();
    return true;
}

void TripService::remove_trip_rows(int trip) {
    Cursor& a2 = dm_.T_Ausgaben2;
    {
        EventsOff off(a2);
        // Receipts go first with their cursor's events off, then the stations, then the trip's
        // other rows; each helper cursor is left unfiltered.
        a2.set_filter(trip_filter(trip));
        a2.remove_all();
        a2.set_filter(QString());
    }
    Cursor& s2 = dm_.T_ReiseStation2;
    s2.set_filter(trip_filter(trip));
    s2.remove_all();
    s2.set_filter(QString());
    remove_trip_side_rows(dm_, trip);
    // the station cursor of the window may still hold the removed rows
    if (!dm_.T_ReiseStation1.editing() && dm_.T_ReiseStation1.is_open())
        dm_.T_ReiseStation1.refresh();
}

bool TripService::delete_trip() {
    Cursor& r = dm_.T_Reise1;
    if (r.editing() || r.is_empty())
        return false;
    const int trip = r.as_int(u"Reise_ID");
    const QDate start = r.as_date(u"Datum_von");
    const int auton = r.as_int(u"auton");
    if (!confirm_delete(port_))
        return false;
    {
        Transaction t(dm_.engine);
        r.remove();
        Cursor& r2 = dm_.T_Reise2;
        r2.set_filter(
            QStringLiteral("Mandant = %1 and Reise_ID = %2").arg(dm_.current_user).arg(trip));
        // The trip's rows are removed only when the user has no trip record of that number left
        // after the remove.
        const bool still_there = !r2.is_empty();
        r2.set_filter(QString());
        if (!still_there)
            remove_trip_rows(trip);
        t.commit();
    }
    // The cursor shows all the user's trips again and is placed near the deleted one: by start
    // date when it is indexed by date, otherwise by auton.
    r.set_filter(QStringLiteral("Mandant = %1").arg(dm_.current_user));
    if (r.index_fields().startsWith(QStringLiteral("Datum_von"), Qt::CaseInsensitive)) {
        if (start.isValid())
            r.locate(QStringLiteral("Datum_von"), {start});
    } else if (auton > 0) {
        r.locate(QStringLiteral("auton"), {auton});
    }
    return true;
}

// ---------------------------------------------------------------- positioning and receipts

bool TripService::open_trip(int reise_id) {
    Cursor& r = dm_.T_Reise1;
    if (r.editing() || !r.locate(QStringLiteral("Reise_ID"), {reise_id}))
        return false;
    // A station being edited keeps its filter, so the edit is not lost.
    if (!dm_.T_ReiseStation1.editing())
        dm_.T_ReiseStation1.set_filter(trip_filter(reise_id));
    return true;
}

bool TripService::open_station(int station_id) {
    Cursor& s = dm_.T_ReiseStation1;
    return !s.editing() && s.locate(QStringLiteral("ReiseStation_ID"), {station_id});
}

QString TripService::trip_line() const {
    const Cursor& r = dm_.T_Reise1;
    return r.as_string(u"Datum_von") + QStringLiteral(" - ") + r.as_string(u"Datum_bis");
}

QStringList TripService::station_lines() {
    Cursor& s = dm_.T_ReiseStation1;
    QStringList lines;
    if (s.editing() || !s.is_open())
        return lines;
    // The current row is remembered and restored after the walk, which runs with the cursor's
    // events off.
    const qint64 keep = s.row_id();
    EventsOff off(s);
    for (s.first(); !s.eof(); s.next())
        lines << s.as_string(u"Datum_von") + QStringLiteral(" - ") + s.as_string(u"Datum_bis") +
                     QStringLiteral(" - ") + s.as_string(u"Kunde");
    // A row id of 0 means there was no current row, so nothing is restored.
    if (keep)
        s.goto_row(keep);
    return lines;
}

bool TripService::open_station_at(int index) {
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing() || !s.is_open() || index < 0)
        return false;
    qint64 found = 0;
    {
        EventsOff off(s);
        const qint64 keep = s.row_id();
        int i = 0;
        // The index counts records in the cursor's order, the same order in which station_lines
        // lists them.
        for (s.first(); !s.eof(); s.next(), ++i)
            if (i == index) {
                found = s.row_id();
                break;
            }
        if (keep)
            s.goto_row(keep);
    }
    // the move itself is seen: it shows the station
    return found && s.goto_row(found);
}

QString TripService::receipt_filter(int type) const {
    // Selects the receipts of the current trip, narrowed to the current station when it has a
    // number and to the given expense type.
    QString f = trip_filter(dm_.T_Reise1.as_int(u"Reise_ID"));
    if (!dm_.T_ReiseStation1.is_null(u"ReiseStation_ID"))
        f += QStringLiteral(" and ReiseStation_ID = %1")
                 .arg(dm_.T_ReiseStation1.as_int(u"ReiseStation_ID"));
    return f + QStringLiteral(" and Typ = %1").arg(type);
}

int TripService::add_receipt(const std::function<void(Cursor&)>& fill) {
    Cursor& a = dm_.T_Ausgaben1;
    // A receipt is added only to a stored station in edit, and only while no receipt is being
    // edited; 0 means nothing was added.
    if (a.editing() || !dm_.T_ReiseStation1.editing() || dm_.T_ReiseStation1.is_null(u"auton"))
        return 0;
    a.set_filter(receipt_filter(expense_type_));
    if (!a.append())
        return 0;
    fill(a);
    give_standard_text(a);
    // A refused post is cancelled so that the cursor leaves insert state.
    if (!a.post()) {
        a.cancel();
        return 0;
    }
    // Once a receipt is stored, the trip has to be saved.
    enter_must_save();
    return a.as_int(u"auton");
}

// ---------------------------------------------------------------- copy

QDate TripService::next_working_day(const QDate& from) const {
    for (int i = 1; i <= 7; ++i) {
        const QDate d = from.addDays(i);
        // Looks at the 1 to 7 days after from and returns the first working day. With Saturday and
        // Sunday off, a Friday gives the Monday. With no working day set, the next day is
        // returned.
        if (working_day_[d.dayOfWeek() % 7 + 1])
            return d;
    }
    return from.addDays(1);
}

bool TripService::copy_trip(bool today) {
    Cursor& r = dm_.T_Reise1;
    Cursor& s = dm_.T_ReiseStation1;
    if (r.is_empty() && !r.editing())
        return false;
    const QDate a = r.as_date(u"Datum_von"), b = r.as_date(u"Datum_bis");
    const QVariant zv = r.value(u"Zeit_von"), zb = r.value(u"Zeit_bis"),
                   fp = r.value(u"Firmen_PKW"), ks = r.value(u"keine_Spesen");
    const QDate e = s.as_date(u"Datum_von"), g = s.as_date(u"Datum_bis");
    QVariantList station;
    const QStringList copied{QStringLiteral("Kunde"),       QStringLiteral("Kundengruppe"),
                             QStringLiteral("Reiseziel"),   QStringLiteral("Land"),
                             QStringLiteral("Reiseanlass"), QStringLiteral("Entfernung"),
                             QStringLiteral("Ue_Pauschale")};
    // The station's values are read before an insert moves the cursors; an empty station table
    // gives nulls.
    for (const QString& f : copied)
        station << (s.is_empty() ? QVariant() : s.value(f));
    // L and M are the lengths of the trip and of the station in days, kept by the copy. A trip
    // from 3 to 5 May copied to start on 8 May ends on 10 May.
    const int L = a.isValid() && b.isValid() ? int(a.daysTo(b)) : 0;
    const int M = e.isValid() && g.isValid() ? int(e.daysTo(g)) : 0;
    QDate F, K;
    if (today) {
        F = K = Clock::today();
    } else {
        // The trip copy starts on the next working day after the trip's end. The station copy
        // starts after the station's end, falling back to the trip's end and then to today.
        F = next_working_day(b.isValid() ? b : Clock::today());
        K = next_working_day(g.isValid() ? g : (b.isValid() ? b : Clock::today()));
    }
    const QDate E = F.addDays(L), J = K.addDays(M);
    const bool trip_was_edited = r.editing();
    // A trip in edit receives a copied station; otherwise a new trip with its first station is
    // made.
    if (trip_was_edited) {
        if (s.editing())
            return false;
        insert_station();
    } else {
        insert_trip();
    }
    // Fails when no new station came about, for instance when the insert was refused.
    if (!s.editing() || s.state() != Cursor::State::Insert)
        return false;
    // A new trip takes the copied dates, times, company-car flag and no-expenses flag, and its
    // station takes the trip's dates. A station added to a trip in edit takes its own shifted
    // dates.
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
    const QVariant limit = calc_.km_limit();
    s.set_value(u"km_Pauschalex1_Limit", limit.isValid() ? limit : QVariant(0.0));
    return true;
}

} // namespace velunda
