/*
 * Turns one trip with its stations and receipts into DATEV bookings, each debiting an account
 * against the payout account or the invoice account. of_trip reads the stations into a map by
 * ReiseStation_ID, walks the receipts in entry order and books each one through receipt. It then
 * adds the trip-level overnight lump sum, the meal allowance, the mileage and the advance. Every
 * booking passes through add, which drops zero amounts and keeps a running balance of the payout
 * account for the export to compare with the trip's payout. round_to_cents runs afterwards on the
 * finished trip. The stations_ and receipts_ cursors are opened and closed within each of_trip
 * call.
 */
#include "datev_bookings.h"

#include "base.h"
#include "datamodule.h"
#include "datev_format.h"

#include <cmath>
#include <map>

namespace velunda {

namespace {

enum Purpose {
    kTanken,
    kHotel,
    kNebenkosten, // parking and other receipts
    kTickets,
    kBewirtung,
    kBewirtungNichtAbziehbar,
    kVerpflegung,
    kKilometer,
    kUebernachtungPauschal,
    kVorschuss,
    kPurposes
};

// Accounts of the standard charts: employee SKR03, entrepreneur SKR03, employee SKR04,
// entrepreneur SKR04.
const char* const kAccounts[kPurposes][4] = {
    {"4530", "4530", "6530", "6530"}, // Laufende Kfz-Betriebskosten (company car)
    {"4666", "4676", "6660", "6680"}, // Übernachtungsaufwand
    {"4660", "4676", "6650", "6680"}, // Reisekosten / Reisenebenkosten
    {"4663", "4673", "6663", "6673"}, // Fahrtkosten
    {"4650", "4650", "6640", "6640"}, // Bewirtungskosten
    {"4654", "4654", "6644", "6644"}, // nicht abzugsfähige Bewirtungskosten
    {"4664", "4674", "6664", "6674"}, // Verpflegungsmehraufwand
    {"4668", "4673", "6668", "6673"}, // Kilometergeld
    {"4666", "4676", "6660", "6680"}, // Übernachtungspauschale
    {"1530", "1530", "1340", "1340"}, // Forderungen gegen Personal
};

// Maps the receipt type to a purpose: 10 is fuel, 20 hotel, 40 tickets and 50 hospitality. Every
// other type, e.g. 30 or 60, is booked as Nebenkosten.
Purpose purpose_of(int typ) {
    switch (typ) {
    case 10:
        return kTanken;
    case 20:
        return kHotel;
    case 40:
        return kTickets;
    case 50:
        return kBewirtung;
    default:
        return kNebenkosten;
    }
}

// The VAT rate is a double, so 7 and 19 are matched within 1e-9 rather than with ==.
bool is_rate(double mwst, double rate) {
    return std::fabs(mwst - rate) < 1e-9;
}

// "16.03.2026", "16.-18.03.2026", "30.03.-02.04.2026" or "30.12.2025-02.01.2026".
QString period_text(const QDate& von, const QDate& bis) {
    // A single valid date or a one-day trip prints just that date. A missing end date uses the
    // start date, and a missing start date uses the end date.
    if (!von.isValid() || !bis.isValid() || von == bis)
        return format_date(von.isValid() ? von : bis);
    if (von.year() != bis.year())
        return format_date(von) + u'-' + format_date(bis);
    if (von.month() != bis.month())
        return von.toString(QStringLiteral("dd.MM.")) + u'-' + format_date(bis);
    return von.toString(QStringLiteral("dd.")) + u'-' + format_date(bis);
}

// Each part is trimmed and blank parts are left out, e.g. {" Max", "", "Muster "} gives "Max
// Muster" without a double space.
QString joined(std::initializer_list<QString> parts) {
    QStringList l;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            l << p.trimmed();
    return l.join(u' ');
}

// The VAT contained in a gross amount at a rate, to the cent, as the expense posting splits it.
Money contained_vat(Money gross, double rate) {
    const Num b = gross.num();
    const Num r = Num::of(rate);
    // gross − gross·100/(rate+100) is the VAT part, and multiplying by 100 turns it into cents,
    // rounded half to even. For 119.00 at 19 %: 119 − 100 = 19, which gives 1900 cents.
    return Money::cents(round_half_even((b - b * 100 / (r + 100)) * 100));
}

} // namespace

struct DatevBookings::Station {
    QString kostenstelle, reiseziel, kunde, land;
    bool ue_pauschale = false;
};

// payout_ is formatted to the Sachkonten length once, so add can compare account strings directly.
DatevBookings::DatevBookings(DataModule& dm, const DatevSettings& s, bool include_invoices)
    : dm_(dm), s_(s), invoices_(include_invoices),
      payout_(datev::account(payout_account(s), s.sachkontenlaenge)), stations_(dm.engine),
      receipts_(dm.engine) {
    // The traveller and the home country come from T_Stamm1 at its current position, so the cursor
    // must stand on the exported user when this object is constructed.
    Cursor& u = dm.T_Stamm1;
    inland_ = u.as_string(u"Inland").trimmed().toUpper();
    // Without an entered home country "D" is used. receipt grants BU keys only to receipts from
    // this country.
    if (inland_.isEmpty())
        inland_ = QStringLiteral("D");
    reisender_ = joined({u.as_string(u"Vorname"), u.as_string(u"Name")});
    stations_.set_path(dm.table_path(Table::ReiseStation));
    stations_.set_index_fields(QStringLiteral("auton"));
    receipts_.set_path(dm.table_path(Table::Ausgaben));
    receipts_.set_index_fields(QStringLiteral("auton"));
}

QString DatevBookings::account(int purpose) const {
    // The column is chosen as follows: SKR04 adds 2 and an entrepreneur adds 1, e.g. an SKR04
    // entrepreneur reads column 3.
    const int column = (s_.skr04 ? 2 : 0) + (s_.unternehmer ? 1 : 0);
    return datev::account(QString::fromLatin1(kAccounts[purpose][column]), s_.sachkontenlaenge);
}

void DatevBookings::add(DatevTrip& t, DatevBooking b) {
    // Zero amounts are never kept, so callers may pass lump sums that did not apply.
    if (b.betrag.is_zero())
        return;
    // A text over 60 characters only adds a note here; the booking's text itself is stored
    // unchanged.
    if (b.text.size() > 60)
        t.notes << QStringLiteral("Reise %1, %2: Buchungstext auf 60 Zeichen gekürzt.")
                       .arg(t.reise_id)
                       .arg(datev::belegfeld(b.beleg));
    // A booking that debits the payout account lowers the balance, and one that credits it raises
    // it. For example, a 50.00 receipt against payout_ adds 50.00, while the employee's advance
    // settlement subtracts its amount.
    if (b.konto == payout_)
        t.balance -= b.betrag;
    if (b.gegenkonto == payout_)
        t.balance += b.betrag;
    t.bookings.push_back(std::move(b));
}

DatevTrip DatevBookings::of_trip(const Cursor& trip) {
    DatevTrip t;
    t.reise_id = trip.as_int(u"Reise_ID");
    const QDate von = trip.as_date(u"Datum_von");
    // A trip without an end date is treated as a one-day trip, both for the period text and for
    // the date of the trip-level bookings.
    const QDate bis = trip.as_date(u"Datum_bis").isValid() ? trip.as_date(u"Datum_bis") : von;
    const bool privat = trip.as_bool(u"Privat");
    const QString rk = QStringLiteral("RK%1").arg(t.reise_id);
    const QVector<std::pair<QString, QString>> info{
        {QStringLiteral("Reise-ID"), QString::number(t.reise_id)},
        {QStringLiteral("Reisender"), reisender_}};

    // Stations in the order of entry; the trip's own bookings carry the first cost centre.
    std::map<int, Station> stations;
    QString trip_kost;
    Money km_rate;
    long long km = 0;
    bool one_rate = true;
    bool any_ue_pauschale = false;
    stations_.set_filter(QStringLiteral("Reise_ID = %1").arg(t.reise_id));
    stations_.open();
    for (stations_.first(); !stations_.eof(); stations_.next()) {
        Station st;
        // Cost centres are cut to kost_laenge; with a length of 0 no cost centre is booked.
        st.kostenstelle = s_.kost_laenge > 0
                              ? stations_.as_string(u"Kostenstelle").trimmed().left(s_.kost_laenge)
                              : QString();
        st.reiseziel = stations_.as_string(u"Reiseziel");
        st.kunde = stations_.as_string(u"Kunde");
        st.land = stations_.as_string(u"Land").trimmed().toUpper();
        st.ue_pauschale = stations_.as_bool(u"Ue_Pauschale");
        any_ue_pauschale = any_ue_pauschale || st.ue_pauschale;
        // The trip-level bookings take the first non-empty cost centre in entry order.
        if (trip_kost.isEmpty())
            trip_kost = st.kostenstelle;
        // Only stations with a km allowance count towards mileage. Their distances add up, and
        // one_rate turns false as soon as two such stations carry different rates.
        if (!Money::of(stations_.value(u"km-Geld_EU")).is_zero()) {
            km += stations_.as_int(u"Entfernung");
            const Money rate = Money::of(stations_.value(u"km_Pauschale_EU"));
            one_rate = one_rate && (km_rate.is_zero() || km_rate == rate);
            km_rate = rate;
        }
        if (!stations_.is_null(u"ReiseStation_ID"))
            stations.emplace(stations_.as_int(u"ReiseStation_ID"), st);
    }

    // Receipts paid in cash (and by invoice on request), as the trip calculation counts them.
    Money hotel_cash, booked_nights;
    bool any_booked_night = false;
    receipts_.set_filter(QStringLiteral("Reise_ID = %1").arg(t.reise_id));
    receipts_.open();
    for (receipts_.first(); !receipts_.eof(); receipts_.next()) {
        const int typ = receipts_.as_int(u"Typ");
        if (receipts_.is_null(u"ReiseStation_ID"))
            continue;
        const auto st = stations.find(receipts_.as_int(u"ReiseStation_ID"));
        if (st == stations.end())
            continue; // a receipt of a deleted station counts no more
        // Type 80 rows are booked-night lump sums. They are summed here and not booked receipt by
        // receipt.
        if (typ == 80) {
            any_booked_night = true;
            booked_nights += Money::of(receipts_.value(u"BetragEU_bar"));
            continue;
        }
        // Only non-null types from 10 to 60 in steps of ten go on to be booked.
        if (receipts_.is_null(u"Typ") || typ < 10 || typ > 60 || typ % 10 != 0)
            continue;
        // Hotel bills of a station with the overnight lump sum, and on a private trip, are no
        // part of the payout.
        if (typ == 20 && (st->second.ue_pauschale || privat))
            continue;
        // The hotel bills still counted are summed, so the overnight lump sum can be derived as
        // the hotel total minus these bills.
        if (typ == 20)
            hotel_cash += Money::of(receipts_.value(u"BetragEU_bar"));
        // When Firmen_PKW is not set, the fuel receipt is skipped. A note is left only when its
        // cash amount is non-zero.
        if (typ == 10 && !trip.as_bool(u"Firmen_PKW")) {
            if (!Money::of(receipts_.value(u"BetragEU_bar")).is_zero())
                t.notes << QStringLiteral("Reise %1: Tankbeleg %2 nicht übergeben (mit dem "
                                          "Kilometergeld abgegolten).")
                               .arg(t.reise_id)
                               .arg(receipts_.as_string(u"BelegNr"));
            continue;
        }
        receipt(t, trip, st->second);
    }

    const QString zeitraum = period_text(von, bis);
    // Overnight lump sums: the booked rows, or what the hotel total holds beyond the bills.
    Money nights;
    // A private trip books no overnight lump sum. Booked type-80 rows take precedence; otherwise,
    // e.g. Summe_EU_Hotel_bar 120.00 with 80.00 of counted bills gives 40.00.
    if (!privat) {
        if (any_booked_night)
            nights = booked_nights;
        else if (any_ue_pauschale)
            nights = Money::of(trip.value(u"Summe_EU_Hotel_bar")) - hotel_cash;
    }
    if (!nights.is_zero() && s_.unternehmer)
        t.notes << QStringLiteral("Reise %1: Übernachtungspauschale eines Unternehmers, bitte mit "
                                  "dem Steuerberater klären.")
                       .arg(t.reise_id);
    add(t, {nights, account(kUebernachtungPauschal), payout_, QString(), bis,
            rk + QStringLiteral("-UE"), QStringLiteral("Übernachtungspauschale ") + zeitraum,
            trip_kost, info});

    // The allowance after the meal deductions, as the payout counts it.
    const Money netto = Money::of(trip.value(u"Spesen_EU")) -
                        Money::of(trip.value(u"Essen_Pausch_EU")) -
                        Money::of(trip.value(u"Ue_Essen_Pausch_EU")) -
                        Money::of(trip.value(u"Bewirtungs_Pausch_EU"));
    // Meal deductions larger than the allowance give a negative net, which is floored to 0 and
    // then dropped by add.
    add(t, {std::max(netto, Money()), account(kVerpflegung), payout_, QString(), bis,
            rk + QStringLiteral("-V"), QStringLiteral("Verpflegungsmehraufwand ") + zeitraum,
            trip_kost, info});

    const Money km_geld = Money::of(trip.value(u"km-Geld_EU"));
    QString km_text = QStringLiteral("Kilometergeld %1 km").arg(km);
    // The rate is shown in the text only when km × rate equals the booked allowance exactly, e.g.
    // 250 km × 0.30 = 75.00.
    if (one_rate && !km_rate.is_zero() && Money::of(Num(km) * km_rate.num()) == km_geld)
        km_text += QStringLiteral(" x ") + km_rate.text(2) + QStringLiteral(" EUR");
    add(t, {km_geld, account(kKilometer), payout_, QString(), bis, rk + QStringLiteral("-K"),
            km_text, trip_kost, info});

    // The advance was paid out earlier against the employee's account; an entrepreneur's
    // advance is no claim of the business, so his payout account holds what he paid privately.
    const Money vorschuss = Money::of(trip.value(u"Vorschuss_EU"));
    t.expected = Money::of(trip.value(u"Auszahlungssumme_EU"));
    // For an employee the advance is settled by debiting payout_ and crediting the advance
    // account, which lowers the balance. For an entrepreneur the advance is added to expected
    // instead.
    if (s_.unternehmer)
        t.expected += vorschuss;
    else
        add(t, {vorschuss, payout_, account(kVorschuss), QString(), bis, rk + QStringLiteral("-VS"),
                QStringLiteral("Verrechnung Reisekostenvorschuss"), QString(), info});
    stations_.close();
    receipts_.close();
    return t;
}

void DatevBookings::receipt(DatevTrip& t, const Cursor& trip, const Station& st) {
    const Cursor& r = receipts_;
    const int typ = r.as_int(u"Typ");
    const Purpose purpose = purpose_of(typ);
    QString land = r.as_string(u"Land").trimmed().toUpper();
    if (land.isEmpty())
        land = st.land;
    const double mwst = r.as_float(u"MwSt");
    // Input tax only from German VAT (DATEV keys 8 = 7 %, 9 = 19 %).
    QString bu;
    // BU key 8 or 9 is set only for home-country receipts with a rate. Any other non-zero rate is
    // passed without a key, and a note records it.
    if (land == inland_ && !r.is_null(u"MwSt") && mwst != 0) {
        if (is_rate(mwst, 7))
            bu = QStringLiteral("8");
        else if (is_rate(mwst, 19))
            bu = QStringLiteral("9");
        else
            t.notes << QStringLiteral("Reise %1: Beleg %2 mit %3 % MwSt ohne BU-Schlüssel "
                                      "übergeben.")
                           .arg(t.reise_id)
                           .arg(r.as_string(u"BelegNr"), r.as_string(u"MwSt"));
    }
    const QDate datum =
        r.as_date(u"Datum").isValid() ? r.as_date(u"Datum") : trip.as_date(u"Datum_bis");
    QString name = r.as_string(u"Name");
    QString zeit = format_date(datum);
    QString suffix;
    const int nights = r.as_int(u"Anz_Uebernachtungen");
    // The stay is counted back from the bill date, e.g. a hotel bill dated 18.03.2026 for 2 nights
    // reads "16.-18.03.2026, 2 Nächte".
    if (typ == 20 && nights > 0 && datum.isValid()) {
        zeit = period_text(datum.addDays(-nights), datum);
        suffix =
            nights == 1 ? QStringLiteral(", 1 Nacht") : QStringLiteral(", %1 Nächte").arg(nights);
    }
    const QString text = joined({name, typ == 50 ? st.kunde : st.reiseziel, zeit}) + suffix;
    const QString beleg = r.is_null(u"BelegNr")
                              ? QStringLiteral("RK%1").arg(t.reise_id)
                              : QStringLiteral("RK%1-%2").arg(t.reise_id).arg(r.as_int(u"BelegNr"));
    const QString waehrung = r.as_string(u"Waehrung").trimmed().toUpper();

    // Books one amount column against gegen. It is called once for cash and, when invoices are
    // included, once more against the invoice account.
    auto book = [&](const char* amount_field, const char* original_field, const QString& gegen) {
        const Money gross = Money::of(r.value(QString::fromLatin1(amount_field)));
        if (gross.is_zero())
            return;
        QVector<std::pair<QString, QString>> info{
            {QStringLiteral("Reise-ID"), QString::number(t.reise_id)},
            {QStringLiteral("Reisender"), reisender_}};
        const QString original_name = QString::fromLatin1(original_field);
        if (!waehrung.isEmpty() && waehrung != u"EUR" && !r.is_null(original_name) &&
            !Money::of(r.value(original_name)).is_zero())
            info.append({QStringLiteral("Originalbetrag"),
                         Money::of(r.value(original_name)).text(2) + u' ' + waehrung});
        add(t, {gross, account(purpose), gegen, bu, datum, beleg, text, st.kostenstelle, info});
        if (purpose != kBewirtung)
            return;
        // Hospitality: the whole net amount stays on the hospitality account with its input
        // tax; 30 % of it is moved to the non-deductible account.
        const Money rounded = gross.round_cents();
        // Without a BU key the rounded gross amount counts as the net amount.
        const Money netto = bu.isEmpty() ? rounded : rounded - contained_vat(rounded, mwst);
        // The net amount in euros × 30 gives the 30 % share in cents: 100.00 net gives 3000 cents,
        // which is 30.00.
        const Money share = Money::cents(round_half_even(netto.num() * 30));
        // The share debits the non-deductible account and credits hospitality, so the payout
        // balance is untouched.
        add(t, {share, account(kBewirtungNichtAbziehbar), account(kBewirtung), QString(), datum,
                beleg, QStringLiteral("Bewirtung 30 % nicht abzugsfähig"), st.kostenstelle, info});
    };
    book("BetragEU_bar", "Betrag_bar", payout_);
    if (invoices_)
        book("BetragEU_Rech", "Betrag_Rech",
             datev::account(s_.konto_rechnung, s_.sachkontenlaenge));
}

void round_to_cents(DatevTrip& t, const QString& payout) {
    Money balance;
    DatevBooking* largest = nullptr;
    for (DatevBooking& b : t.bookings) {
        // All amounts are rounded first, and the balance is then recomputed from the rounded
        // values instead of being taken from t.balance.
        b.betrag = b.betrag.round_cents();
        // Only credits to the payout account can take the difference. The largest one wins, and
        // the first one wins on a tie.
        if (b.gegenkonto == payout) {
            balance += b.betrag;
            if (!largest || b.betrag > largest->betrag)
                largest = &b;
        }
        if (b.konto == payout)
            balance -= b.betrag;
    }
    // For example, expected 100.00 against a rounded balance of 99.99 puts +0.01 on that booking.
    // Without any credit to payout the difference stays.
    const Money diff = t.expected.round_cents() - balance;
    if (largest && !diff.is_zero())
        largest->betrag += diff;
    // DATEV refuses an amount of 0,00.
    std::erase_if(t.bookings, [](const DatevBooking& b) { return b.betrag.is_zero(); });
}

} // namespace velunda
