/*
 * Computes a receipt's derived values as it is stored. A Posting object reads the user's settings,
 * the receipt's station and the rate set of its country. It then fills the keys, conversion rates,
 * amounts in the national and Euro columns, VAT, hotel meals and hospitality self-share, in a
 * fixed order of steps that each build on the ones before. Values remembered when the receipt
 * entered edit (merke_Ausgabe) show which amounts the user changed, so derived fields are emptied
 * and recomputed and a self-share is not taken off twice. A refusal or a division by zero restores
 * the receipt's values and aborts the store.
 */
#include "posting.h"

#include "base.h"
#include "calc_state.h"
#include "rates.h"

#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace velunda {

namespace {

// Caption of every refusal and error message shown here.
const QString kFehler = QStringLiteral("Fehler");

// The numbers remembered when a receipt enters edit, in the order of `Gemerkt::zahlen`. Names
// of fixed address: the cursor finds such a name at once the next time.
enum Zahl {
    // This enum must stay in the order of gemerkt_names, whose entries it indexes and which
    // merke_Ausgabe stores into Gemerkt::zahlen.
    zBetrag_bar,
    zBetrag_Rech,
    zUmrech_kurs,
    zUmrech_kurs_EU,
    zMwSt,
    zBetragDM_bar,
    zBetragDM_Rech,
    zEssenBetrag,
    zBewirtungBetrag,
    zMwStDM,
    zBetragEU_bar,
    zBetragEU_Rech,
    zEssenBetrag_EU,
    zBewirtungBetrag_EU,
    zMwStEU,
};

const std::array<QString, Gemerkt::kZahlen>& gemerkt_names() {
    static const std::array<QString, Gemerkt::kZahlen> names{QStringLiteral("Betrag_bar"),
                                                             QStringLiteral("Betrag_Rech"),
                                                             QStringLiteral("Umrech_kurs"),
                                                             QStringLiteral("Umrech_kurs_EU"),
                                                             QStringLiteral("MwSt"),
                                                             QStringLiteral("BetragDM_bar"),
                                                             QStringLiteral("BetragDM_Rech"),
                                                             QStringLiteral("EssenBetrag"),
                                                             QStringLiteral("BewirtungBetrag"),
                                                             QStringLiteral("MwStDM"),
                                                             QStringLiteral("BetragEU_bar"),
                                                             QStringLiteral("BetragEU_Rech"),
                                                             QStringLiteral("EssenBetrag_EU"),
                                                             QStringLiteral("BewirtungBetrag_EU"),
                                                             QStringLiteral("MwStEU")};
    return names;
}

// A remembered number counts as the shortest decimal that reads back as the float, that is
// as typed: 12,345 is on a tie at two decimals like the stored value, not above it.
double typed(float f) {
    // to_chars without a format gives the shortest text that reads back as the same float, e.g.
    // "12.345" for the float nearest 12.345. Parsing that text as a double yields the double
    // nearest the typed decimal rather than the float's widened value.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    double v = 0;
    std::from_chars(buf, r.ptr, v);
    return v;
}

struct Station {
    bool found = false;
    QString Land;
    QDate Datum_bis;
};

Station find_station(DataModule& dm, const QVariant& id) {
    // found stays false when neither the lookup nor the main station cursor yields the row; run
    // then uses the user's home country.
    Station s;
    auto take = [&](const Cursor& c) {
        s.found = true;
        s.Land = c.as_string(u"Land");
        s.Datum_bis = c.as_date(u"Datum_bis");
    };
    if (id.isValid()) {
        // The receipts of a station mostly come one after the other: its answer is kept while
        // the station table is unchanged (by this or another program).
        const QString path = dm.table_path(Table::ReiseStation);
        const Cursor& probe = dm.T_ReiseStation2;
        // The probe's data version only means something when the probe is open on this very table
        // file. Otherwise no answer is taken from the cache or stored in it.
        const bool probe_ok = probe.is_open() && probe.path() == path;
        CalcState::LastStation& last = calc_state(dm).last_station;
        const quint64 version = probe_ok ? probe.data_version() : 0;
        if (probe_ok && last.id == id.toLongLong() && last.version == version) {
            s.found = true;
            s.Land = last.Land;
            s.Datum_bis = last.Datum_bis;
            return s;
        }
        // An import stores a station and then its receipts: the station stands on the probe
        // (its number is unique, so this is the row a statement would read).
        const QVariant probe_id =
            probe_ok && probe.state() == Cursor::State::Browse && probe.row_id() != 0
                ? probe.value(u"ReiseStation_ID")
                : QVariant();
        if (probe_id.isValid() && probe_id.toLongLong() == id.toLongLong()) {
            take(probe);
            last = {id.toLongLong(), version, s.Land, s.Datum_bis};
            return s;
        }
        // Two columns of one row, read by one statement: every stored receipt asks.
        const std::vector<QVariantList> rows = read_columns(
            dm.engine, path, QStringLiteral("ReiseStation_ID = %1").arg(id.toLongLong()),
            {QStringLiteral("Land"), QStringLiteral("Datum_bis")});
        if (!rows.empty()) {
            s.found = true;
            s.Land = rows.front().value(0).toString();
            s.Datum_bis = rows.front().value(1).toDate();
            if (probe_ok)
                last = {id.toLongLong(), version, s.Land, s.Datum_bis};
            return s;
        }
    }
    // This is the fallback when no id was given or no stored row matched. The main window's
    // current station is taken only when it is that station or when no id was given.
    const Cursor& main = dm.T_ReiseStation1;
    if (main.is_open() && main.row_id() != 0 &&
        (!id.isValid() || main.value(u"ReiseStation_ID") == id))
        take(main);
    return s;
}

// Thrown after the refusal's message was shown.
struct Refused {};

class Posting {
public:
    Posting(DataModule& dm, Cursor& a) : dm_(dm), a_(a), u_(read_Benutzer(dm)) {
        P_ = u_.Euro ? QStringLiteral("EU") : QStringLiteral("DM");
        auto& gm = calc_state(dm).gemerkt;
        auto it = gm.find(&a);
        // The remembered values belong to this receipt only when their row matches: 0 for a
        // receipt being inserted, else its row id. Values left by another record are ignored.
        if (it != gm.end() &&
            it->second.row == (a.state() == Cursor::State::Insert ? 0 : a.row_id()))
            rem_ = &it->second;
        // changes runs only for a stored receipt in edit that was remembered as such, not for one
        // remembered during an insert.
        edit_ = a.state() == Cursor::State::Edit && rem_ && !rem_->insert;
        // With nothing remembered, every amount counts as fresh, so an inserted receipt has all
        // four amounts treated as new.
        for (int pair = 0; pair < 2; ++pair)
            for (int col = 0; col < 2; ++col)
                fresh_[pair][col] = !rem_ || changed(betrag_z(col == 1, pair == 1));
    }

