#include "rates.h"

#include "base.h"

#include <optional>

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");
const QString kFehler = QStringLiteral("Fehler");

// The rate table as the lookup walks it (in the order of its "Land" index).
struct RateCopy {
    struct Entry {
        QString code;
        QDate von, bis;
        Spesensatz set;
    };
    bool valid = false;
    quint64 version = 0;
    // The entries of a country in index order, read when first asked for; under no code, all.
    QHash<QString, std::vector<Entry>> by_code;
};

// What a lookup ended with: the filter that found the set (or found none), its first row and
// the period. A calculation asks for the same country and day again and again.
struct Lookup {
    QString filter;
    bool found = false;
    qint64 row = 0;
    RatePeriod period;
    std::shared_ptr<const Spesensatz> set; // read when first asked for
};

struct RatesState : Attachment {
    RatePeriod period;
    RateHooks hooks;
    bool installed = false;
    RateCopy copy;
    QHash<QString, Lookup> lookups; // by country, day and "only active"
    QString last;                   // the key of the last lookup; empty when it is not kept
    struct ByDay {
        QString land;
        QDate tag;
        QString key;             // empty: not kept
    } by_day;                    // the last lookup by a day, which posting and calculation repeat
    quint64 lookups_version = 0; // the rate table's change count they were made at
};

RatesState& state(DataModule& dm) {
    return attached<RatesState>(dm);
}

// Sets a filter; false when the expression cannot be used (a date text that is no date).
bool try_filter(Cursor& c, const QString& expr) {
    try {
        c.set_filter(expr);
    } catch (const DbError&) {
        return false;
    }
    return true;
}

// Names of fixed address: the cursor finds them at once the next time.
Twin twin(const Cursor& c, QStringView dm, QStringView eu) {
    return {Money::of(c.value(dm)), Money::of(c.value(eu))};
}

// The kept answer of a lookup, when the rate table is unchanged (by this or another program):
// its filter set again, or nothing to do when the cursor still stands there.
std::optional<bool> kept_lookup(Cursor& c, RatesState& st, const QString& key) {
    if (const quint64 v = c.data_version(); st.lookups_version != v) {
        st.lookups.clear();
        st.lookups_version = v;
    }
    const auto it = st.lookups.constFind(key);
    if (it == st.lookups.constEnd())
        return std::nullopt;
    if (c.state() != Cursor::State::Browse || c.filter() != it->filter || c.row_id() != it->row)
        c.set_filter(it->filter);
    st.period = it->period;
    st.last = key;
    return it->found;
}

void use_land_index(Cursor& c) {
    if (c.is_open() && c.index_name() != QLatin1String("Land"))
        c.set_index_name(QStringLiteral("Land"));
}

// The set that a lookup by a valid day finds, as the copy of the rate table has it: the first
// whose period holds the day, else the first open-ended one that has begun; null for none.
// `holds_day`: one of the first kind.
const RateCopy::Entry* set_on_day(DataModule& dm, const QString& land, const QDate& tag,
                                  bool& holds_day);

