#include "calc_link.h"

#include "datamodule.h"
#include "posting.h"
#include "recalc.h"

namespace velunda {

bool store_receipt(DataModule& dm, Cursor& receipts) {
    // The amounts come posted from the other installation: remembered as they are, so that
    // posting them again does not take a hospitality self-share off a second time.
    merke_Ausgabe(dm, receipts);
    return poste_Ausgabe(dm, receipts);
}

bool store_trip(DataModule& dm, Cursor& trips) {
    return recalc(dm, trips, 0) == RecalcResult::Done;
}

} // namespace velunda
