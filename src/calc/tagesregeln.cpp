// The daily allowances of rate sets with the rules since 2014 (Spesen_AnAbreise_Neu): hours of
// absence per calendar day as elapsed time, the overnight stay, the meals of each day, the days
// shared with the user's other trips and the three-month limit.

#include "base.h"
#include "filter.h"
#include "posting.h"
#include "recalc_internal.h"

#include <algorithm>
#include <set>

namespace velunda {

namespace {

constexpr long long kHour = 3600;

QString with_percent(QString text, int prozent) {
    if (prozent != 100)
        text += QStringLiteral(" (%1%)").arg(prozent);
    return text;
}

// The allowance of a day paid once although several trips touched it.
struct Portion {
    int reise = 0;
    QDateTime start;
    bool one_day = false;
    const Tag* tag = nullptr;
};

} // namespace

const Stop* TripDays::stop_of(const QDate& day) const {
    for (const Stop& s : stops)
        if (s.von.isValid() && s.bis.isValid() && s.von <= day && day <= s.bis)
            return &s;
    return nullptr;
}

// § 9 Abs. 4a Satz 3 Nr. 2 and 3 EStG: a trip over two calendar days of less than 24 hours is
// without an overnight stay unless a hotel bill or an overnight lump sum shows one; a longer
// trip has one. The user's choice overrides.
bool mit_uebernachtung(const TripDays& t, long long secs) {
    if (t.wahl != Uebernachtung::Automatisch)
        return t.wahl == Uebernachtung::Ja;
    if (t.dv.daysTo(t.db) != 1 || secs >= 24 * kHour)
        return true;
    if (t.hotel)
        return true;
    return std::any_of(t.stops.begin(), t.stops.end(),
                       [](const Stop& s) { return s.Ue_Pauschale; });
}

namespace {

struct Midnight {
    QDateTime at;
    bool steady = false; // the clocks do not change before the next midnight
};

// Midnight of a day in the zone. Building a QDateTime in a zone costs some 5,000 instructions,
// and the days of neighbouring trips come again and again.
const Midnight& midnight_of(const QDate& day, const QTimeZone& tz) {
    static thread_local QByteArray zone;
    static thread_local QHash<qint64, Midnight> by_day;
    if (zone != tz.id()) {
        zone = tz.id();
        by_day.clear();
    }
    auto it = by_day.constFind(day.toJulianDay());
    if (it != by_day.constEnd())
        return *it;
    if (by_day.size() >= 4096)
        by_day.clear();
    Midnight m;
    m.at = QDateTime(day, QTime(0, 0), tz);
    const QDateTime next(day.addDays(1), QTime(0, 0), tz);
    if (m.at.isValid() && next.isValid() && m.at.secsTo(next) == 86400) {
        const QTimeZone::OffsetData change = tz.nextTransition(m.at);
        m.steady = !change.atUtc.isValid() || change.atUtc >= next;
    }
    return *by_day.insert(day.toJulianDay(), m);
}

QDateTime midnight(const QDate& day, const QTimeZone& tz) {
    return midnight_of(day, tz).at;
}

} // namespace

QDateTime local_time(const QDate& day, const QTime& time, const QTimeZone& tz) {
    if (day.isValid() && time.isValid()) {
        const Midnight& m = midnight_of(day, tz);
        // the same instant: the day's offset holds all day
        if (m.steady)
            return QDateTime::fromMSecsSinceEpoch(
                m.at.toMSecsSinceEpoch() + time.msecsSinceStartOfDay(), Qt::UTC);
    }
    return QDateTime(day, time, tz);
}

std::vector<Tag> tage_neu(DataModule& dm, const TripDays& t, const QTimeZone& tz) {
    const QDateTime start = local_time(t.dv, t.zv, tz), end = local_time(t.db, t.zb, tz);
    const int days = int(t.dv.daysTo(t.db));
    const bool ueber = days > 0 && mit_uebernachtung(t, start.secsTo(end));
    std::vector<Tag> out;
    for (QDate day = t.dv; day <= t.db; day = day.addDays(1)) {
        Tag g;
        g.day = day;
        g.stop = t.stop_of(day);
        if (g.stop)
            g.rate = Spesensatz_am(dm, g.stop->Land, day);
        const QDateTime lo = std::max(start, midnight(day, tz));
        const QDateTime hi = std::min(end, midnight(day.addDays(1), tz));
        g.secs = std::max(0LL, lo.secsTo(hi));
        if (t.ganz) // hours with two decimals: 23:59:59 is a whole day
            g.secs = round_half_even(Num::ratio(g.secs, 36)) * 36;
        out.push_back(g);
    }
    // Without an overnight stay, a trip over two days counts once, on the day with the greater
    // share of the hours (§ 9 Abs. 4a Satz 3 Nr. 3 Halbsatz 2 EStG).
    int counted_pair = -1;
    if (days == 1 && !ueber)
        counted_pair = out[0].secs >= out[1].secs ? 0 : 1;
    const long long total = start.secsTo(end);
    for (size_t i = 0; i < out.size(); ++i) {
        Tag& g = out[i];
        if (!g.stop)
            continue;
        const Spesensatz& r = g.rate;
        const bool edge = i == 0 || i + 1 == out.size();
        Tier k;
        QString extra;
        if (g.secs >= 24 * kHour) {
            // Nr. 1: 24 hours away, also on a first or last day.
            k = tier(r, Num(24), days == 0 ? DayKind::OneDay : DayKind::ArrivalDeparture);
        } else if (g.secs == 0) {
            // A day without absence (a trip ending at 00:00) earns nothing.
        } else if (days == 0) {
            k = tier(r, Num::ratio(g.secs, kHour), DayKind::OneDay);
        } else if (ueber) {
            // Nr. 2: arrival and departure days with an overnight stay, no minimum hours.
            if (edge)
                k = tier(r, Num::ratio(g.secs, kHour), DayKind::ArrivalDeparture);
        } else if (counted_pair >= 0) {
            g.joined = true;
            if (int(i) == counted_pair) {
                k = tier(r, Num::ratio(total, kHour), DayKind::NightCounted);
                extra = QStringLiteral(" (ohne Übernachtung)");
            }
            // The first day is not listed when the trip went to the last.
            g.line = !(i == 0 && counted_pair == 1);
        } else if (edge) {
            // Nr. 3 for each end day of a longer trip without an overnight stay.
            k = tier(r, Num::ratio(g.secs, kHour), DayKind::NightCounted);
            if (k.any)
                extra = QStringLiteral(" (ohne Übernachtung)");
        }
        if (edge) {
            if (k.any) {
                g.counted = true;
                g.v = k.betrag.dm.ceil();
                g.w = k.betrag.eu.ceil();
                g.text = r.Land + k.text + extra;
            }
        } else {
            // A full day in between.
            g.counted = true;
            g.v = r.ab_24.dm;
            g.w = r.ab_24.eu;
            g.text = r.Land + QStringLiteral(" ab 24 h ");
        }
        if (g.stop->keine_Spesen) {
            g.counted = false;
            g.v = g.w = Money();
            g.text = r.Land + QStringLiteral(" keine Spesen ");
        }
    }
    return out;
}

bool hotel_breakfasts_only(int frueh, int mittag, int abend) {
    return frueh > 0 && mittag == 0 && abend == 0;
}

bool has_hotel_bill(DataModule& dm, int reise) {
    std::vector<ReceiptRow> own;
    for (const ReceiptRow& r : receipts_of(dm, reise, own))
        if (r.typ == kHotel && !r.amount().is_zero())
            return true;
    return false;
}

TripDays Recalc::trip_days() const {
    TripDays t;
    t.reise = reise_;
    t.dv = dv_;
    t.db = db_;
    t.zv = zv_;
    t.zb = zb_;
    t.ganz = ganz_;
    t.stops = stops_;
    std::tie(t.wahl, t.hotel) = stay_of(reise_);
    return t;
}

Rechenoptionen Recalc::options() const {
    auto& run = calc_state(dm_).run;
    if (!run)
        return rechenoptionen(dm_, mandant_);
    auto it = run->options.find(mandant_);
    if (it == run->options.end())
        it = run->options.emplace(mandant_, rechenoptionen(dm_, mandant_)).first;
    return it->second;
}

std::pair<Uebernachtung, bool> Recalc::stay_of(int id) const {
    auto read = [&] { return std::make_pair(stay_choice_of(dm_, id), has_hotel_bill(dm_, id)); };
    auto& run = calc_state(dm_).run;
    if (!run)
        return read();
    auto it = run->stays.find(id);
    if (it == run->stays.end()) {
        if (run->stays.size() >= 4096)
            run->stays.clear();
        it = run->stays.emplace(id, read()).first;
    }
    return it->second;
}

// § 9 Abs. 4a Satz 6 and 7 EStG: at the same place of activity the allowances end after three
// months; a break of four weeks starts the period anew. The period starts only in a week with
// more than two days there (BMF-Schreiben vom 25.11.2020, Verpflegungsmehraufwendungen,
// Dreimonatsfrist). The place is the station's customer and destination.
void Recalc::dreimonatsfrist(std::vector<Tag>& tage) {
    if (!options().Dreimonatsfrist)
        return;
    // within a whole recalculation run what was read is kept for the run, else for this trip
    auto& run = calc_state(dm_).run;
    std::optional<std::set<int>>& own = run ? run->place_days[mandant_].own_trips : own_trips_;
    std::map<std::pair<QString, QString>, std::set<QDate>>& cut_of =
        run ? run->place_days[mandant_].cut_of : cut_of_;
    if (!own) {
        own.emplace();
        for (const QVariantList& r :
             read_columns(dm_.engine, dm_.table_path(Table::Reise),
                          QStringLiteral("Mandant = %1 and Privat <> 'True'").arg(mandant_),
                          {QStringLiteral("Reise_ID")}))
            own->insert(r[0].toInt());
    }
    const std::set<int>& own_trips = *own;
    // Within a run that read the stations of all own trips, their periods by place at once.
    using Periods = std::map<std::pair<QString, QString>, std::vector<std::pair<QDate, QDate>>>;
    const Periods* periods = nullptr;
    if (run) {
        RunState::PlaceDays& pd = run->place_days[mandant_];
        if (!pd.periods_tried) {
            pd.periods_tried = true;
            if (stops_at_hand(dm_, own_trips)) {
                Periods& by_place = pd.periods.emplace();
                std::vector<Stop> unused;
                for (int id : own_trips)
                    for (const Stop& s : stops_of(dm_, id, unused))
                        // as the query compares: an empty field equals no text
                        if (s.has_Kunde && s.has_Reiseziel)
                            by_place[{s.Kunde, s.Reiseziel}].emplace_back(s.von, s.bis);
            }
        }
        if (pd.periods)
            periods = &*pd.periods;
    }
    for (Tag& g : tage) {
        if (!g.stop || !g.counted || (g.stop->Kunde.isEmpty() && g.stop->Reiseziel.isEmpty()))
            continue;
        const auto key = std::make_pair(g.stop->Kunde, g.stop->Reiseziel);
        auto it = cut_of.find(key);
        if (it == cut_of.end()) {
            std::set<QDate> present;
            auto add = [&](const QDate& von, const QDate& bis) {
                for (QDate d = von; d.isValid() && d <= bis; d = d.addDays(1))
                    present.insert(d);
            };
            if (periods) {
                if (const auto p = periods->find(key); p != periods->end())
                    for (const auto& [von, bis] : p->second)
                        add(von, bis);
            } else {
                for (const QVariantList& s :
                     read_columns(dm_.engine, dm_.table_path(Table::ReiseStation),
                                  QStringLiteral("Kunde = %1 and Reiseziel = %2")
                                      .arg(filter_quote(key.first), filter_quote(key.second)),
                                  {QStringLiteral("Reise_ID"), QStringLiteral("Datum_von"),
                                   QStringLiteral("Datum_bis")}))
                    if (own_trips.count(s[0].toInt()))
                        add(s[1].toDate(), s[2].toDate());
            }
            std::set<QDate> cut;
            QDate period, prev, reset;
            for (const QDate& d : present) {
                if (prev.isValid() && prev.daysTo(d) > 28) { // four weeks away in between
                    period = QDate();
                    reset = d;
                }
                if (!reset.isValid())
                    reset = d;
                if (!period.isValid()) {
                    const QDate monday = d.addDays(1 - d.dayOfWeek());
                    int in_week = 0;
                    QDate first_in_week;
                    for (QDate x = std::max(monday, reset); x < monday.addDays(7); x = x.addDays(1))
                        if (present.count(x)) {
                            ++in_week;
                            if (!first_in_week.isValid())
                                first_in_week = x;
                        }
                    if (in_week > 2)
                        period = first_in_week;
                }
                if (period.isValid() && d >= period.addMonths(3))
                    cut.insert(d);
                prev = d;
            }
            it = cut_of.emplace(key, std::move(cut)).first;
        }
        if (it->second.count(g.day)) {
            g.counted = false;
            g.v = g.w = Money();
            g.text = g.rate.Land + QStringLiteral(" Dreimonatsfrist ");
            g.noted = true;
        }
    }
}

// The user's other trips that touch a day of this trip, before or after this save.
std::vector<int> Recalc::neighbours() const {
    if (neighbours_)
        return *neighbours_;
    std::vector<int> out;
    auto add = [&](int id) {
        if (std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    };
    const auto& run = calc_state(dm_).run;
    auto collect = [&](const QDate& von, const QDate& bis) {
        if (!von.isValid() || !bis.isValid())
            return;
        if (run) {
            auto it = run->spans.find(mandant_);
            if (it == run->spans.end()) {
                it = run->spans.emplace(mandant_, RunState::Spans{}).first;
                for (const QVariantList& r :
                     read_columns(dm_.engine, dm_.table_path(Table::Reise),
                                  QStringLiteral("Mandant = %1").arg(mandant_),
                                  {QStringLiteral("Reise_ID"), QStringLiteral("Datum_von"),
                                   QStringLiteral("Datum_bis")}))
                    it->second.rows.push_back({r[0].toInt(), r[1].toDate(), r[2].toDate()});
            }
            for (int id : it->second.touching(reise_, von, bis))
                add(id);
            return;
        }
        // In record order, one column: no full rows.
        for (const QVariantList& r : read_columns(
                 dm_.engine, dm_.table_path(Table::Reise),
                 QStringLiteral("Mandant = %1 and Reise_ID <> %2 and Datum_von <= '%3' and "
                                "Datum_bis >= '%4'")
                     .arg(mandant_)
                     .arg(reise_)
                     .arg(format_date(bis), format_date(von)),
                 {QStringLiteral("Reise_ID")}))
            add(r[0].toInt());
    };
    collect(dv_, db_);
    if (alt_von_ != dv_ || alt_bis_ != db_)
        collect(alt_von_, alt_bis_);
    neighbours_ = out;
    return out;
}

std::vector<int> RunState::Spans::touching(int reise, const QDate& von, const QDate& bis) {
    if (!sorted_) {
        by_start_.clear();
        longest_ = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].von.isValid() && rows[i].bis.isValid()) {
                by_start_.push_back(int(i));
                longest_ = std::max(longest_, rows[i].von.daysTo(rows[i].bis));
            }
        std::stable_sort(by_start_.begin(), by_start_.end(),
                         [&](int a, int b) { return rows[a].von < rows[b].von; });
        sorted_ = true;
    }
    // A span touching the days starts at most the longest span's length before them.
    const QDate earliest = von.addDays(-longest_);
    auto at = std::lower_bound(by_start_.begin(), by_start_.end(), earliest,
                               [&](int i, const QDate& d) { return rows[i].von < d; });
    std::vector<int> pos;
    for (; at != by_start_.end() && rows[*at].von <= bis; ++at)
        if (rows[*at].bis >= von && rows[*at].reise != reise)
            pos.push_back(*at);
    std::sort(pos.begin(), pos.end());
    std::vector<int> out;
    for (int i : pos)
        out.push_back(rows[i].reise);
    return out;
}

