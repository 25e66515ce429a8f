// The day loop of the recalculation: allowance per day, overnight lump sums, booked rows, and
// once per station the meal deductions and the mileage.

#include "base.h"
#include "posting.h"
#include "recalc_internal.h"

namespace velunda {

namespace {

// Whole seconds since midnight; the integer division drops the milliseconds, so 08:30:15.900 gives
// 30615.
long long secs(const QTime& t) {
    return t.msecsSinceStartOfDay() / 1000;
}

// Round(time × 2400) / 100 of a time of day: its hours with two decimals, in hundredths.
long long hours100(const QTime& t) {
    // Seconds divided by 36 are hundredths of an hour, rounded half to even. For example, 08:30:00
    // is 30600 / 36 = 850, which is 8.50 hours.
    return round_half_even(Num::ratio(secs(t), 36));
}

} // namespace

// Picks the allowance bracket for h hours of absence. A default Tier with any left false means no
// allowance. Without Spesen_AnAbreise_Neu, anything under 8 hours gets nothing, and from exactly 8
// hours the graded brackets apply. With it, the day kind decides first: NightOther never pays, and
// ArrivalDeparture and NightCounted choose between bis_24 and ab_24. OneDay needs more than 8
// hours and then uses the graded brackets. For example, h = 8 pays bis_10 under the old rules but
// nothing as a OneDay under the new rules.
Tier tier(const Spesensatz& rate, const Num& h, DayKind kind) {
    Tier t;
    // The lambda captures t by reference, so each call fills the one Tier and returns a copy of
    // it.
    auto take = [&](const Twin& betrag, const char* text) {
        t.any = true;
        t.betrag = betrag;
        t.text = QString::fromUtf8(text);
        return t;
    };
    if (!rate.Spesen_AnAbreise_Neu) {
        if (h < 8)
            return t;
    } else {
        switch (kind) {
        case DayKind::NightOther:
            return t;
        case DayKind::ArrivalDeparture:
            // Arrival and departure days of a longer trip: no minimum absence.
            if (h >= 24)
                return take(rate.ab_24, ": ab 24 h");
            // Both branches pay bis_24. Only the label differs: below 8 hours the day is labelled
            // as an arrival or departure day.
            return h >= 8 ? take(rate.bis_24, ": 8 - 24 h") : take(rate.bis_24, ": An-/Abreisetag");
        case DayKind::NightCounted:
            // A one-day absence: more than 8 hours.
            if (h <= 8)
                return t;
            return h >= 24 ? take(rate.ab_24, ": ab 24 h") : take(rate.bis_24, ": 8 - 24 h");
        case DayKind::OneDay:
            if (h <= 8)
                return t;
            // A OneDay absence of more than 8 hours leaves the switch and is graded by the
            // brackets below.
            break;
        }
    }
    // Each bracket's upper bound is exclusive. For example, h = 11.5 fails h < 10 and passes h <
    // 12, so it pays bis_12.
    if (h < 10)
        return take(rate.bis_10, ": 8 - 10 h");
    if (h < 12)
        return take(rate.bis_12, ": 10 - 12 h");
    if (h < 14)
        return take(rate.bis_14, ": 12 - 14 h");
    if (h < 24)
        return take(rate.bis_24, ": 14 - 24 h");
    return take(rate.ab_24, ": ab 24 h");
}

Spesensatz Recalc::rate_of(const QString& land, const QDate& day) {
    // This call sets up the lookup itself, so any pending full-day lookup no longer needs
    // repeating in settle_rate_cursor.
    unsettled_lookup_.reset();
    // During a run, the rate comes from deferred_rate. Otherwise the lookup goes through
    // get_Spesensatz on dm_, and the rate is read back with current_Spesensatz.
    if (deferred_rate(land, day))
        return rate_;
    get_Spesensatz(dm_, land, day);
    rate_ = current_Spesensatz(dm_);
    return rate_;
}

bool Recalc::deferred_rate(const QString& land, const QDate& day) {
    // Outside a run there is nothing to defer, and rate_of falls back to the cursor lookup.
    const std::shared_ptr<RunState>& run = calc_state(dm_).run;
    if (!run)
        return false;
    // An invalid day or a closed T_Spesen1 cannot be served this way. The run's record of its last
    // lookup is cleared, and the caller uses the cursor.
    if (!day.isValid() || !dm_.T_Spesen1.is_open()) {
        run->last_rate_lookup.reset(); // looked up on the cursor now
        return false;
    }
    rate_ = Spesensatz_am(dm_, land, day);
    // Records the land and the day as the run's last rate lookup.
    run->last_rate_lookup.emplace(land, day);
    return true;
}

// Used for the full days of day_loop. The lookup is marked unsettled, so settle_rate_cursor
// repeats it through rate_of at the end of day_loop, unless a later rate_of call has already reset
// the mark.
Spesensatz Recalc::rate_of_full_day(const QString& land, const QDate& day) {
    unsettled_lookup_.emplace(land, day);
    rate_ = Spesensatz_am(dm_, land, day);
    return rate_;
}

void Recalc::settle_rate_cursor() {
    // Acts only when the last lookup came from rate_of_full_day.
    if (unsettled_lookup_)
        rate_of(unsettled_lookup_->first, unsettled_lookup_->second);
}

CalcState::HintLine Recalc::day_line(int n, const QDate& day, const QString& t, Money w) const {
    // Scales the EUR amount w by prozent_ and ignores the DM amount. For example, prozent_ 50 and
    // w 28 give 14.
    return {n, day, t, Money::of(Num(prozent_) * w.num() / 100), Money()};
}

void Recalc::add_night(const Spesensatz& rate) {
    // The overnight lump sum is summed in both currencies, and any_night_ notes that at least one
    // was counted.
    nights_.dm += rate.Ue_Pauschale.dm;
    nights_.eu += rate.Ue_Pauschale.eu;
    any_night_ = true;
}

void Recalc::booked_row(const Stop& s, int typ, const QDate& day, const QString& name, Money dm,
                        Money eu) {
    // Written when the computation is done (store_booked), in booked_fields() order.
    booked_.push_back({reise_, s.id, typ, name, u_.Waehrung, s.Land, day, eu.to_double(),
                       dm.variant(), eu.variant()});
}

void Recalc::store_booked() {
    const QString& path = dm_.table_path(Table::Ausgaben);
    // Rewriting is skipped only when the stored rows for the trip match the new rows in number
    // and, pair by pair in order, pass stored_check. The same rows in a different order are
    // written again.
    if (const std::vector<StoredBooked>* stored = stored_booked(dm_, reise_);
        stored && stored->size() == booked_.size()) {
        const StoredCheck& check = stored_check(dm_, reise_, path, booked_fields());
        if (std::equal(stored->begin(), stored->end(), booked_.begin(),
                       [&](const StoredBooked& a, const QVariantList& b) {
                           return check.holds(a.values(reise_), b);
                       }))
            return; // the same rows in the same order, after the trip's other receipts
    }
    // All booked rows of the trip are replaced at once, then booked_written records that they were
    // written.
    delete_booked();
    for (const QVariantList& row : booked_)
        insert_row(dm_.engine, path, booked_fields(), row);
    booked_written(dm_, reise_);
}

bool Recalc::write_mileage(qint64 row, const QStringList& fields, const QVariantList& values) {
    const QString& path = dm_.table_path(Table::ReiseStation);
    // A station row that stored_mileage does not know for this run is written at once, and
    // update_row's result is returned.
    if (!stored_mileage(dm_, reise_, row))
        return update_row(dm_.engine, path, row, fields, values);
    // Read in this run, so still there: written once with all of the computation's values.
    auto& pending = pending_mileage_[row];
    // Each field is kept in its pending slot, found by its position in mileage_fields(). A field
    // outside that list is written on its own at once, and the method returns that write's result.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const qsizetype k = mileage_fields().indexOf(fields[i]);
        if (k < 0)
            return update_row(dm_.engine, path, row, {fields[i]}, {values.value(i)});
        pending[size_t(k)] = values.value(i);
    }
    // Returns true when every field was deferred to store_mileage.
    return true;
}

