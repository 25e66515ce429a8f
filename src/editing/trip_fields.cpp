// Reactions to single fields of trips and stations, customer defaults and the lists of the form.
#include "base.h"
#include "filter.h"
#include "trip_service.h"

#include <memory>

namespace velunda {

namespace {
const QString kFehler = QStringLiteral("Fehler");

// A private view on a table file that never moves the table objects.
std::unique_ptr<Cursor> view_on(DataModule& dm, Table t, const QString& filter) {
    auto c = std::make_unique<Cursor>(dm.engine);
    c->set_path(dm.table_path(t));
    c->set_filter(filter);
    c->open();
    return c;
}
} // namespace

// ---------------------------------------------------------------- dates

void TripService::trip_dates_left(bool end_field) {
    Cursor& r = dm_.T_Reise1;
    Cursor& s = dm_.T_ReiseStation1;
    const QDate tv = r.as_date(u"Datum_von"), tb = r.as_date(u"Datum_bis");
    // A reversed range is reported only on leaving the end field with both dates valid; the dates
    // stay as typed.
    if (end_field && tv.isValid() && tb.isValid() && tv > tb)
        port_.message(kFehler,
                      QStringLiteral("Bitte prüfen Sie Ihre Eingabe der Reisedaten.\r\nDas "
                                     "Reiseende kann nicht vor dem Beginn liegen."));
    // the first station of a new trip follows the trip's dates
    if (s.editing() && s.is_null(u"auton") && !station_exists()) {
        // An unsaved station (no auton) of a trip without a stored station takes the trip's dates,
        // null ones included.
        s.set_value(u"Datum_von", r.value(u"Datum_von"));
        s.set_value(u"Datum_bis", r.value(u"Datum_bis"));
    }
    // The trip dates decide which rate sets are valid, so the country list has to be rebuilt.
    mark_stale(List::Countries);
}

void TripService::station_end_left() {
    Cursor& r = dm_.T_Reise1;
    Cursor& s = dm_.T_ReiseStation1;
    if (!s.is_open())
        return;
    const QDate tv = r.as_date(u"Datum_von"), tb = r.as_date(u"Datum_bis");
    const QDate sv = s.as_date(u"Datum_von"), sb = s.as_date(u"Datum_bis");
    QString name;
    // A start outside the trip is noted, but an end outside overwrites the name, so one message is
    // given and it names the end.
    if (sv.isValid() && (sv < tv || sv > tb))
        name = QStringLiteral("Reisestation Beginn");
    if (sb.isValid() && (sb < tv || sb > tb))
        name = QStringLiteral("Reisestation Ende");
    if (!name.isEmpty())
        port_.message(kFehler, QStringLiteral("Bitte prüfen Sie Ihre Eingabe im Feld '") + name +
                                   QStringLiteral("'\r\nDas Datum liegt außerhalb des "
                                                  "Reisezeitraums."));
    mark_stale(List::Countries);
}

void TripService::copy_trip_date() {
    Cursor& r = dm_.T_Reise1;
    if (r.editing())
        r.set_value(u"Datum_bis", r.value(u"Datum_von"));
}

void TripService::copy_station_date() {
    Cursor& s = dm_.T_ReiseStation1;
    if (s.editing())
        s.set_value(u"Datum_bis", s.value(u"Datum_von"));
}

void TripService::copy_trip_dates_to_station() {
    Cursor& s = dm_.T_ReiseStation1;
    if (!s.editing())
        return;
    s.set_value(u"Datum_von", dm_.T_Reise1.value(u"Datum_von"));
    s.set_value(u"Datum_bis", dm_.T_Reise1.value(u"Datum_bis"));
}

// ---------------------------------------------------------------- distances

void TripService::odometer_left(Odometer field) {
    Cursor& s = dm_.T_ReiseStation1;
    if (!s.is_open())
        return;
    // Only the first warning shows a message; this lambda only counts up, so later warnings are
    // counted without one.
    auto warn = [this](const QString& text) {
        if (odometer_warnings_ == 0)
            port_.message(kAppTitle, text);
        ++odometer_warnings_;
    };
    auto val = [&](const char* f) { return s.value(QString::fromLatin1(f)); };
    const QVariant sv = val("km-Stand"), tv = val("km-Stand_Ende");
    if (sv.isValid() && tv.isValid()) {
        if (tv.toInt() < sv.toInt())
            warn(QStringLiteral("Kilometerstand ist am Ende der Reise kleiner als am Anfang? Bitte "
                                "überprüfen."));
        else if (tv.toInt() == sv.toInt())
            warn(QStringLiteral("Kilometerstand ist am Ende der Reise gleich dem am Anfang? Bitte "
                                "überprüfen."));
    }
    // A record in browse state is put in edit and posted at the end; a record already being edited
    // is left for its own save.
    const bool was_browse = !s.editing();
    if (was_browse && !s.edit())
        return;
    const QVariant ent = val("Entfernung"), priv = val("Entfernung_Privat");
    const int e = ent.toInt(), p = priv.toInt();
    // Fills the one missing value from the others. Start 1000 and end 1250 with no distance give
    // Entfernung 250. Start 1000, distance 200, private 50 and no end give an end of 1250. With
    // end 1250 and no start, the start becomes 1250 - 200 - 50 = 1000.
    if (sv.isValid() && tv.isValid() && !ent.isValid())
        s.set_value(u"Entfernung", tv.toInt() - sv.toInt());
    else if (sv.isValid() && !tv.isValid() && (ent.isValid() || priv.isValid()))
        s.set_value(u"km-Stand_Ende", sv.toInt() + e + p);
    else if (!sv.isValid() && tv.isValid() && (ent.isValid() || priv.isValid()))
        s.set_value(u"km-Stand", tv.toInt() - e - p);
    {
        // When no private kilometres were given, a positive gap between the odometer span and the
        // business distance becomes private. Start 1000, end 1250 and business 200 leave 50
        // private.
        const QVariant s2 = val("km-Stand"), t2 = val("km-Stand_Ende"), e2 = val("Entfernung"),
                       p2 = val("Entfernung_Privat");
        if (s2.isValid() && t2.isValid() && e2.isValid() && p2.toInt() == 0 &&
            (t2.toInt() - s2.toInt()) - e2.toInt() > 0)
            s.set_value(u"Entfernung_Privat", (t2.toInt() - s2.toInt()) - e2.toInt());
    }
    // The distances are checked against the span only after a distance field was left.
    if (field == Odometer::Distance || field == Odometer::Private) {
        const QVariant s2 = val("km-Stand"), t2 = val("km-Stand_Ende");
        if (s2.isValid() && t2.isValid() &&
            val("Entfernung").toInt() + val("Entfernung_Privat").toInt() != t2.toInt() - s2.toInt())
            warn(QStringLiteral("Der Kilometerstand am Anfang und am Ende stimmt nicht\r\nmit den "
                                "angegebenen Entfernungen überein. Bitte überprüfen."));
    }
    if (was_browse)
        s.post();
}

void TripService::percent_left() {
    // negative shares make no sense for either percentage
    Cursor& r = dm_.T_Reise1;
    if (!r.editing())
        return;
    // Null percentages are left null; only negative ones become zero.
    if (!r.is_null(u"Spesen_Prozent") && r.as_int(u"Spesen_Prozent") < 0)
        r.set_value(u"Spesen_Prozent", 0);
    if (!r.is_null(u"km_Prozent") && r.as_float(u"km_Prozent") < 0)
        r.set_value(u"km_Prozent", 0.0);
}

// ---------------------------------------------------------------- customer and vehicle

void TripService::customer_chosen(const QString& text) {
    Cursor& s = dm_.T_ReiseStation1;
    if (!s.editing() || text.isEmpty())
        return;
    const int n = dm_.current_user;
    Cursor& k = dm_.T_Kunde1;
    // The user's own customer of that name is preferred; only when there is none are public ones
    // searched as well.
    k.set_filter(QStringLiteral("Mandant = %1 and Kunde = %2").arg(n).arg(filter_quote(text)));
    if (k.is_empty())
        k.set_filter(QStringLiteral("(Mandant = %1 or Public = 'True') and Kunde = %2")
                         .arg(n)
                         .arg(filter_quote(text)));
    // An unknown name leaves the station's fields untouched; a customer with a null distance gives
    // 0.
    if (!k.is_empty()) {
        s.set_value(u"Kunde", text);
        for (const char* f : {"Kundengruppe", "Reiseziel", "Reiseanlass", "Land"})
            s.set_value(QString::fromLatin1(f), k.value(QString::fromLatin1(f)));
        s.set_value(u"Entfernung", k.is_null(u"Entfernung") ? 0 : k.as_int(u"Entfernung"));
    }
    // The kilometre limit is set whether or not a customer was found; with no limit it is 0.
    const QVariant limit = calc_.km_limit();
    s.set_value(u"km_Pauschalex1_Limit", limit.isValid() ? double(limit.toInt()) : 0.0);
    // The customer cursor goes back to the own-or-public filter that the lists use.
    k.set_filter(QStringLiteral("(Mandant = %1 or Public = 'True')").arg(n));
}

void TripService::set_FahrzeugTyp(const QString& vehicle) {
    Cursor& r = dm_.T_Reise1;
    if (!r.editing())
        return;
    // These defaults apply when the trip has no values: type 1 and company car. A matching vehicle
    // then overwrites them.
    if (r.is_null(u"Fahrzeug_Typ"))
        r.set_value(u"Fahrzeug_Typ", 1);
    if (r.is_null(u"Firmen_PKW"))
        r.set_value(u"Firmen_PKW", true);
    auto v = view_on(dm_, Table::Fahrzeug, QString());
    v->set_index_fields(dm_.T_Fahrzeug1.index_fields());
    // Searches all vehicles, of any user and any state, in T_Fahrzeug1's index order; the first
    // match wins.
    for (v->first(); !v->eof(); v->next()) {
        // The key is the description and the plate, each trimmed and joined by a space, the same
        // form insert_trip stores in the trip's PKW.
        const QString key =
            v->as_string(u"PKW").trimmed() + u' ' + v->as_string(u"PKW_KZ").trimmed();
        // a vehicle without plate is found by its description alone as well
        if (key == vehicle || key.trimmed() == vehicle.trimmed()) {
            r.set_value(u"Fahrzeug_Typ", v->value(u"Fahrzeug_Typ"));
            r.set_value(u"Firmen_PKW", v->value(u"Firmen_PKW"));
            break;
        }
    }
}

// ---------------------------------------------------------------- lists

CountryList TripService::countries(const QDate& day) {
    CountryList out;
    // Without a valid day, today's rate sets are listed.
    const QDate d = day.isValid() ? day : Clock::today();
    const QString ds = format_date(d);
    auto c = view_on(dm_, Table::Spesen,
                     QStringLiteral("aktiv = 'True' and Gueltig_von <= '%1' and (Gueltig_bis "
                                    ">= '%2' or Gueltig_bis is null)")
                         .arg(ds, ds));
    c->set_index_name(QStringLiteral("LandGueltig_von_bis"));
    std::vector<std::pair<QString, QString>> countries; // name, code
    for (c->first(); !c->eof(); c->next()) {
        countries.emplace_back(c->as_string(u"Land"), c->as_string(u"Land_kurz"));
        const QDate v = c->as_date(u"Gueltig_von"), b = c->as_date(u"Gueltig_bis");
        // The latest start and the earliest end of the listed sets give the period in which this
        // list holds. Sets valid 1 Jan to 30 Jun and 1 Mar with no end give 1 Mar to 30 Jun.
        if (v.isValid() && (!out.from.isValid() || v > out.from))
            out.from = v;
        if (b.isValid() && (!out.to.isValid() || b < out.to))
            out.to = b;
    }
    // the index orders by byte value; a reader looks for Dänemark before Dschibuti
    std::stable_sort(countries.begin(), countries.end(), [](const auto& a, const auto& b) {
        // stable_sort keeps equal names in index order, and each name stays paired with its code.
        return german_compare(a.first, b.first) < 0;
    });
    for (const auto& [name, code] : countries) {
        out.names << name;
        out.codes << code;
    }
    // The calculation learns that period. With no start found it begins on the day asked for, and
    // with no end it stays open.
    calc_.rate_from = out.from.isValid() ? out.from : d;
    calc_.rate_to = out.to;
    // The list counts as fresh until something marks it stale again.
    stale_[int(List::Countries)] = false;
    return out;
}

QStringList TripService::occasions() {
    auto c = view_on(dm_, Table::Anlass, QString());
    QStringList l;
    for (c->first(); !c->eof(); c->next())
        l << c->as_string(u"Reiseanlass");
    sort_german(l);
    stale_[int(List::Occasions)] = false;
    return l;
}

QStringList TripService::start_places() {
    // a user sees his own and the public start places that are in use
    auto c = view_on(dm_, Table::Startort,
                     QStringLiteral("((Mandant = %1) or (public = 'True')) and Aktiv <> 'False'")
                         .arg(dm_.current_user));
    QStringList l;
    for (c->first(); !c->eof(); c->next())
        l << c->as_string(u"Startort");
    sort_german(l);
    stale_[int(List::StartPlaces)] = false;
    return l;
}

QStringList TripService::vehicles() {
    const int n = dm_.current_user;
    Cursor& v = dm_.T_Fahrzeug1;
    // Only active vehicles are listed; the filter is afterwards widened again to all own or public
    // vehicles.
    v.set_filter(QStringLiteral("((Mandant = %1) or (public = 'True')) and Aktiv = 'True'").arg(n));
    QStringList l;
    for (v.first(); !v.eof(); v.next())
        l << (v.as_string(u"PKW") + u' ' + v.as_string(u"PKW_KZ")).trimmed();
    v.set_filter(QStringLiteral("((Mandant = %1) or (public = 'true'))").arg(n));
    stale_[int(List::Vehicles)] = false;
    return l;
}

QStringList TripService::customers() {
    Cursor& k = dm_.T_Kunde1;
    k.set_filter(QStringLiteral("(Mandant = %1 or Public = 'True')").arg(dm_.current_user));
    QStringList l;
    for (k.first(); !k.eof(); k.next()) {
        const QString name = k.as_string(u"Kunde");
        // A name held by several records, such as the user's own and a public one, is listed once.
        if (!l.contains(name))
            l << name;
    }
    sort_german(l);
    stale_[int(List::Customers)] = false;
    // the customer-group lists live in the master-data dialog and the trip filter
    stale_[int(List::CustomerGroups)] = false;
    return l;
}

} // namespace velunda
