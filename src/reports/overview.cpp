// The trip overview: trips with their stations and kilometres, private trips included.

#include "base.h"
#include "format.h"
#include "layouts.h"

namespace velunda::reports {

namespace {

// Right edges of the kilometre columns.
constexpr double kKmStand = 44.6, kDienst = 56.6, kPrivat = 67.6;

} // namespace

// Builds the trip overview: a header with the title block and two-line column headings, then for
// each trip a date band followed by one band per station, then a summary with the kilometre split.
Layout overview_layout(const RunData& r) {
    Layout l;
    l.name = QStringLiteral("Reiseaufstellung");
    l.page.top = 10;
    l.page.bottom = 8;
    l.page.left = 20;
    l.page.right = 10;
    const Font f8 = font(8), b9 = font(9, true);
    const double l8 = line_mm(8);

    Band& h = l.header;
    h.name = QStringLiteral("Seitenkopf");
    // title_block returns the y below the block, where the print time goes.
    double y = title_block(h, r, QStringLiteral("Reiseaufstellung"), 85.9, 95.2, 180, false, 180);
    h.text(100, y, 80,
           QStringLiteral("gedruckt  ") + format_date(Clock::today()) + u' ' +
               format_time(Clock::now().time()),
           font(9), Align::Right);
    y += line_mm(9) + 3;
    h.text(0, y, 0, QStringLiteral("Reisebeginn"), f8);
    h.text(17.1, y, 0, QStringLiteral("Reiseende"), f8);
    h.text(kKmStand - 13, y + l8, 13, QStringLiteral("km-Stand"), f8, Align::Right);
    h.text(kDienst - 10, y, 10, QStringLiteral("Entfern."), f8, Align::Right);
    h.text(kDienst - 10, y + l8, 10, QStringLiteral("dienstl."), f8, Align::Right);
    h.text(kPrivat - 10, y, 10, QStringLiteral("Entfern."), f8, Align::Right);
    h.text(kPrivat - 10, y + l8, 10, QStringLiteral("privat"), f8, Align::Right);
    h.text(68.8, y + l8, 0, QStringLiteral("Reiseziel"), f8);
    h.text(124.6, y + l8, 0, QStringLiteral("Kunde"), f8);
    h.text(166.7, y + l8, 7.9, QStringLiteral("privat"), f8, Align::Center);
    h.text(174.6, y + l8, 5.4, QStringLiteral("  €  "), f8, Align::Center);
    h.line(0, y + 2 * l8 + 0.3, 180);
    // The header height is set by hand to end half a millimetre below its rule, instead of being
    // fitted.
    h.height = y + 2 * l8 + 0.8;

    long long business = 0, priv = 0;
    for (const Rec& t : r.trips) {
        Band b;
        b.name = QStringLiteral("Reise");
        // Only trip bands are flagged keep_with_next; station bands never are.
        b.keep_with_next = true;
        b.text(0, 0.3, 0, t.date_text("Datum_von"), b9);
        b.text(19, 0.3, 0, QStringLiteral("--"), b9);
        b.text(23, 0.3, 0, t.date_text("Datum_bis"), b9);
        if (t.flag("Privat"))
            b.text(166.7, 0.3, 7.9, QStringLiteral("Ja"), f8, Align::Center);
        if (t.flag("Betrag_erhalten"))
            b.text(174.6, 0.3, 5.4, QStringLiteral("Ja"), f8, Align::Center);
        b.line(0, 0.3 + line_mm(9), 180);
        b.height = 0.6 + line_mm(9);
        l.body.push_back(std::move(b));
        // Kilometres are summed from the stations rather than from the trip record: business from
        // Entfernung, private from Entfernung_Privat.
        for (const Rec& s : stations_of(r.dm, t)) {
            business += s.integer("Entfernung");
            priv += s.integer("Entfernung_Privat");
            Band sb;
            sb.name = QStringLiteral("Station");
            sb.text(0, 0.3, 0, s.date_text("Datum_von") + QStringLiteral("--"), f8);
            sb.text(17.6, 0.3, 0, s.date_text("Datum_bis"), f8);
            sb.text(kKmStand - 11, 0.3, 11, s.int_text("km-Stand"), f8, Align::Right);
            sb.text(kDienst - 10, 0.3, 10, s.int_text("Entfernung"), f8, Align::Right);
            sb.text(kPrivat - 10, 0.3, 10, s.int_text("Entfernung_Privat"), f8, Align::Right);
            sb.text(68.8, 0.3, 55.6, s.str("Reiseziel"), f8);
            sb.text(124.6, 0.3, 55.4, s.str("Kunde"), f8);
            sb.height = 0.6 + l8;
            l.body.push_back(std::move(sb));
        }
    }
    Band s;
    s.name = QStringLiteral("Zusammenfassung");
    s.line(0, 0.2, 180);
    s.line(0, 0.7, 180);
    const long long sum = business + priv;
    s.text(0, 1.2, 42.4, QStringLiteral("gefahrene km gesamt"), f8, Align::Right);
    // With no kilometres at all, the figures and percentages are left out, which also keeps the
    // division below from dividing by zero.
    if (sum != 0) {
        s.text(kDienst - 12, 1.2, 12, QString::number(business), f8, Align::Right);
        s.text(kPrivat - 10, 1.2, 10, QString::number(priv), f8, Align::Right);
        // Example: 300 business km and 100 private km give 75.0 % and 25.0 %.
        const Num b = Num(business) / Num(sum) * 100, p = Num(priv) / Num(sum) * 100;
        s.text(71.4, 1.2, 0,
               QStringLiteral("(dies entspricht %1% dienstlich und %2% privat gefahrenen km)")
                   .arg(fixed(b, 1), fixed(p, 1)),
               f8);
    }
    double y2 = 1.2 + l8;
    // The criteria text is non-empty only when the run filtered on a criterion. It goes below the
    // totals and makes the band one 9-pt line taller.
    if (!r.head.criteria.isEmpty()) {
        s.text(1.2, y2 + 1, 0, r.head.criteria, b9);
        y2 += 1 + line_mm(9);
    }
    s.height = y2 + 0.5;
    l.body.push_back(std::move(s));
    return l;
}

} // namespace velunda::reports
