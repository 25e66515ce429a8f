/*
 * Each of the three layout builders returns a default Layout, whatever the run data.
 */
#include "layouts.h"
namespace velunda::reports {
Layout listing_layout(const RunData&) { return {}; }
Layout overview_layout(const RunData&) { return {}; }
Layout hospitality_layout(const RunData&) { return {}; }
}