    void run();

private:
    static Zahl betrag_z(bool eu, bool rech) {
        // The table is indexed [eu][rech]; e.g. betrag_z(true, false) is zBetragEU_bar.
        static constexpr Zahl z[2][2] = {{zBetragDM_bar, zBetragDM_Rech},
                                         {zBetragEU_bar, zBetragEU_Rech}};
        return z[eu][rech];
    }
    static const QString& betrag(bool eu, bool rech) { return gemerkt_names()[betrag_z(eu, rech)]; }
    static const QString& mwst(bool eu) { return gemerkt_names()[eu ? zMwStEU : zMwStDM]; }

    bool null(const QString& f) const { return a_.is_null(f); }
    double d(const QString& f) const { return a_.as_float(f); }
    Num n(const QString& f) const { return Num::of(a_.as_float(f)); }
    Money m(const QString& f) const { return Money::of(a_.as_float(f)); } // empty: 0
    void set(const QString& f, Money v) { a_.set_value(f, v.variant()); }
    void set(const QString& f, double v) { a_.set_value(f, v); }
    void clear(std::initializer_list<QStringView> fields) {
        for (QStringView f : fields)
            a_.clear(f);
    }

    // Compared with the remembered value at two decimals.
    bool changed(Zahl k) const {
        // With nothing remembered, every value counts as changed.
        if (!rem_)
            return true;
        // A remembered empty field compares as 0.
        const double before = rem_->da[k] ? typed(rem_->zahlen[k]) : 0.0;
        const double now = d(gemerkt_names()[k]);
        // Equal doubles are the same decimal. Far apart, they round apart: the decimals lie
        // within a millionth of their doubles at these sizes.
        if (now == before)
            return false;
        // Below 1e9, values more than 0.011 apart always round to different cents; the margin
        // covers the doubles' representation error. Nearer values are decided by rounding both to
        // cents, half to even. A remembered 12.345 and a stored 12.345 both give 1234 and count as
        // unchanged, while 12.34 against 12.35 gives 1234 and 1235.
        if (std::abs(now) < 1e9 && std::abs(before) < 1e9 && std::abs(now - before) > 0.011)
            return true;
        return round_half_even(Num::of(before) * 100) != round_half_even(Num::of(now) * 100);
    }

