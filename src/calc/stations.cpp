// The station checks before a trip is computed, and the customer list kept in step with what
// was typed into a station.

#include "base.h"
#include "calc_state.h"
#include "posting.h"
#include "recalc.h"
#include "recalc_internal.h"

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");

// The standing filter of T_Kunde1, put back after each narrower lookup.
QString own_or_public(int user) {
    return QStringLiteral("(Mandant = %1 or Public = 'True')").arg(user);
}

// filter_quote quotes the customer name for the filter text.
QString own_customer(int user, const QString& name) {
    return QStringLiteral("Mandant = %1 and Kunde = ").arg(user) + filter_quote(name);
}

} // namespace

// Returns true only when every trip day is covered by exactly one station lying within the trip.
// It sets alle_mit_Ue_Pauschale to false when a covering station lacks Ue_Pauschale, and
// alle_Stationen_mit_Ue_Pauschale reports that afterwards.
bool check_reisestation(DataModule& dm, Cursor& trip) {
    CalcState& st = calc_state(dm);
    st.alle_mit_Ue_Pauschale = true;
    const int reise = trip.as_int(u"Reise_ID");
    // An empty date is today's, as storing the trip makes it.
    const QDate von = trip.is_null(u"Datum_von") ? Clock::today() : trip.as_date(u"Datum_von");
    const QDate bis = trip.is_null(u"Datum_bis") ? Clock::today() : trip.as_date(u"Datum_bis");
    // The trip's stations are read once and the days checked in memory: a trip of centuries
    // (a typing error) costs no query per day.
    struct Span {
        QDate von, bis;
        bool ue_pauschale;
    };
    QVector<Span> stops;
    std::vector<Stop> own;
    for (const Stop& s : stops_of(dm, reise, own))
        if (s.von.isValid() && s.bis.isValid())
            stops.append({s.von, s.bis, s.Ue_Pauschale});
    QString fehler;
    bool result = false;
    // Stops at the first day with an error. With von after bis the loop never runs, and the
    // function returns false without a message.
    for (QDate day = von; day <= bis && fehler.isEmpty(); day = day.addDays(1)) {
        int n = 0;
        const Span* covering = nullptr;
        for (const Span& x : stops) {
            if (x.von > day || x.bis < day)
                continue;
            ++n;
            covering = &x;
            if (!x.ue_pauschale)
                st.alle_mit_Ue_Pauschale = false;
        }
        if (n == 0) {
            fehler = QStringLiteral("Für den ") + format_date(day) +
                     QStringLiteral(" existiert keine Reise-Station.") + QStringLiteral("\r\n") +
                     QStringLiteral("Berechnung wurde abgebrochen.");
        } else if (n == 1) {
            const QDate sv = covering->von, sb = covering->bis;
            // A station reaching outside the trip stops the check even though it covers the day.
            if (von <= sv && sb <= bis)
                result = true;
            else
                fehler = QStringLiteral("Zeitraum der Reise-Station (") + format_date(sv) +
                         QStringLiteral(" - ") + format_date(sb) + QStringLiteral(")") +
                         QStringLiteral("\r\n") +
                         QStringLiteral("überschreitet den Zeitraum der Reise (") +
                         format_date(von) + QStringLiteral(" - ") + format_date(bis) +
                         QStringLiteral(")") + QStringLiteral("\r\n") +
                         QStringLiteral("Berechnung wurde abgebrochen.");
        } else {
            fehler =
                QStringLiteral("Für den ") + format_date(day) + QStringLiteral(" existieren ") +
                QString::number(n) + QStringLiteral(" Reise-Stationen.") + QStringLiteral("\r\n") +
                QStringLiteral("Pro Reisetag ist zur Berechnung nur eine Reisestation zulässig. "
                               "Sind mehrere ") +
                QStringLiteral("\r\n") +
                QStringLiteral("Kunden auf einer Reise besucht worden, tragen Sie diese gemeinsam "
                               "in das Feld ") +
                QStringLiteral("\r\n") + QStringLiteral("Kunde ein.") + QStringLiteral("\r\n") +
                QStringLiteral("Wurden mehrere Dienstfahrten an einem Tag gemacht, legen Sie "
                               "mehrere Reisen an.") +
                QStringLiteral("\r\n\r\n") + QStringLiteral("Berechnung wurde abgebrochen.");
        }
    }
    if (fehler.isEmpty())
        return result;
    dm.port().message(kAchtung, fehler, Buttons::Ok);
    if (st.hooks.station_hint)
        st.hooks.station_hint(fehler);
    // The payout is zeroed only when the trip is already being edited or edit() succeeds.
    if (trip.editing() || trip.edit())
        auszahlung_null(trip);
    return false;
}

