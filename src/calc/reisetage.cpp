/*
 * Reads and writes what the calculation keeps beside trips and users: meal days in the ReiseTag
 * side table, the overnight choice in ReiseOpt and the calculation settings in StammOpt. Each
 * reader works either on one trip through a filter, or on a Reise_ID range in one pass. The range
 * readers group rows by trip and sort them by record key, so each trip comes out as the
 * single-trip read would give it. Writers open a filtered cursor through Side and remove the row
 * when the value equals the default. Otherwise they append or edit and post, and throw DbError
 * when post fails.
 */
#include "reisetage.h"

#include "base.h"

#include <algorithm>

namespace velunda {

namespace {

// A cursor on a side table, filtered to one key.
struct Side {
    // Built on dm.engine; after construction it holds only the rows matching the filter.
    Cursor c;
    // Sets the path, opens, then applies the filter, so every caller gets a cursor already
    // narrowed to its trip or user.
    Side(DataModule& dm, SideTable t, const QString& filter) : c(dm.engine) {
        c.set_path(dm.side_table_path(t));
        c.open();
        c.set_filter(filter);
    }
};

// For example, reise 42 gives "Reise_ID = 42".
QString trip_filter(int reise) {
    return QStringLiteral("Reise_ID = %1").arg(reise);
}

} // namespace

namespace {

// The order is fixed: meals_of_values reads indexes 1 to 7, and the range reader takes the trip
// from index 0.
const QStringList& meal_columns() {
    static const QStringList c{QStringLiteral("Reise_ID"),       QStringLiteral("Datum"),
                               QStringLiteral("Frueh"),          QStringLiteral("Mittag"),
                               QStringLiteral("Abend"),          QStringLiteral("Frueh_bezahlt"),
                               QStringLiteral("Mittag_bezahlt"), QStringLiteral("Abend_bezahlt")};
    return c;
}

// Expects a row in meal_columns() order. Index 0 (Reise_ID) is not read here; the paid amounts go
// through Money::of.
Tagesmahlzeiten meals_of_values(const QVariantList& v) {
    Tagesmahlzeiten t;
    t.Datum = v[1].toDate();
    t.Frueh = v[2].toBool();
    t.Mittag = v[3].toBool();
    t.Abend = v[4].toBool();
    t.Frueh_bezahlt = Money::of(v[5]);
    t.Mittag_bezahlt = Money::of(v[6]);
    t.Abend_bezahlt = Money::of(v[7]);
    return t;
}

// A stable sort, so two rows with the same date keep the order they had before sorting.
void by_day(std::vector<Tagesmahlzeiten>& days) {
    std::stable_sort(
        days.begin(), days.end(),
        [](const Tagesmahlzeiten& a, const Tagesmahlzeiten& b) { return a.Datum < b.Datum; });
}

// Both ends are inclusive: lo 3 and hi 5 select trips 3, 4 and 5.
QString trips_filter(int lo, int hi) {
    return QStringLiteral("Reise_ID >= %1 and Reise_ID <= %2").arg(lo).arg(hi);
}

} // namespace

// By day; one statement, as a recalculation asks for every trip.
std::vector<Tagesmahlzeiten> mahlzeiten(DataModule& dm, int reise) {
    std::vector<Tagesmahlzeiten> out;
    for (const QVariantList& v : read_columns(dm.engine, dm.side_table_path(SideTable::ReiseTag),
                                              trip_filter(reise), meal_columns()))
        out.push_back(meals_of_values(v));
    by_day(out);
    return out;
}

// Trips in the range without any row get no entry in the result.
std::unordered_map<int, std::vector<Tagesmahlzeiten>> mahlzeiten(DataModule& dm, int lo, int hi) {
    // Read by trip; a trip's days in record order first, as for one trip (two rows of a day).
    std::unordered_map<int, std::vector<std::pair<qint64, Tagesmahlzeiten>>> read;
    for_each_row(dm.engine, dm.side_table_path(SideTable::ReiseTag), trips_filter(lo, hi),
                 meal_columns(), QStringLiteral("Reise_ID"), [&](const RowView& r) {
                     const QVariantList v = r.values();
                     // Each row is kept with its record key so the trip's rows can be put back
                     // into record order below.
                     read[v[0].toInt()].emplace_back(r.key(), meals_of_values(v));
                 });
    std::unordered_map<int, std::vector<Tagesmahlzeiten>> out;
    for (auto& [reise, rows] : read) {
        // Record order first, then by_day's stable sort by date. Two rows of one day therefore end
        // up in the same order as in the single-trip read.
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        auto& days = out[reise];
        for (auto& [key, day] : rows)
            days.push_back(std::move(day));
        by_day(days);
    }
    return out;
}

// The filter matches the trip and the day, so at most the rows of that one date are touched.
void set_mahlzeiten(DataModule& dm, int reise, const Tagesmahlzeiten& t) {
    Side s(dm, SideTable::ReiseTag,
           trip_filter(reise) + QStringLiteral(" and Datum = '%1'").arg(format_date(t.Datum)));
    // A day with no meal and no payment is stored as no row at all; if none exists there is
    // nothing to do.
    if (t.leer()) {
        if (!s.c.is_empty())
            s.c.remove();
        return;
    }
    // Only a new row gets the key fields Reise_ID and Datum; an existing row keeps them and only
    // the meal fields are overwritten.
    if (s.c.is_empty()) {
        s.c.append();
        s.c.set_value(u"Reise_ID", reise);
        s.c.set_value(u"Datum", t.Datum);
    } else {
        s.c.edit();
    }
    s.c.set_value(u"Frueh", t.Frueh);
    s.c.set_value(u"Mittag", t.Mittag);
    s.c.set_value(u"Abend", t.Abend);
    s.c.set_value(u"Frueh_bezahlt", t.Frueh_bezahlt.variant());
    s.c.set_value(u"Mittag_bezahlt", t.Mittag_bezahlt.variant());
    s.c.set_value(u"Abend_bezahlt", t.Abend_bezahlt.variant());
    // The date in the message names the day that failed.
    if (!s.c.post())
        throw DbError(QStringLiteral("Die Mahlzeiten des %1 konnten nicht gespeichert werden.")
                          .arg(format_date(t.Datum)));
}

// Removes the first row until the filtered cursor is empty. A failed remove ends the loop, so it
// cannot spin on a row it cannot delete.
void clear_mahlzeiten(DataModule& dm, int reise) {
    Side s(dm, SideTable::ReiseTag, trip_filter(reise));
    while (!s.c.is_empty()) {
        s.c.first();
        if (!s.c.remove())
            break;
    }
}

// DatevExport is cleared here by trip; remove_user_side_rows clears it again by Mandant.
void remove_trip_side_rows(DataModule& dm, int reise) {
    for (SideTable t : {SideTable::ReiseTag, SideTable::ReiseOpt, SideTable::DatevExport})
        Side(dm, t, trip_filter(reise)).c.remove_all();
}

// The trip ids are collected inside their own block, so the Reise cursor is gone before any side
// rows are removed. Trips with a null Reise_ID are skipped.
void remove_user_side_rows(DataModule& dm, int mandant) {
    std::vector<int> trips;
    {
        Cursor r(dm.engine);
        r.set_path(dm.table_path(Table::Reise));
        r.open();
        r.set_filter(QStringLiteral("Mandant = %1").arg(mandant));
        for (r.first(); !r.eof(); r.next())
            if (!r.is_null(u"Reise_ID"))
                trips.push_back(r.as_int(u"Reise_ID"));
    }
    for (int reise : trips)
        remove_trip_side_rows(dm, reise);
    const QString user = QStringLiteral("Mandant = %1").arg(mandant);
    for (SideTable t : {SideTable::StammOpt, SideTable::DatevEinstellungen, SideTable::DatevExport})
        Side(dm, t, user).c.remove_all();
}

// Automatisch leaves the switch and gets "auto"; any value outside the three cases gets "auto" as
// well.
QString uebernachtung_text(Uebernachtung u) {
    switch (u) {
    case Uebernachtung::Ja:
        return QStringLiteral("ja");
    case Uebernachtung::Nein:
        return QStringLiteral("nein");
    case Uebernachtung::Automatisch:
        break;
    }
    return QStringLiteral("auto");
}

// Trims and ignores case, so " Yes " gives Ja. On unknown text out is left untouched and false is
// returned.
bool parse_uebernachtung(const QString& text, Uebernachtung& out) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("auto") || t == QLatin1String("automatisch"))
        out = Uebernachtung::Automatisch;
    else if (t == QLatin1String("ja") || t == QLatin1String("yes"))
        out = Uebernachtung::Ja;
    else if (t == QLatin1String("nein") || t == QLatin1String("no"))
        out = Uebernachtung::Nein;
    else
        return false;
    return true;
}

