#include "recalc.h"

#include "base.h"
#include "posting.h"
#include "recalc_internal.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");

const char* const kKategorien[] = {"Tanken",  "Hotel",     "Parken",
                                   "Tickets", "Bewirtung", "Sonstiges"};

// The total's field of category k, built once: a name of fixed address is found at once.
const QString& summe(int k, bool eu, bool rech) {
    static const auto names = [] {
        std::array<std::array<QString, 4>, std::size(kKategorien)> n;
        for (size_t i = 0; i < n.size(); ++i)
            for (int j = 0; j < 4; ++j)
                n[i][j] = QStringLiteral("Summe_") + (j & 2 ? QStringLiteral("EU_") : QString()) +
                          QString::fromLatin1(kKategorien[i]) +
                          (j & 1 ? QStringLiteral("_Rech") : QStringLiteral("_bar"));
        return n;
    }();
    return names[size_t(k)][(eu ? 2 : 0) + (rech ? 1 : 0)];
}

// Detaches the receipt grid for the recalculation and attaches it again on every way out.
class GridDetached {
public:
    GridDetached(DataModule& dm, bool quiet) : hooks_(calc_state(dm).hooks), on_(!quiet) {
        if (on_ && hooks_.receipt_grid_attached)
            hooks_.receipt_grid_attached(false);
    }
    ~GridDetached() {
        if (on_ && hooks_.receipt_grid_attached)
            hooks_.receipt_grid_attached(true);
    }

private:
    CalcHooks& hooks_;
    bool on_;
};

// The counter auton_Reise of user 1 follows the highest record key of the trip table.
void raise_trip_counter(DataModule& dm) {
    if (CalcState& st = calc_state(dm); st.trip_counter_deferred) {
        st.trip_counter_due = true;
        return;
    }
    const QVariant max = dm.engine.max_value(dm.table_path(Table::Reise), QStringLiteral("auton"));
    if (!max.isValid())
        return;
    // Mostly user 1 works, and the counter is read from the record at hand.
    Cursor& own = dm.T_Stamm1;
    if (dm.current_user == 1 && own.is_open() && own.row_id() != 0 && own.as_int(u"Mandant") == 1 &&
        !own.editing()) {
        if (own.as_int(u"auton_Reise") >= max.toInt())
            return;
    }
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Stamm));
    c.set_filter(QStringLiteral("Mandant = 1"));
    c.open();
    if (c.is_empty() || c.as_int(u"auton_Reise") >= max.toInt())
        return;
    c.edit();
    c.set_value(u"auton_Reise", max.toInt());
    c.post();
}

} // namespace

// ---------------------------------------------------------------- steps 1 to 8

RecalcResult Recalc::run(int mode) {
    GridDetached detached(dm_, quiet_);
    if (!r_.editing() && !r_.edit())
        return RecalcResult::Refused;
    mandant_ = r_.is_null(u"Mandant") ? dm_.current_user : r_.as_int(u"Mandant");
    tz_ = options().zone();
    if (r_.row_id() != 0) {
        // The stored dates, read by the row's id: a cursor would list every trip first.
        stored_span_ =
            read_row(dm_.engine, dm_.table_path(Table::Reise), r_.row_id(), span_fields());
        if (!stored_span_.isEmpty()) {
            alt_von_ = stored_span_[0].toDate();
            alt_bis_ = stored_span_[1].toDate();
        }
    }
    auto& run_state = calc_state(dm_).run;
    const int own_turn = quiet_ || !run_state ? 0 : r_.as_int(u"Reise_ID");
    if (own_turn)
        run_state->pending.erase(own_turn); // a refusal keeps it among the skipped: refused()
    if (mode != 0 && !prepare())
        return RecalcResult::Refused;
    try {
        Transaction tx(dm_.engine);
        if (mode != 0)
            compute();
        store_trip();
        span_changed_ = stored_span_.isEmpty() || !same_span(stored_span_, r_);
        if (span_changed_ && run_state)
            run_state->forget(mandant_, reise_, r_.as_date(u"Datum_von"), r_.as_date(u"Datum_bis"));
        // Counted as computed already: a neighbour whose times this run fills in now follows up
        // with the trips that read it without them, this one included.
        if (own_turn)
            run_state->done.insert(own_turn);
        if (mode != 0)
            recalc_neighbours();
        tx.commit();
    } catch (const DbError& e) {
        if (own_turn)
            run_state->done.erase(own_turn);
        // Nothing is stored half-computed; the trip stays in edit.
        for (Cursor* c : {&dm_.T_ReiseStation2, &dm_.T_Ausgaben2})
            if (c->editing()) {
                EventsOff off(*c);
                c->cancel();
            }
        dm_.port().error(e.text());
        return RecalcResult::Failed;
    }
    if (own_turn)
        run_state->skipped.erase(own_turn);
    return RecalcResult::Done;
}

