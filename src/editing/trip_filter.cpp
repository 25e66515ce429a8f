// The trip filter of the main window: which of the user's trips the first trip cursor shows.

#include "trip_service.h"

namespace velunda {

void TripService::filter_trips(const QString& filter) {
    Cursor& r = dm_.T_Reise1;
    r.set_filter(filter);
    r.first();
}

void TripService::unfilter_trips() {
    Cursor& r = dm_.T_Reise1;
    r.set_filter(QStringLiteral("Mandant = %1").arg(dm_.current_user));
    r.last();
    // the country list holds for a period around a date; the trip shown may lie elsewhere
    mark_stale(List::Countries);
}

} // namespace velunda
