// The itemised listing: every receipt of the selected trips under its station.

#include "base.h"
#include "format.h"
#include "layouts.h"
#include "rates.h"
#include "reisetage.h"

namespace velunda::reports {

namespace {

// Portrait positions; the landscape layout gives the extra width to the name columns.
struct Cols {
    // Extra width in landscape, 270.4 - 184 = 86.4 mm, and 0 in portrait.
    double shift;
    // Only positions from 78 mm onward move right. In landscape, kMwSt 145.6 becomes 232.0, while
    // the date at 0.2 stays put.
    double x(double portrait) const { return portrait >= 78 ? portrait + shift : portrait; }
    // 184 mm in portrait, 270.4 mm in landscape.
    double width() const { return 184 + shift; }
};

// Right edges of the amount columns.
constexpr double kBar = 96.6, kRech = 107.6, kKurs = 125.2, kMwStProz = 131.8, kMwSt = 145.6,
                 kAmount = 159.6, kAmountRech = 172.6, kDeduction = 159.6, kAbzug = 172.6;

// Amounts typed into float columns count to four decimals, like every amount; a computed
// value such as 1,5699999999999998 prints as 1,57.
QString number(double v) {
    // Going through Money rounds the double to four decimals before the text is built.
    return zahl_format(number_text(Money::of(v).to_double()));
}
QString number(Money m) {
    return zahl_format(number_text(m.to_double()));
}

// The receipt filter of the listing's options; empty when every receipt is wanted.
QString receipt_filter(const PrintOptions& o) {
    QString f;
    // Without the invoice option, only receipts with a nonzero cash amount in DM or EU pass.
    if (!o.invoice)
        f = QStringLiteral("((BetragDM_bar <> null or BetragEU_bar <> null) and "
                           "(BetragDM_bar <> 0 or BetragEU_bar <> 0))");
    // Without the cash option, only receipts with a nonzero invoice amount pass.
    if (!o.cash) {
        if (!f.isEmpty())
            f += QStringLiteral(" and ");
        f += QStringLiteral("((BetragDM_Rech <> null or BetragEU_Rech <> null) and "
                            "(BetragDM_Rech <> 0 or BetragEU_Rech <> 0))");
    }
    // With allowances wanted, types 70 and 80 are joined with "or" after the other conditions. If
    // both cash and invoice are wanted, the filter stays empty and every receipt passes.
    if (o.allowances) {
        if (!f.isEmpty())
            f += QStringLiteral(" or (Typ = 70 or Typ = 80)");
    } else {
        if (!f.isEmpty())
            f += QStringLiteral(" and ");
        // Without allowances, types 70 and 80 are excluded; with cash and invoice both on, this is
        // the whole filter.
        f += QStringLiteral("(Typ <> 70 and Typ <> 80)");
    }
    return f;
}

struct Listing {
    const RunData& r;
    Cols c;
    // VAT sums in both currencies, added up by receipt() across all trips and printed and reset by
    // summary().
    Money vat_dm, vat_eu;
    Layout l;

    QString sym() const { return r.cur.symbol(); }
    // Picks the DM or the EU field name by the run's currency.
    const char* f(const char* dm, const char* eu) const { return r.cur.euro ? eu : dm; }

    void deduction(Band& b, double y, const QString& text, Money amount_value) {
        const Font i8 = font(8, false, true);
        // The text ends 16 mm before the deduction column and the amount fills those 16 mm. The
        // dotted "Abzug" spans kAbzug - kDeduction, which is the same in both orientations because
        // both edges shift equally.
        b.text(15.3, y, c.x(kDeduction) - 15.3 - 16, text, i8);
        b.text(c.x(kDeduction) - 16, y, 16, amount(amount_value), i8, Align::Right);
        b.text(c.x(kDeduction), y, kAbzug - kDeduction, QStringLiteral(". . . . . . . . . .Abzug"),
               i8, Align::Right);
    }

    // A converted amount; a receipt paid the other way leaves the column empty.
    static QString converted(const Rec& e, const char* field) {
        // A zero amount leaves the cell empty instead of printing 0,00.
        return e.money(field).is_zero() ? QString() : number(e.money(field));
    }