// get_Spesensatz; `none_holds_day`: no set's period holds the day (the copy says so), and the
// filter that looks for one is not tried.
bool lookup(DataModule& dm, const QString& land, const QString& datum, bool nur_aktive,
            bool none_holds_day) {
    Cursor& c = dm.T_Spesen1;
    use_land_index(c);
    RatesState& st = state(dm);
    // "-" asks about today and is not kept.
    QString key;
    st.last.clear();
    if (c.is_open() && datum.trimmed() != u"-") {
        key = land.trimmed() + u'\x1f' + datum.trimmed() + (nur_aktive ? u'1' : u'0');
        if (const std::optional<bool> found = kept_lookup(c, st, key))
            return *found;
    }
    const QString aktiv = nur_aktive ? QStringLiteral(" and aktiv = 'true'") : QString();
    const QString code = land.trimmed();
    const QString country = code.isEmpty() ? QString()
                                           : QStringLiteral("Land_kurz = ") + filter_quote(code) +
                                                 QStringLiteral(" and ");
    const QString day = datum.trimmed();
    QString when;
    if (day.isEmpty()) {
        when = QStringLiteral(" Gueltig_bis is null");
    } else if (day == u"-") {
        const QString today = filter_quote(format_date(Clock::today()));
        when = QStringLiteral("Gueltig_von <= %1 and (Gueltig_bis >= %1 or Gueltig_bis is null)")
                   .arg(today);
    } else {
        const QString d = filter_quote(datum);
        when = QStringLiteral("Gueltig_von <= %1 and Gueltig_bis >= %1").arg(d);
    }
    bool found = !none_holds_day && try_filter(c, country + when + aktiv) && !c.is_empty();
    if (!found) {
        // An open-ended set that has begun; with an unusable date, any open-ended set.
        if (!try_filter(c, country + QStringLiteral("Gueltig_von <= ") + filter_quote(datum) +
                               QStringLiteral(" and Gueltig_bis is null") + aktiv))
            c.set_filter(country + QStringLiteral("Gueltig_bis is null") + aktiv);
        found = !c.is_empty();
    }
    st.period =
        found ? RatePeriod{c.as_date(u"Gueltig_von"), c.as_date(u"Gueltig_bis")} : RatePeriod{};
    if (!key.isEmpty() && st.lookups_version == c.data_version()) {
        st.lookups.insert(key, Lookup{c.filter(), found, c.row_id(), st.period, {}});
        st.last = key;
    }
    return found;
}

} // namespace

bool get_Spesensatz(DataModule& dm, const QString& land, const QString& datum, bool nur_aktive) {
    return lookup(dm, land, datum, nur_aktive, false);
}

Spesensatz current_Spesensatz(DataModule& dm) {
    Cursor& c = dm.T_Spesen1;
    RatesState& st = state(dm);
    if (!st.last.isEmpty() && c.is_open() && c.state() == Cursor::State::Browse) {
        auto it = st.lookups.find(st.last);
        if (it != st.lookups.end() && st.lookups_version == c.data_version() &&
            c.filter() == it->filter && c.row_id() == it->row) {
            if (!it->set)
                it->set = std::make_shared<const Spesensatz>(read_Spesensatz(c));
            return *it->set;
        }
    }
    return read_Spesensatz(c);
}

bool get_Spesensatz(DataModule& dm, const QString& land, const QDate& tag) {
    Cursor& c = dm.T_Spesen1;
    RatesState& st = state(dm);
    // The receipts of a station ask for the same country and day one after the other.
    if (tag.isValid() && c.is_open() && !st.by_day.key.isEmpty() && st.by_day.tag == tag &&
        st.by_day.land == land) {
        use_land_index(c);
        st.last.clear();
        if (const std::optional<bool> found = kept_lookup(c, st, st.by_day.key))
            return *found;
    }
    if (!tag.isValid() || !c.is_open()) {
        const bool found = get_Spesensatz(dm, land, tag.isValid() ? format_date(tag) : QString());
        st.by_day = {land, tag, st.last};
        return found;
    }
    // A new day: the copy of the rate table tells which set the lookup's filters find. The filter
    // for a period that holds the day is not tried when none does, and the set found is taken
    // from the copy, not read again.
    bool holds_day = false;
    const RateCopy::Entry* known = set_on_day(dm, land, tag, holds_day);
    const bool none_holds_day = !holds_day;
    const bool found = lookup(dm, land, format_date(tag), false, none_holds_day);
    st.by_day = {land, tag, st.last};
    if (found && known && st.period.von == known->von && st.period.bis == known->bis)
        if (auto it = st.lookups.find(st.last); it != st.lookups.end() && !it->set)
            it->set = std::make_shared<const Spesensatz>(known->set);
    return found;
}

RatePeriod rate_period(DataModule& dm) {
    return state(dm).period;
}