    [[noreturn]] void refuse(const QString& text) {
        // Shows the refusal, then throws Refused. buche_Ausgabe catches it, puts the receipt's
        // values back and aborts the store.
        dm_.port().message(kFehler, text, Buttons::Ok);
        throw Refused{};
    }
    // A rate that a division needs.
    Num usable_rate(const QString& field, double value) {
        // The negated test also refuses a NaN rate. The country is named from the rate set when
        // one was found, else from the station.
        if (!(value > 0)) {
            const QString land = rs_.found ? rs_.Land + QStringLiteral(" (") + rs_.Land_kurz + u')'
                                           : u'\'' + station_.Land + u'\'';
            refuse(QStringLiteral("Der Umrechnungskurs '%1' des Spesensatzes für %2 ist leer oder "
                                  "nicht größer als 0.\r\nBitte korrigieren Sie den Spesensatz; "
                                  "die Ausgabe wurde nicht gespeichert.")
                       .arg(field, land));
        }
        return Num::of(value);
    }
    Num derived_rate(const QString& field, Money value) {
        // Refuses a derived rate that came out 0 or negative after rounding, before anything
        // divides by it.
        if (!(value > Money()))
            refuse(QStringLiteral("Der aus den Beträgen berechnete Umrechnungskurs '%1' ist nicht "
                                  "größer als 0.\r\nBitte prüfen Sie die Beträge; die Ausgabe "
                                  "wurde nicht gespeichert.")
                       .arg(field));
        return value.num();
    }

    void keys();
    void changes();
    void hotel_country();
    void rate_set();
    void default_vat();
    void conversion();
    void home_only();
    bool vat_split(bool rech);
    void hotel_meals();
    void hospitality();