    QString meal_parts(const Rec& e, const Rec& station) {
        // Rates are looked up by the station's country and the receipt's date.
        const Spesensatz s = lookup_Spesensatz(r.dm, station.str("Land"), e.date("Datum"));
        // Abroad, meals are shown as a percentage of the daily allowance; at home, as an amount
        // with the run's currency symbol, such as "2x Früh á " followed by the rate.
        const bool foreign = e.str("Land") != r.user.str("Inland");
        struct Part {
            const char* count;
            const char* label;
            Twin in;
            double pct;
        } parts[] = {
            {"Anz_Ue_Frueh_Pausch", "x Früh á ", s.Ue_Frueh_Pausch_In, s.Ue_Frueh_Pausch_Aus},
            {"Anz_Ue_Mittag_Pausch", "x Mittag á ", s.Ue_Mittag_Pausch_In, s.Ue_Mittag_Pausch_Aus},
            {"Anz_Ue_Abend_Pausch", "x Abend á ", s.Ue_Abend_Pausch_In, s.Ue_Abend_Pausch_Aus}};
        QStringList out;
        for (const Part& p : parts) {
            if (e.integer(p.count) <= 0)
                continue;
            QString t = e.int_text(p.count) + QString::fromUtf8(p.label);
            t += foreign ? number_text(p.pct) + u'%' : amount(p.in.in(r.cur.euro)) + u' ' + sym();
            out << t;
        }
        QString text = out.join(QStringLiteral("; "));
        if (foreign && !text.isEmpty())
            text += QStringLiteral(" der Tagesspesen:");
        return text;
    }

    void receipt(const Rec& e, const Rec& station) {
        const int typ = e.integer("Typ");
        const Money vat = e.money(f("MwStDM", "MwStEU"));
        // VAT is counted when the DM and EU values together are positive, and both currency sums
        // grow.
        if ((e.money("MwStDM") + e.money("MwStEU")) > Money()) {
            vat_dm += e.money("MwStDM");
            vat_eu += e.money("MwStEU");
        }
        const bool hotel_like = typ == 20 || typ == 50;
        // Hotel and hospitality receipts of a station with a lump-sum overnight flag print no row,
        // but their VAT has already been added above.
        if (hotel_like && station.flag("Ue_Pauschale"))
            return;
        Band b;
        b.name = QStringLiteral("Beleg");
        const Font f8 = font(8), i8 = font(8, false, true);
        const double y = 0.3;
        b.text(0.2, y, 15, e.date_text("Datum"), f8);
        const bool zuordnung = !e.empty("Zuordnung");
        // The name stops at 36.8 mm when an assignment is shown; otherwise it runs up to the
        // country column.
        b.text(15.3, y, zuordnung ? 36.8 : c.x(78.2) - 15.3 - 0.3, e.str("Name"), f8);
        if (zuordnung)
            b.text(52.1, y, c.x(78.2) - 52.1 - 0.3, e.str("Zuordnung"), f8);
        b.text(c.x(78.2), y, 4, e.str("Land"), f8);
        b.text(c.x(kBar) - 15, y, 15,
               e.empty("Betrag_bar") ? QString() : number(e.num("Betrag_bar")), f8, Align::Right);
        if (r.o.invoice)
            b.text(c.x(kRech) - 10.5, y, 10.5,
                   e.empty("Betrag_Rech") ? QString() : number(e.num("Betrag_Rech")), f8,
                   Align::Right);
        b.text(c.x(108.8), y, 8, e.str("Waehrung"), f8);
        const char* kurs = f("Umrech_kurs", "Umrech_kurs_EU");
        b.text(c.x(kKurs) - 9, y, 9, e.empty(kurs) ? QString() : number_text(e.num(kurs)), f8,
               Align::Right);
        const QString proz = e.empty("MwSt") ? QString() : number_text(e.num("MwSt"));
        // A rate whose text is "0" is left blank.
        b.text(c.x(kMwStProz) - 6, y, 6, proz == QStringLiteral("0") ? QString() : proz, f8,
               Align::Right);
        b.text(c.x(kMwSt) - 13, y, 13, number(vat), f8, Align::Right);
        b.text(c.x(kAmount) - 13.5, y, 13.5, converted(e, f("BetragDM_bar", "BetragEU_bar")), f8,
               Align::Right);
        if (r.o.invoice)
            b.text(c.x(kAmountRech) - 12.5, y, 12.5,
                   converted(e, f("BetragDM_Rech", "BetragEU_Rech")), f8, Align::Right);
        if (!e.empty("BelegNr")) {
            b.text(c.x(173.0), y, 7, e.int_text("BelegNr"), i8, Align::Center);
            b.circle(c.x(173.2), y - 0.2, 6.6, line_mm(8) + 0.2);
        }
        b.rect(c.x(180.9), y + 0.4, 2.4, 2.4);
        // h grows by one line for the deduction row below the receipt.
        double h = y + line_mm(8);
        // The meal deduction applies only to hotel-type receipts (20 or 50) with a positive meal
        // amount.
        const bool meal =
            hotel_like && (e.money("EssenBetrag") + e.money("EssenBetrag_EU")) > Money();
        const bool share = (e.money("BewirtungBetrag") + e.money("BewirtungBetrag_EU")) > Money();
        // A hospitality share wins over a meal deduction, so a receipt gets at most one deduction
        // row.
        if (share) {
            deduction(b, h,
                      QStringLiteral("Pauschalabzug für Selbstbeteiligung an Bewirtung: ") +
                          e.str("Bewirtung_SB") + QStringLiteral(": "),
                      e.money(f("BewirtungBetrag", "BewirtungBetrag_EU")));
            h += line_mm(8);
        } else if (meal) {
            deduction(b, h,
                      QStringLiteral("Pauschalabzug für Übernachtung mit Mahlzeiten: ") +
                          meal_parts(e, station),
                      e.money(f("EssenBetrag", "EssenBetrag_EU")));
            h += line_mm(8);
        }
        b.height = h + 0.3;
        l.body.push_back(std::move(b));
    }

