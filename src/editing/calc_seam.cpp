/*
 * Passes the window's calculation requests to the calculation module, working on whatever the
 * DataModule's trip, station and rate cursors hold. It also wraps the receipt table's before-post
 * event, so that every receipt gets its trip, station and type before the earlier handler runs.
 * install_rules and detach work as a pair around the saved handler in posting_.
 */
#include "calc_seam.h"

#include "base.h"
#include "calc.h"
#include "datamodule.h"
#include "rates.h"

#include "recalc.h"

namespace velunda {

void CalcSeam::install_rules(std::function<int()> current_type) {
    install_calc_rules(dm_);
    Cursor& a = dm_.T_Ausgaben1;
    // Only the first call saves the handler it finds. A repeated install_rules therefore wraps
    // that saved handler, not its own earlier wrapper.
    if (!wrapped_)
        posting_ = a.events.before_post;
    wrapped_ = true;
    auto posting = posting_;
    a.events.before_post = [this, current_type, posting](Cursor& c) {
        // Only empty fields are filled; a receipt that already has a trip, station or type keeps
        // it.
        if (c.is_null(u"Reise_ID"))
            c.set_value(u"Reise_ID", dm_.T_Reise1.value(u"Reise_ID"));
        if (c.is_null(u"ReiseStation_ID"))
            c.set_value(u"ReiseStation_ID", dm_.T_ReiseStation1.value(u"ReiseStation_ID"));
        if (c.is_null(u"Typ"))
            c.set_value(u"Typ", current_type());
        if (posting)
            posting(c);
    };
}

void CalcSeam::detach() {
    // Without an earlier install_rules, the table's handler is left untouched.
    if (wrapped_)
        dm_.T_Ausgaben1.events.before_post = posting_;
    wrapped_ = false;
}

bool CalcSeam::check_reisestation(int) {
    return velunda::check_reisestation(dm_, dm_.T_Reise1);
}

void CalcSeam::recalc() {
    velunda::recalc(dm_, dm_.T_Reise1, 1);
}

void CalcSeam::recalc_station() {
    velunda::recalc_station(dm_, dm_.T_ReiseStation1);
}

bool CalcSeam::payout_negative() {
    Cursor& r = dm_.T_Reise1;
    // A closed or empty trip cursor counts as not negative.
    if (!r.is_open() || r.is_empty())
        return false;
    return change_Mask(dm_, r) == PayoutColour::LightRed;
}

QVariant CalcSeam::km_limit() {
    Cursor& sp = dm_.T_Spesen1;
    if (!sp.is_open() || sp.is_empty())
        return {};
    return sp.value(u"km_Pauschalex1_Limit");
}

QVariant CalcSeam::home_currency(const QString& inland) {
    const Spesensatz s = lookup_Spesensatz(dm_, inland, Clock::today());
    // The rate filter is cleared after the lookup whether or not a set was found.
    rate_filter_off(dm_);
    return s.found ? QVariant(s.Waehrung) : QVariant();
}

QDate CalcSeam::period_from() const {
    const RatePeriod p = rate_period(dm_);
    // When the last lookup gave no valid period, the caller's rate_from and rate_to are used.
    return p.von.isValid() ? p.von : rate_from;
}

QDate CalcSeam::period_to() const {
    const RatePeriod p = rate_period(dm_);
    return p.von.isValid() ? p.bis : rate_to;
}

int CalcSeam::get_kundengruppe_id(const QString& name) {
    return velunda::get_kundengruppe_id(dm_, name);
}

} // namespace velunda
