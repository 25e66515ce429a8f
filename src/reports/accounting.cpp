/*
 * Builds the printed travel-expense accounting report from run data. For each trip, trip_texts and
 * station_texts turn the trip record and its stations into ready-made texts, picking national or
 * Euro columns by the currency's euro flag, and trip_band and station_band lay them out as bands.
 * The totals become one summary band at the end. Every station asks lookup_Spesensatz for its
 * country name, so building the report moves the shared rate cursor dm.T_Spesen1 and leaves it
 * filtered, with the rate period of the last set found. Grid moves the amount block right in
 * landscape, and a footer legend is tied to the "Mitfahrer" mark that station bands set.
 */
#include "accounting.h"

#include "base.h"
#include "format.h"
#include "layouts.h"
#include "rates.h"

namespace velunda::reports {

namespace {

// Amount text, two spaces, then the currency symbol; every caption value of the summary uses this
// form.
QString with_symbol(Money m, const Currency& c) {
    return amount(m) + QStringLiteral("  ") + c.symbol();
}

// Copies one station into printable texts. Numbers go through int_text and dates through
// date_text. The passenger legend and the mileage-rate text apply only when the trip is not in a
// company car.
AccountingStation station_texts(DataModule& dm, const Rec& trip, const Rec& s, const Currency& c) {
    AccountingStation a;
    a.von = s.date_text("Datum_von");
    a.bis = s.date_text("Datum_bis");
    a.anlass = s.str("Reiseanlass");
    a.km_stand = s.int_text("km-Stand");
    a.entfernung = s.int_text("Entfernung");
    a.kunde = s.str("Kunde");
    a.km_ende = s.int_text("km-Stand_Ende");
    a.privat = s.int_text("Entfernung_Privat");
    a.ziel = s.str("Reiseziel");
    a.kostenstelle = s.str("Kostenstelle");
    // The country name comes from the rate set valid on the trip's end date, not the station's own
    // dates. As a side effect dm.T_Spesen1 is repositioned and filtered, and the current rate
    // period changes.
    a.country = lookup_Spesensatz(dm, s.str("Land"), trip.date("Datum_bis")).Land;
    const bool company_car = trip.flag("Firmen_PKW");
    // With no passengers both passenger texts stay empty, and station_band skips the passenger row
    // by testing mitfahrer_zahl for emptiness.
    if (s.integer("Mitfahrer_Zahl") > 0) {
        a.mitfahrer_zahl = s.int_text("Mitfahrer_Zahl");
        a.mitfahrer_namen = s.str("Mitfahrer_Namen");
        a.legend = !company_car;
    }
    a.bemerkung = s.str("Bemerkung");
    // Two rates produce a two-line text. Example with limit 100.0: "t1 DM/\nab 100 km t2 DM",
    // where t1 and t2 are the fixed texts of the rates. The first arg fills %1 and both %2; the
    // limit is truncated to an integer for %3.
    if (!company_car && s.integer("Entfernung") > 0) {
        const double r1 = s.num(c.euro ? "km_Pauschale_EU" : "km_Pauschale");
        const double r2 = s.num(c.euro ? "km_Pauschale2_EU" : "km_Pauschale2");
        const QString unit = c.euro ? QStringLiteral("€") : QStringLiteral("DM");
        const QString t1 = fixed(Num::of(r1));
        if (r2 != r1) {
            a.rate = QStringLiteral("%1 %2/\nab %3 km %4 %2")
                         .arg(t1, unit)
                         .arg(qint64(s.num("km_Pauschalex1_Limit")))
                         .arg(fixed(Num::of(r2)));
            a.rate_two_lines = true;
        } else {
            a.rate = t1 + u' ' + unit;
        }
    }
    // When the remark is empty but a rate exists, remark_lines("") gives 1, so one row is still
    // reserved. station_band prints the rate only inside a non-zero remark block.
    a.remark_lines = a.bemerkung.isEmpty() && a.rate.isEmpty() ? 0 : remark_lines(a.bemerkung);
    return a;
}

// Gathers the trip row, its notes and its invoice row. The lambda m reads the Euro field name in
// Euro mode and the national one otherwise.
AccountingTrip trip_texts(DataModule& dm, const Rec& t, const Currency& c) {
    AccountingTrip a;
    auto m = [&](const char* dm_name, const char* eu_name) {
        return t.money(c.euro ? eu_name : dm_name);
    };
    a.von = t.date_text("Datum_von");
    a.zeit_von = t.time_text("Zeit_von");
    a.bis = t.date_text("Datum_bis");
    a.zeit_bis = t.time_text("Zeit_bis");
    a.entfernung = t.int_text("Entfernung");
    a.pkw = t.str("PKW");
    a.startort = t.str("Startort");
    a.bemerkung = t.str("Bemerkung");
    a.spesen = cell(m("Spesen", "Spesen_EU"));
    // One amount in the fuel cell, the one the totals count: fuel of a company car, else the
    // mileage allowance.
    a.fuel = cell(t.flag("Firmen_PKW") ? m("Summe_Tanken_bar", "Summe_EU_Tanken_bar")
                                       : m("km-Geld", "km-Geld_EU"));
    a.hotel = cell(m("Summe_Hotel_bar", "Summe_EU_Hotel_bar"));
    a.parken = cell(m("Summe_Parken_bar", "Summe_EU_Parken_bar"));
    a.tickets = cell(m("Summe_Tickets_bar", "Summe_EU_Tickets_bar"));
    a.bewirtung = cell(m("Summe_Bewirtung_bar", "Summe_EU_Bewirtung_bar"));
    a.sonstiges = cell(m("Summe_Sonstiges_bar", "Summe_EU_Sonstiges_bar"));
    a.auszahlung = display(m("Auszahlungssumme", "Auszahlungssumme_EU"));
    a.vorschuss = cell(m("Vorschuss", "Vorschuss_EU"));
    // In Euro mode the unit is " €". Otherwise it is a space plus the currency text held in
    // waehrung.
    const QString unit = c.euro ? QStringLiteral(" €") : u' ' + c.waehrung;

    // "k.Spesen" wins over any meal deduction. The test reads the national columns, while in Euro
    // mode the shown sum adds the two Euro columns. Example: Euro 10 + 5 gives "-" + amount(15) +
    // " €". meal_rows adds two caption lines under the note.
    if (t.flag("keine_Spesen")) {
        a.meal_note = QStringLiteral("k.Spesen");
    } else if (t.money("Essen_Pausch") > Money() || t.money("Bewirtungs_Pausch") > Money()) {
        a.meal_note =
            c.euro
                ? u'-' + amount(t.money("Essen_Pausch_EU") + t.money("Bewirtungs_Pausch_EU")) + unit
                : QStringLiteral("(-") +
                      amount(t.money("Essen_Pausch") + t.money("Bewirtungs_Pausch")) + unit;
        a.meal_rows = true;
    }
    if (!t.flag("Firmen_PKW") && t.integer("Entfernung") > 0)
        a.mileage_note = QStringLiteral("km-Pausch");

    const std::vector<Rec> stations = stations_of(dm, t);
    // A first station flagged for the overnight lump sum wins. Otherwise a positive national
    // Ue_Essen_Pausch prints its amount from the chosen column and reserves one caption row.
    if (!stations.empty() && stations.front().flag("Ue_Pauschale")) {
        a.overnight_note = QStringLiteral("Ü-Pausch.");
    } else if (t.money("Ue_Essen_Pausch") > Money()) {
        a.overnight_note = u'-' + amount(m("Ue_Essen_Pausch", "Ue_Essen_Pausch_EU")) + unit;
        a.overnight_row = true;
    }
    // A trip without a share keeps the whole allowance.
    if (!t.empty("Spesen_Prozent") && t.integer("Spesen_Prozent") != 100) {
        const Money full = m("Spesen", "Spesen_EU") + m("Spesen_offen", "Spesen_EU_offen");
        a.share_note = t.int_text("Spesen_Prozent") + QStringLiteral(" % anteilige Spesen von ") +
                       zahl_format(amount(full)) + unit;
    }
    // Any non-zero national invoice sum sets the note. The invoice cells below are filled anyway,
    // but trip_band prints them only when the note is set.
    for (const char* f : {"Summe_Tanken_Rech", "Summe_Hotel_Rech", "Summe_Parken_Rech",
                          "Summe_Tickets_Rech", "Summe_Bewirtung_Rech", "Summe_Sonstiges_Rech"})
        if (!t.money(f).is_zero())
            a.invoice_note = QStringLiteral("Rechnung");
    a.inv_fuel = cell(m("Summe_Tanken_Rech", "Summe_EU_Tanken_Rech"));
    a.inv_hotel = cell(m("Summe_Hotel_Rech", "Summe_EU_Hotel_Rech"));
    a.inv_parken = cell(m("Summe_Parken_Rech", "Summe_EU_Parken_Rech"));
    a.inv_tickets = cell(m("Summe_Tickets_Rech", "Summe_EU_Tickets_Rech"));
    a.inv_bewirtung = cell(m("Summe_Bewirtung_Rech", "Summe_EU_Bewirtung_Rech"));
    a.inv_sonstiges = cell(m("Summe_Sonstiges_Rech", "Summe_EU_Sonstiges_Rech"));
    // Stations keep the order of stations_of. Each one repeats the rate lookup described above.
    for (const Rec& s : stations)
        a.stations.push_back(station_texts(dm, t, s, c));
    return a;
}

} // namespace

// Estimates how many printed rows a remark needs. A line break forces at least two rows even for
// short text. Examples: 40 chars gives 1, 60 gives 2, 151 gives 4, and anything over 250 is capped
// at 6.
int remark_lines(const QString& remark) {
    const qsizetype n = remark.size();
    if (n <= 45 && !remark.contains(u'\n') && !remark.contains(u'\r'))
        return 1;
    if (n <= 90)
        return 2;
    if (n <= 150)
        return 3;
    if (n <= 200)
        return 4;
    if (n <= 250)
        return 5;
    return 6;
}

// Turns the period totals into summary texts. Example: allowances 100, fuel 50, hotel 80, others
// 0, advance 60, lump 20, overnight_meal 10 gives gross 230 and net 140. The column row then shows
// Spesen 80 and hotel 70, and the deduction row shows -30.
AccountingSummary accounting_summary(const AccountingTotals& t, const Currency& c) {
    AccountingSummary s;
    const Money gross =
        t.allowances + t.fuel + t.hotel + t.parking + t.tickets + t.hospitality + t.other;
    const Money net = gross - t.advance - t.lump - t.overnight_meal;
    // The column row shows allowances net of lump sums and hotel net of overnight meals. The
    // caption rows below show the gross figures and list the deductions separately.
    s.spesen = amount(t.allowances - t.lump);
    s.fuel = amount(t.fuel);
    s.hotel = amount(t.hotel - t.overnight_meal);
    s.parken = amount(t.parking);
    s.tickets = amount(t.tickets);
    s.bewirtung = amount(t.hospitality);
    s.sonstiges = amount(t.other);
    s.net = amount(net);
    s.km_caption = QStringLiteral("Gesamtaufwendungen für   %1   gefahrene km").arg(t.km);
    s.fuel_total = with_symbol(t.fuel, c);
    s.allowances = with_symbol(t.allowances, c);
    s.hotel_total = with_symbol(t.hotel, c);
    s.other_costs = with_symbol(t.parking + t.tickets + t.hospitality, c);
    s.extras = with_symbol(t.other, c);
    s.gross = with_symbol(gross, c);
    s.lump = with_symbol(-(t.lump + t.overnight_meal), c);
    s.advance = with_symbol(-t.advance, c);
    // A negative net switches the caption and prints the absolute value; summary_band colours it
    // red.
    s.negative = net < Money();
    s.payable_caption = s.negative ? QStringLiteral("Zuviel ausgezahlter Betrag")
                                   : QStringLiteral("Auszahlbarer Betrag");
    const Money abs_net = s.negative ? -net : net;
    s.payable = with_symbol(abs_net, c);
    // Only in national mode with a non-zero rate, the absolute net is divided by the Euro rate.
    // Example: 100 at rate 2 gives the fixed text of 50 plus " Euro".
    if (!c.euro && c.eurokurs != 0) {
        s.euro_caption = QStringLiteral("Die Endsumme entspricht");
        s.euro_value = fixed(abs_net.num() / Num::of(c.eurokurs)) + QStringLiteral(" Euro");
    }
    // The sign picks the caption: positive means unsettled allowances, and negative means
    // allowances to be taxed, printed as a positive amount. Zero leaves both texts empty, so
    // summary_band skips the row.
    if (t.open_allowances > Money()) {
        s.open_allowances_caption =
            QStringLiteral("Im Abrechnungszeitraum nicht abgerechnete Spesen");
        s.open_allowances = with_symbol(t.open_allowances, c);
    } else if (t.open_allowances < Money()) {
        s.open_allowances_caption = QStringLiteral("Im Abrechnungszeitraum zu versteuernde Spesen");
        s.open_allowances = with_symbol(-t.open_allowances, c);
    }
    if (t.open_mileage > Money()) {
        s.open_mileage_caption =
            QStringLiteral("Im Abrechnungszeitraum nicht abgerechnete Kilometerpauschalen");
        s.open_mileage = with_symbol(t.open_mileage, c);
    }
    return s;
}

namespace {

// Column positions of the portrait layout; the landscape layout moves everything from the
// amount columns on to the right.
struct Grid {
    // True for the landscape layout.
    bool wide;
    double shift() const { return wide ? 87 : 0; }
    // Only positions from 74.5 mm on move, so the left text block stays put. Example: the Spesen
    // column at 76.2 moves to 163.2 in landscape.
    double x(double portrait) const { return portrait >= 74.5 ? portrait + shift() : portrait; }
    // The landscape width is the portrait width plus the 87 mm shift.
    double width() const { return wide ? 267 : 180; }
    // Left-block widths grow by the same shift, so that block fills the extra landscape room.
    double left_w(double portrait) const { return portrait + shift(); } // widths of the left block
};

// Width of every amount cell, right-aligned at the kCols positions.
constexpr double kAmountW = 12.7;
// Amount columns of the detail band: Spesen, fuel, hotel, parking, tickets, hospitality, other,
// payout.
constexpr double kCols[] = {76.2, 89.0, 101.9, 114.7, 127.6, 140.4, 153.3, 167.1};

// Builds the page header below title_block. One-line captions sit one 8 pt line lower than the
// two-line ones, so all of them end on the same baseline.
Band page_header(const RunData& r, const Grid& g) {
    Band h;
    h.name = QStringLiteral("Seitenkopf");
    const double y0 =
        title_block(h, r, kProductName, g.x(83.6), g.x(92.6), g.width(), true, g.x(130.4));
    const Font f8 = font(8);
    const double l = line_mm(8);
    const double y = y0 + 3.5;
    h.text(0.2, y + l, 0, QStringLiteral("Reisebeginn"), f8);
    h.text(27.7, y + l, 0, QStringLiteral("Reiseende"), f8);
    h.text(59.4, y + l, 14.5, QStringLiteral("Entfernung"), f8, Align::Right);
    h.text(g.x(78.8), y + l, 10, QStringLiteral("Spesen"), f8, Align::Right);
    h.text(g.x(88.9), y, 12.6, QStringLiteral("Tank/km-\nPausch."), f8, Align::Right);
    const char* heads[] = {"Hotel", "Parken", "Tickets", "Bewirt.", "Sonst."};
    for (int i = 0; i < 5; ++i)
        h.text(g.x(kCols[i + 2]), y + l, kAmountW, QString::fromUtf8(heads[i]), f8, Align::Right);
    h.text(g.x(165.3), y, 14.5, QStringLiteral("Auszahl.-\nSumme"), f8, Align::Right);
    const double y6 = y + 2 * l + 0.3;
    h.line(0, y6, g.width());
    h.text(0.2, y6 + 0.3, 0, QStringLiteral("Kunde"), f8);
    h.text(g.x(150.4), y6 + 0.3, 15.7, QStringLiteral("-Vorschuss"), f8, Align::Right);
    h.text(0.2, y6 + 0.3 + l, 0, QStringLiteral("Reiseziel"), f8);
    h.line(0, y6 + 0.6 + 2 * l, g.width());
    // The height stops just below the second rule.
    h.height = y6 + 0.8 + 2 * l;
    return h;
}

// Lays out one trip. The first row holds dates, distance and the eight amounts, followed by a
// rule. Vehicle and start place follow on 9 pt lines, and from row d the italic notes, optional
// share and invoice rows, and the remark box. A vertical rule at 74.5 mm separates the left block
// from the amounts down to the bottom.
Band trip_band(const AccountingTrip& a, const Grid& g) {
    Band b;
    b.name = QStringLiteral("Reise");
    const Font f8 = font(8), f9 = font(9), i7 = font(7, false, true), i8 = font(8, false, true);
    const double l8 = line_mm(8), l9 = line_mm(9), l7 = line_mm(7);
    b.line(0, 0, g.width());
    double y = 0.4;
    b.text(0.2, y, 0, a.von, f8);
    b.text(15.5, y, 0, a.zeit_von, f8);
    b.text(25.2, y, 0, QStringLiteral("--"), f8);
    b.text(28.5, y, 0, a.bis, f8);
    b.text(44.0, y, 0, a.zeit_bis, f8);
    b.text(55.4, y, 13.4, a.entfernung, f8, Align::Right);
    b.text(69.3, y, 0, QStringLiteral("km"), f8);
    const QString cells[] = {a.spesen,  a.fuel,      a.hotel,     a.parken,
                             a.tickets, a.bewirtung, a.sonstiges, a.auszahlung};
    for (int i = 0; i < 8; ++i)
        b.text(g.x(kCols[i]), y, kAmountW, cells[i], f8, Align::Right);
    y += l8 + 0.2;
    b.line(0, y, g.width());
    y += 0.3;
    b.text(0.2, y, 0, QStringLiteral("Fahrzeug:"), f8);
    b.text(15.1, y, g.left_w(59.2), a.pkw, f9);
    y += l9;
    b.text(0.2, y, 0, QStringLiteral("Startort:"), f8);
    b.text(15.1, y, g.left_w(59.2), a.startort, f9);
    y += l9;
    const double d = y;
    const double amount_x = g.x(kCols[0]); // the Spesen column
    // The notes under Spesen keep a little distance from the mileage note beside them.
    b.text(amount_x - 1, d, kAmountW, a.meal_note, i7, Align::Right);
    b.text(g.x(kCols[1]), d, kAmountW, a.mileage_note, i7, Align::Right);
    b.text(g.x(kCols[2]), d, kAmountW, a.overnight_note, i7, Align::Right);
    // The advance sits in the hospitality column of row d.
    b.text(g.x(kCols[6]), d, kAmountW, a.vorschuss, i8, Align::Right);
    if (a.meal_rows) {
        b.text(amount_x - 1, d + l7, kAmountW, QStringLiteral("EssPausch/"), i7, Align::Right);
        b.text(amount_x - 1, d + 2 * l7, kAmountW, QStringLiteral("Bewirt.SB"), i7, Align::Right);
    }
    if (a.overnight_row)
        b.text(g.x(kCols[2]), d + l7, kAmountW, QStringLiteral("ÜF-Pausch"), i7, Align::Right);
    // Below row d, meal captions take three 7 pt rows in all. An overnight caption alone needs at
    // least two; otherwise one 8 pt row is reserved.
    double rows_end = d + l8;
    if (a.meal_rows)
        rows_end = d + 3 * l7;
    else if (a.overnight_row)
        rows_end = std::max(rows_end, d + 2 * l7);
    if (!a.share_note.isEmpty()) {
        b.text(g.x(75.1), rows_end, 0, a.share_note, i7);
        rows_end += l7;
    }
    // The invoice row starts 14 mm left of the Spesen column, so "Rechnung" right-aligns just
    // before the first invoice amount, the fuel cell.
    if (!a.invoice_note.isEmpty()) {
        b.text(g.x(kCols[0]) - 14, rows_end, 14 + kAmountW - 0.5, a.invoice_note, i7, Align::Right);
        const QString inv[] = {a.inv_fuel,    a.inv_hotel,     a.inv_parken,
                               a.inv_tickets, a.inv_bewirtung, a.inv_sonstiges};
        for (int i = 0; i < 6; ++i)
            b.text(g.x(kCols[i + 1]), rows_end, kAmountW, inv[i], i7, Align::Right);
        rows_end += l7;
    }
    // The remark box runs from row D to the bottom line.
    const int remark_rows = a.bemerkung.isEmpty() ? 0 : remark_lines(a.bemerkung);
    Item& remark = b.text(0.2, d, g.left_w(74.1), a.bemerkung, f8);
    remark.wrap = true;
    // The remark box height comes from the same row estimate, and an empty remark gets height 0.
    remark.h = remark_rows * l8;
    // The bottom line sits under whichever is lower, the note rows or the remark box.
    const double bottom = std::max(rows_end, d + remark.h) + 0.3;
    b.line(0, bottom, g.width());
    b.line(g.x(74.5), 0, 0, bottom);
    b.height = bottom + 0.2;
    return b;
}

// Lays out one station. A band with passengers in a private car gets the "Mitfahrer" mark for the
// footer legend.
Band station_band(const AccountingStation& s, const Grid& g) {
    Band b;
    b.name = QStringLiteral("Station");
    if (s.legend)
        b.mark = QStringLiteral("Mitfahrer");
    const Font f8 = font(8), b9 = font(9, true), i7 = font(7, false, true);
    const double l8 = line_mm(8), l9 = line_mm(9), l7 = line_mm(7);
    double y = 0.3;
    b.text(0.2, y, 0, s.von, f8);
    b.text(15.0, y, 0, QStringLiteral("--"), f8);
    b.text(17.7, y, 0, s.bis, f8);
    // These widths are fixed per layout rather than derived from left_w.
    b.text(33.2, y, g.wide ? 120 : 63, s.anlass, f8);
    b.text(g.x(97.5), y, 22, QStringLiteral("km-Stand Beginn:"), f8);
    b.text(g.x(118.9), y, 13, s.km_stand, f8, Align::Right);
    b.text(g.x(133.5), y, 27, QStringLiteral("Entfernung dienstl.:"), f8);
    b.text(g.x(160.6), y, 13, s.entfernung, f8, Align::Right);
    b.text(g.x(174.1), y, 0, QStringLiteral("km"), f8);
    y += l8;
    // A customer name over 50 chars wraps onto two 9 pt rows and pushes the destination row down.
    const bool long_customer = s.kunde.size() > 50;
    Item& kunde = b.text(0.2, y, g.left_w(74.7), s.kunde, b9);
    kunde.wrap = long_customer;
    kunde.h = long_customer ? 2 * l9 : l9;
    b.text(g.x(97.5), y, 21, QStringLiteral("Ende:"), f8, Align::Right);
    b.text(g.x(118.9), y, 13, s.km_ende, f8, Align::Right);
    b.text(g.x(133.5), y, 26.6, QStringLiteral("km   privat:"), f8, Align::Right);
    b.text(g.x(160.6), y, 13, s.privat, f8, Align::Right);
    b.text(g.x(174.1), y, 0, QStringLiteral("km"), f8);
    y += kunde.h;
    b.text(0.2, y, g.left_w(74.7), s.ziel, b9);
    if (!s.kostenstelle.isEmpty()) {
        b.text(g.x(97.5), y, 21, QStringLiteral("Kostenstelle:"), f8, Align::Right);
        b.text(g.x(119.5), y, 40, s.kostenstelle, b9);
    }
    y += l9;
    b.text(0.2, y, g.left_w(74.7), s.country, f8);
    if (!s.mitfahrer_zahl.isEmpty()) {
        b.text(g.x(97.5), y, 21, QStringLiteral("Mitfahrer:"), f8, Align::Right);
        b.text(g.x(119.5), y, 6, s.mitfahrer_zahl, f8, Align::Center);
        b.text(g.x(126.5), y, 53, s.mitfahrer_namen, f8);
    }
    y += l8;
    // The remark block also exists for stations that have only a rate text (see station_texts).
    // Its height is the larger of the remark rows, the rate item's height and one 7 pt line.
    if (s.remark_lines > 0) {
        Item& remark = b.text(0, y, g.left_w(74.7), s.bemerkung, f8);
        remark.wrap = true;
        remark.h = s.remark_lines * l8;
        double h = remark.h;
        if (!s.rate.isEmpty()) {
            b.text(g.x(75.7), y, 17, QStringLiteral("km-Pauschale"), i7);
            Item& rate = b.text(g.x(93.4), y, s.rate_two_lines ? 40 : 17, s.rate, i7,
                                s.rate_two_lines ? Align::Left : Align::Right);
            h = std::max(h, rate.h);
        }
        y += std::max(h, l7);
    }
    b.line(0, y + 0.2, g.width());
    b.height = y + 0.4;
    return b;
}

// Lays out the totals. A column row comes first, then caption/value rows of 9 pt bold, a rule
// before "Summe", and a double rule under the payable amount. Optional small rows, signature
// lines, bank lines and the selection criteria follow, each advancing y.
Band summary_band(const AccountingSummary& s, const Grid& g, const ReportHeaderTexts& head) {
    Band b;
    b.name = QStringLiteral("Zusammenfassung");
    const Font f8 = font(8), b9 = font(9, true), f7 = font(7);
    const double l8 = line_mm(8), l9 = line_mm(9), l7 = line_mm(7);
    b.line(0, 0, g.width());
    double y = 0.4;
    const QString row0[] = {s.spesen,  s.fuel,      s.hotel,     s.parken,
                            s.tickets, s.bewirtung, s.sonstiges, s.net};
    for (int i = 0; i < 8; ++i)
        b.text(g.x(kCols[i]), y, kAmountW, row0[i], f8, Align::Right);
    y += l8 + 1.5;
    // Captions start further right in landscape. Values end 0.5 mm inside the right edge in a 36
    // mm column.
    const double cap_x = g.wide ? 143.1 : 55.8;
    const double val_r = g.width() - 0.5;
    const double val_w = 36;
    auto row = [&](const QString& caption, const QString& value) {
        b.text(cap_x, y, val_r - val_w - cap_x - 1, caption, b9);
        b.text(val_r - val_w, y, val_w, value, b9, Align::Right);
        y += l9;
    };
    row(s.km_caption, s.fuel_total);
    row(QStringLiteral("Gesamtverpflegungsmehraufwand"), s.allowances);
    row(QStringLiteral("Gesamtaufwendungen für Übernachtungen"), s.hotel_total);
    row(QStringLiteral("Gesamtaufwendungen für sonstige Reisekosten"), s.other_costs);
    row(QStringLiteral("Gesamtaufwendungen für Nebenkosten"), s.extras);
    // A short rule over the value column, starting 6 mm into it, marks the sum.
    b.line(val_r - val_w + 6, y + 0.1, val_w - 6);
    y += 0.4;
    row(QStringLiteral("Summe"), s.gross);
    row(QStringLiteral("Abzüglich Pauschalen"), s.lump);
    row(QStringLiteral("Abzüglich Vorschuss"), s.advance);
    {
        Item& cap =
            b.text(cap_x, y, 86.4, s.payable_caption, b9, s.negative ? Align::Right : Align::Left);
        (void)cap;
        Item& v = b.text(val_r - val_w, y, val_w, s.payable, b9, Align::Right);
        if (s.negative)
            v.colour = Qt::red;
        y += l9;
    }
    b.line(val_r - val_w + 6, y + 0.1, val_w - 6);
    b.line(val_r - val_w + 6, y + 0.6, val_w - 6);
    y += 0.9;
    auto small = [&](const QString& caption, const QString& value, bool red) {
        if (value.isEmpty())
            return;
        b.text(cap_x, y, val_r - val_w - cap_x - 1, caption, f8);
        Item& v = b.text(val_r - val_w, y, val_w, value, f8, Align::Right);
        if (red)
            v.colour = Qt::red;
        y += l8;
    };
    // Each small row is skipped when its value is empty. The Euro equivalent is red when the
    // payable amount is negative.
    small(s.euro_caption, s.euro_value, s.negative);
    small(s.open_allowances_caption, s.open_allowances, false);
    small(s.open_mileage_caption, s.open_mileage, false);
    const double sig_l = g.x(132), sig_r = val_r;
    y += 6;
    b.text(cap_x, y, 0, s.created, f8);
    b.line(sig_l, y + l8, sig_r - sig_l);
    b.text(sig_l, y + l8 + 0.3, 0, QStringLiteral("Unterschrift"), f7);
    y += l8 + l7 + 0.5;
    // The received row adds a date line at g.x(107) and a second signature line.
    if (s.received_row) {
        y += 10;
        b.text(cap_x, y, 0, QStringLiteral("Betrag erhalten"), f8);
        b.line(g.x(107), y + l8, 19.3);
        b.text(g.x(107), y + l8 + 0.3, 0, QStringLiteral("Datum"), f7);
        b.line(sig_l, y + l8, sig_r - sig_l);
        b.text(sig_l, y + l8 + 0.3, 0, QStringLiteral("Unterschrift"), f7);
        y += l8 + l7 + 0.5;
    }
    if (!s.bank.isEmpty()) {
        y += 2;
        // Bank lines use Courier New so the padded labels line up.
        Font mono = f8;
        mono.family = QStringLiteral("Courier New");
        for (const QString& line : s.bank) {
            b.text(g.wide ? 143.3 : 56, y, 99.3, line, mono);
            y += l8;
        }
    }
    if (!head.criteria.isEmpty()) {
        y += 2;
        b.text(10.6, y, 0, head.criteria, b9);
        y += l9;
    }
    b.height = y + 0.5;
    return b;
}

} // namespace

// Assembles the whole report. Margins depend on orientation, and the summary texts are built
// first. Each trip band is followed by its station bands, in the order of r.trips, and the summary
// comes last.
Layout accounting_layout(const RunData& r, const AccountingTotals& t) {
    const Grid g{r.o.landscape};
    Layout l;
    l.name = QStringLiteral("Abrechnung");
    l.page.landscape = g.wide;
    l.page.top = 8;
    l.page.bottom = 8;
    l.page.left = g.wide ? 15 : 20;
    l.page.right = g.wide ? 15 : 10;
    l.header = page_header(r, g);
    AccountingSummary s = accounting_summary(t, r.cur);
    s.created = QStringLiteral("Abrechnung richtig erstellt am  ") + format_date(r.print_date);
    s.received_row = r.user.flag("ZeileErhalten");
    // Bank lines appear only when the bank option is set; the labels are padded so the colons
    // align.
    if (r.o.bank)
        s.bank = {QStringLiteral("Konto-Nummer  :   ") + r.user.str("Konto_Nr"),
                  QStringLiteral("Konto-Inhaber :   ") + r.user.str("Konto_Name"),
                  QStringLiteral("Bank          :   ") + r.user.str("Konto_Bank"),
                  QStringLiteral("Bankleitzahl  :   ") + r.user.str("Konto_BLZ"),
                  QStringLiteral("IBAN          :   ") + r.user.str("Konto_IBAN"),
                  QStringLiteral("BIC           :   ") + r.user.str("Konto_BIC")};
    for (const Rec& trip : r.trips) {
        const AccountingTrip a = trip_texts(r.dm, trip, r.cur);
        l.body.push_back(trip_band(a, g));
        for (const AccountingStation& st : a.stations)
            l.body.push_back(station_band(st, g));
    }
    l.body.push_back(summary_band(s, g, r.head));
    l.footer.name = QStringLiteral("Seitenfuss");
    l.footer.height = 4;
    // The legend item carries only_mark "Mitfahrer", the mark that station_band sets on bands with
    // a passenger legend.
    l.footer
        .text(0, 0.5, 0,
              QStringLiteral(
                  "Legende: pro Mitfahrer wird auf die km-Pauschale ein Zusatzbetrag gerechnet."),
              font(7))
        .only_mark = QStringLiteral("Mitfahrer");
    return l;
}

} // namespace velunda::reports
