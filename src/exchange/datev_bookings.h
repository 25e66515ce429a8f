#pragma once

#include "cursor.h"
#include "datev_settings.h"
#include "money.h"

#include <QDate>
#include <QVector>
#include <utility>
#include <vector>

namespace velunda {

class DataModule;

// One booking of a trip before it becomes a row: the amount is signed (a negative amount
// credits `konto`) and of four decimals until the trip is rounded to cents.
struct DatevBooking {
    Money betrag;
    QString konto, gegenkonto, bu;
    QDate datum;
    QString beleg, text, kost;
    QVector<std::pair<QString, QString>> info; // Beleginfo: Art and Inhalt
};

struct DatevTrip {
    int reise_id = 0;
    std::vector<DatevBooking> bookings;
    Money balance;     // credits minus debits on the payout account
    Money expected;    // what the trip says was paid out (entrepreneur: paid privately)
    QStringList notes; // for the status list
    bool balances() const { return balance.round_cents() == expected.round_cents(); }
};

// The bookings of the current user's trips, read on cursors of its own.
class DatevBookings {
public:
    DatevBookings(DataModule& dm, const DatevSettings& s, bool include_invoices);
    // The bookings of the trip `trips` stands on, in the order of entry of its receipts.
    DatevTrip of_trip(const Cursor& trips);

private:
    struct Station;
    QString account(int purpose) const;
    void receipt(DatevTrip& t, const Cursor& trip, const Station& st);
    void add(DatevTrip& t, DatevBooking b);

    DataModule& dm_;
    const DatevSettings& s_;
    bool invoices_;
    QString payout_, inland_, reisender_;
    Cursor stations_, receipts_;
};

// Rounds the trip's amounts to cents; a rounding difference against the rounded payout goes
// to its largest booking on the payout account, so that the batch balances as the trip does.
void round_to_cents(DatevTrip& t, const QString& payout_account);

} // namespace velunda
