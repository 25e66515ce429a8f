#pragma once

// The expense posting: what happens to a receipt (ausgaben.db) just before it is stored.

#include "datamodule.h"

namespace velunda {

// Receipt type codes (Typ) and the receipt pages 0..7 of the main window.
enum AusgabenTyp : int {
    kTanken = 10,
    kHotel = 20,
    kParken = 30,
    kTickets = 40,
    kBewirtung = 50,
    kSonstiges = 60,
    kSpesen = 70,    // booked daily allowance, written by recalc
    kPauschalen = 80 // booked overnight lump sum, written by recalc
};

// The type of receipt page `page` (0..7 give 10..80) and remembers it as the current type,
// which a new receipt without Typ gets; any other index returns the type remembered last.
int get_ausgaben_typ(DataModule& dm, int page);

// Runs the posting rules on the receipt being inserted or edited in `receipt` (a cursor on
// ausgaben.db), without storing it:
//  - empty Reise_ID / ReiseStation_ID / Typ from the main window's current trip (T_Reise1),
//    station (T_ReiseStation1) and receipt page;
//  - what the user changed since the edit began empties the values derived from it;
//  - a hotel's country; conversion rates of the receipt's station's country on its date;
//    default VAT rate; conversion into both currencies (or the rate from both amounts);
//    VAT split; meals included in a hotel bill; hospitality self-share.
// The station is the receipt's own (by ReiseStation_ID), else the main window's current one.
// A conversion rate that is empty or not above 0 would be divided by: the message is shown
// (caption "Fehler"), the buffer is restored and Abort is thrown; the receipt stays in edit.
// T_Ausgaben1 runs this itself before every store; do not call it for that cursor.
void buche_Ausgabe(DataModule& dm, Cursor& receipt);

// Stores a receipt through the posting, whichever cursor holds it: T_Ausgaben1 posts (its rule
// runs the posting), any other cursor runs buche_Ausgabe and then posts. False when refused
// (the receipt stays in edit).
bool poste_Ausgabe(DataModule& dm, Cursor& receipt);

// Remembers the receipt's amounts as they are now: the posting compares with them to see what
// the user changed. T_Ausgaben1 does it itself when a receipt enters edit. Another cursor
// calls it after edit(); an importer that fills a new receipt with amounts that were posted
// before calls it after filling, so that the percentage self-share of hospitality does not
// reduce them again.
void merke_Ausgabe(DataModule& dm, const Cursor& receipt);

} // namespace velunda