void Recalc::store_mileage() {
    const QString& path = dm_.table_path(Table::ReiseStation);
    // For each row, only the slots that were set are written, in mileage_fields() order. The
    // stored values for the same slots go into now, with an empty stored slot as a null variant.
    for (const auto& [row, pending] : pending_mileage_) {
        const StoredMileage* stored = stored_mileage(dm_, reise_, row);
        QStringList fields;
        QVariantList values, now;
        for (size_t k = 0; k < pending.size(); ++k)
            if (pending[k]) {
                fields << mileage_fields()[qsizetype(k)];
                values << *pending[k];
                if (stored)
                    now << ((*stored)[k] ? QVariant(*(*stored)[k]) : QVariant());
            }
        // The row is left alone when its stored values already hold the new ones according to
        // stored_check.
        if (stored && stored_check(dm_, reise_, path, fields).holds(now, values))
            continue;
        mileage_written(dm_, reise_, row);
        update_row(dm_.engine, path, row, fields, values);
    }
    // Emptied so that the next computation starts with no deferred writes.
    pending_mileage_.clear();
}

void Recalc::buche_Tagesspesen(const Stop& s, const Spesensatz& rate, const QDate& day, Money v,
                               Money w, const QString& t) {
    // Nothing is booked unless the user books allowances.
    if (!u_.Spesenbuchen)
        return;
    const Num p = prozent_;
    // An allowance row needs a positive EUR amount and a label. Both amounts are scaled by
    // prozent_.
    if (w > Money() && !t.isEmpty())
        booked_row(s, kSpesen, day, QStringLiteral("Spesen ") + t, Money::of(p * v.num() / 100),
                   Money::of(p * w.num() / 100));
    // A night is booked for every day except the last (db_), because no night follows the trip's
    // final day.
    if (s.Ue_Pauschale && day != db_)
        book_night(s, rate, day);
}

