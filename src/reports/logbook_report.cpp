// The vehicle logbook, A4 landscape: one line per entry, private entries ticked, entries marked
// deleted struck through and left out of the totals.

#include "logbook_report.h"

#include "base.h"
#include "filter.h"
#include "layouts.h"

namespace velunda::reports {

namespace {

// Printable width in millimetres between the 13 mm side margins of A4 landscape (297 − 2·13).
// Every full-width rule and right-aligned text is measured from it.
constexpr double kWidth = 271;
// Left edges of the caption column and the value column in the header's address block.
constexpr double kCaptionX = 90.8, kValueX = 99.9;

// One column of an entry line: its heading, the record field it prints, and its left edge and
// width in millimetres.
struct Column {
    const char* caption;
    const char* field;
    double x, w;
};
// clang-format off
const Column kColumns[] = {
    {"Eintrag am",  "Insert_am",        0,     14.2},
    {"Fahrtdatum",  "Datum_von",        14.9,  14.3},
    {"km-Stand",    "km-Stand",         29.9,  12.3},
    {"Entfern.",    "Entfernung",       42.9,  10.0},
    {"Fahrer",      "Fahrzeugbenutzer", 53.5,  28.5},
    {"Reisestart",  "Startort",         82.4,  45.0},
    {"Reiseziel",   "Reiseziel",        127.8, 45.0},
    {"Reiseanlass", "Reiseanlass",      173.2, 45.0},
    {"Kunde",       "Kunde",            218.6, 44.8},
};
// clang-format on

QString cell(const Rec& e, const char* field) {
    // A field the record lacks comes back invalid and prints as an empty cell. Dates go through
    // format_date like the header's period; anything else prints as its plain string.
    const QVariant v = e.value(field);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return format_date(v.toDate());
    return v.toString();
}

void header(Band& h, const Rec& user, const ReportHeaderTexts& head, const LogbookPrint& o,
            const QImage& logo) {
    h.name = QStringLiteral("Seitenkopf");
    Font big = font(18);
    big.underline = true;
    h.text(0, 0, 0, QStringLiteral("Fahrtenbuch"), big);
    if (!logo.isNull()) {
        const QRectF box = logo_box(kWidth, 0, 12.2, logo.size());
        h.picture(box.left(), box.top(), box.width(), box.height(), logo);
    }
    const Font f9 = font(9);
    const double step = line_mm(9);
    h.text(0, line_mm(18) + 1, kCaptionX - 1,
           QStringLiteral("Aufstellungszeitraum:   ") + format_date(o.from) +
               QStringLiteral("   bis   ") + format_date(o.to),
           font(9, true));
    // Places a text row n 9-pt lines below the top. An empty caption leaves the caption column
    // blank, and value_x lets the street and town rows start further right.
    auto row = [&](int n, const QString& caption, const QString& value, double value_x = kValueX) {
        const double y = n * step;
        if (!caption.isEmpty())
            h.text(kCaptionX, y, value_x - kCaptionX, caption, f9);
        h.text(value_x, y, 120, value, f9);
    };
    // Empty company or department rows are skipped, but every row keeps its fixed position, so the
    // block shows a gap rather than moving up.
    if (!head.company.isEmpty())
        row(0, QStringLiteral("Firma"), head.company);
    if (!head.department.isEmpty())
        row(1, QStringLiteral("Abt."), head.department);
    row(2, QStringLiteral("Für"), head.recipient);
    h.text(kWidth - 40, 2 * step, 40, QStringLiteral("Seite  {page}"), f9, Align::Right);
    row(3, {}, user.str("Strasse"), 102.2);
    h.text(kWidth - 60, 3 * step, 60,
           QStringLiteral("gedruckt  ") + format_date(Clock::today()) + u' ' +
               format_time(Clock::now().time()),
           f9, Align::Right);
    row(4, {}, user.str("PLZ_Ort"), 102.2);
    row(5, QStringLiteral("PKW"), head.vehicle);
    const double y = 6 * step + 3;
    for (const Column& c : kColumns)
        h.text(c.x, y, c.w, QString::fromUtf8(c.caption), font(8));
    // The "privat" heading sits over the tick column, right of the last column's end (218.6 + 44.8
    // = 263.4).
    h.text(264.0, y, 7, QStringLiteral("privat"), font(8));
    h.line(0, y + line_mm(8) + 0.5, kWidth);
    h.fit();
    h.height += 1;
}

} // namespace

// Example: km_totals_text(150, 120, 30) gives "km gesamt: 150   km dienstlich: 120   km privat:
// 30".
QString km_totals_text(int total, int business, int privat) {
    return QStringLiteral("km gesamt: %1   km dienstlich: %2   km privat: %3")
        .arg(total)
        .arg(business)
        .arg(privat);
}

// Reads the vehicle's entries for the period and builds one band per entry plus a summary band. It
// then paginates the layout to write one checksum text per page into the footer.
LogbookJob compute_logbook(DataModule& dm, const LogbookPrint& o, const QImage& logo) {
    LogbookJob out;
    const Rec user = record(dm.T_Stamm1);
    Layout l;
    l.name = QStringLiteral("Fahrtenbuch");
    l.page.landscape = true;
    l.page.top = 20;
    l.page.bottom = 8;
    l.page.left = 13;
    l.page.right = 13;
    header(l.header, user, header_texts(user), o, logo);

    // Index and filter are set on the shared cursor, and the filter is cleared again once the
    // records are read.
    Cursor& c = dm.T_Fahrtenbuch2;
    c.set_index_name(QStringLiteral("Sortierung"));
    c.set_filter(QStringLiteral("Fahrzeug = ") + filter_quote(o.vehicle) +
                 QStringLiteral(" and Datum_von >= '%1' and Datum_von <= '%2'")
                     .arg(format_date(o.from), format_date(o.to)));
    const std::vector<Rec> entries = records(c);
    c.set_filter({});
    const QHash<int, QString> hashes = latest_link_hashes(dm, o.vehicle);

    const Font f7 = font(7);
    const double l7 = line_mm(7);
    int total = 0, business = 0, privat = 0;
    for (const Rec& e : entries) {
        Band b;
        b.name = QStringLiteral("Eintrag");
        // An entry band is marked with its auton as text. The summary band gets no mark, which is
        // how the footer loop tells entry bands apart.
        b.mark = e.int_text("auton");
        for (const Column& col : kColumns)
            b.text(col.x, 0, col.w, cell(e, col.field), f7);
        if (e.flag("Privat")) {
            // Two strokes meeting at (266.8, 2.9) draw the tick in the "privat" column.
            b.line(265.5, 1.6, 1.3, 1.3, 0.3);
            b.line(266.8, 2.9, 2.8, -2.6, 0.3);
        }
        // A deleted entry is still printed, struck through at half line height, but adds nothing
        // to the sums. For example, 120 km business, 30 km private and a deleted 50 km entry give
        // 150 / 120 / 30.
        if (e.flag("Geloescht")) {
            b.line(0, l7 / 2, kWidth, 0, 0.2);
        } else {
            total += e.integer("Entfernung");
            (e.flag("Privat") ? privat : business) += e.integer("Entfernung");
        }
        b.height = l7 + 0.3;
        l.body.push_back(std::move(b));
    }

    out.chain = check_logbook(dm, o.vehicle);
    Band sum;
    sum.name = QStringLiteral("Zusammenfassung");
    sum.line(0, 0.5, kWidth);
    sum.text(0, 1.5, 180, km_totals_text(total, business, privat), font(8));
    sum.text(kWidth - 90, 1.5, 90, QStringLiteral("durchgestrichen: Eintrag wurde gelöscht"),
             font(8), Align::Right);
    QString chain_line;
    for (const ChainStart& s : out.chain.starts)
        chain_line = chain_start_text(s);
    chain_line += chain_line.isEmpty() ? QString() : QStringLiteral("; ");
    chain_line += out.chain.ok()
                      ? QStringLiteral("Prüfkette in Ordnung.")
                      : QStringLiteral("Prüfkette verletzt: ") + out.chain.breaks.front().text;
    Item& chain = sum.text(0, 1.5 + line_mm(8), kWidth, chain_line, font(8));
    // A chain that did not pass the check is printed in red.
    if (!out.chain.ok())
        chain.colour = Qt::red;
    sum.fit();
    l.body.push_back(std::move(sum));

    // The checksum of a page: the newest link of its last entry, which covers every link of the
    // vehicle's chain before it.
    l.footer.name = QStringLiteral("Seitenfuss");
    // The footer height is fixed before paginate() is called, because its texts are added only
    // afterwards, from the pages that call returns.
    l.footer.height = l7 + 1;
    for (const Page& p : paginate(l)) {
        const Band* last = nullptr;
        // The last marked band on a page is its last entry. A page holding only the summary gets
        // no checksum text.
        for (const Placed& b : p.bands)
            if (!b.band->mark.isEmpty())
                last = b.band;
        if (!last)
            continue;
        // An entry without a stored link hash makes QHash::value return an empty string, which
        // prints as "keine".
        const QString hash = hashes.value(last->mark.toInt());
        Item& t =
            l.footer.text(0, 0.5, kWidth,
                          QStringLiteral("Prüfsumme bis Eintrag %1: %2")
                              .arg(last->mark, hash.isEmpty() ? QStringLiteral("keine") : hash),
                          f7);
        // Each text carries the mark of its page's last entry, so the single footer band holds one
        // text for every page with entries.
        t.only_mark = last->mark;
    }

    // An empty period still yields a document with its header and summary; `empty` tells the
    // caller there is nothing to print.
    out.job.empty = entries.empty();
    out.job.documents.push_back(std::move(l));
    return out;
}

} // namespace velunda::reports
