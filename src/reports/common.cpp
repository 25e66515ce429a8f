/*
 * Draws the shared page-header title block into a band: an underlined 18-point title at the left,
 * an optional logo at the right edge, and caption/value rows stacked downward, followed by the
 * vehicle row and page number. Callers pass the column positions, so each layout places the block
 * to fit its own columns, and the returned y tells them where their own header content starts.
 */
#include "layouts.h"

namespace velunda::reports {

double title_block(Band& h, const RunData& r, const QString& title, double caption_x,
                   double value_x, double right_edge, bool with_logo, double logo_x) {
    Font big;
    big.pt = 18;
    big.underline = true;
    h.text(0, 0, 0, title, big);
    if (with_logo && !r.logo.isNull()) {
        const QRectF box = logo_box(right_edge, 0, 12.2, r.logo.size());
        h.picture(box.left(), box.top(), box.width(), box.height(), r.logo);
    }
    Font f9;
    f9.pt = 9;
    const double step = line_mm(9);
    // Values end 1 mm before the logo column when a logo is drawn, otherwise 1 mm before the right
    // edge.
    const double value_w = (with_logo && !r.logo.isNull() ? logo_x : right_edge) - value_x - 1;
    double y = 0;
    auto row = [&](const QString& caption, const QString& value) {
        // An empty field takes no row, so the next caption moves up into its place.
        if (value.isEmpty())
            return;
        h.text(caption_x, y, value_x - caption_x, caption, f9);
        h.text(value_x, y, value_w, value, f9);
        y += step;
    };
    row(QStringLiteral("Firma"), r.head.company);
    row(QStringLiteral("Abt."), r.head.department);
    row(QStringLiteral("Für"), r.head.recipient);
    // The vehicle row and the page number sit under the logo.
    y = std::max(y, 12.6);
    h.text(caption_x, y, value_x - caption_x, QStringLiteral("PKW"), f9);
    h.text(value_x, y, right_edge - value_x - 16, r.head.vehicle, f9);
    h.text(right_edge - 16, y, 16, QStringLiteral("Seite  {page}"), f9, Align::Right);
    Font bold9 = f9;
    bold9.bold = true;
    h.text(0, 8.2, caption_x - 1, r.head.period, bold9);
    if (!r.head.customer.isEmpty())
        h.text(0, 8.2 + step, caption_x - 1, r.head.customer, bold9);
    // One line below the vehicle row; the period and customer lines at 8.2 mm do not affect the
    // result.
    return y + step;
}

} // namespace velunda::reports
