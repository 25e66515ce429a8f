#pragma once

// State of the calculation layer kept with the data module, and the user's settings that it
// reads. Internal to src/calc.

#include "calc.h"
#include "rates.h"

#include <QTime>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace velunda {

// The receipt values remembered when a receipt enters edit (numbers as 32-bit floats).
struct Gemerkt {
    qint64 row = 0;
    bool insert = false;
    QString Waehrung;
    QString Bewirtung_SB; // a stored self-share: the amounts were reduced by it already
    // The numbers in the order of the posting's remembered fields; `da` false: the field was empty.
    static constexpr int kZahlen = 15;
    std::array<float, kZahlen> zahlen{};
    std::array<bool, kZahlen> da{};
};

struct RunState;

// The settings of the current user that the calculation reads (T_Stamm1's current record).
struct Benutzer {
    int Mandant = 1;
    bool Euro = true;
    double Eurokurs = 1;
    float f = 100; // factor of the currency pair
    QString Inland, Waehrung;
    bool volle_Frstpausch = false, Proz_Bew_SB = false, Spesenbuchen = false;
    bool Kunden_updaten = false, Kunden_erweitern = false;
    QTime Standard_Zeit_von, Standard_Zeit_bis;
    double Reisedauer = 0;
};

struct CalcState : Attachment {
    CalcHooks hooks;
    bool installed = false;
    int aktueller_typ = 10;
    std::map<const Cursor*, Gemerkt> gemerkt;
    bool alle_mit_Ue_Pauschale = true; // every station met by the last check had Ue_Pauschale
    // The last breakdown of the allowances: a line per day, its text made when asked for (a run
    // computes many trips and nobody reads theirs).
    struct HintLine {
        int n = 0; // the day's number in the trip
        QDate day;
        QString text;       // the allowance, e.g. "Deutschland ab 24 h "
        Money shown, meals; // the allowance paid and the meals taken off it (0: none)
    };
    std::vector<HintLine> hint_lines;
    std::optional<QString> spesen_hinweis = QString(); // made from hint_lines
    int auton_Reise_bekannt = -1;                      // counter value known to be stored
    bool trip_counter_deferred = false;                // a TripCounterBatch lives
    bool trip_counter_due = false;                     // and a trip was stored meanwhile
    // The station a receipt was last posted to, with the station table's version then.
    struct LastStation {
        qint64 id = -1;
        quint64 version = 0;
        QString Land;
        QDate Datum_bis;
    } last_station;
    // read_Benutzer's answer, kept while the user record and its table are unchanged: every
    // posted receipt asks.
    struct UserCache {
        bool valid = false;
        QString path;
        qint64 row = 0;
        quint64 version = 0;
        Benutzer b;
    } user;
    // What a RecalcRun keeps across its trips (recalc_internal.h); empty outside a run.
    std::shared_ptr<RunState> run;
};

CalcState& calc_state(DataModule& dm);

Benutzer read_Benutzer(DataModule& dm);

// Shows a message with caption "Achtung" and appends it to the status list.
void warnung(DataModule& dm, const QString& text);

} // namespace velunda
