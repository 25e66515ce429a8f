/*
 * Supplies the master-data window with page captions and help pages, filter texts for per-user and
 * public records, and sorted choice lists of countries, occasions and customer groups. It also
 * stores user settings: the vehicle, the colours and the euro rate. Functions that store work on
 * the DataModule's shared cursors (T_Stamm1, T_Fahrzeug1, T_Spesen1) and leave them moved or
 * filtered. The list builders read through private cursors from view_of, so the window's cursors
 * stay where they are. Each string function takes a page index or user number and returns text
 * with no side effects.
 */
#include "master_data.h"

#include "base.h"
#include "filter.h"
#include "rates.h"

#include <algorithm>
#include <memory>

namespace velunda {

namespace {

// The array is indexed by page number and must hold exactly MasterPageCount rows in page order. In
// a caption, & marks the Qt keyboard shortcut.
struct PageInfo {
    const char* caption;
    const char* help;
};
const PageInfo kPages[MasterPageCount] = {
    {"&Benutzer", "EingabederBenutzerdaten.html"},
    {"&Spesensätze", "EingabePflegeundAktualisierungvonReisepauschalen.html"},
    {"&Reiseanlässe", "EingabeundPflegevonReiseanlassen.html"},
    {"Startorte", "EingabeundPflegevonStartorten.html"},
    {"&Kunden", "EingabeundPflegevonKundendaten.html"},
    {"Kunden&gruppen", "EingabevonKundengruppen.html"},
    {"Standardausgaben", "EingabevonStandardausgaben.html"},
    {"Fahr&zeuge", "EingabevonFahrzeugen.html"},
    {"Einstellungen", "Programmkonfiguration.html"},
};

// Opens a separate cursor on the table with the filter already set; the caller owns it.
std::unique_ptr<Cursor> view_of(DataModule& dm, Table t, const QString& filter) {
    auto c = std::make_unique<Cursor>(dm.engine);
    c->set_path(dm.table_path(t));
    c->set_filter(filter);
    c->open();
    return c;
}

} // namespace

// An index outside 0..MasterPageCount-1 gives an empty caption.
QString master_page_caption(int page) {
    return page >= 0 && page < MasterPageCount ? QString::fromUtf8(kPages[page].caption)
                                               : QString();
}

// An index out of range gives the general help page instead of nothing.
QString master_page_help(int page) {
    return page >= 0 && page < MasterPageCount ? QString::fromLatin1(kPages[page].help)
                                               : master_general_help();
}

QString master_general_help() {
    return QStringLiteral("AllgemeineBedienungdesProgramms.html");
}

QString master_rates_overview_help() {
    return QStringLiteral("Spesensatze_aktuell.html");
}

// Case and surrounding blanks do not count: " golf " with "ab 1" gives "GOLF AB 1", as does "Golf"
// with "AB 1 ".
QString vehicle_key(const QString& pkw, const QString& kz) {
    return pkw.toUpper().trimmed() + u' ' + kz.toUpper().trimmed();
}

QString own_or_public_vehicles(int user) {
    return QStringLiteral("((Mandant = %1) or (public = 'True'))").arg(user);
}

QString own_records(int user) {
    return QStringLiteral("Mandant = %1").arg(user);
}

void carry_user_vehicle(DataModule& dm) {
    Cursor& u = dm.T_Stamm1;
    Cursor& f = dm.T_Fahrzeug1;
    const QString pkw = u.as_string(u"PKW"), kz = u.as_string(u"PKW_KZ");
    if (pkw.trimmed().isEmpty() && kz.trimmed().isEmpty())
        return; // no vehicle entered: nothing to carry
    const QString key = vehicle_key(pkw, kz);
    // Only the user's own and the public vehicles are searched. A vehicle that only another user
    // holds privately is not matched, so a new row is appended for it.
    f.set_filter(own_or_public_vehicles(dm.current_user));
    bool found = false;
    for (f.first(); !f.eof(); f.next())
        if (vehicle_key(f.as_string(u"PKW"), f.as_string(u"PKW_KZ")) == key) {
            found = true;
            break;
        }
    // A match is overwritten with the user's spelling; otherwise a new row is added.
    if (found)
        f.edit();
    else
        f.append();
    f.set_value(u"PKW", u.value(u"PKW"));
    f.set_value(u"PKW_KZ", u.value(u"PKW_KZ"));
    f.set_value(u"Mandant", dm.current_user);
    f.set_value(u"Firmen_PKW", u.value(u"Firmen_PKW"));
    // a motorbike stays a motorbike: the trip takes its mileage rate from the vehicle's type
    if (!u.is_null(u"Fahrzeug_Typ"))
        f.set_value(u"Fahrzeug_Typ", u.value(u"Fahrzeug_Typ"));
    // A company car is made visible to all users; a private car stays the user's own.
    f.set_value(u"Public", u.as_bool(u"Firmen_PKW"));
    try {
        // A refused post cancels the row without a message. Only a key violation gets a message,
        // and any other database error propagates to the caller.
        if (!f.post())
            f.cancel();
    } catch (const DbError& e) {
        if (!e.is_key_violation())
            throw;
        // description and plate are unique: another user keeps this vehicle to himself
        f.cancel();
        dm.port().message(QStringLiteral("Achtung"), vehicle_taken_text(pkw, kz), Buttons::Ok);
    }
    // The vehicle cursor ends with the same filter whatever the outcome.
    f.set_filter(own_or_public_vehicles(dm.current_user));
}

QString vehicle_taken_text(const QString& pkw, const QString& kz) {
    return QStringLiteral("Das Fahrzeug \"%1 %2\" ist bereits für einen anderen Benutzer "
                          "eingetragen und nicht für alle sichtbar.\r\nEs wurde nicht in die "
                          "Fahrzeugliste übernommen.")
        .arg(pkw.trimmed(), kz.trimmed());
}

// The search ignores case and matches customer or destination. With from_start false, it continues
// after the current row. If nothing matches, the cursor returns to the row it was on, when there
// was one (row_id above 0).
bool find_customer(Cursor& kunden, const QString& text, bool from_start) {
    const QString needle = text.toUpper();
    const qint64 was = kunden.row_id();
    if (from_start)
        kunden.first();
    else
        kunden.next();
    for (; !kunden.eof(); kunden.next())
        if (kunden.as_string(u"Kunde").toUpper().contains(needle) ||
            kunden.as_string(u"Reiseziel").toUpper().contains(needle))
            return true;
    if (was > 0)
        kunden.goto_row(was);
    return false;
}

bool store_colours(DataModule& dm, int reg_farbe, int grid_farbe) {
    Cursor& u = dm.T_Stamm1;
    if (!u.is_open() || u.is_empty())
        return false;
    // A null field counts as different, so the first save stores both colours.
    const auto differs = [&](QStringView field, int v) {
        return u.is_null(field) || u.as_int(field) != v;
    };
    // When both colours already match, nothing is written and the result is false.
    if (!differs(u"Reg_Farbe", reg_farbe) && !differs(u"Grid_Farbe", grid_farbe))
        return false;
    // An edit that is already pending is joined rather than restarted, so its other changes are
    // posted as well.
    if (!u.editing())
        u.edit();
    u.set_value(u"Reg_Farbe", reg_farbe);
    u.set_value(u"Grid_Farbe", grid_farbe);
    return u.post();
}

bool align_eurokurs(DataModule& dm) {
    Cursor& u = dm.T_Stamm1;
    if (!u.is_open() || u.is_empty() || !dm.T_Spesen1.is_open())
        return false;
    const QString inland = u.as_string(u"Inland").trimmed();
    if (inland.isEmpty())
        return false;
    QVariant kurs;
    // The rate set is looked up for the home country, and the rate filter is cleared whether or
    // not a set was found.
    if (get_Spesensatz(dm, inland, QStringLiteral("-")))
        kurs = dm.T_Spesen1.value(u"Umrech_kurs_EU");
    rate_filter_off(dm);
    // a set without a rate leaves the user's factor alone
    if (!kurs.isValid() || kurs.toDouble() <= 0 ||
        (!u.is_null(u"Eurokurs") && u.as_float(u"Eurokurs") == kurs.toDouble()))
        return false;
    if (!u.editing())
        u.edit();
    u.set_value(u"Eurokurs", kurs);
    return u.post();
}

CountryChoice countries_on(DataModule& dm, const QDate& day) {
    // An invalid day means today. The filter keeps the active sets valid on that day, and an empty
    // end date counts as still valid.
    const QString ds = format_date(day.isValid() ? day : Clock::today());
    auto c = view_of(dm, Table::Spesen,
                     QStringLiteral("aktiv = 'True' and Gueltig_von <= '%1' and (Gueltig_bis "
                                    ">= '%1' or Gueltig_bis is null)")
                         .arg(ds));
    std::vector<std::pair<QString, QString>> rows;
    for (c->first(); !c->eof(); c->next())
        rows.emplace_back(c->as_string(u"Land"), c->as_string(u"Land_kurz"));
    // stable_sort keeps table order among names that compare equal. Names and codes stay paired
    // because both lists are filled from the same sorted rows.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return german_compare(a.first, b.first) < 0;
    });
    CountryChoice out;
    for (const auto& [name, code] : rows) {
        out.names << name;
        out.codes << code;
    }
    return out;
}

QStringList all_occasions(DataModule& dm) {
    auto c = view_of(dm, Table::Anlass, QString());
    QStringList l;
    for (c->first(); !c->eof(); c->next())
        l << c->as_string(u"Reiseanlass");
    sort_german(l);
    return l;
}

GroupChoice groups_of(DataModule& dm, int user) {
    // Only the given user's own groups are read, in German name order, with ids kept in step.
    auto c = view_of(dm, Table::Kundengr, own_records(user));
    std::vector<std::pair<QString, int>> rows;
    for (c->first(); !c->eof(); c->next())
        rows.emplace_back(c->as_string(u"Kundengruppe"), c->as_int(u"Kundengr_id"));
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return german_compare(a.first, b.first) < 0;
    });
    GroupChoice out;
    for (const auto& [name, id] : rows) {
        out.names << name;
        out.ids << id;
    }
    return out;
}

bool locate_text(Cursor& c, const QString& field, const QString& value) {
    // An empty value or a closed cursor gives false without a search. Otherwise the cursor moves
    // to the first row whose field holds the value.
    if (value.isEmpty() || !c.is_open())
        return false;
    return c.locate(field, {value}, true);
}

} // namespace velunda