void RunState::Spans::update(int reise, const QDate& von, const QDate& bis) {
    for (Span& s : rows)
        if (s.reise == reise) {
            s.von = von;
            s.bis = bis;
        }
    sorted_ = false;
}

// Another trip as the day rules read it; nothing when it takes no part in shared days.
std::optional<OtherTrip> Recalc::other_trip(int id) {
    const QVariantList c = trip_row_of(dm_, id);
    if (c.isEmpty())
        return std::nullopt;
    if (c[0].toBool() || c[1].toBool() || no_value(c[2]) || no_value(c[3]))
        return std::nullopt;
    OtherTrip o;
    o.reise = id;
    o.t.reise = id;
    o.t.dv = c[2].toDate();
    o.t.db = c[3].toDate();
    o.t.zv = no_value(c[4]) ? QTime(0, 0) : c[4].toTime();
    o.t.zb = no_value(c[5]) ? QTime(0, 0) : c[5].toTime();
    o.t.ganz = c[6].toBool();
    if (o.t.ganz) {
        o.t.zv = QTime(0, 0);
        o.t.zb = QTime(23, 59, 59);
    }
    if (o.t.dv > o.t.db)
        return std::nullopt;
    std::vector<Stop> own;
    o.t.stops = stops_of(dm_, id, own);
    std::tie(o.t.wahl, o.t.hotel) = stay_of(id);
    o.start = local_time(o.t.dv, o.t.zv, tz_);
    o.one_day = o.t.dv == o.t.db;
    return o;
}