void Recalc::book_night(const Stop& s, const Spesensatz& rate, const QDate& day) {
    // The label names the land and the night from day to the following day, with the lump sum in
    // both currencies.
    booked_row(s, kPauschalen, day,
               QStringLiteral("Ü-Pauschale ") + rate.Land + QStringLiteral(": ") +
                   format_date(day) + QStringLiteral(" - ") + format_date(day.addDays(1)),
               rate.Ue_Pauschale.dm, rate.Ue_Pauschale.eu);
}

void Recalc::day_loop() {
    // Full days, the second up to the last but one.
    int n = 2;
    // The full days run from the day after dv_ up to the day before db_. A day without a stop is
    // skipped, but continue still runs ++n, so each day keeps its position number. For a trip from
    // Monday to Thursday, Tuesday is 2, Wednesday is 3, and n ends at 4 for the last day.
    for (QDate day = dv_.addDays(1); day < db_; day = day.addDays(1), ++n) {
        const Stop* s = stop_of(day);
        if (!s)
            continue;
        const Spesensatz rate = rate_of_full_day(s->Land, day);
        // A full day always pays the ab_24 rate.
        Money v = rate.ab_24.dm, w = rate.ab_24.eu;
        A_ += v;
        AE_ += w;
        if (s->Ue_Pauschale)
            add_night(rate);
        QString t = rate.Land + QStringLiteral(" ab 24 h ");
        // keine_Spesen takes back the amount just added, so the totals stay unchanged, and the
        // label says so.
        if (s->keine_Spesen) {
            A_ -= v;
            AE_ -= w;
            v = w = Money();
            t = rate.Land + QStringLiteral(" keine Spesen ");
        }
        // No space goes before the percentage, because both labels above end with one.
        if (prozent_ != 100)
            t += QStringLiteral("(%1%)").arg(prozent_);
        full_lines_.push_back(day_line(n, day, t, w));
        // The same booking as buche_Tagesspesen. Here the night is booked unconditionally when the
        // station has Ue_Pauschale, because a full day is never db_.
        if (u_.Spesenbuchen) {
            const Num p = prozent_;
            booked_row(*s, kSpesen, day, QStringLiteral("Spesen ") + t,
                       Money::of(p * v.num() / 100), Money::of(p * w.num() / 100));
            if (s->Ue_Pauschale)
                book_night(*s, rate, day);
        }
        // Meals and mileage are counted once per station, on the first day that reaches it.
        station_steps(*s, rate);
    }
    // n now holds the number of the last day. For example, dv_ Monday and db_ Thursday give 4, and
    // a two-day trip gives 2.
    const int last_number = n;

    // Night rule: a two-day trip by night counts as one day, on the day with more of it.
    bool night = false, on_first = false;
    // The night rule applies when days_ is 1, the trip starts after ZweiTagesReise_ZeitBeginn and
    // it ends before ZweiTagesReise_ZeitEnde. The rate in use here is the one left in rate_ by the
    // last lookup.
    if (days_ == 1 && zv_ > rate_.ZweiTagesReise_ZeitBeginn &&
        zb_ < rate_.ZweiTagesReise_ZeitEnde) {
        night = true;
        // The trip counts on the first day when that day has at least as many hours as the last,
        // so a tie goes to the first day. For example, a start at 20:00 gives 2400 - 2000 = 400,
        // and an end at 05:30 gives 550, so the trip counts on the last day.
        on_first = 2400 - hours100(zv_) >= hours100(zb_);
    }
    // hours100_ is in hundredths of an hour, so 1250 becomes 12.5 hours.
    const Num trip_hours = Num::ratio(hours100_, 100);

    // Turns a bracket into rounded-up DM and EUR amounts, returns them through v and w, and adds
    // them to A_ and AE_. The label is set only when a bracket applied, though the percentage
    // suffix is added either way. keine_Spesen reverses the totals and replaces the label.
    auto allowance = [&](const Stop& s, const Spesensatz& rate, const Num& h, DayKind kind,
                         Money& v, Money& w) {
        const Tier t = tier(rate, h, kind);
        v = t.any ? t.betrag.dm.ceil() : Money();
        w = t.any ? t.betrag.eu.ceil() : Money();
        A_ += v;
        AE_ += w;
        QString text;
        if (t.any)
            text = rate.Land + t.text +
                   (kind == DayKind::NightCounted ? QStringLiteral(" (Nachtregelung)") : QString());
        if (prozent_ != 100)
            text += QStringLiteral(" (%1%)").arg(prozent_);
        if (s.keine_Spesen) {
            A_ -= v;
            AE_ -= w;
            v = w = Money();
            text = rate.Land + QStringLiteral(" keine Spesen ");
        }
        return text;
    };

    // First day, unless the night rule counts the trip on the last day.
    if (!(night && !on_first)) {
        if (const Stop* s = stop_of(dv_)) {
            const Spesensatz rate = rate_of(s->Land, dv_);
            Num h;
            DayKind kind;
            if (dv_ == db_) {
                // A one-day trip uses the seconds between start and end. For example, 08:00 to
                // 17:45 gives 35100 / 3600 = 9.75 hours. ganz_ rounds this to two decimals.
                h = Num::ratio(secs(zb_) - secs(zv_), 3600);
                if (ganz_)
                    h = Num::ratio(round_half_even(h * 100), 100);
                kind = DayKind::OneDay;
            } else if (night) {
                h = trip_hours;
                kind = DayKind::NightCounted;
            } else {
                // The first day of a longer trip counts from the start to midnight. For example, a
                // start at 14:30 gives (2400 - 1450) / 100 = 9.5 hours.
                h = Num::ratio(2400 - hours100(zv_), 100);
                kind = DayKind::ArrivalDeparture;
            }
            // The first day's night lump sum is added only when days_ is above zero.
            if (s->Ue_Pauschale && days_ > 0)
                add_night(rate);
            // The first day's station gets its meals and mileage here only when its von equals
            // bis. met_ in station_steps keeps a repeated station from counting twice.
            if (s->von == s->bis)
                station_steps(*s, rate);
            Money v, w;
            const QString t = allowance(*s, rate, h, kind, v, w);
            first_line_ = {day_line(1, dv_, t, w)};
            buche_Tagesspesen(*s, rate, dv_, v, w, t);
        }
    } else if (const Stop* s = stop_of(dv_); s && s->von == s->bis) {
        // The day without allowance still had its distance and its meals.
        station_steps(*s, rate_of(s->Land, dv_));
    }
    // Last day.
    if (db_ != dv_) {
        if (const Stop* s = stop_of(db_)) {
            const Spesensatz rate = rate_of(s->Land, db_);
            // The last day counts from midnight to the end time. For example, 10:15 gives 10.25
            // hours.
            Num h = Num::ratio(hours100(zb_), 100);
            DayKind kind = DayKind::ArrivalDeparture;
            if (night && !on_first) {
                h = trip_hours;
                kind = DayKind::NightCounted;
            } else if (night) {
                // The trip is counted on the first day. NightOther pays nothing under the new
                // rules, while the old rules still grade h through the brackets.
                kind = DayKind::NightOther;
            }
            // Called for the last day's station in every case, because met_ decides whether it
            // still counts.
            station_steps(*s, rate);
            Money v, w;
            const QString t = allowance(*s, rate, h, kind, v, w);
            last_line_ = {day_line(last_number, db_, t, w)};
            buche_Tagesspesen(*s, rate, db_, v, w, t);
        }
    }
    // Repeats the last full-day lookup, unless a first-day or last-day lookup came after it.
    settle_rate_cursor();
}