void rate_filter_off(DataModule& dm) {
    if (dm.T_Spesen1.is_open() && !dm.T_Spesen1.filter().isEmpty())
        dm.T_Spesen1.set_filter({});
}

Spesensatz read_Spesensatz(const Cursor& c) {
    Spesensatz s;
    if (!c.is_open() || c.row_id() == 0)
        return s;
    s.found = true;
    s.Land_kurz = c.as_string(u"Land_kurz");
    s.Land = c.as_string(u"Land");
    s.Waehrung = c.as_string(u"Waehrung");
    s.Gueltig_von = c.as_date(u"Gueltig_von");
    s.Gueltig_bis = c.as_date(u"Gueltig_bis");
    s.MwSt = c.as_float(u"MwSt");
    s.MwStHotel = c.as_float(u"MwStHotel");
    s.bis_10 = twin(c, u"bis_10", u"bis_10_EU");
    s.bis_12 = twin(c, u"bis_12", u"bis_12_EU");
    s.bis_14 = twin(c, u"bis_14", u"bis_14_EU");
    s.bis_24 = twin(c, u"bis_24", u"bis_24_EU");
    s.ab_24 = twin(c, u"ab_24", u"ab_24_EU");
    s.Ue_Pauschale = twin(c, u"Ue_Pauschale", u"Ue_Pauschale_EU");
    s.km_Pauschale1 = twin(c, u"km_Pauschale1", u"km_Pauschale1_EU");
    s.km_Pauschale2 = twin(c, u"km_Pauschale2", u"km_Pauschale2_EU");
    s.km_Pauschale11 = twin(c, u"km_Pauschale11", u"km_Pauschale11_EU");
    s.km_Pauschale21 = twin(c, u"km_Pauschale21", u"km_Pauschale21_EU");
    s.Mitfahrer_Pauschale1 = twin(c, u"Mitfahrer_Pauschale1", u"Mitfahrer_Pauschale1_EU");
    s.Mitfahrer_Pauschale2 = twin(c, u"Mitfahrer_Pauschale2", u"Mitfahrer_Pauschale2_EU");
    s.Umrech_kurs = c.as_float(u"Umrech_kurs");
    s.Umrech_kurs_EU = c.as_float(u"Umrech_kurs_EU");
    s.Frueh_Pausch = twin(c, u"Frueh_Pausch", u"Frueh_Pausch_EU");
    s.Mittag_Pausch = twin(c, u"Mittag_Pausch", u"Mittag_Pausch_EU");
    s.Abend_Pausch = twin(c, u"Abend_Pausch", u"Abend_Pausch_EU");
    s.Ue_Frueh_Pausch_In = twin(c, u"Ue_Frueh_Pausch_In", u"Ue_Frueh_Pausch_In_EU");
    s.Ue_Mittag_Pausch_In = twin(c, u"Ue_Mittag_Pausch_In", u"Ue_Mittag_Pausch_In_EU");
    s.Ue_Abend_Pausch_In = twin(c, u"Ue_Abend_Pausch_In", u"Ue_Abend_Pausch_In_EU");
    s.Ue_Frueh_Pausch_Aus = c.as_float(u"Ue_Frueh_Pausch_Aus");
    s.Ue_Mittag_Pausch_Aus = c.as_float(u"Ue_Mittag_Pausch_Aus");
    s.Ue_Abend_Pausch_Aus = c.as_float(u"Ue_Abend_Pausch_Aus");
    s.Bewirtung_SB_Proz = c.as_float(u"Bewirtung_SB_Proz");
    s.Bewirtung_SB_Neu = c.as_bool(u"Bewirtung_SB_Neu");
    s.ZweiTagesReise_ZeitBeginn = c.is_null(u"ZweiTagesReise_ZeitBeginn")
                                      ? QTime(0, 0)
                                      : c.as_time(u"ZweiTagesReise_ZeitBeginn");
    s.ZweiTagesReise_ZeitEnde =
        c.is_null(u"ZweiTagesReise_ZeitEnde") ? QTime(0, 0) : c.as_time(u"ZweiTagesReise_ZeitEnde");
    s.Spesen_AnAbreise_Neu = c.as_bool(u"Spesen_AnAbreise_Neu");
    s.km_Pauschalex1_Limit = c.as_float(u"km_Pauschalex1_Limit");
    return s;
}

