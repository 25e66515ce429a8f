#pragma once

// The printed vehicle logbook of one vehicle for a period, with a checksum line per page that
// ties the paper to the stored hash chain.

#include "logbook.h"
#include "print_run.h"

namespace velunda::reports {

struct LogbookPrint {
    QString vehicle;
    QDate from, to;
};

struct LogbookJob {
    PrintJob job;      // one document; `empty` when the period has no entry
    ChainReport chain; // the check of the vehicle's chain at print time
};

// The logbook report for the current user's header data (dm.T_Stamm1's record).
LogbookJob compute_logbook(DataModule& dm, const LogbookPrint& o, const QImage& logo = {});

// The summary's kilometre line.
QString km_totals_text(int total, int business, int privat);

} // namespace velunda::reports
