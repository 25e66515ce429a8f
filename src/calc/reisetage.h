#pragma once

// What the calculation keeps beside a trip and a user: the meals provided on each day of a trip
// with what the traveller paid for them, the trip's overnight choice, and the user's calculation
// settings. A missing row is the default.

#include "datamodule.h"
#include "money.h"

#include <QDate>
#include <QTimeZone>
#include <unordered_map>
#include <vector>

namespace velunda {

// One day of a trip: the meals provided and the traveller's payment for each.
struct Tagesmahlzeiten {
    QDate Datum;
    bool Frueh = false, Mittag = false, Abend = false;
    Money Frueh_bezahlt, Mittag_bezahlt, Abend_bezahlt;
    bool leer() const {
        return !Frueh && !Mittag && !Abend && Frueh_bezahlt.is_zero() && Mittag_bezahlt.is_zero() &&
               Abend_bezahlt.is_zero();
    }
};

// The days of a trip that have an entry, by date.
std::vector<Tagesmahlzeiten> mahlzeiten(DataModule& dm, int reise);
// The same for every trip with a Reise_ID from lo to hi, by trip: one read for many trips.
std::unordered_map<int, std::vector<Tagesmahlzeiten>> mahlzeiten(DataModule& dm, int lo, int hi);
// Stores one day of a trip; an empty day removes its entry.
void set_mahlzeiten(DataModule& dm, int reise, const Tagesmahlzeiten& tag);
// Removes every day entry of a trip.
void clear_mahlzeiten(DataModule& dm, int reise);
// Removes what the side tables keep of a trip (its days, its overnight choice, its DATEV mark);
// the caller's transaction removes the trip with them.
void remove_trip_side_rows(DataModule& dm, int reise);
// Likewise for a user: the user's settings and the side rows of the user's trips.
void remove_user_side_rows(DataModule& dm, int mandant);

// "Übernachtung auswärts" of a trip.
enum class Uebernachtung { Automatisch, Ja, Nein };
Uebernachtung uebernachtung(DataModule& dm, int reise);
// The choices of the trips with a Reise_ID from lo to hi; a trip without a row is missing.
std::unordered_map<int, Uebernachtung> uebernachtungen(DataModule& dm, int lo, int hi);
void set_uebernachtung(DataModule& dm, int reise, Uebernachtung u);
QString uebernachtung_text(Uebernachtung u); // "auto", "ja", "nein"
bool parse_uebernachtung(const QString& text, Uebernachtung& out);

// The calculation settings of a user.
struct Rechenoptionen {
    bool Dreimonatsfrist = true; // "Dreimonatsfrist anwenden", on for new users
    QString Zeitzone = QStringLiteral("Europe/Berlin");
    QTimeZone zone() const;
};
Rechenoptionen rechenoptionen(DataModule& dm, int mandant);
void set_rechenoptionen(DataModule& dm, int mandant, const Rechenoptionen& o);

} // namespace velunda