Spesensatz lookup_Spesensatz(DataModule& dm, const QString& land, const QDate& tag) {
    if (!get_Spesensatz(dm, land, tag))
        return {};
    return current_Spesensatz(dm);
}

namespace {

// The sets of one country (a run asks for a few of the many): those whose code is the given
// one, exactly as a lookup's filter compares it.
const std::vector<RateCopy::Entry>& entries_of(DataModule& dm, RateCopy& copy,
                                               const QString& code) {
    if (const auto it = copy.by_code.constFind(code); it != copy.by_code.constEnd())
        return *it;
    std::vector<RateCopy::Entry> entries;
    Cursor c(dm.engine);
    c.set_path(dm.T_Spesen1.path());
    c.set_index_name(QStringLiteral("Land"));
    if (!code.isEmpty())
        c.set_filter(QStringLiteral("Land_kurz = ") + filter_quote(code));
    c.open();
    for (c.first(); !c.eof(); c.next())
        entries.push_back({c.value(u"Land_kurz").toString(), c.as_date(u"Gueltig_von"),
                           c.as_date(u"Gueltig_bis"), read_Spesensatz(c)});
    return *copy.by_code.insert(code, std::move(entries));
}

const std::vector<RateCopy::Entry>& copy_entries(DataModule& dm, const QString& code) {
    RateCopy& copy = state(dm).copy;
    const quint64 version = dm.T_Spesen1.data_version();
    if (!copy.valid || copy.version != version) {
        copy.by_code.clear();
        copy.version = version;
        copy.valid = true;
    }
    return entries_of(dm, copy, code);
}

const RateCopy::Entry* set_on_day(DataModule& dm, const QString& land, const QDate& tag,
                                  bool& holds_day) {
    const std::vector<RateCopy::Entry>& of_code = copy_entries(dm, land.trimmed());
    for (const RateCopy::Entry& e : of_code)
        if (e.von.isValid() && e.von <= tag && e.bis.isValid() && e.bis >= tag) {
            holds_day = true;
            return &e;
        }
    holds_day = false;
    for (const RateCopy::Entry& e : of_code)
        if (e.von.isValid() && e.von <= tag && !e.bis.isValid())
            return &e;
    return nullptr;
}

} // namespace

// The same tries as get_Spesensatz with a date: a set whose period holds the day, else an
// open-ended one that has begun; the first in the index order.
Spesensatz Spesensatz_am(DataModule& dm, const QString& land, const QDate& tag) {
    Cursor& t = dm.T_Spesen1;
    if (!t.is_open() || !tag.isValid())
        return lookup_Spesensatz(dm, land, tag);
    bool holds_day = false;
    const RateCopy::Entry* e = set_on_day(dm, land, tag, holds_day);
    return e ? e->set : Spesensatz{};
}

float currency_factor(bool euro, double eurokurs) {
    if (!(eurokurs > 0))
        eurokurs = 1;
    return euro ? float(eurokurs * 100) : float(100 / eurokurs);
}

Money other_twin(Money primary, float f) {
    return round_div100(primary.num() * Num::exact(f));
}

RateHooks& rate_hooks(DataModule& dm) {
    return state(dm).hooks;
}

// ---------------------------------------------------------------- save rules