// Several trips on one calendar day (BMF-Schreiben vom 25.11.2020, Verpflegungsmehraufwendungen):
// the hours of one-day absences are added and paid once; a day on which one trip ends and
// another begins pays only the higher amount.
void Recalc::share_days(std::vector<Tag>& tage) {
    const std::vector<int> others = neighbours();
    if (others.empty())
        return;
    const auto& run = calc_state(dm_).run;
    std::map<int, std::optional<OtherTrip>> own_reading;
    std::map<int, std::optional<OtherTrip>>& read = run ? run->others : own_reading;
    if (read.size() >= 1024)
        read.clear(); // a few trips are read again, the memory stays flat
    std::vector<const OtherTrip*> list;
    for (int id : others) {
        auto it = read.find(id);
        if (it == read.end()) {
            it = read.emplace(id, other_trip(id)).first;
            // The days point into the stops of the entry, which stays where it is.
            if (std::optional<OtherTrip>& o = it->second) {
                o->tage = tage_neu(dm_, o->t, tz_);
                dreimonatsfrist(o->tage);
            }
        }
        if (it->second)
            list.push_back(&*it->second);
    }
    const QDateTime own_start = local_time(dv_, zv_, tz_);
    const bool own_one_day = dv_ == db_;
    for (Tag& g : tage) {
        if (!g.stop || g.secs == 0)
            continue;
        std::vector<Portion> p{{reise_, own_start, own_one_day, &g}};
        for (const OtherTrip* o : list)
            for (const Tag& x : o->tage)
                if (x.day == g.day && x.stop && x.secs > 0)
                    p.push_back({o->reise, o->start, o->one_day, &x});
        if (p.size() < 2)
            continue;
        auto earlier = [](const Portion& x, const Portion& y) {
            return x.start != y.start ? x.start < y.start : x.reise < y.reise;
        };
        // One-day absences of the day count together.
        std::vector<Portion> one;
        for (const Portion& x : p)
            if (x.one_day)
                one.push_back(x);
        Money combined_v, combined_w;
        const Portion* one_winner = nullptr;
        QString combined_text;
        if (!one.empty()) {
            long long secs = 0;
            for (const Portion& x : one) {
                secs += x.tag->secs;
                if (!one_winner || x.tag->secs > one_winner->tag->secs ||
                    (x.tag->secs == one_winner->tag->secs && earlier(x, *one_winner)))
                    one_winner = &x;
            }
            const Tag& w = *one_winner->tag;
            if (one.size() == 1) {
                combined_v = w.v;
                combined_w = w.w;
            } else if (w.stop && !w.stop->keine_Spesen) {
                const Tier k = tier(w.rate, Num::ratio(secs, kHour), DayKind::OneDay);
                if (k.any) {
                    combined_v = k.betrag.dm.ceil();
                    combined_w = k.betrag.eu.ceil();
                    combined_text = w.rate.Land + k.text;
                }
            }
        }
        // The highest amount of the day wins; equal amounts go to the trip that began first.
        const Portion* best = nullptr;
        Money best_w;
        auto consider = [&](const Portion* x, Money w) {
            if (!best || w > best_w || (w == best_w && earlier(*x, *best))) {
                best = x;
                best_w = w;
            }
        };
        if (one_winner)
            consider(one_winner, combined_w);
        for (const Portion& x : p)
            if (!x.one_day)
                consider(&x, x.tag->w);
        if (best->reise == reise_) {
            if (one_winner && best == one_winner && one.size() > 1) {
                QStringList mit;
                for (const Portion& x : one)
                    if (x.reise != reise_)
                        mit << QString::number(x.reise);
                g.counted = combined_w > Money();
                g.v = combined_v;
                g.w = combined_w;
                g.text = (combined_text.isEmpty() ? g.rate.Land : combined_text) +
                         QStringLiteral(" (mit Reise ") + mit.join(QStringLiteral(", ")) + u')';
            }
        } else {
            g.counted = false;
            g.v = g.w = Money();
            g.text = g.rate.Land + QStringLiteral(" bei Reise %1 ").arg(best->reise);
            g.noted = true;
        }
    }
}

