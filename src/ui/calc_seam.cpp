/*
 * Hooks and small queries over the DataModule cursors. install_posting fills missing keys and the
 * type of an expense row just before it is posted. The queries read the current trip, the
 * allowance table, or a temporary cursor filtered by the given values; the temporary-cursor
 * queries return an empty value or 0 when the database throws DbError.
 */
#include "calc_seam.h"

#include "base.h"
#include "datamodule.h"
#include "filter.h"

namespace velunda {

void CalcSeam::install_posting(std::function<int()> current_type) {
    Cursor& a = dm_.T_Ausgaben1;
    // Only null fields are filled: the trip and station ids come from the rows current at post
    // time, and the type comes from current_type, called then.
    a.events.before_post = [this, current_type](Cursor& c) {
        if (c.is_null(u"Reise_ID"))
            c.set_value(u"Reise_ID", dm_.T_Reise1.value(u"Reise_ID"));
        if (c.is_null(u"ReiseStation_ID"))
            c.set_value(u"ReiseStation_ID", dm_.T_ReiseStation1.value(u"ReiseStation_ID"));
        if (c.is_null(u"Typ"))
            c.set_value(u"Typ", current_type());
    };
}

bool CalcSeam::check_reisestation(int) {
    return true;
}

void CalcSeam::recalc() {}

void CalcSeam::recalc_station() {}

bool CalcSeam::payout_negative() {
    Cursor& r = dm_.T_Reise1;
    if (!r.is_open() || r.is_empty())
        return false;
    // The Euro flag of the master table selects the _EU column; when the master table is not open,
    // the other column is used.
    const bool euro = dm_.T_Stamm1.is_open() && dm_.T_Stamm1.as_bool(u"Euro");
    return r.as_float(euro ? u"Auszahlungssumme_EU" : u"Auszahlungssumme") < 0;
}

QVariant CalcSeam::km_limit() {
    Cursor& sp = dm_.T_Spesen1;
    if (!sp.is_open() || sp.is_empty())
        return {};
    return sp.value(u"km_Pauschalex1_Limit");
}

QVariant CalcSeam::home_currency(const QString& inland) {
    try {
        // A separate cursor leaves the filter and position of the shared cursors untouched.
        Cursor c(dm_.engine);
        c.set_path(dm_.table_path(Table::Spesen));
        const QString today = format_date(Clock::today());
        // The filter selects rates valid today, with an open end counted as valid; the first
        // matching row's currency is returned.
        c.set_filter(
            QStringLiteral("Land_kurz = %1 and Gueltig_von <= '%2' and (Gueltig_bis >= '%3' "
                           "or Gueltig_bis is null)")
                .arg(filter_quote(inland), today, today));
        c.open();
        if (c.is_empty())
            return {};
        return c.value(u"Waehrung");
    } catch (const DbError&) {
        return {};
    }
}

int CalcSeam::get_kundengruppe_id(const QString& name) {
    try {
        Cursor c(dm_.engine);
        c.set_path(dm_.table_path(Table::Kunde));
        c.set_filter(QStringLiteral("Mandant = %1 and Kunde = %2")
                         .arg(dm_.current_user)
                         .arg(filter_quote(name)));
        c.open();
        // If no customer of that name exists for the current user, the user's group from
        // group_keine is returned; on DbError, 0 is returned.
        if (!c.is_empty())
            return c.as_int(u"Kundengruppe");
        return dm_.group_keine(dm_.current_user);
    } catch (const DbError&) {
        return 0;
    }
}

} // namespace velunda