// Only the first row counts; with no row, or with text parse_uebernachtung rejects, the result
// stays Automatisch.
Uebernachtung uebernachtung(DataModule& dm, int reise) {
    Uebernachtung u = Uebernachtung::Automatisch;
    const auto rows = read_columns(dm.engine, dm.side_table_path(SideTable::ReiseOpt),
                                   trip_filter(reise), {QStringLiteral("Uebernachtung")});
    if (!rows.empty())
        parse_uebernachtung(rows.front()[0].toString(), u);
    return u;
}

// A trip without a row is absent here; stay_choice_of turns that into Automatisch.
std::unordered_map<int, Uebernachtung> uebernachtungen(DataModule& dm, int lo, int hi) {
    std::unordered_map<int, Uebernachtung> out;
    std::unordered_map<int, qint64> first; // the first row of a trip counts, as for one trip
    for_each_row(dm.engine, dm.side_table_path(SideTable::ReiseOpt), trips_filter(lo, hi),
                 {QStringLiteral("Reise_ID"), QStringLiteral("Uebernachtung")},
                 QStringLiteral("Reise_ID"), [&](const RowView& r) {
                     const int reise = r.as_int(0);
                     // Remembers the smallest record key seen per trip; a row with a larger key
                     // than the one kept is ignored.
                     const auto [at, added] = first.try_emplace(reise, r.key());
                     if (!added && at->second < r.key())
                         return;
                     at->second = r.key();
                     // Reset before parsing, so unreadable text in the earliest row gives
                     // Automatisch. For example, rows with keys 7 ("ja") and 3 ("xx") for one
                     // trip: row 7 first sets Ja, then row 3 replaces it and the failed parse
                     // leaves Automatisch.
                     Uebernachtung& u = out[reise] = Uebernachtung::Automatisch;
                     parse_uebernachtung(r.as_string(1), u);
                 });
    return out;
}