namespace {

struct UserCurrency {
    bool euro = true;
    double kurs = 1;
};

UserCurrency user_currency(DataModule& dm) {
    UserCurrency u;
    Cursor& s = dm.T_Stamm1;
    if (!s.is_open() || s.row_id() == 0)
        return u;
    u.euro = s.as_bool(u"Euro");
    u.kurs = s.as_float(u"Eurokurs");
    if (!(u.kurs > 0))
        u.kurs = 1;
    return u;
}

void set_money(Cursor& c, const QString& name, Money m) {
    c.set_value(name, m.variant());
}

void derive_twins(DataModule& dm, Cursor& c) {
    const UserCurrency u = user_currency(dm);
    const float f = currency_factor(u.euro, u.kurs);
    // A conversion rate counts units of the country's currency per unit of ours, so it converts
    // the other way round than an amount: per Euro = per national unit × Eurokurs.
    const Num fn = Num::exact(currency_factor(!u.euro, u.kurs));
    if (!(c.as_float(u"Umrech_kurs") > 0))
        c.set_value(u"Umrech_kurs", 1.1);
    if (u.euro) {
        // An unusable Euro rate is replaced before the national one is derived from it, so
        // that neither rate is stored as 0.
        if (!(c.as_float(u"Umrech_kurs_EU") > 0))
            c.set_value(u"Umrech_kurs_EU", u.kurs);
        c.set_value(u"Umrech_kurs",
                    round_div100(Num::of(c.as_float(u"Umrech_kurs_EU")) * fn).to_double());
    } else {
        c.set_value(u"Umrech_kurs_EU",
                    round_div100(Num::of(c.as_float(u"Umrech_kurs")) * fn).to_double());
    }
    if (!(c.as_float(u"Umrech_kurs_EU") > 0))
        c.set_value(u"Umrech_kurs_EU", u.kurs);
    if (c.is_null(u"Gueltig_von"))
        c.set_value(u"Gueltig_von", Clock::today());
    if (c.is_null(u"MwStHotel") && !c.is_null(u"MwSt"))
        c.set_value(u"MwStHotel", c.value(u"MwSt"));
    static const char* const kTwins[] = {
        "bis_10", "bis_12", "bis_14", "bis_24", "ab_24", "Ue_Pauschale", "km_Pauschale1",
        "km_Pauschale2", "Mitfahrer_Pauschale1", "Mitfahrer_Pauschale2", "Frueh_Pausch",
        "Mittag_Pausch", "Abend_Pausch", "Ue_Frueh_Pausch_In",
        // These four keep the second currency in step as well.
        "km_Pauschale11", "km_Pauschale21", "Ue_Mittag_Pausch_In", "Ue_Abend_Pausch_In"};
    for (const char* name : kTwins) {
        const QString national = QString::fromLatin1(name);
        const QString euro = national + QStringLiteral("_EU");
        const QString& from = u.euro ? euro : national;
        const QString& to = u.euro ? national : euro;
        if (c.is_null(from))
            c.clear(to);
        else
            set_money(c, to, other_twin(Money::of(c.value(from)), f));
    }
}

void set_defaults(DataModule& dm, Cursor& c) {
    for (const char* name : {"bis_10", "bis_12", "bis_14", "bis_24", "ab_24", "Ue_Pauschale"}) {
        const QString n = QString::fromLatin1(name);
        c.set_value(n, 0.0);
        c.set_value(n + QStringLiteral("_EU"), 0.0);
    }
    c.set_value(u"km_Pauschale1", 0.30);
    c.set_value(u"km_Pauschale1_EU", 0.30);
    c.set_value(u"km_Pauschale2", 0.13);
    c.set_value(u"km_Pauschale2_EU", 0.10);
    c.set_value(u"Mitfahrer_Pauschale1", 0.02);
    c.set_value(u"Mitfahrer_Pauschale1_EU", 0.02);
    c.set_value(u"Mitfahrer_Pauschale2", 0.01);
    c.set_value(u"Mitfahrer_Pauschale2_EU", 0.01);
    c.set_value(u"Umrech_kurs", 1.0);
    const Cursor& s = dm.T_Stamm1;
    const double kurs = s.is_open() && s.row_id() != 0 ? s.as_float(u"Eurokurs") : 0.0;
    c.set_value(u"Umrech_kurs_EU", kurs > 0 ? kurs : 1.0);
    c.set_value(u"Aktiv", true);
}

// Every older open-ended set of the country ends the day before the saved set begins.
void close_older_sets(DataModule& dm, const Cursor& saved) {
    const QDate start = saved.as_date(u"Gueltig_von");
    if (!start.isValid())
        return;
    Cursor other(dm.engine);
    other.set_path(saved.path());
    other.set_filter(QStringLiteral("Land_kurz = ") + filter_quote(saved.as_string(u"Land_kurz")) +
                     QStringLiteral(" and Gueltig_von < ") + filter_quote(format_date(start)) +
                     QStringLiteral(" and Gueltig_bis is null"));
    other.open();
    try {
        for (int guard = other.record_count(); guard > 0 && !other.is_empty(); --guard) {
            other.first();
            other.edit();
            other.set_value(u"Gueltig_bis", start.addDays(-1));
            if (!other.post())
                break;
        }
    } catch (const DbError&) {
        // a set that cannot be closed ends the loop without a message
    }
    if (other.editing())
        other.cancel();
    other.close();
    dm.engine.flush();
}

} // namespace