void Recalc::day_loop_neu() {
    const TripDays own = trip_days(); // the days point at its stations
    std::vector<Tag> tage = tage_neu(dm_, own, tz_);
    // The rate cursor ends on the last day's set, as a lookup per day leaves it, unless a
    // station's own lookup comes later.
    for (auto g = tage.rbegin(); g != tage.rend(); ++g)
        if (g->stop) {
            unsettled_lookup_.emplace(g->stop->Land, g->day);
            break;
        }
    dreimonatsfrist(tage);
    share_days(tage);

    // The meals of each day, cut at that day's 24-hour amount less what the traveller paid,
    // at most the day's allowance (§ 9 Abs. 4a Satz 8 and 10 EStG).
    std::map<QDate, Tagesmahlzeiten> meals;
    for (const Tagesmahlzeiten& m : meals_)
        meals.emplace(m.Datum, m);
    if (tageweise_) {
        // A hotel bill's breakfasts are those of the mornings after its nights, one bill after
        // the other within its station (BMF-Schreiben vom 25.11.2020: the cut is made per day).
        std::map<int, QDate> next_morning; // by station
        std::vector<ReceiptRow> own;
        for (const ReceiptRow& a : receipts_of(dm_, reise_, own)) {
            if (a.typ != kHotel)
                continue;
            const auto st = std::find_if(stops_.begin(), stops_.end(),
                                         [&](const Stop& x) { return x.id == a.station; });
            if (st == stops_.end() || st->Ue_Pauschale ||
                !hotel_breakfasts_only(a.frueh, a.mittag, a.abend))
                continue;
            QDate& morning = next_morning[st->id];
            if (!morning.isValid())
                morning = std::max(st->von, dv_).addDays(1);
            for (int k = a.frueh; k > 0 && morning <= db_; --k) {
                Tagesmahlzeiten& m = meals[morning];
                m.Datum = morning;
                m.Frueh = true;
                morning = morning.addDays(1);
            }
        }
    }
    auto raw_cut = [&](const Tag& g, bool eu) {
        const auto it = meals.find(g.day);
        if (it == meals.end() || !tageweise_ || !g.stop)
            return Money();
        const Tagesmahlzeiten& m = it->second;
        const Num base = g.rate.ab_24.in(eu).num();
        Money sum;
        auto one = [&](bool given, double pct, Money paid) {
            if (given)
                sum += std::max(Money(), Money::of(base * Num::of(pct) / 100) - paid);
        };
        one(m.Frueh, g.rate.Ue_Frueh_Pausch_Aus, m.Frueh_bezahlt);
        one(m.Mittag, g.rate.Ue_Mittag_Pausch_Aus, m.Mittag_bezahlt);
        one(m.Abend, g.rate.Ue_Abend_Pausch_Aus, m.Abend_bezahlt);
        return sum;
    };
    // A two-day absence without a stay has one allowance; the meals of both days cut it.
    auto cut = [&](size_t i, bool eu) {
        const Tag& g = tage[i];
        Money sum = raw_cut(g, eu);
        if (g.joined && g.counted)
            sum += raw_cut(tage[1 - i], eu);
        return std::min(sum, eu ? g.w : g.v);
    };

    // Processing order of the station steps: the full days, then the first and the last day.
    const int n_days = int(tage.size());
    auto visit = [&](int i) {
        Tag& g = tage[size_t(i)];
        if (!g.stop)
            return;
        A_ += g.v;
        AE_ += g.w;
        if (g.stop->Ue_Pauschale && i + 1 < n_days)
            add_night(g.rate);
        const Money cut_v = cut(size_t(i), false), cut_w = cut(size_t(i), true);
        essen_ += cut_v;
        essen_eu_ += cut_w;
        const bool full = i > 0 && i + 1 < n_days;
        QString t = g.text;
        if (full && !g.text.isEmpty()) {
            if (prozent_ != 100 && g.counted)
                t += QStringLiteral("(%1%)").arg(prozent_);
        } else if (g.counted) {
            t = with_percent(t, prozent_);
        }
        if (g.line) {
            CalcState::HintLine line = day_line(i + 1, g.day, t, g.w);
            line.meals = cut_w;
            (i == 0 ? first_line_ : (i + 1 == n_days ? last_line_ : full_lines_))
                .push_back(std::move(line));
        }
        if (u_.Spesenbuchen) {
            const Num p = prozent_;
            if (full || (!t.isEmpty() && (g.w > Money() || g.noted)))
                booked_row(*g.stop, kSpesen, g.day, QStringLiteral("Spesen ") + t,
                           Money::of(p * g.v.num() / 100), Money::of(p * g.w.num() / 100));
            if (g.stop->Ue_Pauschale && i + 1 < n_days)
                book_night(*g.stop, g.rate, g.day);
        }
        const bool first_multi = i == 0 && n_days > 1 && g.stop->von != g.stop->bis;
        if (!first_multi)
            station_steps(*g.stop, g.rate);
    };
    for (int i = 1; i + 1 < n_days; ++i)
        visit(i);
    visit(0);
    if (n_days > 1)
        visit(n_days - 1);
    // A station met on no day still counts its distance (the first day's of a two-day trip).
    for (const Stop& s : stops_)
        if (!met_.count(s.row) && s.von.isValid())
            station_steps(s, rate_of(s.Land, std::max(s.von, dv_)));
    settle_rate_cursor();
}

