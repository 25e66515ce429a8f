/*
 * Lays out and draws banded reports in millimetres. Band builders add Items, paginate places the
 * body bands down columns and pages, and draw_page and trace walk each page through each_item,
 * which adds the header and footer to every page. trace and render each paginate every document
 * again. "{page}" restarts at 1 for each document, while the first field of a trace line counts
 * pages across all documents.
 */
#include "renderer.h"

#include <QFont>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace velunda::reports {

// An 8 pt line is 8 × 0.3528 × 1.2 ≈ 3.39 mm.
double line_mm(double pt) {
    // A point is 0.3528 mm; a line takes the font's height and a small leading.
    return pt * 0.3528 * 1.2;
}

Item& Band::text(double x, double y, double w, const QString& t, const Font& f, Align a) {
    Item i;
    i.kind = Item::Kind::Text;
    i.x = x;
    i.y = y;
    i.w = w;
    // One line per explicit break: "a\nb" in 10 pt gives 2 × 4.23 ≈ 8.47 mm. Word wrap adds no
    // height here.
    i.h = line_mm(f.pt) * (t.count(u'\n') + 1);
    i.text = t;
    i.font = f;
    i.align = a;
    items.push_back(i);
    // The reference points into items, and a later builder call that makes the vector grow
    // invalidates it.
    return items.back();
}

Item& Band::line(double x, double y, double w, double h, double pen) {
    Item i;
    i.kind = Item::Kind::Line;
    i.x = x;
    i.y = y;
    i.w = w;
    i.h = h;
    i.pen = pen;
    items.push_back(i);
    return items.back();
}

Item& Band::rect(double x, double y, double w, double h) {
    // Built through line() so the shape gets the default 0.2 mm pen before its kind is changed.
    Item& i = line(x, y, w, h);
    i.kind = Item::Kind::Rect;
    return i;
}

Item& Band::circle(double x, double y, double w, double h) {
    Item& i = line(x, y, w, h);
    i.kind = Item::Kind::Circle;
    return i;
}

Item& Band::picture(double x, double y, double w, double h, const QImage& img) {
    Item& i = line(x, y, w, h);
    i.kind = Item::Kind::Picture;
    i.picture = img;
    return i;
}

// The height only grows. A negative item height counts as zero, so a line drawn upward adds only
// its start.
void Band::fit() {
    for (const Item& i : items)
        height = std::max(height, i.y + std::max(i.h, 0.0));
}

// Portrait with top 10, header 15, bottom 8 and footer 12 gives a body from 25 to 297 − 8 − 12 =
// 277 mm. The default column width is 210 − 20 − 10 = 180 mm.
std::vector<Page> paginate(const Layout& l) {
    const PageSetup& s = l.page;
    const double body_top = s.top + l.header.height;
    const double body_bottom = s.height() - s.bottom - l.footer.height;
    const double col_w = s.column_width > 0 ? s.column_width : s.width() - s.left - s.right;
    // Starting with one page means an empty body still gives a single page with its header and
    // footer.
    std::vector<Page> pages(1);
    int col = 0;
    double y = body_top;
    bool empty_column = true;
    auto next_column = [&] {
        // A columns value below 1 counts as one. After the last column a new page starts at column
        // 0.
        if (++col >= std::max(1, s.columns)) {
            pages.emplace_back();
            col = 0;
        }
        y = body_top;
        empty_column = true;
    };
    for (size_t k = 0; k < l.body.size(); ++k) {
        const Band& b = l.body[k];
        // need adds the bands tied on by keep_with_next, e.g. a 5 mm header before a 6 mm detail
        // needs 11 mm. Only the break decision uses it; the bands are still placed one at a time.
        double need = b.height;
        // A header band goes along with the band it introduces.
        for (size_t j = k; j + 1 < l.body.size() && l.body[j].keep_with_next; ++j)
            need += l.body[j + 1].height;
        // A band that does not fit moves on only when the column already holds something. A band
        // taller than the body is placed on an empty column anyway. The 1e-9 lets a band that ends
        // exactly at body_bottom stay.
        if (!empty_column && y + need > body_bottom + 1e-9)
            next_column();
        Page& p = pages.back();
        // With left 20 and col_w 90, column 1 starts at x = 110.
        p.bands.push_back({&b, s.left + col * col_w, y});
        if (!b.mark.isEmpty() && !p.marks.contains(b.mark))
            p.marks.append(b.mark);
        y += b.height;
        empty_column = false;
    }
    return pages;
}

