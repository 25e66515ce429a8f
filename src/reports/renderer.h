#pragma once

// A banded report renderer on QPainter. A layout is a page set-up, a page header and footer
// and the body bands in print order, each band holding items placed in millimetres. The
// renderer breaks the body into pages (and columns), then draws the pages on any paged
// device or lists every drawn text for comparison.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace velunda::reports {

enum class Align { Left, Right, Center };

struct Font {
    QString family = QStringLiteral("Arial");
    double pt = 8;
    bool bold = false, italic = false, underline = false;
};

inline Font font(double pt, bool bold = false, bool italic = false) {
    Font f;
    f.pt = pt;
    f.bold = bold;
    f.italic = italic;
    return f;
}

// The height in mm of one line of text in a font.
double line_mm(double pt);

struct Item {
    enum class Kind { Text, Line, Rect, Circle, Picture };
    Kind kind = Kind::Text;
    double x = 0, y = 0, w = 0, h = 0; // mm within the band; a line runs from (x,y) to (x+w,y+h)
    QString text;                      // "{page}" becomes the page number
    Font font;
    Align align = Align::Left;
    bool wrap = false;
    QColor colour = Qt::black;
    double pen = 0.2;  // line width in mm
    QImage picture;    // stretched into the box
    QString only_mark; // drawn only on pages holding a band with this mark
};

struct Band {
    QString name; // the band's kind as the trace shows it
    double height = 0;
    std::vector<Item> items;
    QString mark;                // a band with a mark makes items with only_mark appear on its page
    bool keep_with_next = false; // a sub-detail header is never left alone at a page's end

    // Builders; each returns the item added.
    Item& text(double x, double y, double w, const QString& text, const Font& f = {},
               Align a = Align::Left);
    Item& line(double x, double y, double w, double h = 0, double pen = 0.2);
    Item& rect(double x, double y, double w, double h);
    Item& circle(double x, double y, double w, double h);
    Item& picture(double x, double y, double w, double h, const QImage& img);
    // Grows the band to hold every item.
    void fit();
};

struct PageSetup {
    bool landscape = false;
    double top = 10, bottom = 8, left = 20, right = 10; // mm
    int columns = 1;
    double column_width = 0; // mm; 0: the width between the margins
    double width() const { return landscape ? 297 : 210; }
    double height() const { return landscape ? 210 : 297; }
};

struct Layout {
    QString name;
    PageSetup page;
    Band header, footer;
    std::vector<Band> body;
};

struct Placed {
    const Band* band;
    double x, y; // page mm of the band's top left
};
struct Page {
    std::vector<Placed> bands;
    QStringList marks;
};

// Breaks the body into pages; bands are never split.
std::vector<Page> paginate(const Layout& l);

// Draws one page with the painter's device coordinates taken as the paper's, `dpmm` device
// units per mm.
void draw_page(QPainter& p, const Layout& l, const Page& page, int number, double dpmm);

// One line per drawn text: "page;band;x_mm;y_mm;text", line breaks as "\n", x at the
// text's anchor (left edge, right edge or centre after its alignment).
QStringList trace(const std::vector<const Layout*>& docs);

// Draws the documents one after another on a paged device (printer or PDF writer), each
// page in its own format. Returns false when the device cannot be painted on.
bool render(const std::vector<const Layout*>& docs, QPagedPaintDevice& dev);

// Writes the documents to a PDF file; false with a message text when that fails.
bool write_pdf(const std::vector<const Layout*>& docs, const QString& file, QString* error);

} // namespace velunda::reports