void Recalc::station_steps(const Stop& s, const Spesensatz& rate) {
    // met_ records station rows. A second call for the same row returns here, so its distances,
    // meals and mileage are added once.
    if (!met_.insert(s.row).second)
        return;
    add_Mahlzeitenabzug(s, rate);
    calc_km_Geld(s, rate);
}

// Meals provided free during the station, and its distances.
void Recalc::add_Mahlzeitenabzug(const Stop& s, const Spesensatz& rate) {
    // Distances are summed even when meals are cut per day.
    dist_ += s.Entfernung;
    dist_privat_ += s.Entfernung_privat;
    if (tageweise_)
        return; // the meals of each day are cut with that day's allowance
    // When the whole trip reaches 8 hours (800 hundredths) under the new rules, each meal removes
    // a percentage of the ab_24 rate in that currency. For example, a base of 28 with one
    // breakfast at 20 gives 28 × 1 × 20 / 100 = 5.60.
    if (hours100_ >= 800 && rate.Spesen_AnAbreise_Neu) {
        auto share = [&](bool eu) {
            const Num base = rate.ab_24.in(eu).num();
            return Money::of(base * s.Anz_Frueh * Num::of(rate.Ue_Frueh_Pausch_Aus) / 100 +
                             base * s.Anz_Mittag * Num::of(rate.Ue_Mittag_Pausch_Aus) / 100 +
                             base * s.Anz_Abend * Num::of(rate.Ue_Abend_Pausch_Aus) / 100);
        };
        essen_ += share(false);
        essen_eu_ += share(true);
    } else {
        // Otherwise each meal count is multiplied by that meal's fixed amount.
        auto fixed = [&](bool eu) {
            return Money::of(rate.Frueh_Pausch.in(eu).num() * s.Anz_Frueh +
                             rate.Mittag_Pausch.in(eu).num() * s.Anz_Mittag +
                             rate.Abend_Pausch.in(eu).num() * s.Anz_Abend);
        };
        essen_ += fixed(false);
        essen_eu_ += fixed(true);
    }
}

