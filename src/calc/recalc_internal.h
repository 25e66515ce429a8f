#pragma once

// One recalculation of a trip: the driver (recalc.cpp) and its day loop with the station steps
// (tagesspesen.cpp). Internal to src/calc.

#include "calc_state.h"
#include "recalc.h"
#include "reisetage.h"

#include <QDate>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace velunda {

// A station of the trip as the calculation reads it.
struct Stop {
    qint64 row = 0;
    int id = 0; // ReiseStation_ID
    QDate von, bis;
    QString Land, Kunde, Reiseziel;
    bool has_Kunde = false, has_Reiseziel = false; // the fields hold a value, maybe ''
    bool Ue_Pauschale = false, keine_Spesen = false;
    int Anz_Frueh = 0, Anz_Mittag = 0, Anz_Abend = 0;
    long long Entfernung = 0, Entfernung_privat = 0;
    int Mitfahrer = 0;
};

// The allowance of one day: the field of the rate set and the text after the country name.
struct Tier {
    bool any = false;
    Twin betrag;
    QString text;
};

enum class DayKind {
    OneDay,           // the trip's only day
    ArrivalDeparture, // first or last day of a longer trip
    NightCounted,     // the day the night rule counts the whole trip on
    NightOther        // the other day of a night-rule trip
};
// The allowance tier of a first, last or only day.
Tier tier(const Spesensatz& rate, const Num& h, DayKind kind);

// What the day rules read of a trip: its span, stations and overnight stay.
struct TripDays {
    int reise = 0;
    QDate dv, db;
    QTime zv, zb;
    bool ganz = false;
    std::vector<Stop> stops;
    Uebernachtung wahl = Uebernachtung::Automatisch;
    bool hotel = false; // a hotel receipt with an amount
    const Stop* stop_of(const QDate& day) const;
};

// One calendar day of a trip under the rules since 2014 (§ 9 Abs. 4a EStG).
struct Tag {
    QDate day;
    const Stop* stop = nullptr;
    Spesensatz rate;
    long long secs = 0;   // absence on this day, elapsed
    bool counted = false; // gets an allowance of its own tier (before the cuts below)
    bool line = true;     // shown in the breakdown
    bool noted = false;   // cut by the three-month limit or given to another trip: booked at 0
    bool joined = false;  // one of the two days of an absence without a stay, paid once
    Money v, w;
    QString text;
};

// A station's mileage fields (mileage_fields()) as stored.
using StoredMileage = std::array<std::optional<double>, 9>;

