// The rows the day rules read of a trip and never write. A run over many trips reads each table
// once, with one statement, instead of once per trip and neighbour.

#include "posting.h"
#include "recalc_internal.h"
#include "table_definitions.h"

#include <QSet>

namespace velunda {

namespace {

// Returns the run's Bulk only while a run is active, has a Bulk and covers reise. Otherwise it
// returns nullptr, and each accessor below falls back to a read of that single trip.
RunState::Bulk* bulk_for(DataModule& dm, int reise) {
    const std::shared_ptr<RunState>& run = calc_state(dm).run;
    return run && run->bulk && run->bulk->covers(reise) ? &*run->bulk : nullptr;
}

const QString kTrip = QStringLiteral("Reise_ID");

// Inclusive range: with lo 10 and hi 20, both trip 10 and trip 20 are read.
QString trips_filter(const RunState::Bulk& b) {
    return QStringLiteral("Reise_ID >= %1 and Reise_ID <= %2").arg(b.lo).arg(b.hi);
}

QString trip_filter(int reise) {
    return QStringLiteral("Reise_ID = %1").arg(reise);
}

// Reise_ID first, then what the rules read.
const QStringList& stop_columns() {
    // The indexes stop_of_values uses follow this order; Reise_ID at 0 is the trip a bulk read
    // groups by.
    static const QStringList c{QStringLiteral("Reise_ID"),
                               QStringLiteral("auton"),
                               QStringLiteral("ReiseStation_ID"),
                               QStringLiteral("Datum_von"),
                               QStringLiteral("Datum_bis"),
                               QStringLiteral("Land"),
                               QStringLiteral("Kunde"),
                               QStringLiteral("Reiseziel"),
                               QStringLiteral("Ue_Pauschale"),
                               QStringLiteral("keine_Spesen"),
                               QStringLiteral("Anz_Frueh_Pausch"),
                               QStringLiteral("Anz_Mittag_Pausch"),
                               QStringLiteral("Anz_Abend_Pausch"),
                               QStringLiteral("Entfernung"),
                               QStringLiteral("Entfernung_Privat"),
                               QStringLiteral("Mitfahrer_Zahl")};
    // The mileage fields follow the sixteen columns above, starting at kMileageAt.
    static const QStringList all = c + mileage_fields();
    return all;
}
// Equals the number of entries in c. Adding a column to c without changing this makes stops_of
// read the wrong mileage values.
constexpr int kMileageAt = 16; // the position of mileage_fields() among stop_columns()

Stop stop_of_values(const RowView& v) {
    Stop p;
    p.row = v.as_int(1); // the record key is the row's id
    p.id = v.as_int(2);
    p.von = v.as_date(3);
    p.bis = v.as_date(4);
    p.Land = v.as_string(5);
    p.Kunde = v.as_string(6);
    p.Reiseziel = v.as_string(7);
    // Records whether Kunde and Reiseziel were null, separately from their text.
    p.has_Kunde = !v.is_null(6);
    p.has_Reiseziel = !v.is_null(7);
    p.Ue_Pauschale = v.as_bool(8);
    p.keine_Spesen = v.as_bool(9);
    p.Anz_Frueh = v.as_int(10);
    p.Anz_Mittag = v.as_int(11);
    p.Anz_Abend = v.as_int(12);
    p.Entfernung = v.as_int(13);
    p.Entfernung_privat = v.as_int(14);
    p.Mitfahrer = v.as_int(15);
    return p;
}

// Index order used by receipt_of_values: 0 trip, 1 type, 2 station, then the amounts and counts.
const QStringList& receipt_columns() {
    static const QStringList c{QStringLiteral("Reise_ID"),
                               QStringLiteral("Typ"),
                               QStringLiteral("ReiseStation_ID"),
                               QStringLiteral("BetragDM_bar"),
                               QStringLiteral("BetragEU_bar"),
                               QStringLiteral("BetragDM_Rech"),
                               QStringLiteral("BetragEU_Rech"),
                               QStringLiteral("EssenBetrag"),
                               QStringLiteral("EssenBetrag_EU"),
                               QStringLiteral("Anz_Ue_Frueh_Pausch"),
                               QStringLiteral("Anz_Ue_Mittag_Pausch"),
                               QStringLiteral("Anz_Ue_Abend_Pausch"),
                               QStringLiteral("BewirtungBetrag"),
                               QStringLiteral("BewirtungBetrag_EU")};
    return c;
}

// A receipt holding a value in a field a booked row leaves empty.
QString not_plain_filter() {
    static const QString f = [] {
        QStringList empty;
        for (const FieldDef& d : table_def(Table::Ausgaben).fields)
            if (d.type != FieldType::AutoInc && !booked_fields().contains(d.name))
                empty << d.name + QStringLiteral(" is null");
        return QStringLiteral("not (") + empty.join(QStringLiteral(" and ")) + u')';
    }();
    return f;
}

// The value order of every list trip_row_of returns.
const QStringList& trip_row_columns() {
    static const QStringList c{QStringLiteral("Privat"),    QStringLiteral("keine_Spesen"),
                               QStringLiteral("Datum_von"), QStringLiteral("Datum_bis"),
                               QStringLiteral("Zeit_von"),  QStringLiteral("Zeit_bis"),
                               QStringLiteral("Ganztaegig")};
    return c;
}

// The amount of a field as Money::of(value) gives it.
Money money_at(const RowView& v, int k) {
    return v.is_null(k) ? Money() : Money::of(v.as_double(k));
}

// A receipt of the categories 10 to 60: booked rows (70, 80) and odd types count nowhere.
std::optional<ReceiptRow> receipt_of_values(const RowView& a) {
    const int typ = a.as_int(1);
    // For example, 30 passes, while 35 (not a multiple of ten), 70 (above 60) and a null type give
    // nullopt.
    if (a.is_null(1) || typ < 10 || typ > 60 || typ % 10 != 0)
        return std::nullopt;
    ReceiptRow r;
    r.key = a.key();
    r.typ = typ;
    // at_station tells a receipt of a station from one of the whole trip; station alone is read
    // even when null.
    r.at_station = !a.is_null(2);
    r.station = a.as_int(2);
    r.dm_bar = money_at(a, 3);
    r.eu_bar = money_at(a, 4);
    r.dm_rech = money_at(a, 5);
    r.eu_rech = money_at(a, 6);
    r.essen = money_at(a, 7);
    r.essen_eu = money_at(a, 8);
    r.frueh = a.as_int(9);
    r.mittag = a.as_int(10);
    r.abend = a.as_int(11);
    r.bew = money_at(a, 12);
    r.bew_eu = money_at(a, 13);
    return r;
}

// A trip's rows in record order (a read lists them by trip only), by their keys.
template <class T, class Key> void in_record_order(std::vector<T>& rows, Key key) {
    std::sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
}
qint64 stop_key(const Stop& s) {
    return s.row;
}
qint64 receipt_key(const ReceiptRow& r) {
    return r.key;
}

// Each trip's list in record order and no longer than it is: a run over many trips holds them
// all.
template <class T, class Key> void fit(std::unordered_map<int, std::vector<T>>& by_trip, Key key) {
    for (auto& [reise, rows] : by_trip) {
        in_record_order(rows, key);
        rows.shrink_to_fit();
    }
}

// The stations of a trip, in record order.
std::vector<Stop> read_stops(DataModule& dm, int reise) {
    std::vector<Stop> out;
    for_each_row(dm.engine, dm.table_path(Table::ReiseStation), trip_filter(reise), stop_columns(),
                 kTrip, [&](const RowView& v) { out.push_back(stop_of_values(v)); });
    in_record_order(out, stop_key);
    return out;
}

} // namespace

// The result refers either to own or to the run's cache, so the caller keeps own alive while using
// it. A reference into the cache lives as long as the Bulk.
const std::vector<Stop>& stops_of(DataModule& dm, int reise, std::vector<Stop>& own) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b)
        return own = read_stops(dm, reise);
    // The first call for any trip in the range reads the stations of the whole range once. It
    // fills both b->stops and b->mileage.
    if (!b->stops) {
        auto& all = b->stops.emplace();
        // Customers, destinations and countries come again and again: their texts are shared.
        QSet<QString> texts;
        // Equal texts are replaced by the first copy seen, so many stations share one QString.
        auto shared = [&](QString& t) {
            if (const auto it = texts.constFind(t); it != texts.constEnd())
                t = *it;
            else
                texts.insert(t);
        };
        for_each_row(dm.engine, dm.table_path(Table::ReiseStation), trips_filter(*b),
                     stop_columns(), kTrip, [&](const RowView& v) {
                         Stop s = stop_of_values(v);
                         for (QString* t : {&s.Land, &s.Kunde, &s.Reiseziel})
                             shared(*t);
                         // Creates an entry for every station row, even one whose mileage fields
                         // are all null; only non-null fields overwrite the entry's values.
                         auto& km = b->mileage[s.row];
                         for (size_t i = 0; i < km.size(); ++i)
                             if (const int k = kMileageAt + int(i); !v.is_null(k))
                                 km[i] = v.as_double(k);
                         all[v.as_int(0)].push_back(std::move(s));
                     });
        fit(all, stop_key);
    }
    const auto it = b->stops->find(reise);
    // A covered trip without stations gets own emptied, not a missing entry.
    if (it == b->stops->end())
        return own = {};
    return it->second;
}