// The station's mileage allowance, stored on the station and added to the trip.
void Recalc::calc_km_Geld(const Stop& s, const Spesensatz& rate) {
    const QStringList& fields = mileage_fields();
    // With a company car or private travel, the station's seven mileage columns are emptied, with
    // the limit set to 0, and nothing is added to the trip.
    if (firmen_pkw_ || privat_) {
        static const QStringList cleared{QStringLiteral("km_Pauschale"),
                                         QStringLiteral("km_Pauschale_EU"),
                                         QStringLiteral("km-Geld"),
                                         QStringLiteral("km-Geld_EU"),
                                         QStringLiteral("km-Geld_offen"),
                                         QStringLiteral("km-Geld_offen_EU"),
                                         QStringLiteral("km_Pauschalex1_Limit")};
        write_mileage(s.row, cleared, {{}, {}, {}, {}, {}, {}, 0.0});
        return;
    }
    // fahrzeug_typ_ 1 selects the *1 rates, and any other value selects the *2 rates.
    const bool car = fahrzeug_typ_ == 1;
    const Twin& r1 = car ? rate.km_Pauschale1 : rate.km_Pauschale2;
    const Twin& r2 = car ? rate.km_Pauschale11 : rate.km_Pauschale21;
    const Twin& mit = car ? rate.Mitfahrer_Pauschale1 : rate.Mitfahrer_Pauschale2;
    // The limit is rounded half to even to whole kilometres.
    const long long limit = round_half_even(Num::of(rate.km_Pauschalex1_Limit));
    const long long e = s.Entfernung;
    QVariantList values;
    Money geld[2], offen[2];
    for (bool eu : {false, true}) {
        // s1 and s2 are the km_prozent_ shares of the two rates, and o1 and o2 are what remains
        // open of each. The passenger supplement m, the rate times the number of passengers, is
        // added to both paid rates.
        const Money s1 = round_div100(km_prozent_ * r1.in(eu).num());
        const Money o1 = r1.in(eu)-s1;
        const Money s2 = round_div100(km_prozent_ * r2.in(eu).num());
        const Money o2 = r2.in(eu)-s2;
        const Money m = Money::of(mit.in(eu).num() * s.Mitfahrer);
        const Money rate1 = s1 + m, rate2 = s2 + m;
        // C_ holds the kilometres of stations counted before this one. While it does not exceed
        // the limit, this station's distance is split at the limit itself. For example, with limit
        // 20 and e 30, 20 km are paid at rate1 and 10 km at rate2. After that, C_ is 30, so later
        // stations pay only rate2.
        if (limit >= C_) {
            const long long beyond = std::max(0LL, e - limit), within = std::min(limit, e);
            geld[eu] = Money::of(rate2.num() * beyond + rate1.num() * within);
            offen[eu] = Money::of(o2.num() * beyond + o1.num() * within);
        } else {
            geld[eu] = Money::of(rate2.num() * e);
            offen[eu] = Money::of(o2.num() * e);
        }
        // For DM and then EUR, the values are rate1, rate2, geld and offen, followed by the limit.
        // This order must match mileage_fields(), which write_mileage uses to place each value.
        values << rate1.to_double() << rate2.to_double() << geld[eu].variant()
               << offen[eu].variant();
    }
    values << double(limit);
    if (!write_mileage(s.row, fields, values))
        return; // removed meanwhile: its distance counts no more
    // The totals grow only after the station's values were accepted.
    km_ += geld[0];
    km_eu_ += geld[1];
    km_offen_ += offen[0];
    km_offen_eu_ += offen[1];
    // Advances the kilometres seen, which the limit test of the next station uses.
    C_ += e;
}

} // namespace velunda
