#include "calc_link.h"

#include "datamodule.h"
#include "posting.h"

namespace velunda {

bool store_receipt(DataModule& dm, Cursor& receipts) {
    // The amounts come posted from the other installation: remembered as they are, so that
    // posting them again does not take a hospitality self-share off a second time.
    merke_Ausgabe(dm, receipts);
    return poste_Ausgabe(dm, receipts);
}

// Until the calculation provides its store-only recalculation this stores the record itself.
void store_trip(DataModule&, Cursor& trips) {
    trips.edit();
    trips.post();
}

} // namespace velunda
