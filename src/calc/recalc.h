#pragma once

// The recalculation of a trip when it is stored, and the station checks before it.

#include "calc.h"
#include "datamodule.h"

namespace velunda {

enum class RecalcResult {
    Done,    // computed (mode 1) or stored (mode 0)
    Refused, // the user said No to a question, or the trip cannot be computed (its message
             // was shown); the trip stays in edit with the defaults applied, nothing is stored
    Failed   // a database error; its text went to the port's error display, nothing is stored
};

// recalc (trip, mode) on the trip cursor `trip` positioned on the trip to save (T_Reise1 in the
// main window; the caller has run check_reisestation). Mode 1: duration and its questions,
// booked rows of types 70 and 80 written anew, day loop with allowances, meal deductions and
// mileage (stations updated), category totals from the receipts, plausibility messages
// (caption "Achtung", also to the status list), advance, payout in both currencies; then the
// trip is stored, all in one transaction. Mode 0 only stores the record (the import).
// Hooks: receipt grid detached meanwhile, breakdown hint, payout colour (change_Mask).
RecalcResult recalc(DataModule& dm, Cursor& trip, int mode);

// While one lives (a bulk import in its transaction), storing a trip leaves the trips' record-key
// counter alone; finish() raises it once, before the caller commits. Ended without finish(),
// the caller rolls back anyway.
class TripCounterBatch {
public:
    explicit TripCounterBatch(DataModule& dm);
    ~TripCounterBatch();
    TripCounterBatch(const TripCounterBatch&) = delete;
    TripCounterBatch& operator=(const TripCounterBatch&) = delete;
    void finish();

private:
    DataModule& dm_;
};

// Recalculates stored trips (their Reise_ID) one after the other in one transaction, as
// `recalc --all` does: `trip` (a trip cursor, its filter kept) is put on each in turn; a trip
// refused by its checks is left as stored and counted. Progress and messages go to the port.
int recalc_trips(DataModule& dm, Cursor& trip, const QVector<int>& trips);

// A run that only recalculates stored trips (`recalc --all`) inside one transaction: the
// trips' owners, places and dates stay as they are meanwhile, so the three-month rule reads
// them once for the whole run instead of once per trip. `trips` are those that get their own
// turn in the run: a trip sharing a day with one of them is not recomputed before its turn.
class RecalcRun {
public:
    explicit RecalcRun(DataModule& dm, const QVector<int>& trips = {}); // throws outside a
                                                                        // transaction
    ~RecalcRun();
    RecalcRun(const RecalcRun&) = delete;
    RecalcRun& operator=(const RecalcRun&) = delete;
    // The trip's turn ended without its calculation (refused, or the station check failed and
    // its payout was set to 0): it follows the trips before it as it would have outside a run.
    void refused(int reise, bool payout_zeroed);

private:
    DataModule& dm_;
};

// change_Mask: the colour of the payout field for the trip's current record.
PayoutColour change_Mask(DataModule& dm, const Cursor& trip);

// The breakdown of the allowances per day written by the last recalculation.
QString spesen_hinweis(DataModule& dm);

// check_reisestation: true when every day of the trip on `trip` (positioned) is covered by
// exactly one station lying inside the trip. On the first day that fails, the message is shown
// (caption "Achtung") and becomes the station hint; the trip's payout is set to 0 and stored.
// A trip whose start lies after its end checks no day and yields false without a message.
// Reads the stored stations; no cursor is moved.
bool check_reisestation(DataModule& dm, Cursor& trip);
// Whether every station met by the last check had Ue_Pauschale set.
bool alle_Stationen_mit_Ue_Pauschale(DataModule& dm);

// Storing the trip as the main window does: station check, then recalc mode 1. The trip stays
// in edit after a refusal; Refused also when the station check failed.
RecalcResult reise_berechnen(DataModule& dm, Cursor& trip);

// recalc_station, after a station was stored: customer list maintenance, then the warning when
// the station claims the overnight lump sum but has hotel receipts. `station` is positioned on
// the stored station (T_ReiseStation1 in the main window).
void recalc_station(DataModule& dm, Cursor& station);

// check_kunde: whether the current user owns a customer of exactly this name. Uses T_Kunde1 and
// sets its filter back to own-or-public.
bool check_kunde(DataModule& dm, const QString& name);
// get_kundengruppe_id: the group of the user's customer of that name, else the user's group
// "keine"; 0 on any error.
int get_kundengruppe_id(DataModule& dm, const QString& name);
// The customer list maintenance after a station store (Kunden_updaten, Kunden_erweitern):
// updates the user's own customer of the station's name from the station, or adds one in the
// group "keine" (and gives the station that group). T_Kunde1 ends filtered own-or-public.
void kundenliste_pflegen(DataModule& dm, Cursor& station);

} // namespace velunda
