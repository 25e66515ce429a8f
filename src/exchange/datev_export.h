#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace velunda {

class DataModule;
struct DatevSettings;

// What the DATEV export writes: the current user's trips that `filter` selects.
struct DatevExport {
    QString file;                  // the file of the first batch; ".csv" is appended when missing
    QString filter;                // the selection's trip filter over reise.db
    QDate from, to;                // the selection's period
    bool include_invoices = false; // receipts paid by invoice too (the adviser usually books
                                   // the supplier's invoice itself)
    bool again = false;            // trips handed over before go again without asking
};

struct DatevExportResult {
    bool ok = false;
    QStringList files; // the files written, in the order of their periods
    int bookings = 0;
};

// Writes the selected trips as DATEV Buchungsstapel, one file per calendar and fiscal year
// that their bookings fall into, after checking for every trip that the payout account
// balances to the trip's payout. Asks before a trip goes to DATEV a second time. Marks the
// trips as handed over. Every refusal and the success are shown through the user port.
DatevExportResult exportiere_datev(DataModule& dm, const DatevExport& what);

// "EXTF_Buchungsstapel_<Berater>_<Mandant>_<JJJJMM>_<n>.csv" for a batch starting on `von`.
QString datev_file_name(const DatevSettings& s, const QDate& von, int n);

} // namespace velunda