// A value read by read_columns that the field does not hold (a cursor's is_null).
inline bool no_value(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// QDateTime(day, time, tz) as an instant, for comparisons and differences; cheap where the clocks
// do not change that day.
QDateTime local_time(const QDate& day, const QTime& time, const QTimeZone& tz);
// The days of a trip with their allowance before the days shared with other trips.
std::vector<Tag> tage_neu(DataModule& dm, const TripDays& t, const QTimeZone& tz);
// Whether the trip counts as one with an overnight stay away from home.
bool mit_uebernachtung(const TripDays& t, long long secs);
// Whether a trip has a hotel receipt with an amount.
bool has_hotel_bill(DataModule& dm, int reise);
// A hotel receipt whose included meals are breakfasts only.
bool hotel_breakfasts_only(int frueh, int mittag, int abend);
// Recalculates a stored trip because another one it shares a day with changed: quietly, not
// when it was never computed. False on a database error.
bool recalc_neighbour(DataModule& dm, int id);
// A trip refused by the station check is stored with no payout; `trip` is in edit.
void auszahlung_null(Cursor& trip);
// The trip's dates and times as the day rules read them: Datum_von, Datum_bis, Zeit_von, Zeit_bis.
QStringList span_fields();
bool same_span(const QVariantList& stored, const Cursor& trip);

// Another trip as the day rules of a trip sharing its days read it.
struct OtherTrip {
    int reise = 0;
    QDateTime start;
    bool one_day = false;
    TripDays t;
    std::vector<Tag> tage; // point into t.stops: never moved once filled
};

// A receipt as the totals and the hotel rules read it.
struct ReceiptRow {
    qint64 key = 0; // its record key: a trip's receipts go in its order
    int typ = 0;
    int station = 0;         // 0 when empty
    bool at_station = false; // ReiseStation_ID holds a value
    Money dm_bar, eu_bar, dm_rech, eu_rech, essen, essen_eu, bew, bew_eu;
    int frueh = 0, mittag = 0, abend = 0;
    Money amount() const { return eu_bar + eu_rech + dm_bar + dm_rech; }
};

// The fields of a booked row (70, 80) in the order the calculation gives them.
const QStringList& booked_fields();
// A booked row as stored: the fields the calculation writes (its other fields are empty).
struct StoredBooked {
    qint64 key = 0; // its record key
    QString name, waehrung, land;
    QDate datum;
    double bar = 0, dm = 0, eu = 0;
    int station = 0, typ = 0;
    quint8 empty = 0; // a bit per text that holds no value; the other fields always hold one
    enum : quint8 { kName = 1, kWaehrung = 2, kLand = 4 };
    // The values of booked_fields() as read_columns would read them.
    QVariantList values(int reise) const;
};
// The booked rows of a trip as stored, in record order, when a run over many trips read them and
// they follow all the trip's other receipts; null when the run does not know them (then they are
// written anew). Empty: the trip has none.
const std::vector<StoredBooked>* stored_booked(DataModule& dm, int reise);
void booked_written(DataModule& dm, int reise);
// The mileage fields of a station (mileage_fields()) as stored, when the run read them and has not
// written them since; null otherwise.
const QStringList& mileage_fields();
const StoredMileage* stored_mileage(DataModule& dm, int reise, qint64 row);
void mileage_written(DataModule& dm, int reise, qint64 row);
// Compares rows of a table file as stored with computed values of these fields (StoredCheck), made
// once per run.
const StoredCheck& stored_check(DataModule& dm, int reise, const QString& path,
                                const QStringList& fields);

// What the day rules read of a trip and never write: its stations, its receipts of the
// categories 10 to 60 (record order), its meals by day and its overnight choice. Within a run
// over many trips each comes from one read of its whole table; else the trip's rows are read.
const std::vector<Stop>& stops_of(DataModule& dm, int reise, std::vector<Stop>& own);
// Whether the run read the stations of all these trips already.
bool stops_at_hand(DataModule& dm, const std::set<int>& trips);
const std::vector<ReceiptRow>& receipts_of(DataModule& dm, int reise, std::vector<ReceiptRow>& own);
std::vector<Tagesmahlzeiten> meals_of(DataModule& dm, int reise);
Uebernachtung stay_choice_of(DataModule& dm, int reise);
// What other_trip() reads of a trip: Privat, keine_Spesen, Datum_von, Datum_bis, Zeit_von,
// Zeit_bis, Ganztaegig; empty when there is no such trip.
QVariantList trip_row_of(DataModule& dm, int reise);

// What a RecalcRun keeps across its trips. Nothing but the calculation writes meanwhile, and it
// changes a trip's dates or times only when it fills in missing ones (then the trip's entries
// are dropped).
struct RunState {
    // The three-month rule: per user, his trips and the cut-off days at each place.
    struct PlaceDays {
        std::optional<std::set<int>> own_trips;
        std::map<std::pair<QString, QString>, std::set<QDate>> cut_of;
        // The own trips' station periods by place, when the run read all their stations.
        std::optional<std::map<std::pair<QString, QString>, std::vector<std::pair<QDate, QDate>>>>
            periods;
        bool periods_tried = false;
    };
    std::map<int, PlaceDays> place_days;
    // Which trips still get their own turn, which were computed in it, and which a trip before
    // them did not recompute because their turn was still to come.
    std::set<int> pending, done, skipped;
    // Per user his trips' spans, to find the trips sharing a day without reading the trips.
    struct Spans {
        struct Span {
            int reise = 0;
            QDate von, bis;
        };
        std::vector<Span> rows; // record order
        // The trips touching a day of von to bis other than `reise`, in record order.
        std::vector<int> touching(int reise, const QDate& von, const QDate& bis);
        void update(int reise, const QDate& von, const QDate& bis);

    private:
        std::vector<int> by_start_; // positions in rows of the spans with both dates, by start
        qint64 longest_ = 0;        // days of the longest span
        bool sorted_ = false;
    };
    std::map<int, Spans> spans;
    // Other trips as read for a shared day; empty when they take no part (private, no
    // allowances, no dates). Trips near in the run are near in time: the oldest go when many.
    std::map<int, std::optional<OtherTrip>> others;
    // A trip's overnight choice and whether a hotel bill shows a stay: a run changes neither.
    std::map<int, std::pair<Uebernachtung, bool>> stays;
    std::map<int, Rechenoptionen> options; // per user
    // The rows the run reads and never writes, table by table, for the trips from lo to hi.
    struct Bulk {
        int lo = 0, hi = -1;
        std::optional<std::unordered_map<int, std::vector<Stop>>> stops;
        std::optional<std::unordered_map<int, std::vector<ReceiptRow>>> receipts;
        std::optional<std::unordered_map<int, std::vector<Tagesmahlzeiten>>> meals;
        std::optional<std::unordered_map<int, Uebernachtung>> stays;
        std::optional<std::unordered_map<int, QVariantList>> trips;
        std::set<int> trips_changed; // read singly again: the run filled in their dates or times
        // The highest record key of each trip's receipts 10 to 60, read with them.
        std::unordered_map<int, qint64> last_receipt;
        // Per trip its booked rows as stored; no entry: none; empty: not known (see
        // stored_booked). Not read at all when the read failed.
        std::optional<std::unordered_map<int, std::optional<std::vector<StoredBooked>>>> booked;
        bool booked_unread = false;
        // The stations' mileage fields as stored, read with the stations, until written.
        std::unordered_map<qint64, StoredMileage> mileage;
        // The comparisons of stored rows with computed ones, by table file and fields.
        std::map<std::pair<QString, QStringList>, StoredCheck> checks;
        bool covers(int reise) const { return lo <= reise && reise <= hi; }
    };
    std::optional<Bulk> bulk; // a run of many trips
    // The run's trips look their rate sets up in the table's copy: each trip ends with the rate
    // cursor's filter off, so only the last lookup's remembered period is left to set, once,
    // when the run ends.
    std::optional<std::pair<QString, QDate>> last_rate_lookup;
    // A computation filled in the trip's dates or times: what depends on them is read anew (the
    // three-month rule's days, and with them every other trip's cut days).
    void forget(int mandant, int reise, const QDate& von, const QDate& bis) {
        others.clear();
        if (bulk)
            bulk->trips_changed.insert(reise);
        place_days.erase(mandant);
        if (auto it = spans.find(mandant); it != spans.end())
            it->second.update(reise, von, bis);
    }
};

class Recalc {
public:
    Recalc(DataModule& dm, Cursor& trip) : dm_(dm), r_(trip), u_(read_Benutzer(dm)) {}
    RecalcResult run(int mode);
    // Recalculated because a trip it shares a day with changed: no questions, no window hooks,
    // no further trips.
    void set_neighbour() { quiet_ = true; }

private:
    // recalc.cpp
    bool prepare(); // steps 2 to 8; false when refused
    void compute(); // steps 9 to 21
    void load_stops();
    const Stop* stop_of(const QDate& day) const;
    void delete_booked();
    // Writes the booked rows of the computation unless they are stored so already.
    void store_booked();
    // Writes mileage fields of a station; false when the row is gone. Within a run, the
    // stations it read are written by store_mileage, once, and only when they change.
    bool write_mileage(qint64 row, const QStringList& fields, const QVariantList& values);
    void store_mileage();
    std::map<qint64, std::array<std::optional<QVariant>, 9>>
        pending_mileage_; // by mileage_fields()
    void totals();
    void plausibility();
    void payout();
    void store_trip();
    void warn(const QString& text) {
        if (!quiet_)
            warnung(dm_, text);
    }
    Money get(const char* field) const {
        return Money::of(r_.value(r_.field_index(QLatin1StringView(field))));
    }
    void put(const char* field, Money m) {
        r_.set_value(r_.field_index(QLatin1StringView(field)), m.variant());
    }

    // tagesregeln.cpp
    TripDays trip_days() const;
    void day_loop_neu();
    void dreimonatsfrist(std::vector<Tag>& tage);
    void share_days(std::vector<Tag>& tage);
    std::vector<int> neighbours() const;
    std::optional<OtherTrip> other_trip(int id);
    // The overnight choice and the hotel bill of a trip, within a run read once.
    std::pair<Uebernachtung, bool> stay_of(int id) const;
    // The user's calculation settings, within a run read once.
    Rechenoptionen options() const;
    std::vector<Tagesmahlzeiten> meals_; // the meals of each day, read once per computation
    void recalc_neighbours();
    // What the three-month rule read, for this trip and its neighbours' days in the same day
    // loop (nothing is written in between): the user's trips and the days at each place.
    std::optional<std::set<int>> own_trips_;
    // The neighbours, found once: their rows do not change before they are recalculated.
    mutable std::optional<std::vector<int>> neighbours_;
    std::map<std::pair<QString, QString>, std::set<QDate>> cut_of_;

    // tagesspesen.cpp
    void day_loop();
    void booked_row(const Stop& s, int typ, const QDate& day, const QString& name, Money dm,
                    Money eu);
    void buche_Tagesspesen(const Stop& s, const Spesensatz& rate, const QDate& day, Money v,
                           Money w, const QString& t);
    void add_night(const Spesensatz& rate);
    void book_night(const Stop& s, const Spesensatz& rate, const QDate& day);
    CalcState::HintLine day_line(int n, const QDate& day, const QString& t, Money w) const;
    void station_steps(const Stop& s, const Spesensatz& rate);
    void add_Mahlzeitenabzug(const Stop& s, const Spesensatz& rate);
    void calc_km_Geld(const Stop& s, const Spesensatz& rate);
    Spesensatz rate_of(const QString& land, const QDate& day);
    // In a run: the set from the copy, the cursor left for the run's end (true).
    bool deferred_rate(const QString& land, const QDate& day);
    // The same set without moving the rate cursor, for the full days of a long trip; the cursor
    // is put where rate_of would have left it once the loop is done (settle_rate_cursor).
    Spesensatz rate_of_full_day(const QString& land, const QDate& day);
    void settle_rate_cursor();
    std::optional<std::pair<QString, QDate>> unsettled_lookup_;

    DataModule& dm_;
    Cursor& r_;
    Benutzer u_;
    bool quiet_ = false;
    int mandant_ = 1;
    QTimeZone tz_;
    QDate alt_von_, alt_bis_;   // the stored span before this save
    QVariantList stored_span_;  // its stored dates and times, as other trips' day rules read them
    bool span_changed_ = false; // this computation changed them (defaults, exchanged dates)
    bool tageweise_ = false;    // meals per day replace the stations' counts

    // The trip.
    int reise_ = 0;
    QDate dv_, db_;
    QTime zv_, zb_;
    bool ganz_ = false, keine_spesen_ = false, privat_ = false, firmen_pkw_ = false;
    int fahrzeug_typ_ = 1;
    int prozent_ = 100;
    Num km_prozent_ = 100;
    int hours100_ = 0; // Hours, two decimals
    int days_ = 0;     // Datum_bis - Datum_von

    std::vector<Stop> stops_;
    std::vector<QVariantList> booked_; // the booked rows computed, values of booked_fields()
    const Stop* current_ = nullptr;    // the station of the last day
    Spesensatz rate_;                  // the rate set current in the rate cursor

    // Results of the day loop.
    Money A_, AE_;
    Twin nights_;
    bool any_night_ = false;
    std::set<int> met_;
    Money essen_, essen_eu_;
    Money km_, km_eu_, km_offen_, km_offen_eu_;
    long long dist_ = 0, dist_privat_ = 0, C_ = 0;
    std::vector<CalcState::HintLine> first_line_, full_lines_, last_line_;
    Money paid_, paid_eu_, open_, open_eu_;
    int B_ = 0, L_ = 0, D_ = 0; // hotel meal counts
};

} // namespace velunda