void install_rate_rules(DataModule& dm) {
    RatesState& st = state(dm);
    if (st.installed)
        return;
    st.installed = true;
    Cursor& c = dm.T_Spesen1;
    DataModule* m = &dm;
    c.events.before_insert = [m](Cursor&) {
        const QString text =
            QStringLiteral("Möchten Sie wirklich einen neuen Spesensatz anlegen? Es befinden sich "
                           "alle\r\nderzeit gültigen Spesensätze in der Datenbank, durch "
                           "Aktivieren der Checkbox\r\nunter dem Ländernamen wird der Satz auch in "
                           "der Reiseeingabe sichtbar.\r\n\r\n") +
            QString(45, u' ') + QStringLiteral("Fortfahren?");
        if (m->port().message(kAchtung, text, Buttons::YesNo) != Answer::Yes)
            abort_operation();
    };
    c.events.after_insert = [m](Cursor& cur) { set_defaults(*m, cur); };
    c.events.before_edit = [m](Cursor& cur) {
        const QDate bis = cur.as_date(u"Gueltig_bis");
        // Still valid on its last day; the question starts the day after.
        if (!bis.isValid() || Clock::today() <= bis)
            return;
        const QString text = QStringLiteral("Dieser Spesensatz ist seit ") +
                             format_date(bis.addDays(1)) +
                             QStringLiteral(" nicht mehr gültig. Änderungen haben auf aktuelle") +
                             QStringLiteral("\r\n") +
                             QStringLiteral("Reisen keine Auswirkungen. Möchten Sie wirklich "
                                            "Änderungen an diesem Eintrag vornehmen?");
        if (m->port().message(kAchtung, text, Buttons::YesNo) != Answer::Yes)
            abort_operation();
    };
    c.events.before_post = [m](Cursor& cur) { derive_twins(*m, cur); };
    c.events.after_post = [m](Cursor& cur) {
        RatesState& s = state(*m);
        if (s.hooks.rate_set_saved)
            s.hooks.rate_set_saved();
        close_older_sets(*m, cur);
    };
    c.events.post_error = [m](Cursor& cur, const DbError& e) {
        if (!e.is_key_violation())
            return Cursor::PostErrorAction::Fail;
        m->port().message(kFehler,
                          QStringLiteral("Länderkürzel existiert schon !\r\nBitte ändern Sie die "
                                         "Kennung."),
                          Buttons::Ok);
        cur.clear(u"Land_kurz");
        RatesState& s = state(*m);
        if (s.hooks.country_code_cleared)
            s.hooks.country_code_cleared();
        return Cursor::PostErrorAction::Abort;
    };
}

} // namespace velunda