// Because trips is ordered, checking the smallest and largest id shows whether the whole set lies
// in the Bulk. With a Bulk of 1 to 10, {3, 9} gives true and {3, 12} gives false.
bool stops_at_hand(DataModule& dm, const std::set<int>& trips) {
    if (trips.empty() || *trips.begin() < 1) // a station without a trip counts as trip 0's
        return false;
    RunState::Bulk* b = bulk_for(dm, *trips.begin());
    return b && b->covers(*trips.rbegin());
}

// Like stops_of, the result refers either to own or to the run's cache.
const std::vector<ReceiptRow>& receipts_of(DataModule& dm, int reise,
                                           std::vector<ReceiptRow>& own) {
    RunState::Bulk* b = bulk_for(dm, reise);
    // Without a run, rows outside types 10 to 60 are read and then dropped by receipt_of_values.
    if (!b) {
        own.clear();
        for_each_row(dm.engine, dm.table_path(Table::Ausgaben), trip_filter(reise),
                     receipt_columns(), kTrip, [&](const RowView& v) {
                         if (const auto r = receipt_of_values(v))
                             own.push_back(*r);
                     });
        in_record_order(own, receipt_key);
        return own;
    }
    if (!b->receipts) {
        auto& all = b->receipts.emplace();
        for_each_row(dm.engine, dm.table_path(Table::Ausgaben),
                     trips_filter(*b) + QStringLiteral(" and Typ >= 10 and Typ <= 60"),
                     receipt_columns(), kTrip, [&](const RowView& v) {
                         // Tracks the highest record key of every row the query returns, including
                         // types such as 15 that receipt_of_values drops. read_booked uses this to
                         // place booked rows.
                         qint64& last = b->last_receipt[v.as_int(0)];
                         last = std::max(last, v.key());
                         if (const auto r = receipt_of_values(v))
                             all[v.as_int(0)].push_back(*r);
                     });
        fit(all, receipt_key);
    }
    const auto it = b->receipts->find(reise);
    if (it == b->receipts->end())
        return own = {};
    return it->second;
}

