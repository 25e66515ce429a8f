#pragma once

#include <QDate>
#include <QString>

namespace velunda {

class DataModule;

// The criteria of the selection dialog that the trip filter, the print runs and the exports
// share.
struct Selection {
    QDate from, to;
    QString customer; // empty: any
    QString group;    // customer group; empty: any (wins over the customer)
    bool not_printed = false;
    bool not_received = false;
};

struct SelectionFilter {
    QString filter;  // over reise.db, always beginning with "Mandant = <user>"
    QString heading; // "für Kunde: …", "für Kundengruppe: …" or empty
};

// Builds the trip filter of a selection for a user: the user's trips starting in the period,
// or with a customer or group the user's trips with a station for that customer (or a
// customer of that group) starting in the period, whenever the trip itself starts.
SelectionFilter build_selection_filter(DataModule& dm, int user, const Selection& s);

// Period steps of the date fields: by one month (delta ±1) the period becomes the whole month
// before or after; by one year both dates change their year (an end date of 28 February
// becomes the 29th in a leap year and the reverse).
void step_month(QDate& from, QDate& to, int delta);
void step_year(QDate& from, QDate& to, int delta);

} // namespace velunda
