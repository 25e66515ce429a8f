#pragma once

// The print run: what the selection dialog asks for, the sums and header texts of the
// selected trips, the reports computed from them, and marking the trips as printed.
//
// The window and velunda-cli use it the same way: compute_print_job() with the dialog's
// choices, then render the job's documents to the preview, a printer or a PDF file (see
// output.h), then mark_printed() once that succeeded.

#include "datamodule.h"
#include "money.h"
#include "records.h"
#include "renderer.h"
#include "selection.h"

#include <QDateTime>
#include <QImage>
#include <vector>

namespace velunda::reports {

enum class ReportKind {
    Accounting,  // the accounting, optionally followed by the itemised listing
    Single,      // the itemised listing alone
    Overview,    // the trip overview
    Hospitality, // the hospitality receipts
};

struct PrintOptions {
    Selection selection;
    bool landscape = false;
    bool listing = false;    // itemised listing after the accounting
    bool invoice = false;    // listing: receipts paid by invoice
    bool cash = false;       // listing: receipts paid in cash
    bool allowances = false; // listing: booked allowances and lump sums
    bool bank = false;       // bank block on the accounting
    bool mark_printed = false;
    bool vehicle_always = false; // offered by the dialog; the accounting prints the vehicle anyway
    QDate print_date;            // invalid: today
};

struct AccountingTotals {
    long long km = 0;
    Money hotel, tickets, parking, fuel, hospitality, allowances, open_allowances, open_mileage,
        other, advance, lump, overnight_meal;
    QDateTime earliest, latest;
};

struct ReportHeaderTexts {
    QString recipient, company, department, vehicle, period, criteria, customer;
};

// Recipient, company, department and vehicle of a user record.
ReportHeaderTexts header_texts(const Rec& user);
// Period and criteria texts; `not_printed_text` is the first criterion's wording.
void period_texts(ReportHeaderTexts& h, const Selection& s, const QDateTime& earliest,
                  const QDateTime& latest, const QString& not_printed_text);
// Adds one trip to the totals.
void add_trip(AccountingTotals& t, const Rec& trip, bool euro);

// The user's currency mode.
struct Currency {
    bool euro = true;
    QString waehrung; // trimmed
    double eurokurs = 1;
    QString symbol() const { return euro ? QStringLiteral("€") : waehrung; }
};
Currency currency_of(const Rec& user);

// The computed reports of one run, ready for output.
struct PrintJob {
    std::vector<Layout> documents;
    std::vector<qint64> trips; // auton of the selected trips, in print order
    bool empty = true;         // no trip selected: nothing to print
    const std::vector<const Layout*> pages() const;
};

// The logo of the printouts: images/logo2.bmp of the program folder, when it exists.
QImage print_logo(const QString& program_dir);
// The logo's box on a layout: it keeps the layout box's height and right edge and takes the
// picture's proportions.
QRectF logo_box(double right, double top, double height, const QSize& picture);

// Computes the reports of a run for the current user (dm.T_Stamm1's record).
PrintJob compute_print_job(DataModule& dm, ReportKind kind, const PrintOptions& o,
                           const QImage& logo = {});

// Name, first name, vehicle and plate of the user are all filled.
bool user_data_complete(const Rec& user);

// Sets gedruckt and gedruckt_am on every trip of the job not yet marked. Call only after the
// output succeeded.
void mark_printed(DataModule& dm, const PrintJob& job, const QDateTime& when);

// Before the itemised listing: the current printer's name goes into the user's `Drucker` when
// the user asked to remember the printer (`Drucker_merken`).
void remember_printer(DataModule& dm, const QString& printer_name);

inline const QString kNoData = QStringLiteral("keine Daten zum Drucken.");

} // namespace velunda::reports
