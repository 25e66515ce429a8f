/*
 * Works the vehicle logbook on the view cursor T_Fahrtenbuch1. T_Fahrtenbuch2 serves for lookups,
 * and a private cursor builds the vehicle list. enter_station turns the shown station of the
 * current trip into an entry, or moves the view to the entry already there. insert_entry,
 * post_entry and delete_entry form the editing cycle for entries typed by hand; each first checks
 * or leaves the view's edit state. Each store runs in a transaction on dm.engine and is committed
 * only after the post or remove.
 */
#include "logbook_service.h"

#include "base.h"
#include "filter.h"

#include <QSet>

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");

// The driver: first name and name; empty when the first name is.
QString driver(DataModule& dm) {
    const Cursor& u = dm.T_Stamm1;
    const QString vorname = u.value(u"Vorname").toString();
    if (vorname.isEmpty())
        return {};
    return vorname + u' ' + u.value(u"Name").toString();
}

// Business and private kilometres are added together; for example, 120 and 15 give 135.
int distance(const Cursor& s) {
    return s.as_int(u"Entfernung") + s.as_int(u"Entfernung_Privat");
}

} // namespace

QString logbook_filter(const QString& vehicle) {
    return QStringLiteral("Fahrzeug = ") + filter_quote(vehicle.trimmed());
}

void show_logbook(DataModule& dm, const QString& vehicle) {
    Cursor& fb = dm.T_Fahrtenbuch1;
    fb.check_browse_mode();
    // The index is set only when it differs.
    if (fb.index_name() != QLatin1String("Sortierung"))
        fb.set_index_name(QStringLiteral("Sortierung"));
    fb.set_filter(logbook_filter(vehicle));
}

Entered enter_station(DataModule& dm) {
    Cursor& fb = dm.T_Fahrtenbuch1;
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    fb.check_browse_mode();
    // With no open, non-empty trip or a blank PKW, the user gets the notice and entry stays 0.
    const QString pkw =
        r.is_open() && !r.is_empty() ? r.value(u"PKW").toString().trimmed() : QString();
    if (pkw.isEmpty()) {
        dm.port().message(kAchtung, kLogbookNoVehicle, Buttons::Ok);
        return {};
    }
    // No station is shown, or the station has no id yet: the request is refused without a message.
    if (!s.is_open() || s.is_empty() || s.is_null(u"ReiseStation_ID"))
        return {};
    const int station = s.as_int(u"ReiseStation_ID");
    show_logbook(dm, pkw);

    Entered e;
    Cursor& other = dm.T_Fahrtenbuch2;
    // Looks for this vehicle's entry of the station. A null Geloescht counts as not deleted, so
    // only an entry marked deleted lets a new one be written.
    other.set_filter(logbook_filter(pkw) +
                     QStringLiteral(" and ReiseStation_ID = %1 and (Geloescht = 'False' or "
                                    "Geloescht = null)")
                         .arg(station));
    if (other.is_empty()) {
        // Append and post share the transaction, and a refused post returns before the commit.
        Transaction tx(dm.engine);
        fb.append();
        fb.set_value(u"Mandant", dm.current_user);
        fb.set_value(u"Reise_ID", r.value(u"Reise_ID"));
        fb.set_value(u"ReiseStation_ID", station);
        fb.set_value(u"Fahrzeugbenutzer", driver(dm));
        fb.set_value(u"Fahrzeug", pkw);
        for (const char16_t* col :
             {u"Kunde", u"Reiseziel", u"Reiseanlass", u"Datum_von", u"km-Stand", u"km-Stand_Ende"})
            fb.set_value(col, s.value(col));
        fb.set_value(u"Startort", r.value(u"Startort"));
        fb.set_value(u"Entfernung", distance(s));
        fb.set_value(u"Privat", r.value(u"Privat"));
        if (!fb.post()) {
            // The cancel runs with the cursor's events off, so no event handler reacts to the
            // dropped row.
            if (fb.editing()) {
                EventsOff off(fb);
                fb.cancel();
            }
            return {};
        }
        tx.commit();
        e.entry = fb.as_int(u"auton");
        e.added = true;
        // The stored entry is opened again for editing so it can be completed; added tells the
        // caller.
        keep_open_for_completion(dm, fb);
        fb.edit();
    } else {
        other.first();
        e.entry = other.as_int(u"auton");
        // The view is moved onto the existing entry by its auton.
        fb.locate(QStringLiteral("auton"), {e.entry});
    }
    // The lookup filter is cleared on both paths that get this far.
    other.set_filter({});
    return e;
}

bool insert_entry(DataModule& dm, const QString& vehicle) {
    Cursor& fb = dm.T_Fahrtenbuch1;
    fb.check_browse_mode();
    // A refused append gives false. A blank vehicle leaves the column as append set it.
    if (!fb.append())
        return false;
    if (!vehicle.trimmed().isEmpty())
        fb.set_value(u"Fahrzeug", vehicle.trimmed());
    return true;
}

bool post_entry(DataModule& dm) {
    Cursor& fb = dm.T_Fahrtenbuch1;
    if (!fb.editing())
        return true;
    // An edit that changed nothing is cancelled instead of stored, and cancel's result is
    // returned.
    if (fb.state() == Cursor::State::Edit && !fb.modified())
        return fb.cancel(); // nothing changed: no link
    Transaction tx(dm.engine);
    if (!fb.post())
        return false;
    tx.commit();
    return true;
}

bool delete_entry(DataModule& dm) {
    Cursor& fb = dm.T_Fahrtenbuch1;
    if (fb.state() == Cursor::State::Insert)
        return fb.cancel() && false;
    fb.check_browse_mode();
    if (fb.is_empty() || !confirm_delete(dm.port()))
        return false;
    // The result is true only when the entry was unmarked before remove and is marked after it.
    // Another user's entry, or one that was already marked, gives false.
    const bool was = fb.as_bool(u"Geloescht");
    Transaction tx(dm.engine);
    fb.remove(); // the rule marks instead
    tx.commit();
    return !was && fb.as_bool(u"Geloescht");
}

QString entry_hint(const Cursor& c) {
    // A row_id of 0 means there is no stored current row, so there is no hint.
    if (!c.is_open() || c.row_id() == 0)
        return {};
    QString hint;
    if (!c.is_null(u"Insert_am"))
        hint = QStringLiteral("Eingetragen am: ") + format_date(c.as_date(u"Insert_am")) +
               QStringLiteral("\r\n");
    return hint + QStringLiteral("Fahrer: ") + c.value(u"Fahrzeugbenutzer").toString();
}

EntryOwner entry_owner(DataModule& dm, const Cursor& c) {
    if (!c.is_open() || c.row_id() == 0)
        return EntryOwner::None;
    // An entry is Own when its Mandant equals the current user; any other number makes it Other.
    return c.as_int(u"Mandant") == dm.current_user ? EntryOwner::Own : EntryOwner::Other;
}

QStringList logbook_vehicles(DataModule& dm) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Fahrtenbuch));
    c.open();
    // The set keeps each vehicle name once, however many entries use it.
    QSet<QString> seen;
    for (c.first(); !c.eof(); c.next())
        seen.insert(c.value(u"Fahrzeug").toString());
    QStringList out(seen.begin(), seen.end());
    sort_german(out);
    return out;
}

} // namespace velunda