    DataModule& dm_;
    Cursor& a_;
    Benutzer u_;
    QString P_;
    Gemerkt* rem_ = nullptr;
    bool edit_ = false;
    bool fresh_[2][2]; // [cash, invoice][national, Euro]: computed now or changed by the user
    // Set by the cash split. When the cash pair left a VAT amount, the invoice pair is not split,
    // since both pairs share the MwStDM and MwStEU fields.
    bool cash_vat_set_ = false;
    Station station_;
    Spesensatz rs_;
};

void Posting::run() {
    // The steps depend on their order. The station gives the country for the rate set, and the
    // rate set gives the conversion rates and default VAT rate that conversion needs. Conversion
    // and home_only fill both columns, which hotel_meals caps by and hospitality reduces. The
    // fresh_ flags updated on the way decide what hospitality takes the self-share off.
    keys();
    station_ = find_station(dm_, a_.value(u"ReiseStation_ID"));
    // Without a station, the user's home country is used for the rate set.
    if (!station_.found)
        station_.Land = u_.Inland;
    if (edit_)
        changes();
    if (a_.as_int(u"Typ") == kHotel)
        hotel_country();
    rate_set();
    default_vat();
    conversion();
    home_only();
    hotel_meals();
    hospitality();
}

// 1. Keys from the main window's trip, station and page.
void Posting::keys() {
    if (null(QStringLiteral("Reise_ID")) && dm_.T_Reise1.is_open() && dm_.T_Reise1.row_id() != 0)
        a_.set_value(u"Reise_ID", dm_.T_Reise1.value(u"Reise_ID"));
    if (null(QStringLiteral("ReiseStation_ID")) && dm_.T_ReiseStation1.is_open() &&
        dm_.T_ReiseStation1.row_id() != 0)
        a_.set_value(u"ReiseStation_ID", dm_.T_ReiseStation1.value(u"ReiseStation_ID"));
    // aktueller_typ is the type of the page last chosen through get_ausgaben_typ, 10 until then.
    if (null(QStringLiteral("Typ")))
        a_.set_value(u"Typ", calc_state(dm_).aktueller_typ);
}

// 2. What the user changed empties what was derived from it.
void Posting::changes() {
    // Only the first matching group below is handled. A changed cash amount or rate wins over a
    // changed invoice amount, then the VAT rate, then the VAT amounts, then the converted amounts.
    // The later steps recompute the emptied fields.
    if (changed(zBetrag_bar) || changed(zUmrech_kurs)) {
        clear({u"BetragDM_bar", u"BetragEU_bar", u"MwStDM", u"MwStEU"});
    } else if (changed(zBetrag_Rech)) {
        clear({u"BetragDM_Rech", u"BetragEU_Rech", u"MwStDM", u"MwStEU"});
    } else if (changed(zMwSt)) {
        clear({u"MwStDM", u"MwStEU"});
    } else if (changed(zMwStDM) || changed(zMwStEU)) {
        clear({u"MwSt"});
    } else if (changed(zBetragDM_bar) || changed(zBetragEU_bar) || changed(zBetragDM_Rech) ||
               changed(zBetragEU_Rech)) {
        // A converted amount was changed by hand, so the receipt's amounts follow from the primary
        // column at its rate. For example, a Euro user's BetragEU_bar 10 at Umrech_kurs_EU 1.5
        // gives Betrag_bar 15, and the VAT amounts are redone.
        const Num rate =
            n(u_.Euro ? QStringLiteral("Umrech_kurs_EU") : QStringLiteral("Umrech_kurs"));
        set(QStringLiteral("Betrag_bar"), (m(betrag(u_.Euro, false)).num() * rate).to_double());
        set(QStringLiteral("Betrag_Rech"), (m(betrag(u_.Euro, true)).num() * rate).to_double());
        clear({u"MwStDM", u"MwStEU"});
    }
}

// 3. The country of a hotel: its own when a rate set exists for it, else the station's.
void Posting::hotel_country() {
    const QString land = a_.as_string(u"Land").trimmed();
    if (land.isEmpty()) {
        a_.set_value(u"Land", station_.Land);
    } else {
        a_.set_value(u"Land", land.toUpper());
        const QDate datum = a_.as_date(u"Datum");
        if (!get_Spesensatz(dm_, land.toUpper(), datum))
            a_.set_value(u"Land", station_.Land);
    }
    rate_filter_off(dm_);
}

// 4. Conversion rates of the station's country on the receipt's day.
void Posting::rate_set() {
    const QDate datum = a_.as_date(u"Datum");
    // A receipt without a valid date is looked up on the station's end date, and a failed lookup
    // is retried on that date too.
    if (!get_Spesensatz(dm_, station_.Land, datum.isValid() ? datum : station_.Datum_bis))
        get_Spesensatz(dm_, station_.Land, station_.Datum_bis);
    rs_ = current_Spesensatz(dm_);
    if (rs_.found) {
        // The rates are copied from T_Spesen1's current record. Without a rate set both are
        // emptied, so a receipt that then counts as being in the rate set's currency is refused by
        // usable_rate once it holds an amount.
        a_.set_value(u"Umrech_kurs", dm_.T_Spesen1.value(u"Umrech_kurs"));
        a_.set_value(u"Umrech_kurs_EU", dm_.T_Spesen1.value(u"Umrech_kurs_EU"));
    } else {
        clear({u"Umrech_kurs", u"Umrech_kurs_EU"});
    }
    if (a_.as_string(u"Waehrung").isEmpty())
        a_.set_value(u"Waehrung", rs_.found ? QVariant(rs_.Waehrung) : QVariant());
}

// 5. The country's VAT rate for a receipt without one.
void Posting::default_vat() {
    // Skipped when the receipt already has a VAT rate, or has a VAT amount in the primary column,
    // from which vat_split derives the rate instead.
    if (!null(QStringLiteral("MwSt")) || !m(mwst(u_.Euro)).is_zero())
        return;
    const int typ = a_.as_int(u"Typ");
    if (typ == kHotel) {
        if (rs_.MwStHotel > 0)
            set(QStringLiteral("MwSt"), rs_.MwStHotel);
    } else if (typ == kTanken || typ == kParken || typ == kTickets || typ == kBewirtung ||
               typ == kSonstiges) {
        if (rs_.MwSt > 0)
            set(QStringLiteral("MwSt"), rs_.MwSt);
    }
}

// The VAT contained in the primary amount of a pair, or the rate from a VAT amount; true when
// it left a VAT amount.
bool Posting::vat_split(bool rech) {
    const Money b = m(betrag(u_.Euro, rech));
    const Money v = m(mwst(u_.Euro));
    const double r = d(QStringLiteral("MwSt"));
    const Num f = Num::exact(u_.f);
    // With a rate but no amount, the VAT contained in the gross amount is b − b·100/(r+100),
    // rounded to cents; e.g. b 119 at r 19 gives 19. The other column's VAT amount is the primary
    // one scaled by the currency factor u_.f.
    if (r > 0 && v.is_zero()) {
        const Num bn = b.num();
        const Money vp = round_div100((bn - bn * 100 / (Num::of(r) + 100)) * 100);
        set(mwst(u_.Euro), vp);
        set(mwst(!u_.Euro), round_div100(vp.num() * f));
    } else if (!(r > 0) && v > Money() && v < b) {
        const Num rate = v.num() * 1000 / (b - v).num();
        set(QStringLiteral("MwSt"), double(round_half_even(rate)) / 10);
        set(mwst(!u_.Euro), round_div100(v.num() * f));
    }
    return !m(mwst(u_.Euro)).is_zero();
}

// 6. Conversion into the currency pair.
void Posting::conversion() {
    // The currencies are compared case-insensitively. With no rate set found, the rate set's
    // currency is empty.
    const bool same = a_.as_string(u"Waehrung").toUpper() == rs_.Waehrung.toUpper();
    const Num kurs = Num::of(u_.Eurokurs);
    // The cash pair is split first, and the invoice pair only when cash left no VAT amount.
    auto split = [&](bool rech) {
        if (!rech)
            cash_vat_set_ = vat_split(false);
        else if (!cash_vat_set_)
            vat_split(true);
    };
    if (same) {
        // For a receipt in the rate set's currency, each given amount is divided by both rates;
        // e.g. 150 at Umrech_kurs 1.5 gives 100.00. The rates are checked only when an amount
        // needs them.
        for (bool rech : {false, true}) {
            const QString amount =
                rech ? QStringLiteral("Betrag_Rech") : QStringLiteral("Betrag_bar");
            if (null(amount))
                continue;
            const Num dm_rate =
                usable_rate(QStringLiteral("Umrech_kurs"), d(QStringLiteral("Umrech_kurs")));
            const Num eu_rate =
                usable_rate(QStringLiteral("Umrech_kurs_EU"), d(QStringLiteral("Umrech_kurs_EU")));
            // To the cent, so that the lines shown add up to the totals.
            set(betrag(false, rech), Money::of(n(amount) / dm_rate).round_cents());
            set(betrag(true, rech), Money::of(n(amount) / eu_rate).round_cents());
            // Both columns were just computed from the receipt's amount, so a percentage
            // self-share is taken off both again.
            fresh_[rech][0] = fresh_[rech][1] = true;
            split(rech);
        }
        return;
    }
    // For a Euro user with a foreign currency, the first pair holding both the receipt's amount
    // and a Euro amount yields the rates, and the loop returns after it. For example, 150 against
    // a Euro amount of 100 gives Umrech_kurs_EU 1.50; at Eurokurs 2, Umrech_kurs is 0.75 and the
    // national amount is 150 / 0.75 = 200.
    if (u_.Euro) {
        for (bool rech : {false, true}) {
            const QString amount =
                rech ? QStringLiteral("Betrag_Rech") : QStringLiteral("Betrag_bar");
            const Money eu = m(betrag(true, rech));
            if (d(amount) == 0 || eu.is_zero())
                continue;
            // Both the receipt's amount and the Euro amount were given: the rates follow.
            const Money rate_eu = round_div100(n(amount) * 100 / eu.num());
            set(QStringLiteral("Umrech_kurs_EU"), rate_eu.to_double());
            const Num ruek = derived_rate(QStringLiteral("Umrech_kurs_EU"), rate_eu);
            const Money rate_dm = round_div100(ruek * 100 / kurs);
            set(QStringLiteral("Umrech_kurs"), rate_dm.to_double());
            const Num uk = derived_rate(QStringLiteral("Umrech_kurs"), rate_dm);
            set(betrag(false, rech), round_div100(n(amount) * 100 / uk));
            // Converted with a rate taken from the Euro amount: reduced when that one is new.
            fresh_[rech][0] = fresh_[rech][1];
            split(rech);
            return;
        }
        // Only the receipt's amount: it is taken as a Euro amount.
        for (bool rech : {false, true}) {
            const QString amount =
                rech ? QStringLiteral("Betrag_Rech") : QStringLiteral("Betrag_bar");
            if (d(amount) != 0 && m(betrag(true, rech)).is_zero()) {
                set(betrag(true, rech), Money::of(n(amount)));
                fresh_[rech][1] = true;
                split(rech);
            }
        }
        // The amounts now stand in the Euro column only. With the receipt's amounts emptied,
        // home_only fills the national column from them.
        clear({u"Betrag_bar", u"Betrag_Rech", u"Umrech_kurs", u"Umrech_kurs_EU"});
        return;
    }
    // For a national user with a foreign currency, only the cash pair derives rates. For example,
    // 150 against BetragDM_bar 200 gives Umrech_kurs 0.75, which at Eurokurs 2 gives
    // Umrech_kurs_EU 1.50 and BetragEU_bar 100.
    const Money dmb = m(QStringLiteral("BetragDM_bar"));
    if (d(QStringLiteral("Betrag_bar")) != 0 && !dmb.is_zero()) {
        const Money rate_dm = round_div100(n(QStringLiteral("Betrag_bar")) * 100 / dmb.num());
        set(QStringLiteral("Umrech_kurs"), rate_dm.to_double());
        const Num uk = derived_rate(QStringLiteral("Umrech_kurs"), rate_dm);
        const Money rate_eu = round_div100(kurs * uk * 100);
        set(QStringLiteral("Umrech_kurs_EU"), rate_eu.to_double());
        const Num ruek = derived_rate(QStringLiteral("Umrech_kurs_EU"), rate_eu);
        set(QStringLiteral("BetragEU_bar"),
            round_div100(n(QStringLiteral("Betrag_bar")) * 100 / ruek));
        // Converted with a rate taken from the national amount: reduced when that one is new.
        fresh_[0][1] = fresh_[0][0];
        split(false);
        return;
    }
    // The amount is taken as a national amount.
    for (bool rech : {false, true}) {
        const QString amount = rech ? QStringLiteral("Betrag_Rech") : QStringLiteral("Betrag_bar");
        if (!null(amount) && null(betrag(false, rech))) {
            set(betrag(false, rech), Money::of(n(amount)));
            fresh_[rech][0] = true;
        }
    }
    clear({u"Betrag_bar", u"Umrech_kurs", u"Umrech_kurs_EU"});
}

// 7. Amounts given in the home currencies only: the other column follows.
void Posting::home_only() {
    // kurs is greater than 0, because read_Benutzer replaces any other rate by 1.
    const Num kurs = Num::of(u_.Eurokurs);
    for (bool rech : {false, true}) {
        // Only pairs whose receipt amount is empty are handled, as after the conversion cleared
        // it. The derived column counts as fresh exactly when its source does.
        if (!null(rech ? QStringLiteral("Betrag_Rech") : QStringLiteral("Betrag_bar")))
            continue;
        if (u_.Euro && !null(betrag(true, rech))) {
            set(betrag(false, rech), Money::of(m(betrag(true, rech)).num() * kurs));
            fresh_[rech][0] = fresh_[rech][1];
        } else if (!u_.Euro && !null(betrag(false, rech))) {
            set(betrag(true, rech), Money::of(m(betrag(false, rech)).num() / kurs));
            fresh_[rech][1] = fresh_[rech][0];
        }
    }
}

// 8. Meals included in a hotel bill.
void Posting::hotel_meals() {
    const int k1 = a_.as_int(u"Anz_Ue_Frueh_Pausch"), k2 = a_.as_int(u"Anz_Ue_Mittag_Pausch"),
              k3 = a_.as_int(u"Anz_Ue_Abend_Pausch");
    if (k1 + k2 + k3 < 1) {
        set(QStringLiteral("EssenBetrag"), Money());
        set(QStringLiteral("EssenBetrag_EU"), Money());
        return;
    }
    const QString land = a_.as_string(u"Land");
    // Looked up for the receipt's own Land, which hotel_country set for hotels, on the receipt's
    // day.
    get_Spesensatz(dm_, land, a_.as_date(u"Datum"));
    const Spesensatz h = current_Spesensatz(dm_);
    if (land != u_.Inland) {
        // Abroad, each meal is a percentage of the 24-hour allowance; e.g. an allowance of 40 with
        // one breakfast at 20 % gives 8.
        auto abroad = [&](bool eu) {
            const Num base = h.ab_24.in(eu).num();
            return Money::of(base * k1 * Num::of(h.Ue_Frueh_Pausch_Aus) / 100 +
                             base * k2 * Num::of(h.Ue_Mittag_Pausch_Aus) / 100 +
                             base * k3 * Num::of(h.Ue_Abend_Pausch_Aus) / 100);
        };
        set(QStringLiteral("EssenBetrag"), abroad(false));
        set(QStringLiteral("EssenBetrag_EU"), abroad(true));
        return;
    }
    auto home = [&](bool eu) {
        return Money::of(h.Ue_Frueh_Pausch_In.in(eu).num() * k1 +
                         h.Ue_Mittag_Pausch_In.in(eu).num() * k2 +
                         h.Ue_Abend_Pausch_In.in(eu).num() * k3);
    };
    // At home, the fixed meal amounts are capped at the receipt's total of cash and invoice in
    // each column. The Euro column is not capped when volle_Frstpausch is set.
    const Money limit_dm = m(QStringLiteral("BetragDM_bar")) + m(QStringLiteral("BetragDM_Rech"));
    const Money limit_eu = m(QStringLiteral("BetragEU_bar")) + m(QStringLiteral("BetragEU_Rech"));
    set(QStringLiteral("EssenBetrag"), std::min(home(false), limit_dm));
    set(QStringLiteral("EssenBetrag_EU"),
        u_.volle_Frstpausch ? home(true) : std::min(home(true), limit_eu));
}

// 9. The traveller's own share of a hospitality meal.
void Posting::hospitality() {
    QString sb = a_.as_string(u"Bewirtung_SB");
    // Only frueh, mittag and abend are kept; any other text is emptied in the receipt too.
    if (!sb.isEmpty() && sb != u"frueh" && sb != u"mittag" && sb != u"abend") {
        sb.clear();
        a_.clear(u"Bewirtung_SB");
    }
    if (sb.isEmpty()) {
        set(QStringLiteral("BewirtungBetrag"), Money());
        set(QStringLiteral("BewirtungBetrag_EU"), Money());
        return;
    }
    // Uses the station's country, unlike hotel_meals, which uses the receipt's Land.
    get_Spesensatz(dm_, station_.Land, a_.as_date(u"Datum"));
    const Spesensatz h = current_Spesensatz(dm_);
    // For a percentage self-share, p % of each column's cash-plus-invoice total is taken off the
    // amounts themselves: from the cash pair when it holds anything, else from the invoice pair.
    // For example, p 20 and a cash amount of 100 leave 80. The hospitality amounts are then 0,
    // since the share is already off the amounts.
    if (u_.Proz_Bew_SB) {
        const Num p = Num::of(h.Bewirtung_SB_Proz);
        const Money s = Money::of(
            p * (m(QStringLiteral("BetragDM_bar")) + m(QStringLiteral("BetragDM_Rech"))).num() /
            100);
        const Money se = Money::of(
            p * (m(QStringLiteral("BetragEU_bar")) + m(QStringLiteral("BetragEU_Rech"))).num() /
            100);
        // Whether the receipt is reduced already belongs to the receipt: a stored receipt
        // without a self-share was not, even when its amounts stay as they were.
        const bool stored_without = rem_ && rem_->Bewirtung_SB != u"frueh" &&
                                    rem_->Bewirtung_SB != u"mittag" &&
                                    rem_->Bewirtung_SB != u"abend";
        auto reduce = [&](bool rech) {
            // An amount reduced by an earlier save and unchanged since is not reduced again.
            if (fresh_[rech][0] || stored_without)
                set(betrag(false, rech), m(betrag(false, rech)) - s);
            if (fresh_[rech][1] || stored_without)
                set(betrag(true, rech), m(betrag(true, rech)) - se);
        };
        if (m(QStringLiteral("BetragEU_bar")) + m(QStringLiteral("BetragDM_bar")) > Money())
            reduce(false);
        else if (m(QStringLiteral("BetragEU_Rech")) + m(QStringLiteral("BetragDM_Rech")) > Money())
            reduce(true);
        // A default assignment text naming the percentage is written only when none is set.
        if (a_.as_string(u"Zuordnung").isEmpty())
            a_.set_value(u"Zuordnung", QStringLiteral("Selbstbeteilig.: ") +
                                           number_text(h.Bewirtung_SB_Proz) + QStringLiteral(" %"));
        set(QStringLiteral("BewirtungBetrag"), Money());
        set(QStringLiteral("BewirtungBetrag_EU"), Money());
        return;
    }
    // Otherwise the share is the chosen meal's percentage of the 24-hour allowance, or, when
    // Bewirtung_SB_Neu is not set, the rate set's fixed amount for that meal.
    if (h.Bewirtung_SB_Neu) {
        const double pct = sb == u"frueh"    ? h.Ue_Frueh_Pausch_Aus
                           : sb == u"mittag" ? h.Ue_Mittag_Pausch_Aus
                                             : h.Ue_Abend_Pausch_Aus;
        set(QStringLiteral("BewirtungBetrag"), Money::of(h.ab_24.dm.num() * Num::of(pct) / 100));
        set(QStringLiteral("BewirtungBetrag_EU"), Money::of(h.ab_24.eu.num() * Num::of(pct) / 100));
        return;
    }
    const Twin& fixed = sb == u"frueh"    ? h.Frueh_Pausch
                        : sb == u"mittag" ? h.Mittag_Pausch
                                          : h.Abend_Pausch;
    set(QStringLiteral("BewirtungBetrag"), fixed.dm);
    set(QStringLiteral("BewirtungBetrag_EU"), fixed.eu);
}

} // namespace

