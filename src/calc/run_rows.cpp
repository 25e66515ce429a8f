// The rows the day rules read of a trip and never write. A run over many trips reads each table
// once, with one statement, instead of once per trip and neighbour.

#include "posting.h"
#include "recalc_internal.h"
#include "table_definitions.h"

#include <QSet>

namespace velunda {

namespace {

RunState::Bulk* bulk_for(DataModule& dm, int reise) {
    const std::shared_ptr<RunState>& run = calc_state(dm).run;
    return run && run->bulk && run->bulk->covers(reise) ? &*run->bulk : nullptr;
}

const QString kTrip = QStringLiteral("Reise_ID");

QString trips_filter(const RunState::Bulk& b) {
    return QStringLiteral("Reise_ID >= %1 and Reise_ID <= %2").arg(b.lo).arg(b.hi);
}

QString trip_filter(int reise) {
    return QStringLiteral("Reise_ID = %1").arg(reise);
}

// Reise_ID first, then what the rules read.
const QStringList& stop_columns() {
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
    static const QStringList all = c + mileage_fields();
    return all;
}
constexpr int kMileageAt = 16; // the position of mileage_fields() among stop_columns()

Stop stop_of_values(const QVariantList& v) {
    Stop p;
    p.row = v[1].toLongLong(); // the record key is the row's id
    p.id = v[2].toInt();
    p.von = v[3].toDate();
    p.bis = v[4].toDate();
    p.Land = v[5].toString();
    p.Kunde = v[6].toString();
    p.Reiseziel = v[7].toString();
    p.has_Kunde = !no_value(v[6]);
    p.has_Reiseziel = !no_value(v[7]);
    p.Ue_Pauschale = v[8].toBool();
    p.keine_Spesen = v[9].toBool();
    p.Anz_Frueh = v[10].toInt();
    p.Anz_Mittag = v[11].toInt();
    p.Anz_Abend = v[12].toInt();
    p.Entfernung = v[13].toInt();
    p.Entfernung_privat = v[14].toInt();
    p.Mitfahrer = v[15].toInt();
    return p;
}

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
                               QStringLiteral("BewirtungBetrag_EU"),
                               QStringLiteral("auton")};
    return c;
}
constexpr int kReceiptKey = 14; // the record key among receipt_columns()

// The receipts of a trip range holding a value in a field a booked row leaves empty.
QString not_plain_filter() {
    static const QString f = [] {
        QStringList empty;
        for (const FieldDef& d : table_def(Table::Ausgaben).fields)
            if (d.type != FieldType::AutoInc && !booked_fields().contains(d.name))
                empty << d.name + QStringLiteral(" is null");
        return QStringLiteral(" and not (") + empty.join(QStringLiteral(" and ")) + u')';
    }();
    return f;
}

const QStringList& trip_row_columns() {
    static const QStringList c{QStringLiteral("Privat"),    QStringLiteral("keine_Spesen"),
                               QStringLiteral("Datum_von"), QStringLiteral("Datum_bis"),
                               QStringLiteral("Zeit_von"),  QStringLiteral("Zeit_bis"),
                               QStringLiteral("Ganztaegig")};
    return c;
}

// A receipt of the categories 10 to 60: booked rows (70, 80) and odd types count nowhere.
std::optional<ReceiptRow> receipt_of_values(const QVariantList& a) {
    const int typ = a[1].toInt();
    if (no_value(a[1]) || typ < 10 || typ > 60 || typ % 10 != 0)
        return std::nullopt;
    ReceiptRow r;
    r.typ = typ;
    r.at_station = !no_value(a[2]);
    r.station = a[2].toInt();
    r.dm_bar = Money::of(a[3]);
    r.eu_bar = Money::of(a[4]);
    r.dm_rech = Money::of(a[5]);
    r.eu_rech = Money::of(a[6]);
    r.essen = Money::of(a[7]);
    r.essen_eu = Money::of(a[8]);
    r.frueh = a[9].toInt();
    r.mittag = a[10].toInt();
    r.abend = a[11].toInt();
    r.bew = Money::of(a[12]);
    r.bew_eu = Money::of(a[13]);
    return r;
}

// Each trip's list no longer than it is: a run over many trips holds them all.
template <class T> void fit(std::unordered_map<int, std::vector<T>>& by_trip) {
    for (auto& [reise, rows] : by_trip)
        rows.shrink_to_fit();
}