namespace {

// The brace test avoids copying texts that hold no placeholder.
QString page_text(const QString& t, int number) {
    return t.contains(u'{') ? QString(t).replace(QStringLiteral("{page}"), QString::number(number))
                            : t;
}

// Every item of a page with its band and page position, header and footer included.
template <typename F> void each_item(const Layout& l, const Page& page, F f) {
    // Items with only_mark appear only when a band on this page carried that mark, so header and
    // footer items can depend on the body.
    auto band = [&](const Band& b, double x, double y) {
        for (const Item& i : b.items)
            if (i.only_mark.isEmpty() || page.marks.contains(i.only_mark))
                f(b, i, x + i.x, y + i.y);
    };
    band(l.header, l.page.left, l.page.top);
    for (const Placed& p : page.bands)
        band(*p.band, p.x, p.y);
    band(l.footer, l.page.left, l.page.height() - l.page.bottom - l.footer.height);
}

double anchor(const Item& i, double x) {
    switch (i.align) {
    case Align::Right:
        return x + i.w;
    case Align::Center:
        return x + i.w / 2;
    case Align::Left:
        break;
    }
    return x;
}

QFont qfont(const Font& f) {
    QFont q(f.family);
    q.setPointSizeF(f.pt);
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    return q;
}

// Always A4 with zero margins. FullPageMode puts the painter origin at the paper corner, matching
// item positions that already include the page margins.
QPageLayout page_layout(const PageSetup& s) {
    QPageLayout pl(QPageSize(QPageSize::A4),
                   s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                   QPageLayout::Millimeter);
    pl.setMode(QPageLayout::FullPageMode);
    return pl;
}

} // namespace

void draw_page(QPainter& p, const Layout& l, const Page& page, int number, double dpmm) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    each_item(l, page, [&](const Band&, const Item& i, double x, double y) {
        const QRectF box(x * dpmm, y * dpmm, i.w * dpmm, i.h * dpmm);
        QPen pen(i.colour);
        pen.setWidthF(i.pen * dpmm);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        switch (i.kind) {
        case Item::Kind::Text: {
            p.setFont(qfont(i.font));
            int flags = Qt::AlignTop | (i.wrap ? Qt::TextWordWrap : 0);
            flags |= i.align == Align::Right    ? Qt::AlignRight
                     : i.align == Align::Center ? Qt::AlignHCenter
                                                : Qt::AlignLeft;
            QRectF r = box;
            // A text with no width reaches the paper's right edge. With Right or Center alignment
            // it aligns within that wider box.
            if (i.w <= 0)
                r.setWidth((l.page.width() - x) * dpmm);
            p.drawText(r, flags, page_text(i.text, number));
            break;
        }
        case Item::Kind::Line:
            p.drawLine(box.topLeft(), box.bottomRight());
            break;
        case Item::Kind::Rect:
            p.drawRect(box);
            break;
        case Item::Kind::Circle:
            p.drawEllipse(box);
            break;
        case Item::Kind::Picture:
            p.drawImage(box, i.picture);
            break;
        }
    });
    p.restore();
}

QStringList trace(const std::vector<const Layout*>& docs) {
    QStringList out;
    int number = 0;
    for (const Layout* l : docs) {
        const std::vector<Page> pages = paginate(*l);
        for (size_t k = 0; k < pages.size(); ++k) {
            ++number;
            each_item(*l, pages[k], [&](const Band& b, const Item& i, double x, double y) {
                if (i.kind != Item::Kind::Text || i.text.isEmpty())
                    return;
                QString t = page_text(i.text, int(k) + 1);
                // CR LF is replaced before LF, so a Windows break becomes one "\n" marker and
                // leaves no CR behind.
                t.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
                t.replace(u'\n', QStringLiteral("\\n"));
                out << QStringLiteral("%1;%2;%3;%4;%5")
                           .arg(number)
                           .arg(b.name)
                           .arg(anchor(i, x), 0, 'f', 1)
                           .arg(y, 0, 'f', 1)
                           .arg(t);
            });
        }
    }
    return out;
}

bool render(const std::vector<const Layout*>& docs, QPagedPaintDevice& dev) {
    if (docs.empty())
        return false;
    // The first page's format must be set before begin(). Later pages set their own format before
    // newPage().
    dev.setPageLayout(page_layout(docs.front()->page));
    QPainter p;
    if (!p.begin(&dev))
        return false;
    // At the PDF writer's 600 dpi this is 600 / 25.4 ≈ 23.62 device units per mm.
    const double dpmm = dev.logicalDpiX() / 25.4;
    bool first = true;
    for (const Layout* l : docs) {
        const std::vector<Page> pages = paginate(*l);
        for (size_t k = 0; k < pages.size(); ++k) {
            if (!first) {
                dev.setPageLayout(page_layout(l->page));
                dev.newPage();
            }
            first = false;
            draw_page(p, *l, pages[k], int(k) + 1, dpmm);
        }
    }
    return p.end();
}

bool write_pdf(const std::vector<const Layout*>& docs, const QString& file, QString* error) {
    QPdfWriter w(file);
    w.setResolution(600);
    w.setCreator(QStringLiteral("Velunda"));
    if (!render(docs, w)) {
        // error may be null; a message is written only when rendering fails.
        if (error)
            *error = QStringLiteral("Die Datei '%1' konnte nicht geschrieben werden.").arg(file);
        return false;
    }
    return true;
}

} // namespace velunda::reports