void auszahlung_null(Cursor& trip) {
    // The trip's payout amounts become 0 and are posted.
    trip.set_value(u"Auszahlungssumme", 0.0);
    trip.set_value(u"Auszahlungssumme_EU", 0.0);
    trip.post();
}

bool alle_Stationen_mit_Ue_Pauschale(DataModule& dm) {
    return calc_state(dm).alle_mit_Ue_Pauschale;
}

bool check_kunde(DataModule& dm, const QString& name) {
    // The shared T_Kunde1 cursor is narrowed to this user's customer and afterwards set back to
    // own_or_public.
    Cursor& k = dm.T_Kunde1;
    k.set_filter(own_customer(dm.current_user, name));
    const bool found = !k.is_empty();
    k.set_filter(own_or_public(dm.current_user));
    return found;
}

// Returns 0 when the Stamm cursor is closed or empty, or on DbError. A known customer gives its
// Kundengruppe; any other name gives dm.group_keine for the current user.
int get_kundengruppe_id(DataModule& dm, const QString& name) {
    try {
        if (!dm.T_Stamm1.is_open() || dm.T_Stamm1.is_empty())
            return 0;
        Cursor k(dm.engine);
        k.set_path(dm.table_path(Table::Kunde));
        k.set_filter(own_customer(dm.current_user, name));
        k.open();
        if (!k.is_empty())
            return k.as_int(u"Kundengruppe");
        return dm.group_keine(dm.current_user);
    } catch (const DbError&) {
        return 0;
    }
}

void kundenliste_pflegen(DataModule& dm, Cursor& station) {
    const QString name = station.as_string(u"Kunde");
    if (name.isEmpty())
        return;
    const Benutzer u = read_Benutzer(dm);
    Cursor& k = dm.T_Kunde1;
    auto copy_from_station = [&] {
        for (const char* f : {"Reiseziel", "Reiseanlass", "Land", "Entfernung"})
            k.set_value(QString::fromLatin1(f), station.value(QString::fromLatin1(f)));
    };
    try {
        // An existing customer is updated only with Kunden_updaten, and a new one is added only
        // with Kunden_erweitern.
        if (check_kunde(dm, name)) {
            if (u.Kunden_updaten) {
                // Narrows the filter so the edit goes to this user's customer of that name.
                k.set_filter(own_customer(dm.current_user, name));
                k.edit();
                k.set_value(u"Kunde", name);
                copy_from_station();
                k.post();
            }
        } else if (u.Kunden_erweitern) {
            const int gruppe = get_kundengruppe_id(dm, name);
            k.append();
            k.set_value(u"Kunde", name);
            k.set_value(u"Mandant", dm.current_user);
            k.set_value(u"Kundengruppe", gruppe);
            copy_from_station();
            k.post();
            // The station takes the same group as the new customer.
            if (station.editing() || station.edit()) {
                station.set_value(u"Kundengruppe", gruppe);
                station.post();
            }
            if (dm.hooks.list_changed)
                dm.hooks.list_changed(LookupList::Customers);
        }
    } catch (...) {
        // Pending changes are cancelled with events off, and the standing filter is restored
        // before the exception is passed on.
        if (k.editing()) {
            EventsOff off(k);
            k.cancel();
        }
        k.set_filter(own_or_public(dm.current_user));
        throw;
    }
    k.set_filter(own_or_public(dm.current_user));
}

void recalc_station(DataModule& dm, Cursor& station) {
    kundenliste_pflegen(dm, station);
    // The warning matters only when the station uses the overnight allowance.
    if (!station.as_bool(u"Ue_Pauschale"))
        return;
    Cursor a(dm.engine);
    a.set_path(dm.table_path(Table::Ausgaben));
    // Looks for hotel receipts of exactly this station; any found triggers the warning.
    a.set_filter(QStringLiteral("Reise_ID = %1 and ReiseStation_ID = %2 and Typ = %3")
                     .arg(station.as_int(u"Reise_ID"))
                     .arg(station.as_int(u"ReiseStation_ID"))
                     .arg(int(kHotel)));
    a.open();
    if (a.is_empty())
        return;
    warnung(dm, QStringLiteral("Wenn die Übernachtungspauschale angesetzt ist, werden keine "
                               "\r\nHotelrechnungen berücksichtigt. 'Mischabrechnungen' tragen Sie "
                               "\r\nalle unter 'Hotel' ein und weisen die Ü-Pauschale entsprechend "
                               "aus."));
}

} // namespace velunda