QStringList span_fields() {
    return {QStringLiteral("Datum_von"), QStringLiteral("Datum_bis"), QStringLiteral("Zeit_von"),
            QStringLiteral("Zeit_bis")};
}

bool same_span(const QVariantList& stored, const Cursor& trip) {
    const QStringList f = span_fields();
    for (int i = 0; i < f.size(); ++i) {
        const QVariant now = trip.value(f[i]);
        const QVariant& before = stored.value(i);
        if (now.isNull() != before.isNull())
            return false;
        if (!now.isNull() &&
            (i < 2 ? now.toDate() != before.toDate() : now.toTime() != before.toTime()))
            return false;
    }
    return true;
}

// The trips that share a day with this one follow its change, in the same transaction. Within a
// run a trip whose own turn is still to come is left to it, and one computed in the run already
// saw this trip as it is unless this computation changed what the day rules read of it.
void Recalc::recalc_neighbours() {
    auto& run = calc_state(dm_).run;
    if (quiet_) {
        // A trip recomputed for another one goes no further, unless inside a run that
        // computation filled in its dates or times: the trips computed in the run before read
        // it without them.
        if (run && span_changed_)
            for (int id : neighbours())
                if (run->done.count(id) && !recalc_neighbour(dm_, id))
                    throw DbError(
                        QStringLiteral("Die Reise %1 konnte nicht neu berechnet werden.").arg(id));
        return;
    }
    for (int id : neighbours()) {
        if (run && run->pending.count(id)) {
            run->skipped.insert(id);
            continue;
        }
        if (run && run->done.count(id) && !span_changed_)
            continue;
        if (!recalc_neighbour(dm_, id))
            throw DbError(
                QStringLiteral("Die Reise %1 konnte nicht neu berechnet werden.").arg(id));
    }
}

bool recalc_neighbour(DataModule& dm, int id) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Reise));
    c.open();
    c.set_filter(QStringLiteral("Reise_ID = %1").arg(id));
    if (c.is_empty() || c.is_null(u"Reisedauer_num"))
        return true; // never computed: left to its own save
    c.first();
    Recalc n(dm, c);
    n.set_neighbour();
    return n.run(1) != RecalcResult::Failed;
}

} // namespace velunda