    // Adds a station band, plus a deduction row for free meals when there are any, then one band
    // for each receipt of this station that passes the options filter.
    void station(const Rec& trip, const Rec& s, const QString& filter) {
        Band b;
        b.name = QStringLiteral("Station");
        const Font b8 = font(8, true);
        b.line(0, 0, c.width());
        const double y = 0.4;
        b.text(0.2, y, 0,
               s.date_text("Datum_von") + QStringLiteral("--") + s.date_text("Datum_bis"), b8);
        b.text(33.8, y, c.x(100.3) - 34.5, s.str("Reiseziel"), b8);
        b.text(c.x(100.3), y, 8, s.str("Land"), b8);
        b.text(c.x(108.5), y, c.width() - c.x(108.5), s.str("Kunde"), b8);
        double h = y + line_mm(8);
        const int meals = s.integer("Anz_Frueh_Pausch") + s.integer("Anz_Mittag_Pausch") +
                          s.integer("Anz_Abend_Pausch");
        if (meals > 0) {
            // Rates are looked up by the station's country and its end date.
            const Spesensatz rs = lookup_Spesensatz(r.dm, s.str("Land"), s.date("Datum_bis"));
            QString t = QStringLiteral("Abzüge für kostenlose Mahlzeiten: ");
            const Money pausch = trip.money(f("Essen_Pausch", "Essen_Pausch_EU"));
            struct Part {
                const char* count;
                const char* label;
                Twin rate;
            } parts[] = {{"Anz_Frueh_Pausch", "x Früh (á ", rs.Frueh_Pausch},
                         {"Anz_Mittag_Pausch", "x Mittag (á ", rs.Mittag_Pausch},
                         {"Anz_Abend_Pausch", "x Abend (á ", rs.Abend_Pausch}};
            for (const Part& p : parts)
                if (s.integer(p.count) > 0)
                    t += s.int_text(p.count) + QString::fromUtf8(p.label) +
                         amount(p.rate.in(r.cur.euro)) + u' ' + sym() + QStringLiteral(")  ");
            // The total comes from the trip's stored lump sum, not from the sum of the parts
            // listed before it.
            t += QStringLiteral(": ") + amount(pausch) + u' ' + sym();
            deduction(b, h, t, pausch);
            h += line_mm(8);
        }
        b.height = h + 0.3;
        l.body.push_back(std::move(b));
        Cursor& e = r.dm.T_Ausgaben2;
        QString where = QStringLiteral("ReiseStation_ID = ") + s.int_text("ReiseStation_ID");
        if (!filter.isEmpty())
            where += QStringLiteral(" and (") + filter + u')';
        // This replaces the cursor's previous filter; the record order comes from the index that
        // listing_layout sets once.
        e.set_filter(where);
        for (const Rec& x : records(e))
            receipt(x, s);
    }