// Returns a copy, also from the cache; a covered trip without days gives an empty list.
std::vector<Tagesmahlzeiten> meals_of(DataModule& dm, int reise) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b)
        return mahlzeiten(dm, reise);
    if (!b->meals)
        b->meals = mahlzeiten(dm, b->lo, b->hi);
    const auto it = b->meals->find(reise);
    return it == b->meals->end() ? std::vector<Tagesmahlzeiten>{} : it->second;
}

// A covered trip without a row gives Automatisch, as uebernachtung does for a missing row.
Uebernachtung stay_choice_of(DataModule& dm, int reise) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b)
        return uebernachtung(dm, reise);
    if (!b->stays)
        b->stays = uebernachtungen(dm, b->lo, b->hi);
    const auto it = b->stays->find(reise);
    return it == b->stays->end() ? Uebernachtung::Automatisch : it->second;
}

// The column order read_booked indexes and StoredBooked::values writes. These fields are also
// excluded from not_plain_filter.
const QStringList& booked_fields() {
    static const QStringList c{QStringLiteral("Reise_ID"),     QStringLiteral("ReiseStation_ID"),
                               QStringLiteral("Typ"),          QStringLiteral("Name"),
                               QStringLiteral("Waehrung"),     QStringLiteral("Land"),
                               QStringLiteral("Datum"),        QStringLiteral("Betrag_bar"),
                               QStringLiteral("BetragDM_bar"), QStringLiteral("BetragEU_bar")};
    return c;
}

