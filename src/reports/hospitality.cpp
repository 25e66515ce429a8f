// The hospitality receipts: one form per business-meal receipt, five forms to a landscape page.

#include "format.h"
#include "layouts.h"

namespace velunda::reports {

namespace {

// Each receipt form is one band of this height; the page's five columns put five forms across a
// landscape sheet.
constexpr double kFormHeight = 177;

// A boxed text over ruled lines for handwriting.
void box(Band& b, double y, const QString& text, std::initializer_list<double> rules) {
    for (double r : rules)
        b.line(1.5, r, 52.9, 0, 0.1);
    if (text.isEmpty())
        return;
    // The text wraps inside a fixed 41 mm height, so it can cover the ruled lines drawn beneath
    // it.
    Item& t = b.text(1.5, y, 52.9, text, font(8));
    t.wrap = true;
    t.h = 41;
}

void caption_line(Band& b, double y, const QString& caption) {
    b.line(1.5, y, 52.9);
    b.text(1.5, y + 0.3, 52.9, caption, font(7));
}

} // namespace

Layout hospitality_layout(const RunData& r) {
    Layout l;
    l.name = QStringLiteral("Bewirtungsbelege");
    l.page.landscape = true;
    l.page.top = 10;
    l.page.bottom = 8;
    l.page.left = 8;
    l.page.right = 8;
    l.page.columns = 5;
    l.page.column_width = 56.2;
    l.header.name = QStringLiteral("Seitenkopf");
    l.footer.name = QStringLiteral("Seitenfuss");
    // The expense cursor is also used by the listing; its index and filter are set again here, and
    // it stays filtered to the last station afterwards.
    Cursor& e = r.dm.T_Ausgaben2;
    e.set_index_fields(QStringLiteral("ReiseStation_ID;Datum;Typ"));
    const Font f8 = font(8);
    for (const Rec& trip : r.trips) {
        for (const Rec& s : stations_of(r.dm, trip)) {
            // Only expenses of type 50 make a form: one band for each such record, visiting trips
            // and their stations in order.
            e.set_filter(QStringLiteral("ReiseStation_ID = ") + s.int_text("ReiseStation_ID") +
                         QStringLiteral(" and Typ = 50"));
            for (const Rec& x : records(e)) {
                Band b;
                b.name = QStringLiteral("Bewirtung");
                b.height = kFormHeight;
                Item& title = b.text(
                    1.5, 0.9, 52.9,
                    QStringLiteral("Angaben zu Bewirtungsaufwendungen (§ 4 Abs. 5 Ziffer 2 EstG)"),
                    f8);
                title.wrap = true;
                title.h = 2 * line_mm(8);
                b.line(1.5, 9.4, 52.9);
                b.text(1.5, 11, 0, QStringLiteral("Zu Beleg Nr."), f8);
                if (!x.empty("BelegNr")) {
                    // The receipt number is printed in italics inside a circle; without a number,
                    // neither is drawn.
                    b.text(18.0, 11, 8, x.int_text("BelegNr"), font(8, false, true), Align::Center);
                    b.circle(18.5, 10.8, 7, line_mm(8) + 0.2);
                }
                b.text(28.2, 11, 0, x.str("Land"), f8);
                b.text(1.5, 14.9, 15, x.date_text("Datum"), f8);
                b.text(17.0, 14.9, 37.4, x.str("Name"), f8);
                b.text(1.5, 18.7, 0, QStringLiteral("Bewirtete Person(en):"), f8);
                box(b, 23.1, x.str("Bewirtete_Personen"), {29.3, 40.4, 51.4, 62.4});
                b.line(1.5, 64.6, 52.9);
                b.text(1.5, 65.8, 0, QStringLiteral("Anlaß der Bewirtung:"), f8);
                box(b, 71.4, x.str("Bewirtungs_Anlass"), {77.1, 88.3, 99.2, 110.2});
                b.line(1.5, 113.2, 52.9);
                b.text(1.5, 114.5, 0, QStringLiteral("Höhe der Aufwendungen:"), f8);
                const Money paid = Money::of(x.num("Betrag_bar")) + Money::of(x.num("Betrag_Rech"));
                // The amount block appears only when the cash or invoice amount is positive; the
                // sum is in the receipt's own currency.
                if (x.num("Betrag_bar") > 0 || x.num("Betrag_Rech") > 0) {
                    const QString paid_text = amount(paid);
                    b.text(1.5, 119.3, 32.6, zahl_format(paid_text) + u' ' + x.str("Waehrung"), f8,
                           Align::Right);
                    // The converted sum comes from the euro or DM fields, depending on the run's
                    // currency.
                    const Money conv = r.cur.euro
                                           ? x.money("BetragEU_bar") + x.money("BetragEU_Rech")
                                           : x.money("BetragDM_bar") + x.money("BetragDM_Rech");
                    // The two texts are compared after rounding, so the "entspr." line appears
                    // only when the converted amount prints differently from the paid amount.
                    if (amount(conv) != paid_text)
                        b.text(1.5, 123.8, 32.6,
                               QStringLiteral("entspr. ") + zahl_format(amount(conv)) + u' ' +
                                   r.user.str("Waehrung").trimmed(),
                               f8, Align::Right);
                }
                caption_line(b, 129.6, QStringLiteral("bei Bewirtung in der Gaststätte"));
                caption_line(b, 141.0, QStringLiteral("in anderen Fällen"));
                b.line(1.5, 147.4, 52.9);
                b.line(1.5, 148.0, 52.9);
                b.text(1.5, 152.5, 15, x.date_text("Datum"), f8);
                // If the receipt has no place of its own, the station's destination is used
                // instead.
                b.text(17.0, 152.5, 37.4,
                       x.empty("Bewirtungs_Ort") ? s.str("Reiseziel") : x.str("Bewirtungs_Ort"),
                       f8);
                caption_line(b, 158.8, QStringLiteral("Datum, Ort"));
                caption_line(b, 170.1, QStringLiteral("Unterschrift"));
                l.body.push_back(std::move(b));
            }
        }
    }
    return l;
}

} // namespace velunda::reports