    void trip(const Rec& t, const QString& filter) {
        Band b;
        b.name = QStringLiteral("Reise");
        b.line(0, 0, c.width());
        b.text(0.2, 0.5, 0,
               t.date_text("Datum_von") + QStringLiteral("--") + t.date_text("Datum_bis"),
               font(8, true));
        Item& remark = b.text(33.8, 0.5, c.width() - 33.8, t.str("Bemerkung"), font(8));
        remark.wrap = true;
        // The remark height is reserved from an estimated row count before fit measures the band.
        remark.h = remark_rows(t.str("Bemerkung")) * line_mm(8);
        b.fit();
        b.height += 0.3;
        l.body.push_back(std::move(b));
        // The meals band sits between the trip band and its first station.
        meals(t);
        for (const Rec& s : stations_of(r.dm, t))
            station(t, s, filter);
    }

    // What the calculation took from the traveller: the overnight choice when it is not left
    // to the program, and the meals provided on each day with what was paid for them.
    void meals(const Rec& t) {
        const int reise = t.integer("Reise_ID");
        const std::vector<Tagesmahlzeiten> days = mahlzeiten(r.dm, reise);
        const Uebernachtung stay = uebernachtung(r.dm, reise);
        // No band is added when no days are recorded and the overnight choice is left automatic.
        if (days.empty() && stay == Uebernachtung::Automatisch)
            return;
        Band b;
        b.name = QStringLiteral("Mahlzeiten");
        const Font i8 = font(8, false, true);
        double y = 0.3;
        if (stay != Uebernachtung::Automatisch) {
            b.text(15.3, y, c.width() - 15.3,
                   QStringLiteral("Übernachtung auswärts: ") +
                       (stay == Uebernachtung::Ja ? QStringLiteral("ja") : QStringLiteral("nein")),
                   i8);
            y += line_mm(8);
        }
        for (const Tagesmahlzeiten& d : days) {
            const struct {
                bool provided;
                Money paid;
                const char* name;
            } parts[] = {{d.Frueh, d.Frueh_bezahlt, "Frühstück"},
                         {d.Mittag, d.Mittag_bezahlt, "Mittagessen"},
                         {d.Abend, d.Abend_bezahlt, "Abendessen"}};
            QStringList text;
            for (const auto& p : parts)
                if (p.provided)
                    text << QString::fromUtf8(p.name) +
                                (p.paid.is_zero() ? QString()
                                                  : QStringLiteral(" (selbst bezahlt ") +
                                                        amount(p.paid) + u' ' + sym() + u')');
            // Every recorded day gets a line, even one with no provided meals, whose list after
            // "Mahlzeiten gestellt: " is then empty.
            b.text(0.2, y, 15, format_date(d.Datum), i8);
            b.text(15.3, y, c.width() - 15.3,
                   QStringLiteral("Mahlzeiten gestellt: ") + text.join(QStringLiteral(", ")), i8);
            y += line_mm(8);
        }
        b.height = y + 0.3;
        l.body.push_back(std::move(b));
    }

    static int remark_rows(const QString& s) {
        // Rows are line breaks + 1 + length / 120, at least 1. A 250-character remark without
        // breaks gives 1 + 2 = 3.
        return std::max<int>(1, int(s.count(u'\n')) + 1 + int(s.size() / 120));
    }