// Automatisch is stored as no row, which uebernachtung reads back as Automatisch.
void set_uebernachtung(DataModule& dm, int reise, Uebernachtung u) {
    Side s(dm, SideTable::ReiseOpt, trip_filter(reise));
    if (u == Uebernachtung::Automatisch) {
        if (!s.c.is_empty()) {
            s.c.first();
            s.c.remove();
        }
        return;
    }
    if (s.c.is_empty()) {
        s.c.append();
        s.c.set_value(u"Reise_ID", reise);
    } else {
        // first() makes the edit hit the row that uebernachtung reads.
        s.c.first();
        s.c.edit();
    }
    s.c.set_value(u"Uebernachtung", uebernachtung_text(u));
    if (!s.c.post())
        throw DbError(QStringLiteral("Die Übernachtungsangabe konnte nicht gespeichert werden."));
}

// An empty or unknown zone name falls back to Europe/Berlin.
QTimeZone Rechenoptionen::zone() const {
    QTimeZone z(Zeitzone.toUtf8());
    return z.isValid() ? z : QTimeZone(QByteArrayLiteral("Europe/Berlin"));
}

// Without a row the defaults of Rechenoptionen apply: Dreimonatsfrist on, zone Europe/Berlin. A
// null Dreimonatsfrist or an empty Zeitzone also keeps the default.
Rechenoptionen rechenoptionen(DataModule& dm, int mandant) {
    Rechenoptionen o;
    const auto rows = read_columns(dm.engine, dm.side_table_path(SideTable::StammOpt),
                                   QStringLiteral("Mandant = %1").arg(mandant),
                                   {QStringLiteral("Dreimonatsfrist"), QStringLiteral("Zeitzone")});
    if (!rows.empty()) {
        const QVariantList& v = rows.front();
        if (v[0].isValid())
            o.Dreimonatsfrist = v[0].toBool();
        if (!v[1].toString().isEmpty())
            o.Zeitzone = v[1].toString();
    }
    return o;
}

// Writes both settings every time, creating the user's row on first save; edits go to the first
// row, the one rechenoptionen reads.
void set_rechenoptionen(DataModule& dm, int mandant, const Rechenoptionen& o) {
    Side s(dm, SideTable::StammOpt, QStringLiteral("Mandant = %1").arg(mandant));
    if (s.c.is_empty()) {
        s.c.append();
        s.c.set_value(u"Mandant", mandant);
    } else {
        s.c.first();
        s.c.edit();
    }
    s.c.set_value(u"Dreimonatsfrist", o.Dreimonatsfrist);
    s.c.set_value(u"Zeitzone", o.Zeitzone);
    if (!s.c.post())
        throw DbError(QStringLiteral("Die Einstellungen der Berechnung konnten nicht gespeichert "
                                     "werden."));
}

} // namespace velunda