int get_ausgaben_typ(DataModule& dm, int page) {
    CalcState& st = calc_state(dm);
    // Pages 0 to 7 give types 10 to 80; e.g. page 2 gives 30. Any other page leaves the current
    // type unchanged and only returns it.
    if (page >= 0 && page <= 7)
        st.aktueller_typ = 10 * (page + 1);
    return st.aktueller_typ;
}

void merke_Ausgabe(DataModule& dm, const Cursor& a) {
    Gemerkt g;
    // The row is 0 for an insert, matching the Posting constructor's test. A receipt remembered
    // again replaces the earlier entry of its cursor.
    g.insert = a.state() == Cursor::State::Insert;
    g.row = g.insert ? 0 : a.row_id();
    g.Waehrung = a.as_string(u"Waehrung");
    g.Bewirtung_SB = a.as_string(u"Bewirtung_SB");
    for (int k = 0; k < Gemerkt::kZahlen; ++k) {
        const QVariant v = a.value(gemerkt_names()[k]);
        g.da[k] = v.isValid();
        if (g.da[k])
            g.zahlen[k] = float(v.toDouble());
    }
    calc_state(dm).gemerkt[&a] = std::move(g);
}

void buche_Ausgabe(DataModule& dm, Cursor& a) {
    const QVector<QVariant> before = a.values(); // shared until the posting changes a value
    auto restore = [&] {
        for (int i = 0; i < a.field_count(); ++i)
            if (a.def().fields[i].type != FieldType::AutoInc && a.value(i) != before[i])
                a.set_value(i, before[i]);
    };
    // Only Refused and std::domain_error are handled here. The values the posting changed are put
    // back, auto-increment fields are left alone, and abort_operation ends the store.
    try {
        Posting(dm, a).run();
    } catch (const Refused&) {
        restore();
        abort_operation();
    } catch (const std::domain_error&) {
        restore();
        dm.port().message(
            kFehler,
            QStringLiteral("Die Ausgabe kann nicht umgerechnet werden (Division durch "
                           "0); sie wurde nicht gespeichert."),
            Buttons::Ok);
        abort_operation();
    }
}

bool poste_Ausgabe(DataModule& dm, Cursor& a) {
    // With its events on, T_Ausgaben1 runs buche_Ausgabe itself before posting and drops the
    // remembered values in its after_post handler. Calling it here as well would run the posting
    // twice.
    if (&a == &dm.T_Ausgaben1 && a.events_enabled())
        return a.post();
    try {
        buche_Ausgabe(dm, a);
    } catch (const Abort&) {
        return false;
    }
    if (!a.post())
        return false;
    // On this path the remembered values are dropped here. The page hook, flush and finished hook
    // of the event path are not run.
    calc_state(dm).gemerkt.erase(&a);
    return true;
}

} // namespace velunda