    Band header() {
        Band h;
        h.name = QStringLiteral("Seitenkopf");
        // The long title needs the header block further right than on the accounting.
        double y = title_block(h, r, QStringLiteral("Reisekosteneinzelaufstellung"), c.x(95.5),
                               c.x(104.5), c.width(), true, c.x(130.4));
        y += 1;
        // The amount captions carry the currency and get a smaller font to fit their columns.
        const Font f8 = font(8), i8 = font(8, false, true), f7 = font(7);
        const double l8 = line_mm(8);
        // The caption box is two lines high: u is the upper caption line, w the lower one.
        h.rect(0, y, c.width(), 2 * l8 + 1);
        const double u = y + 0.5, w = u + l8;
        const QString caption = r.cur.euro ? QStringLiteral("Betrag(€)")
                                           : QStringLiteral("Betrag(") + r.cur.waehrung + u')';
        h.text(0.2, w, 0, QStringLiteral("Datum"), f8);
        h.text(15.3, w, 0, QStringLiteral("Bezeichnung"), f8);
        h.text(52.1, w, 0, QStringLiteral("Zuordnung"), f8);
        h.text(c.x(kBar) - 15, w, 15, QStringLiteral("Betrag bar"), f8, Align::Right);
        // The invoice captions appear only with the invoice option, matching the invoice cells in
        // receipt().
        if (r.o.invoice) {
            h.text(c.x(kRech) - 10.5, u, 10.5, QStringLiteral("Rechn.-"), f8, Align::Right);
            h.text(c.x(kRech) - 10.5, w, 10.5, QStringLiteral("Betrag"), f8, Align::Right);
            h.text(c.x(kAmountRech) - 12.5, u, 12.5, QStringLiteral("Rechn.-"), f8, Align::Right);
            h.text(c.x(kAmountRech) - 13.5, w, 13.5, caption, f7, Align::Right);
        }
        h.text(c.x(108.8), w, 0, QStringLiteral("Währ."), f8);
        h.text(c.x(kKurs) - 9, u, 9, QStringLiteral("Umr."), f8, Align::Right);
        h.text(c.x(kKurs) - 9, w, 9, QStringLiteral("Kurs"), f8, Align::Right);
        h.text(c.x(kMwStProz) - 6, u, 6, QStringLiteral("Mw-"), f8, Align::Right);
        h.text(c.x(kMwStProz) - 6, w, 6, QStringLiteral("St%"), f8, Align::Right);
        h.text(c.x(kMwSt) - 13, u, 13, QStringLiteral("enthalt."), f8, Align::Right);
        h.text(c.x(kMwSt) - 13, w, 13, QStringLiteral("MwSt."), f8, Align::Right);
        h.text(c.x(kAmount) - 13.5, w, 13.5, caption, f7, Align::Right);
        h.text(c.x(173.0), u, 7, QStringLiteral("Bel.-"), i8, Align::Center);
        h.text(c.x(173.0), w, 7, QStringLiteral("Nr."), i8, Align::Center);
        h.text(c.x(180.5), w, 0, QStringLiteral("ok"), f8);
        h.height = y + 2 * l8 + 1.5;
        return h;
    }

    void summary() {
        Band b;
        b.name = QStringLiteral("Zusammenfassung");
        b.line(0, 0, c.width());
        const Money total = r.cur.euro ? vat_eu : vat_dm;
        // Only a positive VAT total in the run's currency prints a line; otherwise the band is
        // just the rule.
        if (total > Money()) {
            const Font b8 = font(8, true);
            b.text(0, 0.5, c.x(kMwSt) - 1, QStringLiteral("Summe MwSt in den Ausgaben:"), b8,
                   Align::Right);
            b.text(c.x(kMwSt), 0.5, kAmount - kMwSt, amount(total) + u' ' + sym(), b8,
                   Align::Right);
        }
        b.fit();
        b.height += 0.5;
        l.body.push_back(std::move(b));
        // Resets the sums so a later call would start again from zero.
        vat_dm = vat_eu = Money();
    }
};

} // namespace

Layout listing_layout(const RunData& r) {
    // Aggregate initialisation sets the shift before header() runs, since the header uses the
    // shifted columns.
    Listing x{r, {r.o.landscape ? 270.4 - 184 : 0}, {}, {}, {}};
    x.l.name = QStringLiteral("Einzelaufstellung");
    x.l.page.landscape = r.o.landscape;
    x.l.page.top = 10;
    x.l.page.bottom = 8;
    x.l.page.left = r.o.landscape ? 13.3 : 18;
    x.l.page.right = r.o.landscape ? 13.3 : 8;
    x.l.header = x.header();
    x.l.footer.name = QStringLiteral("Seitenfuss");
    const QString filter = receipt_filter(r.o);
    Cursor& e = r.dm.T_Ausgaben2;
    // The index is set once here; station() changes only the filter for each station.
    e.set_index_fields(QStringLiteral("ReiseStation_ID;Datum;Typ"));
    for (const Rec& t : r.trips)
        x.trip(t, filter);
    // A single summary follows all trips, so the VAT total covers the whole run.
    x.summary();
    return std::move(x.l);
}

} // namespace velunda::reports