// Values in booked_fields() order. A text whose bit is set in empty becomes a null QVariant, so a
// field that was null is written back as null rather than as empty text.
QVariantList StoredBooked::values(int reise) const {
    auto text = [&](const QString& t, quint8 bit) {
        return empty & bit ? QVariant() : QVariant(t);
    };
    return {
        reise, station, typ, text(name, kName), text(waehrung, kWaehrung), text(land, kLand), datum,
        bar,   dm,      eu};
}

namespace {

// Reads the booked rows of the run's trips, and the record keys of their other receipts, to
// know which trips' booked rows are the last of their receipts.
void read_booked(DataModule& dm, RunState::Bulk& b) {
    std::vector<ReceiptRow> own;
    // Called only for its side effect: it makes sure b.receipts and b.last_receipt are filled for
    // the range, since b.lo is always covered. own is not used afterwards.
    receipts_of(dm, b.lo, own); // the receipts 10 to 60 with their keys
    auto& all = b.booked.emplace();
    // The highest record key per trip among rows that are neither types 10 to 60 nor booked (70,
    // 80).
    std::unordered_map<int, qint64> last_other;
    QSet<QString> texts;
    auto shared = [&](const RowView& v, int k) {
        QString t = v.as_string(k);
        if (const auto it = texts.constFind(t); it != texts.constEnd())
            return *it;
        texts.insert(t);
        return t;
    };
    const QString& path = dm.table_path(Table::Ausgaben);
    // The rows receipts_of leaves out: a null type or one outside 10 to 60.
    const QString rest =
        trips_filter(b) + QStringLiteral(" and (Typ is null or Typ < 10 or Typ > 60)");
    try {
        for_each_row(
            dm.engine, path, rest, booked_fields(), kTrip,
            [&](const RowView& v) {
                const int reise = v.as_int(0);
                const qint64 key = v.key();
                const int typ = v.as_int(2);
                // Any row here that is not 70 or 80 only moves the trip's last_other key.
                if (v.is_null(2) || (typ != 70 && typ != 80)) {
                    qint64& last = last_other[reise];
                    last = std::max(last, key);
                    return;
                }
                // Each trip with a booked row gets an entry. Once a trip's list has been reset,
                // its later rows are skipped, so it stays marked for rewriting.
                auto& rows = all.try_emplace(reise, std::vector<StoredBooked>{}).first->second;
                if (!rows)
                    return;
                // Another writer's row is written anew: a field the calculation leaves empty holds
                // a value, or one it always fills is empty.
                if (v.flag() || v.is_null(1) || v.is_null(6) || v.is_null(7) || v.is_null(8) ||
                    v.is_null(9)) {
                    rows.reset();
                    return;
                }
                StoredBooked r;
                r.key = key;
                r.station = v.as_int(1);
                r.typ = typ;
                r.name = shared(v, 3);
                r.waehrung = shared(v, 4);
                r.land = shared(v, 5);
                r.datum = v.as_date(6);
                r.bar = v.as_double(7);
                r.dm = v.as_double(8);
                r.eu = v.as_double(9);
                // The bits remember which texts were null, for StoredBooked::values.
                r.empty = (v.is_null(3) ? StoredBooked::kName : 0) |
                          (v.is_null(4) ? StoredBooked::kWaehrung : 0) |
                          (v.is_null(5) ? StoredBooked::kLand : 0);
                rows->push_back(std::move(r));
            },
            not_plain_filter());
    } catch (const DbError&) {
        // With the cache gone and booked_unread set, stored_booked returns nullptr for every trip
        // for the rest of the run.
        b.booked.reset(); // written anew, as without the run
        b.booked_unread = true;
        return;
    }
    for (auto& [reise, rows] : all) {
        const auto other = last_other.find(reise);
        const auto receipt = b.last_receipt.find(reise);
        // The last key of any other row of the trip, counting receipts 10 to 60 and other types; 0
        // when there is none.
        const qint64 last = std::max(other == last_other.end() ? 0 : other->second,
                                     receipt == b.last_receipt.end() ? 0 : receipt->second);
        if (!rows)
            continue;
        in_record_order(*rows, [](const StoredBooked& r) { return r.key; });
        // For example, booked keys 20 and 21 with a receipt at 25 give a reset; booked keys 30 and
        // 31 with a last key of 25 are kept.
        if (!rows->empty() && rows->front().key < last)
            rows.reset(); // a receipt after them: rewriting puts them last
        else
            rows->shrink_to_fit();
    }
}

} // namespace

