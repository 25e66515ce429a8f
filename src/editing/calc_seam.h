#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include "cursor.h"
#include <functional>

namespace velunda {

class DataModule;

// The one place where the window calls the calculation: the station check and the trip
// recalculation on saving a trip, the station calculation on saving a station, the receipt
// posting, the rate lookup and the payout colour. Nothing here computes on its own beyond what
// keeps a receipt attached to its trip, station and category.
class CalcSeam {
public:
    explicit CalcSeam(DataModule& dm) : dm_(dm) {}

    // Attaches the calculation's record rules (after the database was opened); receipts get
    // their trip, station and type code (of the active receipt page) before the posting runs.
    void install_rules(std::function<int()> current_type);
    // Gives the receipt table object its posting back without the window's part.
    void detach();
    // Station check of the trip current in T_Reise1; true when the recalculation may run.
    bool check_reisestation(int reise_id);
    // Full recalculation and store of the trip current in T_Reise1.
    void recalc();
    // After a station was saved: customer list maintenance and the lump-sum warning.
    void recalc_station();
    // Whether the payout of the primary currency is negative (shown light red).
    bool payout_negative();
    // The period of the rate set looked up last; before any lookup, the period in which the
    // country list is valid.
    QDate period_from() const;
    QDate period_to() const;
    QDate rate_from, rate_to;
    // The mileage limit of the rate set current in the rate cursor.
    QVariant km_limit();
    // The currency of the home country's rate set valid today (invalid when none is found).
    QVariant home_currency(const QString& inland);
    // The group of a customer name for the current user (the group "keine" for a new name).
    int get_kundengruppe_id(const QString& name);

private:
    DataModule& dm_;
    std::function<void(Cursor&)> posting_;
    bool wrapped_ = false;
};

} // namespace velunda
