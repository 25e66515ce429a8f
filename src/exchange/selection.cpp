/*
 * Builds the trip filter text for a selection and steps the selection's period by a month or a
 * year. Without a customer or group, the filter compares each trip's own start date. With either
 * one, cursors walk the station records to collect trip numbers, and the filter ends in an "or"
 * list of "Reise_ID = n" terms. add_customer_trips adds to the shared list and `seen` set, so a
 * trip reached through several customers of a group is listed once, in the order first found.
 */
#include "selection.h"

#include "base.h"
#include "datamodule.h"

#include <set>
#include <vector>

namespace velunda {

namespace {

// Trips of `user` with a station for `customer` that starts in the period, in the order found.
void add_customer_trips(DataModule& dm, int user, const QString& customer, const QString& period,
                        std::vector<int>& trips, std::set<int>& seen) {
    Cursor stations(dm.engine);
    stations.set_path(dm.table_path(Table::ReiseStation));
    // Stations are read in `auton` order, which fixes the order of the collected trips.
    stations.set_index_fields(QStringLiteral("auton"));
    // Here the period compares the station's Datum_von, not the trip's.
    stations.set_filter(period + QStringLiteral(" and Kunde = ") + filter_quote(customer));
    stations.open();
    Cursor own_trips(dm.engine);
    own_trips.set_path(dm.table_path(Table::Reise));
    own_trips.set_filter(QStringLiteral("Mandant = %1").arg(user));
    own_trips.open();
    for (stations.first(); !stations.eof(); stations.next()) {
        if (stations.is_null(u"Reise_ID"))
            continue;
        const int id = stations.as_int(u"Reise_ID");
        if (seen.count(id))
            continue;
        // Only the user's own trips are added. A station of another user's trip is passed over and
        // is not marked as seen.
        if (own_trips.locate(QStringLiteral("Reise_ID"), {id})) {
            seen.insert(id);
            trips.push_back(id);
        }
    }
}

} // namespace

SelectionFilter build_selection_filter(DataModule& dm, int user, const Selection& s) {
    SelectionFilter r;
    r.filter = QStringLiteral("Mandant = %1").arg(user);
    // Each of the two flags replaces the period and the customer criteria completely. When both
    // are set, not_printed wins.
    if (s.not_printed) {
        r.filter += QStringLiteral(" and gedruckt = 'False'");
        return r;
    }
    if (s.not_received) {
        r.filter += QStringLiteral(" and Betrag_erhalten = 'False'");
        return r;
    }
    const QString period = QStringLiteral("Datum_von >= '%1' and Datum_von <= '%2'")
                               .arg(format_date(s.from), format_date(s.to));
    if (s.group.isEmpty() && s.customer.isEmpty()) {
        r.filter += QStringLiteral(" and ") + period;
        return r;
    }
    // With a customer the period applies to the stations: a trip that starts before the period
    // is selected by its station for that customer inside it.

    std::vector<int> trips;
    std::set<int> seen;
    // A group takes precedence over a customer; the customer is then ignored.
    if (!s.group.isEmpty()) {
        r.heading = QStringLiteral("für Kundengruppe: ") + s.group;
        Cursor groups(dm.engine);
        groups.set_path(dm.table_path(Table::Kundengr));
        groups.set_filter(QStringLiteral("Mandant = %1 and Kundengruppe = ").arg(user) +
                          filter_quote(s.group));
        groups.open();
        // A group the user does not have adds no trips, so the filter that nothing matches
        // follows.
        if (!groups.is_empty() && !groups.is_null(u"Kundengr_id")) {
            Cursor customers(dm.engine);
            customers.set_path(dm.table_path(Table::Kunde));
            customers.set_index_fields(QStringLiteral("auton"));
            customers.set_filter(
                QStringLiteral("Kundengruppe = %1").arg(groups.as_int(u"Kundengr_id")));
            customers.open();
            QStringList names;
            for (customers.first(); !customers.eof(); customers.next())
                names << customers.as_string(u"Kunde");
            customers.close();
            // Customers of the group that share a name have their stations scanned only once.
            names.removeDuplicates();
            for (const QString& name : names)
                add_customer_trips(dm, user, name, period, trips, seen);
        }
    } else {
        r.heading = QStringLiteral("für Kunde: ") + s.customer;
        add_customer_trips(dm, user, s.customer, period, trips, seen);
    }
    if (trips.empty()) {
        // No trip qualifies: a condition no record meets.
        r.filter += QStringLiteral(" and Reise_ID is null and Reise_ID is not null");
        return r;
    }
    QStringList terms;
    for (int id : trips)
        terms << QStringLiteral("Reise_ID = %1").arg(id);
    r.filter += QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + u')';
    return r;
}

void step_month(QDate& from, QDate& to, int delta) {
    if (from.isValid()) {
        // `from` becomes the first day of the month `delta` months away, and `to` becomes the last
        // day of its shifted month. Example: from 15.03 and to 10.03 with delta -1 become 01.02
        // and 28.02, or 29.02 in a leap year.
        const QDate m = QDate(from.year(), from.month(), 1).addMonths(delta);
        from = m;
    }
    if (to.isValid()) {
        const QDate m = QDate(to.year(), to.month(), 1).addMonths(delta);
        to = QDate(m.year(), m.month(), m.daysInMonth());
    }
}

void step_year(QDate& from, QDate& to, int delta) {
    if (from.isValid())
        from = from.addYears(delta); // 29 February into a common year gives the 28th
    if (to.isValid()) {
        // `to` is noted as 28 February before the shift, because addYears keeps the 28th. In a
        // leap target year, the code then moves it to the 29th.
        const bool feb28 = to.month() == 2 && to.day() == 28;
        to = to.addYears(delta);
        if (feb28 && QDate::isLeapYear(to.year()))
            to = QDate(to.year(), 2, 29);
    }
}

} // namespace velunda