// The stations of a trip, in record order.
std::vector<Stop> read_stops(DataModule& dm, int reise) {
    std::vector<Stop> out;
    for (const QVariantList& v : read_columns(dm.engine, dm.table_path(Table::ReiseStation),
                                              trip_filter(reise), stop_columns()))
        out.push_back(stop_of_values(v));
    return out;
}

} // namespace

const std::vector<Stop>& stops_of(DataModule& dm, int reise, std::vector<Stop>& own) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b)
        return own = read_stops(dm, reise);
    if (!b->stops) {
        auto& all = b->stops.emplace();
        // Customers, destinations and countries come again and again: their texts are shared.
        QSet<QString> texts;
        auto shared = [&](QString& t) {
            if (const auto it = texts.constFind(t); it != texts.constEnd())
                t = *it;
            else
                texts.insert(t);
        };
        for_each_row(dm.engine, dm.table_path(Table::ReiseStation), trips_filter(*b),
                     stop_columns(), kTrip, [&](const QVariantList& v) {
                         Stop s = stop_of_values(v);
                         for (QString* t : {&s.Land, &s.Kunde, &s.Reiseziel})
                             shared(*t);
                         auto& km = b->mileage[s.row];
                         for (size_t i = 0; i < km.size(); ++i)
                             if (const QVariant& f = v[kMileageAt + int(i)]; !no_value(f))
                                 km[i] = f.toDouble();
                         all[v[0].toInt()].push_back(std::move(s));
                     });
        fit(all);
    }
    const auto it = b->stops->find(reise);
    if (it == b->stops->end())
        return own = {};
    return it->second;
}

bool stops_at_hand(DataModule& dm, const std::set<int>& trips) {
    if (trips.empty() || *trips.begin() < 1) // a station without a trip counts as trip 0's
        return false;
    RunState::Bulk* b = bulk_for(dm, *trips.begin());
    return b && b->covers(*trips.rbegin());
}

const std::vector<ReceiptRow>& receipts_of(DataModule& dm, int reise,
                                           std::vector<ReceiptRow>& own) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b) {
        own.clear();
        for (const QVariantList& v : read_columns(dm.engine, dm.table_path(Table::Ausgaben),
                                                  trip_filter(reise), receipt_columns()))
            if (const auto r = receipt_of_values(v))
                own.push_back(*r);
        return own;
    }
    if (!b->receipts) {
        auto& all = b->receipts.emplace();
        for_each_row(dm.engine, dm.table_path(Table::Ausgaben),
                     trips_filter(*b) + QStringLiteral(" and Typ >= 10 and Typ <= 60"),
                     receipt_columns(), kTrip, [&](const QVariantList& v) {
                         qint64& last = b->last_receipt[v[0].toInt()];
                         last = std::max(last, v[kReceiptKey].toLongLong());
                         if (const auto r = receipt_of_values(v))
                             all[v[0].toInt()].push_back(*r);
                     });
        fit(all);
    }
    const auto it = b->receipts->find(reise);
    if (it == b->receipts->end())
        return own = {};
    return it->second;
}

std::vector<Tagesmahlzeiten> meals_of(DataModule& dm, int reise) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b)
        return mahlzeiten(dm, reise);
    if (!b->meals)
        b->meals = mahlzeiten(dm, b->lo, b->hi);
    const auto it = b->meals->find(reise);
    return it == b->meals->end() ? std::vector<Tagesmahlzeiten>{} : it->second;
}

Uebernachtung stay_choice_of(DataModule& dm, int reise) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b)
        return uebernachtung(dm, reise);
    if (!b->stays)
        b->stays = uebernachtungen(dm, b->lo, b->hi);
    const auto it = b->stays->find(reise);
    return it == b->stays->end() ? Uebernachtung::Automatisch : it->second;
}