// nullptr means the trip's booked rows are written anew. A pointer to an empty list means a
// covered trip that has no booked rows.
const std::vector<StoredBooked>* stored_booked(DataModule& dm, int reise) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b || b->booked_unread)
        return nullptr;
    if (!b->booked)
        read_booked(dm, *b);
    if (!b->booked)
        return nullptr;
    static const std::vector<StoredBooked> none;
    const auto it = b->booked->find(reise);
    if (it == b->booked->end())
        return &none;
    return it->second ? &*it->second : nullptr;
}

void booked_written(DataModule& dm, int reise) {
    // Resets the trip's entry, creating one if missing, so later calls return nullptr instead of
    // the list from before the write.
    if (RunState::Bulk* b = bulk_for(dm, reise); b && b->booked)
        (*b->booked)[reise].reset();
}

// Their order gives index i of the mileage values stops_of stores per station.
const QStringList& mileage_fields() {
    static const QStringList c{QStringLiteral("km_Pauschale"),
                               QStringLiteral("km_Pauschale2"),
                               QStringLiteral("km-Geld"),
                               QStringLiteral("km-Geld_offen"),
                               QStringLiteral("km_Pauschale_EU"),
                               QStringLiteral("km_Pauschale2_EU"),
                               QStringLiteral("km-Geld_EU"),
                               QStringLiteral("km-Geld_offen_EU"),
                               QStringLiteral("km_Pauschalex1_Limit")};
    return c;
}

// nullptr without a run, before stops_of has read the range, or after mileage_written removed the
// row.
const StoredMileage* stored_mileage(DataModule& dm, int reise, qint64 row) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b || !b->stops)
        return nullptr;
    const auto it = b->mileage.find(row);
    return it == b->mileage.end() ? nullptr : &it->second;
}

void mileage_written(DataModule& dm, int reise, qint64 row) {
    // Erasing the row makes stored_mileage return nullptr for it from then on.
    if (RunState::Bulk* b = bulk_for(dm, reise))
        b->mileage.erase(row);
}

const StoredCheck& stored_check(DataModule& dm, int reise, const QString& path,
                                const QStringList& fields) {
    // Without a run, the thread_local object is rebuilt on each call, so the returned reference
    // holds only until the next such call on the same thread. With a run, one check per (path,
    // fields) pair is built and kept in the Bulk.
    RunState::Bulk* b = bulk_for(dm, reise);
    thread_local std::optional<StoredCheck> single;
    if (!b)
        return single.emplace(dm.engine, path, fields, fields);
    auto key = std::make_pair(path, fields);
    if (const auto it = b->checks.find(key); it != b->checks.end())
        return it->second;
    return b->checks.try_emplace(std::move(key), dm.engine, path, fields, fields).first->second;
}

QVariantList trip_row_of(DataModule& dm, int reise) {
    RunState::Bulk* b = bulk_for(dm, reise);
    // Trips in trips_changed are read from the table, never from the cache.
    if (!b || b->trips_changed.count(reise)) {
        const std::vector<QVariantList> rows = read_columns(dm.engine, dm.table_path(Table::Reise),
                                                            trip_filter(reise), trip_row_columns());
        return rows.empty() ? QVariantList() : rows.front(); // the first, as a cursor has it
    }
    if (!b->trips) {
        auto& all = b->trips.emplace();
        const QStringList columns = QStringList{QStringLiteral("Reise_ID")} + trip_row_columns();
        std::unordered_map<int, qint64> first; // a trip twice: its first row, as a cursor has it
        for_each_row(dm.engine, dm.table_path(Table::Reise), trips_filter(*b), columns, kTrip,
                     [&](const RowView& v) {
                         const auto [at, added] = first.try_emplace(v.as_int(0), v.key());
                         // Keeps the row with the smallest record key, whatever order the read
                         // delivers.
                         if (added || v.key() < at->second) {
                             at->second = v.key();
                             // mid(1) drops Reise_ID, so the list matches the single-trip read in
                             // trip_row_columns() order.
                             all[v.as_int(0)] = v.values().mid(1);
                         }
                     });
    }
    const auto it = b->trips->find(reise);
    return it == b->trips->end() ? QVariantList() : it->second;
}

} // namespace velunda
