#pragma once

// The texts of the trip accounting, computed before anything is drawn.

#include "print_run.h"

namespace velunda::reports {

struct AccountingStation {
    QString von, bis, anlass, km_stand, entfernung, kunde, km_ende, privat, ziel, kostenstelle,
        country, mitfahrer_zahl, mitfahrer_namen, bemerkung, rate;
    bool rate_two_lines = false;
    bool legend = false;  // passengers of a trip without company car
    int remark_lines = 0; // 0: no remark row
};

struct AccountingTrip {
    QString von, zeit_von, bis, zeit_bis, entfernung, pkw, startort, bemerkung;
    QString spesen, fuel, hotel, parken, tickets, bewirtung, sonstiges, auszahlung, vorschuss;
    QString meal_note, mileage_note, overnight_note, share_note, invoice_note;
    bool meal_rows = false, overnight_row = false;
    QString inv_fuel, inv_hotel, inv_parken, inv_tickets, inv_bewirtung, inv_sonstiges;
    std::vector<AccountingStation> stations;
};

struct AccountingSummary {
    // Row 0 under the columns.
    QString spesen, fuel, hotel, parken, tickets, bewirtung, sonstiges, net;
    QString km_caption, fuel_total, allowances, hotel_total, other_costs, extras, gross, lump,
        advance, payable_caption, payable;
    bool negative = false;
    QString euro_caption, euro_value, open_allowances_caption, open_allowances,
        open_mileage_caption, open_mileage;
    QString created; // "Abrechnung richtig erstellt am  " + date
    bool received_row = false;
    QStringList bank;
    QString criteria;
};

// Summary texts from the totals.
AccountingSummary accounting_summary(const AccountingTotals& t, const Currency& c);
// The remark rows of a station: 1 up to 45 characters without a line break, 2 up to 90 or
// with a line break, 3 up to 150, 4 up to 200, 5 up to 250, else 6.
int remark_lines(const QString& remark);

} // namespace velunda::reports