const QStringList& booked_fields() {
    static const QStringList c{QStringLiteral("Reise_ID"),     QStringLiteral("ReiseStation_ID"),
                               QStringLiteral("Typ"),          QStringLiteral("Name"),
                               QStringLiteral("Waehrung"),     QStringLiteral("Land"),
                               QStringLiteral("Datum"),        QStringLiteral("Betrag_bar"),
                               QStringLiteral("BetragDM_bar"), QStringLiteral("BetragEU_bar")};
    return c;
}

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
    receipts_of(dm, b.lo, own); // the receipts 10 to 60 with their keys
    auto& all = b.booked.emplace();
    std::unordered_map<int, qint64> last_other, first_booked;
    QSet<QString> texts;
    auto shared = [&](const QVariant& v) {
        QString t = v.toString();
        if (const auto it = texts.constFind(t); it != texts.constEnd())
            return *it;
        texts.insert(t);
        return t;
    };
    static const QStringList columns = QStringList{QStringLiteral("auton")} + booked_fields();
    const QString& path = dm.table_path(Table::Ausgaben);
    const QString rest =
        trips_filter(b) + QStringLiteral(" and (Typ is null or Typ < 10 or Typ > 60)");
    try {
        for_each_row(dm.engine, path, rest, columns, kTrip, [&](const QVariantList& v) {
            const int reise = v[1].toInt();
            const qint64 key = v[0].toLongLong();
            const int typ = v[3].toInt();
            if (no_value(v[3]) || (typ != 70 && typ != 80)) {
                qint64& last = last_other[reise];
                last = std::max(last, key);
                return;
            }
            auto& rows = all.try_emplace(reise, std::vector<StoredBooked>{}).first->second;
            first_booked.try_emplace(reise, key); // record order
            if (!rows)
                return;
            // Fields the calculation always fills: another writer's row is written anew.
            if (no_value(v[2]) || no_value(v[7]) || no_value(v[8]) || no_value(v[9]) ||
                no_value(v[10])) {
                rows.reset();
                return;
            }
            StoredBooked r;
            r.station = v[2].toInt();
            r.typ = typ;
            r.name = shared(v[4]);
            r.waehrung = shared(v[5]);
            r.land = shared(v[6]);
            r.datum = v[7].toDate();
            r.bar = v[8].toDouble();
            r.dm = v[9].toDouble();
            r.eu = v[10].toDouble();
            r.empty = (no_value(v[4]) ? StoredBooked::kName : 0) |
                      (no_value(v[5]) ? StoredBooked::kWaehrung : 0) |
                      (no_value(v[6]) ? StoredBooked::kLand : 0);
            rows->push_back(std::move(r));
        });
        // A trip with such a row among them is written anew (rare: the rows of other writers).
        for (const QVariantList& v :
             read_columns(dm.engine, path,
                          trips_filter(b) + QStringLiteral(" and (Typ = 70 or Typ = 80)") +
                              not_plain_filter(),
                          {QStringLiteral("Reise_ID")}))
            if (const auto it = all.find(v[0].toInt()); it != all.end())
                it->second.reset();
    } catch (const DbError&) {
        b.booked.reset(); // written anew, as without the run
        b.booked_unread = true;
        return;
    }
    for (auto& [reise, rows] : all) {
        const auto other = last_other.find(reise);
        const auto receipt = b.last_receipt.find(reise);
        const qint64 last = std::max(other == last_other.end() ? 0 : other->second,
                                     receipt == b.last_receipt.end() ? 0 : receipt->second);
        if (rows && first_booked[reise] < last)
            rows.reset(); // a receipt after them: rewriting puts them last
        else if (rows)
            rows->shrink_to_fit();
    }
}

} // namespace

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
    if (RunState::Bulk* b = bulk_for(dm, reise); b && b->booked)
        (*b->booked)[reise].reset();
}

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

std::optional<QVariantList> stored_mileage(DataModule& dm, int reise, qint64 row) {
    RunState::Bulk* b = bulk_for(dm, reise);
    if (!b || !b->stops)
        return std::nullopt;
    const auto it = b->mileage.find(row);
    if (it == b->mileage.end())
        return std::nullopt;
    QVariantList out;
    for (const std::optional<double>& f : it->second)
        out << (f ? QVariant(*f) : QVariant());
    return out;
}

void mileage_written(DataModule& dm, int reise, qint64 row) {
    if (RunState::Bulk* b = bulk_for(dm, reise))
        b->mileage.erase(row);
}

const StoredCheck& stored_check(DataModule& dm, int reise, const QString& path,
                                const QStringList& fields) {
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
    if (!b || b->trips_changed.count(reise)) {
        const std::vector<QVariantList> rows = read_columns(dm.engine, dm.table_path(Table::Reise),
                                                            trip_filter(reise), trip_row_columns());
        return rows.empty() ? QVariantList() : rows.front(); // the first, as a cursor has it
    }
    if (!b->trips) {
        auto& all = b->trips.emplace();
        const QStringList columns = QStringList{QStringLiteral("Reise_ID")} + trip_row_columns();
        for_each_row(dm.engine, dm.table_path(Table::Reise), trips_filter(*b), columns, kTrip,
                     [&](const QVariantList& v) { all.try_emplace(v[0].toInt(), v.mid(1)); });
    }
    const auto it = b->trips->find(reise);
    return it == b->trips->end() ? QVariantList() : it->second;
}

} // namespace velunda
