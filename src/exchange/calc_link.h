#pragma once

namespace velunda {

class Cursor;
class DataModule;

// The calculation's operations that the import stores its records through.

// Stores the receipt in `receipts` (insert state) through the expense posting; false when it
// cannot be stored.
bool store_receipt(DataModule& dm, Cursor& receipts);
// Stores the trip in `trips` (positioned) through the store-only recalculation; false when it
// could not be stored.
bool store_trip(DataModule& dm, Cursor& trips);

} // namespace velunda
