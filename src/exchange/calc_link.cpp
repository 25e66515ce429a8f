#include "calc_link.h"

#include "datamodule.h"

namespace velunda {

// Until the calculation layer provides its posting and recalculation these only store.
bool store_receipt(DataModule&, Cursor& receipts) {
    return receipts.post();
}

void store_trip(DataModule&, Cursor& trips) {
    trips.edit();
    trips.post();
}

} // namespace velunda
