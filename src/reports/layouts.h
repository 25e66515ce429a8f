#pragma once

// The report layouts of a print run; internal to the reports library.

#include "print_run.h"

namespace velunda::reports {

// What every layout of a run reads.
struct RunData {
    DataModule& dm;
    const PrintOptions& o;
    Rec user;
    Currency cur;
    ReportHeaderTexts head;
    std::vector<Rec> trips;
    QImage logo;
    QDate print_date;
};

// The title with the right header block ("Firma", "Abt.", "Für", "PKW", the page number), the
// period and the customer line; returns the y below the customer line.
double title_block(Band& h, const RunData& r, const QString& title, double caption_x,
                   double value_x, double right_edge, bool logo_box, double logo_x);

// The stations of a trip in their order.
std::vector<Rec> stations_of(DataModule& dm, const Rec& trip);

Layout accounting_layout(const RunData& r, const AccountingTotals& t);
Layout listing_layout(const RunData& r);
Layout overview_layout(const RunData& r);
Layout hospitality_layout(const RunData& r);

} // namespace velunda::reports
