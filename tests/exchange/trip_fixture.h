/*
 * Writes trips, stations and receipts straight into a test DataModule through its shared cursors,
 * with numbers from the DataModule and the current user as owner. add_trip returns the number
 * add_station takes, whose number add_receipt takes, so calls go trip, then station, then receipt.
 * fill_small builds one fixed data set, and march builds the export selection whose period covers
 * its first trip but not its second. A store that fails ends the test process through qFatal.
 */
#pragma once

// Trips, stations and receipts written straight into a test database.

#include "datamodule.h"
#include "posting.h"
#include "selection.h"
#include "trip_export.h"

#include <QtTest>
#include <utility>

namespace velunda::test {

using Values = std::initializer_list<std::pair<const char*, QVariant>>;

// A file's bytes; empty when it cannot be read.
inline QByteArray read_all(const QString& path) {
    // A file that cannot be opened gives an empty array, so a comparison fails instead of the test
    // crashing.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Column names are read as Latin-1, which also covers names such as "km-Geld".
inline void put(Cursor& c, Values values) {
    for (const auto& [name, v] : values)
        c.set_value(QString::fromLatin1(name), v);
}

// A trip of the current user with a new number; returns the number.
inline int add_trip(DataModule& dm, Values values) {
    Cursor& c = dm.T_Reise1;
    const int id = dm.new_Reise_ID();
    EventsOff off(c);
    c.append();
    c.set_value(u"Reise_ID", id);
    c.set_value(u"Mandant", dm.current_user);
    put(c, values);
    // qFatal ends the whole process, not only the current test.
    if (!c.post())
        qFatal("trip not stored");
    return id;
}

// A station of a trip with the required fields filled; returns its number.
inline int add_station(DataModule& dm, int trip, Values values) {
    Cursor& c = dm.T_ReiseStation1;
    const int id = dm.new_ReiseStation_ID();
    EventsOff off(c);
    c.append();
    c.set_value(u"Reise_ID", trip);
    c.set_value(u"ReiseStation_ID", id);
    put(c, {{"Kunde", QStringLiteral("Kunde")},
            {"Reiseziel", QStringLiteral("Ziel")},
            {"Land", QStringLiteral("D")},
            {"Reiseanlass", QStringLiteral("Anlass")},
            {"km_Pauschalex1_Limit", 0.0}});
    put(c, values);
    if (!c.post())
        qFatal("station not stored");
    return id;
}

// Receipts are stored as given, or through the expense posting as the program enters them.
inline bool post_receipts = false;

inline void add_receipt(DataModule& dm, int trip, int station, Values values) {
    // Uses T_Ausgaben2 and, unlike trips and stations, no EventsOff.
    Cursor& c = dm.T_Ausgaben2;
    c.append();
    c.set_value(u"Reise_ID", trip);
    c.set_value(u"ReiseStation_ID", station);
    put(c, values);
    // With post_receipts set, poste_Ausgabe stores the row in place of a plain post.
    if (!(post_receipts ? poste_Ausgabe(dm, c) : c.post()))
        qFatal("receipt not stored");
}

// Edits whichever Stamm row T_Stamm1 is on at the moment.
inline void set_user(DataModule& dm, Values values) {
    Cursor& u = dm.T_Stamm1;
    u.edit();
    put(u, values);
    if (!u.post())
        qFatal("user not stored");
}

inline QDate d(const char* text) {
    // Texts here are in the day.month.year form parse_date is given throughout.
    return parse_date(QString::fromLatin1(text));
}

// The small database of the reference file: one trip with a receipt on its first station and
// none on its second, and a trip outside the period.
inline void fill_small(DataModule& dm) {
    // Pipe, apostrophe, CR LF, umlauts and € are stored so the exchange formats must carry them;
    // the CLI round trip shows the pipe of the remark coming back as a slash.
    set_user(dm, {{"Firma", QStringLiteral("Muster | Co")},
                  {"Anrede", QStringLiteral("Frau")},
                  {"Vorname", QStringLiteral("Anna")},
                  {"Name", QStringLiteral("O'Neill")}});
    const int t = add_trip(dm, {{"Datum_von", d("02.03.2026")},
                                {"Zeit_von", QTime(8, 0)},
                                {"Datum_bis", d("03.03.2026")},
                                {"Zeit_bis", QTime(17, 30)},
                                {"Startort", QStringLiteral("Büro")},
                                {"Entfernung", 120},
                                {"Firmen_PKW", true},
                                {"PKW", QStringLiteral("VW Golf")},
                                {"Fahrzeug_Typ", 1},
                                {"gedruckt", true},
                                {"gedruckt_am", QDateTime(d("04.03.2026"), QTime(9, 15))},
                                {"Betrag_erhalten", false},
                                {"Reisedauer_num", 33.5},
                                {"Bemerkung", QStringLiteral("Messe | Halle 3\r\nzweite Zeile")},
                                {"Spesen", 28.0},
                                {"Spesen_EU", 28.0},
                                {"km-Geld", 36.0},
                                {"km-Geld_EU", 36.0}});
    // Only this station gets the receipt; the second one overrides Land with A.
    const int s1 = add_station(dm, t,
                               {{"Kunde", QStringLiteral("Müller GmbH")},
                                {"Reiseziel", QStringLiteral("München")},
                                {"Datum_von", d("02.03.2026")},
                                {"Datum_bis", d("02.03.2026")},
                                {"km-Stand", 10000},
                                {"Bemerkung", QStringLiteral("a\nb")},
                                {"km_Pauschale", 0.3}});
    add_station(dm, t,
                {{"Kunde", QStringLiteral("Ä&B")},
                 {"Reiseziel", QStringLiteral("Wien")},
                 {"Land", QStringLiteral("A")},
                 {"Datum_von", d("03.03.2026")},
                 {"Datum_bis", d("03.03.2026")}});
    add_receipt(dm, t, s1,
                {{"Typ", 20},
                 {"Datum", d("02.03.2026")},
                 {"Name", QStringLiteral("Hotel €uro")},
                 {"Bewirtete_Personen", QStringLiteral("X")},
                 {"Betrag_bar", 119.0},
                 {"Waehrung", QStringLiteral("EUR")},
                 {"MwSt", 7.0},
                 {"BetragDM_bar", 119.0},
                 {"BetragEU_bar", 119.0},
                 {"MwStDM", 7.79},
                 {"MwStEU", 7.79}});
    // Lies outside the period of march, so an export of that period carries one trip.
    add_trip(dm, {{"Datum_von", d("01.04.2026")}});
}

inline ExportSelection march(DataModule& dm) {
    Selection s;
    s.from = d("01.03.2026");
    s.to = d("31.03.2026");
    // The filter is built for the current user; the period texts are given alongside it.
    return {build_selection_filter(dm, dm.current_user, s).filter, QStringLiteral("01.03.2026"),
            QStringLiteral("31.03.2026")};
}

} // namespace velunda::test