bool Recalc::prepare() {
    // Only a car (1) and a motorbike (2) have mileage rates; empty is a car, as on new trips.
    const QVariant typ = r_.value(u"Fahrzeug_Typ");
    fahrzeug_typ_ = typ.isValid() ? typ.toInt() : 1;
    if (fahrzeug_typ_ != 1 && fahrzeug_typ_ != 2) {
        dm_.port().message(QStringLiteral("Fehler"),
                           QStringLiteral("Der Fahrzeugtyp %1 dieser Reise ist unbekannt (1 = PKW, "
                                          "2 = Motorrad).\r\nDie Reise wurde nicht berechnet.")
                               .arg(typ.toString()),
                           Buttons::Ok);
        return false;
    }
    // 2. Defaults.
    if (r_.is_null(u"Datum_von"))
        r_.set_value(u"Datum_von", Clock::today());
    if (r_.is_null(u"Datum_bis"))
        r_.set_value(u"Datum_bis", Clock::today());
    if (r_.is_null(u"Zeit_von") && u_.Standard_Zeit_von.isValid())
        r_.set_value(u"Zeit_von", u_.Standard_Zeit_von);
    if (r_.is_null(u"Zeit_bis") && u_.Standard_Zeit_bis.isValid())
        r_.set_value(u"Zeit_bis", u_.Standard_Zeit_bis);
    ganz_ = r_.as_bool(u"Ganztaegig");
    if (ganz_) {
        r_.set_value(u"Zeit_von", QTime(0, 0, 0));
        r_.set_value(u"Zeit_bis", QTime(23, 59, 59));
    }
    // 3, 4. Start and end; a start after the end may be exchanged.
    auto read_span = [&] {
        dv_ = r_.as_date(u"Datum_von");
        db_ = r_.as_date(u"Datum_bis");
        zv_ = r_.is_null(u"Zeit_von") ? QTime(0, 0) : r_.as_time(u"Zeit_von");
        zb_ = r_.is_null(u"Zeit_bis") ? QTime(0, 0) : r_.as_time(u"Zeit_bis");
        // Elapsed time in the user's time zone: the night the clocks change has 23 or 25 hours.
        return local_time(dv_, zv_, tz_).secsTo(local_time(db_, zb_, tz_));
    };
    long long secs = read_span();
    if (secs < 0) {
        if (!quiet_ &&
            dm_.port().message(
                kAchtung, QStringLiteral("Reisebeginn muß vor Reiseende liegen! Datum tauschen?"),
                Buttons::OkCancel) == Answer::Ok) {
            const QVariant von = r_.value(u"Datum_von"), bis = r_.value(u"Datum_bis");
            const QVariant zvon = r_.value(u"Zeit_von"), zbis = r_.value(u"Zeit_bis");
            r_.set_value(u"Datum_von", bis);
            r_.set_value(u"Datum_bis", von);
            r_.set_value(u"Zeit_von", zbis);
            r_.set_value(u"Zeit_bis", zvon);
            secs = read_span();
        } else {
            secs = -secs;
        }
    }
    // 5. Duration in days, Hours with two decimals, Days between the dates.
    Num dauer = Num::ratio(secs, 86400);
    if (ganz_)
        dauer = Num::ratio(round_half_even(dauer * 100), 100);
    hours100_ = int(round_half_even(dauer * 2400));
    days_ = int(dv_.daysTo(db_));
    // 6. A changed duration asks about a long trip again.
    const QVariant stored = r_.value(u"Reisedauer_num");
    if (!stored.isValid() || round_half_even(Num::of(stored.toDouble()) * 100) != hours100_)
        r_.set_value(u"keine_Warnung", false);
    if (quiet_)
        return true;
    // 7. Long trip.
    if (days_ > u_.Reisedauer && !r_.as_bool(u"keine_Warnung")) {
        const QString text =
            QStringLiteral("Diese Dienstreise dauert %1 Tage. Fortsetzen? (Ja: Warnung wird nicht "
                           "mehr angezeigt.)\r\nDie plausible Anzahl Reisetage kann unter "
                           "Konfiguration - Einstellungen angepaßt werden.")
                .arg(days_);
        if (dm_.port().message(kAchtung, text, Buttons::YesNo) != Answer::Yes)
            return false;
        r_.set_value(u"keine_Warnung", true);
    }
    // 8. Trip far in the future, asked on every save.
    const QDateTime now = Clock::now();
    const long long ahead =
        local_time(now.date(), now.time(), tz_).secsTo(local_time(dv_, QTime(0, 0), tz_));
    if (Num(ahead) > Num::of(u_.Reisedauer) * 86400) {
        const QString text = QStringLiteral("Diese Dienstreise beginnt mehr als ") +
                             number_text(u_.Reisedauer) + QStringLiteral(" Tage") +
                             QStringLiteral("\r\n") +
                             QStringLiteral("in der Zukunft. Ist dies richtig?");
        if (dm_.port().message(kAchtung, text, Buttons::YesNo) != Answer::Yes)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- steps 9 to 21

void Recalc::compute() {
    reise_ = r_.as_int(u"Reise_ID");
    keine_spesen_ = r_.as_bool(u"keine_Spesen");
    privat_ = r_.as_bool(u"Privat");
    firmen_pkw_ = r_.as_bool(u"Firmen_PKW");
    // 9.
    r_.set_value(u"Reisedauer_num", hours100_ / 100.0);
    for (int k = 0; k < int(std::size(kKategorien)); ++k)
        for (bool eu : {false, true})
            for (bool rech : {false, true})
                r_.set_value(summe(k, eu, rech), 0.0);
    for (const char* f :
         {"Ue_Essen_Pausch", "Ue_Essen_Pausch_EU", "Bewirtungs_Pausch", "Bewirtungs_Pausch_EU"})
        put(f, Money());
    // 10. Percentages; the rate set of the last day's station.
    if (r_.is_null(u"Spesen_Prozent"))
        r_.set_value(u"Spesen_Prozent", 100);
    prozent_ = r_.as_int(u"Spesen_Prozent");
    // An empty mileage percentage pays the full rate, like an empty allowance percentage.
    if (r_.is_null(u"km_Prozent"))
        r_.set_value(u"km_Prozent", 100.0);
    // A negative percentage from any writer pays nothing, never a negative allowance.
    km_prozent_ = Num::of(std::max(0.0, r_.as_float(u"km_Prozent")));
    load_stops();
    current_ = stop_of(db_);
    // The first day's set is only looked for (outside a run, the cursor ends on the last
    // day's set).
    bool found = current_ && Spesensatz_am(dm_, current_->Land, current_->von).found;
    if (current_)
        found = rate_of(current_->Land, current_->bis).found && found;
    else
        rate_ = current_Spesensatz(dm_);
    if (!found)
        warn(QStringLiteral("Für dieses Land existieren keine gültigen Pauschalsatzdaten. "
                            "Bitte ändern Sie das Feld 'Land'."));
    // 11, 12. The booked rows are written once computed (store_booked).
    booked_.clear();
    for (const char* f : {"Essen_Pausch", "Essen_Pausch_EU", "km-Geld", "km-Geld_EU",
                          "km-Geld_offen", "km-Geld_offen_EU"})
        put(f, Money());
    // 13. Allowances.
    if (!keine_spesen_ && !privat_) {
        if (rate_.Spesen_AnAbreise_Neu) {
            meals_ = meals_of(dm_, reise_);
            tageweise_ = !meals_.empty();
            day_loop_neu();
        } else {
            day_loop();
        }
        const Num p = prozent_;
        paid_ = Money::of(p * A_.num() / 100);
        paid_eu_ = Money::of(p * AE_.num() / 100);
        open_ = A_ - paid_;
        open_eu_ = AE_ - paid_eu_;
        put("Essen_Pausch", essen_);
        put("Essen_Pausch_EU", essen_eu_);
        put("km-Geld", km_);
        put("km-Geld_EU", km_eu_);
        put("km-Geld_offen", km_offen_);
        put("km-Geld_offen_EU", km_offen_eu_);
    } else if (!keine_spesen_) {
        warn(QStringLiteral("Bei einer Privatfahrt werden keine Spesen abgerechnet."));
    }
    store_booked();
    CalcState& st = calc_state(dm_);
    if (!quiet_) {
        st.hint_lines = std::move(first_line_);
        for (auto* lines : {&full_lines_, &last_line_})
            st.hint_lines.insert(st.hint_lines.end(), lines->begin(), lines->end());
        st.spesen_hinweis.reset();
        if (st.hooks.allowance_hint)
            st.hooks.allowance_hint(spesen_hinweis(dm_));
    }
    // 14.
    r_.set_value(u"Entfernung", dist_);
    r_.set_value(u"Entfernung_privat", dist_privat_);
    if ((firmen_pkw_ || privat_) && current_)
        write_mileage(current_->row, {QStringLiteral("km-Geld"), QStringLiteral("km-Geld_EU")},
                      {0.0, 0.0});
    store_mileage();
    // 15 to 21.
    totals();
    plausibility();
    payout();
}

void Recalc::load_stops() {
    std::vector<Stop> own;
    stops_ = stops_of(dm_, reise_, own);
}

// The first station (in record order) whose period covers the day.
const Stop* Recalc::stop_of(const QDate& day) const {
    for (const Stop& s : stops_)
        if (s.von.isValid() && s.bis.isValid() && s.von <= day && day <= s.bis)
            return &s;
    return nullptr;
}

void Recalc::delete_booked() {
    try {
        delete_rows(
            dm_.engine, dm_.table_path(Table::Ausgaben),
            QStringLiteral("Reise_ID = %1 and (Typ = %2 or Typ = %3)").arg(reise_).arg(70).arg(80));
    } catch (const DbError&) {
        // a failing delete ends the deleting without a message
    }
}

void Recalc::totals() {
    struct Sum {
        Money bar, rech, bar_eu, rech_eu;
    };
    std::map<int, Sum> by_type;
    std::map<int, std::array<int, 3>> hotel_counts; // the last hotel receipt of each station
    Money ue_essen, ue_essen_eu, bew, bew_eu;
    std::map<int, const Stop*> by_id;
    for (const Stop& s : stops_)
        by_id.emplace(s.id, &s);
    std::vector<ReceiptRow> own;
    for (const ReceiptRow& a : receipts_of(dm_, reise_, own)) {
        if (!a.at_station)
            continue;
        const auto st = by_id.find(a.station);
        if (st == by_id.end())
            continue; // a receipt of a deleted station counts no more
        const int typ = a.typ;
        if (typ == kHotel && st->second->Ue_Pauschale)
            continue;
        Sum& s = by_type[typ];
        s.bar += a.dm_bar;
        s.bar_eu += a.eu_bar;
        s.rech += a.dm_rech;
        s.rech_eu += a.eu_rech;
        if (typ == kHotel) {
            // With meals per day a bill's breakfasts are cut on their mornings (day loop).
            if (!(tageweise_ && hotel_breakfasts_only(a.frueh, a.mittag, a.abend))) {
                ue_essen += a.essen;
                ue_essen_eu += a.essen_eu;
            }
            hotel_counts[st->first] = {a.frueh, a.mittag, a.abend};
        } else if (typ == kBewirtung) {
            bew += a.bew;
            bew_eu += a.bew_eu;
        }
    }
    for (int i = 0; i < 6; ++i) {
        const Sum& s = by_type[10 * (i + 1)];
        r_.set_value(summe(i, false, false), s.bar.variant());
        r_.set_value(summe(i, true, false), s.bar_eu.variant());
        r_.set_value(summe(i, false, true), s.rech.variant());
        r_.set_value(summe(i, true, true), s.rech_eu.variant());
    }
    put("Ue_Essen_Pausch", ue_essen);
    put("Ue_Essen_Pausch_EU", ue_essen_eu);
    put("Bewirtungs_Pausch", bew);
    put("Bewirtungs_Pausch_EU", bew_eu);
    for (const auto& [id, counts] : hotel_counts) {
        B_ += counts[0];
        L_ += counts[1];
        D_ += counts[2];
    }
}

void Recalc::plausibility() {
    const QString F1 = QStringLiteral(
        "Es liegen Tankrechnungen vor, aber es handelt sich um eine \r\nPrivatfahrt mit "
        "Privatwagen? Setze Tank- und km-Betrag auf 0.");
    const QString F2 = QStringLiteral(
        "Es liegen Tankrechnungen vor, aber es wurde nicht mit einem \r\nFirmenwagen gefahren? "
        "Diese Tankrechnungen werden nicht \r\nberücksichtigt, die Kosten sind mit der "
        "km-Pauschale abgegolten.");
    const QString H1 = QStringLiteral(
        "Es wird eine Hotelrechnung abgerechnet, aber es handelt \r\nsich um eine Privatfahrt? "
        "Setze Übernachtungsbetrag auf 0.");
    const QString M1 = QStringLiteral(
        "Es liegt keine Hotelrechnung vor, aber es werden Essenspauschalen\r\nfür Übernachtungen "
        "angesetzt? Setze Abrechnungsbetrag auf 0.");
    const QString M2 = QStringLiteral(
        "Die Anzahl der Pauschalen für Übernachtung mit Mahlzeiten übersteigt möglicherweise die "
        "Länge der Dienstreise. Richtig?");
    const QString M3 = QStringLiteral(
        "Es handelt sich um eine Privatfahrt, aber es wurden \r\nEssenspauschale(n) abgerechnet? "
        "Setze den Abzugsbetrag auf 0.");
    // Fuel without a company car.
    if (!firmen_pkw_) {
        if (get("Summe_Tanken_bar") > Money())
            warn(privat_ ? F1 : F2);
        put("Summe_Tanken_bar", Money());
        put("Summe_EU_Tanken_bar", Money());
    }
    // Hotel on a private trip; otherwise the overnight lump sums count as hotel.
    if (privat_ && get("Summe_Hotel_bar") + get("Summe_EU_Hotel_bar") + get("Summe_Hotel_Rech") +
                           get("Summe_EU_Hotel_Rech") >
                       Money()) {
        warn(H1);
        for (const char* f :
             {"Summe_Hotel_bar", "Summe_EU_Hotel_bar", "Summe_Hotel_Rech", "Summe_EU_Hotel_Rech"})
            put(f, Money());
    } else if (any_night_ && nights_.dm + nights_.eu > Money()) {
        put("Summe_Hotel_bar", get("Summe_Hotel_bar") + nights_.dm);
        put("Summe_EU_Hotel_bar", get("Summe_EU_Hotel_bar") + nights_.eu);
    }
    // Meals in hotel bills.
    const bool c_ue = !stops_.empty() && stops_.back().Ue_Pauschale;
    const Money hotel = get("Summe_Hotel_bar") + get("Summe_Hotel_Rech");
    const bool excess = B_ > days_ || L_ > days_ || D_ > days_;
    const int counts = B_ + L_ + D_;
    if (!keine_spesen_ && !privat_ && !c_ue) {
        if (counts > 0 && hotel.is_zero()) {
            warn(M1);
            // As the message says.
            put("Ue_Essen_Pausch", Money());
            put("Ue_Essen_Pausch_EU", Money());
        } else if (excess && !hotel.is_zero()) {
            warn(M2);
        }
    } else if (counts > 0) {
        if (privat_) {
            warn(M3);
            for (const char* f :
                 {"Essen_Pausch", "Essen_Pausch_EU", "Ue_Essen_Pausch", "Ue_Essen_Pausch_EU"})
                put(f, Money());
        } else if (!hotel.is_zero() && !c_ue && excess) {
            warn(M2);
        }
    }
}

void Recalc::payout() {
    // 18.
    put("Spesen", std::max(paid_, Money()));
    put("Spesen_EU", std::max(paid_eu_, Money()));
    put("Spesen_offen", open_);
    put("Spesen_EU_offen", open_eu_);
    // 19. Advance, made non-negative and converted.
    const Num kurs = Num::of(u_.Eurokurs);
    if (r_.is_null(u"Vorschuss") && r_.is_null(u"Vorschuss_EU")) {
        put("Vorschuss", Money());
        put("Vorschuss_EU", Money());
    } else if (u_.Euro) {
        const Money veu = std::max(get("Vorschuss_EU"), -get("Vorschuss_EU"));
        put("Vorschuss_EU", veu);
        put("Vorschuss", round2(kurs * veu.num()));
    } else {
        const Money v = std::max(get("Vorschuss"), -get("Vorschuss"));
        put("Vorschuss", v);
        put("Vorschuss_EU", round_div100(v.num() * 100 / kurs));
    }
    // 20. Receipts paid in cash.
    Money aus, aus_eu;
    for (int k = 0; k < int(std::size(kKategorien)); ++k) {
        aus += Money::of(r_.value(summe(k, false, false)));
        aus_eu += Money::of(r_.value(summe(k, true, false)));
    }
    put("Ausgaben", aus);
    put("Ausgaben_EU", aus_eu);
    // 21. The Euro payout caps the net allowance at 0, the national one does not.
    put("Auszahlungssumme", aus + get("km-Geld") + get("Spesen") - get("Essen_Pausch") -
                                get("Ue_Essen_Pausch") - get("Bewirtungs_Pausch") -
                                get("Vorschuss"));
    const Money net_eu = get("Spesen_EU") - get("Essen_Pausch_EU") - get("Ue_Essen_Pausch_EU") -
                         get("Bewirtungs_Pausch_EU");
    put("Auszahlungssumme_EU",
        aus_eu + get("km-Geld_EU") + std::max(net_eu, Money()) - get("Vorschuss_EU"));
    CalcState& st = calc_state(dm_);
    if (!quiet_ && st.hooks.payout_colour)
        st.hooks.payout_colour(change_Mask(dm_, r_));
    rate_filter_off(dm_);
}

// 22.
void Recalc::store_trip() {
    if (!r_.post())
        throw DbError(QStringLiteral("Die Reise konnte nicht gespeichert werden."));
    raise_trip_counter(dm_);
}

// ---------------------------------------------------------------- entry points

TripCounterBatch::TripCounterBatch(DataModule& dm) : dm_(dm) {
    CalcState& st = calc_state(dm);
    st.trip_counter_deferred = true;
    st.trip_counter_due = false;
}

TripCounterBatch::~TripCounterBatch() {
    calc_state(dm_).trip_counter_deferred = false;
}

void TripCounterBatch::finish() {
    CalcState& st = calc_state(dm_);
    st.trip_counter_deferred = false;
    if (std::exchange(st.trip_counter_due, false))
        raise_trip_counter(dm_);
}

RecalcRun::RecalcRun(DataModule& dm, const QVector<int>& trips) : dm_(dm) {
    // other programs are locked out only while the transaction holds the database
    if (dm.engine.transaction_depth() == 0 || calc_state(dm).run)
        throw DbError(QStringLiteral("Eine Berechnung in Serie nur innerhalb einer Transaktion."));
    auto run = std::make_shared<RunState>();
    run->pending = {trips.begin(), trips.end()};
    // A run of many trips reads what it never writes table by table; a few trips read their own.
    constexpr size_t kBulkFrom = 16;
    if (run->pending.size() >= kBulkFrom) {
        run->bulk.emplace();
        run->bulk->lo = *run->pending.begin();
        run->bulk->hi = *run->pending.rbegin();
    }
    calc_state(dm).run = std::move(run);
}

RecalcRun::~RecalcRun() {
    std::shared_ptr<RunState> run = std::move(calc_state(dm_).run);
    if (!run || !run->last_rate_lookup)
        return;
    // The state the last trip's lookup would have left: its period, the filter off.
    try {
        get_Spesensatz(dm_, run->last_rate_lookup->first, run->last_rate_lookup->second);
        rate_filter_off(dm_);
    } catch (...) {
        // only what a later lookup sets anew anyway
    }
}

void RecalcRun::refused(int reise, bool payout_zeroed) {
    RunState& run = *calc_state(dm_).run;
    run.pending.erase(reise);
    if (!run.skipped.erase(reise))
        return;
    // What a trip before it would have done, had it not left the trip to its turn.
    if (!recalc_neighbour(dm_, reise))
        throw DbError(QStringLiteral("Die Reise %1 konnte nicht neu berechnet werden.").arg(reise));
    if (payout_zeroed) {
        Cursor c(dm_.engine);
        c.set_path(dm_.table_path(Table::Reise));
        c.open();
        c.set_filter(QStringLiteral("Reise_ID = %1").arg(reise));
        if (!c.is_empty() && c.edit())
            auszahlung_null(c);
    }
}

int recalc_trips(DataModule& dm, Cursor& trip, const QVector<int>& trips) {
    int refused = 0;
    const QString user_filter = trip.filter();
    Transaction tx(dm.engine);
    RecalcRun run(dm, trips);
    TripCounterBatch counter(dm); // the run adds no trip: raised once, if at all
    for (int i = 0; i < trips.size(); ++i) {
        dm.port().progress(i, int(trips.size()), QStringLiteral("Reisen werden berechnet"));
        // One trip in the selection: storing it does not make the cursor read all trips again.
        const QString one_trip = QStringLiteral("Reise_ID = %1").arg(trips[i]);
        trip.set_filter(user_filter.isEmpty()
                            ? one_trip
                            : u'(' + user_filter + QStringLiteral(") and ") + one_trip);
        if (trip.is_empty())
            continue;
        // The main window says so when the end date is left; the station check is silent.
        if (!trip.is_null(u"Datum_von") && !trip.is_null(u"Datum_bis") &&
            trip.as_date(u"Datum_von") > trip.as_date(u"Datum_bis")) {
            dm.port().message(QStringLiteral("Fehler"),
                              QStringLiteral("Reise %1: Bitte prüfen Sie Ihre Eingabe der "
                                             "Reisedaten.\r\nDas Reiseende kann nicht vor dem "
                                             "Beginn liegen.")
                                  .arg(trips[i]),
                              Buttons::Ok);
            ++refused;
            run.refused(trips[i], false);
            continue;
        }
        // reise_berechnen in two steps: the run must know whether the check stored a 0 payout
        const bool stations_ok = check_reisestation(dm, trip);
        if (!stations_ok || recalc(dm, trip, 1) != RecalcResult::Done) {
            ++refused;
            if (trip.editing()) {
                EventsOff off(trip);
                trip.cancel();
            }
            run.refused(trips[i], !stations_ok);
        }
    }
    counter.finish();
    tx.commit();
    trip.set_filter(user_filter);
    dm.port().progress(int(trips.size()), int(trips.size()), {});
    return refused;
}

RecalcResult recalc(DataModule& dm, Cursor& trip, int mode) {
    return Recalc(dm, trip).run(mode);
}

PayoutColour change_Mask(DataModule& dm, const Cursor& trip) {
    const bool euro = read_Benutzer(dm).Euro;
    const Money payout = Money::of(trip.value(euro ? u"Auszahlungssumme_EU" : u"Auszahlungssumme"));
    return payout < Money() ? PayoutColour::LightRed : PayoutColour::Window;
}

QString spesen_hinweis(DataModule& dm) {
    CalcState& st = calc_state(dm);
    if (!st.spesen_hinweis) {
        QString text = QStringLiteral("Spesensatz:\r\n");
        for (const CalcState::HintLine& l : st.hint_lines) {
            text += QString::number(l.n) + QStringLiteral(". Tag (") + format_date(l.day) +
                    QStringLiteral(") ") + l.text + QStringLiteral(": ") + l.shown.text(2) +
                    QStringLiteral(" Euro");
            if (!l.meals.is_zero())
                text +=
                    QStringLiteral(", Mahlzeiten - ") + l.meals.text(2) + QStringLiteral(" Euro");
            text += QStringLiteral("\r\n");
        }
        st.spesen_hinweis = std::move(text);
    }
    return *st.spesen_hinweis;
}

RecalcResult reise_berechnen(DataModule& dm, Cursor& trip) {
    if (!check_reisestation(dm, trip))
        return RecalcResult::Refused;
    return recalc(dm, trip, 1);
}

} // namespace velunda
