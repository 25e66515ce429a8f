/*
 * Defines the fixed layout of the program's eleven main tables and six side tables as TableDef
 * values, and gives access to them by enum. Each table is built by make() from a compact column
 * list: the required AutoInc column auton always comes first, with an index Main on it, followed
 * by the table's own indexes. table_def and side_table_def keep their TableDefs in static arrays
 * built on first use and index them by the enum's value, so each array's order must match its
 * enum, which all_tables and all_side_tables list in the same order. A table's file is its name
 * plus ".db", and table_for_file maps such a file name back to a main table.
 */
#include "table_definitions.h"

#include <array>

namespace velunda {

namespace {

using F = FieldType;

// One column as written in the lists below. A brace list may stop after the type, which leaves
// size at 0 and required at false.
struct Col {
    // Plain ASCII, converted by fromLatin1 in make.
    const char* name;
    FieldType type;
    // Character limit for String fields: coerce cuts texts to it, and declared_type writes it as
    // VARCHAR(size). It is 0 for every other type here.
    int size = 0;
    // Copied into FieldDef::required, which field_from_declared reads back from a column's
    // not-null flag.
    bool required = false;
};

// Builds one TableDef. Each index entry is {name, fields, "unique" or ""}, where fields are column
// names joined by semicolons, such as "Land_kurz;Gueltig_von".
TableDef make(const char* name, std::initializer_list<Col> cols,
              std::initializer_list<std::array<const char*, 3>> indexes) {
    TableDef d;
    d.name = QString::fromLatin1(name);
    // Fields keep the order of the list, so auton, passed first by every table here, is field 0.
    for (const Col& c : cols)
        d.fields << FieldDef{QString::fromLatin1(c.name), c.type, c.size, c.required};
    // The Main index on auton comes first in every table, with both flags true. The indexes the
    // caller lists follow, each with the first flag false.
    d.indexes << IndexDef{QStringLiteral("Main"), QStringLiteral("auton"), true, true};
    for (const auto& ix : indexes)
        d.indexes << IndexDef{QString::fromLatin1(ix[0]), QString::fromLatin1(ix[1]), false,
                              QLatin1String(ix[2]) == QLatin1String("unique")};
    // Returned by value; the accessors below keep one copy of each definition in static storage.
    return d;
}

// Shared first column of every table. declared_type writes it as INTEGER, and field_from_declared,
// given the primary-key flag, maps it back to a required AutoInc.
const Col kAuton{"auton", F::AutoInc, 0, true};

TableDef stamm() {
    // Both password columns take their size from kPasswordColumnSize, so coerce cuts them to the
    // same length.
    const int pw = kPasswordColumnSize;
    // The only table here without secondary indexes: the list after the columns is empty.
    return make("stamm",
                {kAuton,
                 {"auton_Reise", F::Integer},
                 {"Angelegt_am", F::DateTime},
                 {"Geaendert_am", F::DateTime},
                 {"Mandant", F::Integer},
                 {"Reise_ID", F::Integer},
                 {"ReiseStation_ID", F::Integer},
                 {"Firma", F::String, 40},
                 {"Abteilung", F::String, 40},
                 {"Anrede", F::String, 20},
                 {"Name", F::String, 40},
                 {"Vorname", F::String, 40},
                 {"Strasse", F::String, 40},
                 {"PLZ_Ort", F::String, 80},
                 {"Password", F::String, pw},
                 {"Password2", F::String, pw},
                 {"PKW", F::String, 30},
                 {"PKW_KZ", F::String, 20},
                 {"Fahrzeug_Typ", F::Integer},
                 {"Firmen_PKW", F::Logical},
                 {"Kunden_erweitern", F::Logical},
                 {"Kunden_updaten", F::Logical},
                 {"Standard_Zeit_von", F::Time},
                 {"Standard_Zeit_bis", F::Time},
                 {"Reisedauer", F::Float},
                 {"Waehrung", F::String, 4},
                 {"Inland", F::String, 3},
                 {"Standardland", F::String, 3},
                 {"Eurokurs", F::Float},
                 {"Euro", F::Logical},
                 {"Reg_Farbe", F::Integer},
                 {"Grid_Farbe", F::Integer},
                 {"Letzter_Nutzer", F::Integer},
                 {"Spesen_Prozent", F::Integer},
                 {"km_Prozent", F::Float},
                 {"Einzeldruck", F::Logical},
                 {"Spesenbuchen", F::Logical},
                 {"Rechnungsdruck", F::Logical},
                 {"Bardruck", F::Logical},
                 {"Spesendruck", F::Logical},
                 {"ZeileErhalten", F::Logical},
                 {"PKW_ImmerDrucken", F::Logical},
                 {"KMStand_uebernehmen", F::Logical},
                 {"ReiseGanztaegig", F::Logical},
                 {"volle_Frstpausch", F::Logical},
                 {"Proz_Bew_SB", F::Logical},
                 {"Querdruck", F::Logical},
                 {"Konto_Nr", F::String, 20},
                 {"Konto_Name", F::String, 80},
                 {"Konto_Bank", F::String, 60},
                 {"Konto_BLZ", F::String, 20},
                 {"Konto_IBAN", F::String, 30},
                 {"Konto_BIC", F::String, 20},
                 {"BV_aktiv", F::Logical},
                 {"Hinweise_zeigen", F::Logical},
                 {"Backup_mahnen", F::Logical},
                 {"Mo", F::Logical},
                 {"Di", F::Logical},
                 {"Mi", F::Logical},
                 {"Do", F::Logical},
                 {"Fr", F::Logical},
                 {"Sa", F::Logical},
                 {"So", F::Logical},
                 {"Drucker", F::String, 160},
                 {"Drucker_merken", F::Logical},
                 {"Ausg_Text_10", F::String, 40},
                 {"Ausg_Text_20", F::String, 40},
                 {"Ausg_Text_30", F::String, 40},
                 {"Ausg_Text_40", F::String, 40},
                 {"Ausg_Text_50", F::String, 40},
                 {"Ausg_Text_60", F::String, 40},
                 {"Ausg_Text_70", F::String, 40},
                 {"Ausg_Text_80", F::String, 40},
                 {"Version", F::Float},
                 {"Pruefe_Update", F::Logical}},
                {});
}

// The unique index allows one row per pair of Land_kurz and Gueltig_von. Most amount columns are
// marked required. The three meal amounts, the three Ue_..._In amounts and their _EU twins are
// not, and neither are the Ue_..._Aus floats.
TableDef spesen() {
    return make("spesen",
                {kAuton,
                 {"Gueltig_von", F::Date},
                 {"Gueltig_bis", F::Date},
                 {"Land_kurz", F::String, 3, true},
                 {"Land", F::String, 30, true},
                 {"Aktiv", F::Logical},
                 {"Waehrung", F::String, 4},
                 {"MwSt", F::Float},
                 {"MwStHotel", F::Float},
                 {"bis_10", F::Currency, 0, true},
                 {"bis_12", F::Currency, 0, true},
                 {"bis_14", F::Currency, 0, true},
                 {"bis_24", F::Currency, 0, true},
                 {"ab_24", F::Currency, 0, true},
                 {"Ue_Pauschale", F::Currency, 0, true},
                 {"km_Pauschale1", F::Currency, 0, true},
                 {"km_Pauschale2", F::Currency, 0, true},
                 {"km_Pauschale11", F::Currency, 0, true},
                 {"km_Pauschale21", F::Currency, 0, true},
                 {"Umrech_kurs", F::Float, 0, true},
                 {"Mitfahrer_Pauschale1", F::Currency, 0, true},
                 {"Mitfahrer_Pauschale2", F::Currency, 0, true},
                 {"Frueh_Pausch", F::Currency},
                 {"Mittag_Pausch", F::Currency},
                 {"Abend_Pausch", F::Currency},
                 {"Ue_Frueh_Pausch_In", F::Currency},
                 {"Ue_Mittag_Pausch_In", F::Currency},
                 {"Ue_Abend_Pausch_In", F::Currency},
                 {"Ue_Frueh_Pausch_Aus", F::Float},
                 {"Ue_Mittag_Pausch_Aus", F::Float},
                 {"Ue_Abend_Pausch_Aus", F::Float},
                 {"Bewirtung_SB_Proz", F::Float},
                 {"Bewirtung_SB_Neu", F::Logical},
                 {"ZweiTagesReise_ZeitBeginn", F::Time},
                 {"ZweiTagesReise_ZeitEnde", F::Time},
                 {"Spesen_AnAbreise_Proz_In", F::Float},
                 {"Spesen_AnAbreise_Proz_Aus", F::Float},
                 {"Spesen_AnAbreise_Neu", F::Logical},
                 {"km_Pauschalex1_Limit", F::Float, 0, true},
                 {"bis_10_EU", F::Currency, 0, true},
                 {"bis_12_EU", F::Currency, 0, true},
                 {"bis_14_EU", F::Currency, 0, true},
                 {"bis_24_EU", F::Currency, 0, true},
                 {"ab_24_EU", F::Currency, 0, true},
                 {"Ue_Pauschale_EU", F::Currency, 0, true},
                 {"km_Pauschale1_EU", F::Currency, 0, true},
                 {"km_Pauschale2_EU", F::Currency, 0, true},
                 {"km_Pauschale11_EU", F::Currency, 0, true},
                 {"km_Pauschale21_EU", F::Currency, 0, true},
                 {"Umrech_kurs_EU", F::Float, 0, true},
                 {"Mitfahrer_Pauschale1_EU", F::Currency, 0, true},
                 {"Mitfahrer_Pauschale2_EU", F::Currency, 0, true},
                 {"Frueh_Pausch_EU", F::Currency},
                 {"Mittag_Pausch_EU", F::Currency},
                 {"Abend_Pausch_EU", F::Currency},
                 {"Ue_Frueh_Pausch_In_EU", F::Currency},
                 {"Ue_Mittag_Pausch_In_EU", F::Currency},
                 {"Ue_Abend_Pausch_In_EU", F::Currency}},
                {{"Land_kurz", "Land_kurz;Gueltig_von", "unique"},
                 {"Land", "Land;Gueltig_von", ""},
                 {"Gueltig_von_bis", "Gueltig_von;Gueltig_bis;Aktiv", ""},
                 {"LandGueltig_von_bis", "Aktiv;Land;Gueltig_von;Gueltig_bis", ""}});
}

// Unique on PKW and PKW_KZ together. PKW_KZ holds 16 characters here against 20 in stamm, and
// coerce cuts by each table's own FieldDef.
TableDef fahrzeug() {
    return make("fahrzeug",
                {kAuton,
                 {"Mandant", F::Integer},
                 {"PKW", F::String, 30},
                 {"PKW_KZ", F::String, 16},
                 {"Firmen_PKW", F::Logical},
                 {"Aktiv", F::Logical},
                 {"Fahrzeug_Typ", F::Integer},
                 {"KMStand", F::Integer},
                 {"Public", F::Logical}},
                {{"PKW", "PKW;PKW_KZ", "unique"}});
}

// The unique index holds Startort alone, without Mandant.
TableDef startort() {
    return make("startort",
                {kAuton,
                 {"Mandant", F::Integer},
                 {"Startort", F::String, 40},
                 {"Aktiv", F::Logical},
                 {"Public", F::Logical}},
                {{"Startort", "Startort", "unique"}});
}

// Merkmal has size 1, so coerce keeps only the first character of a longer text.
TableDef anlass() {
    return make("anlass", {kAuton, {"Reiseanlass", F::String, 80}, {"Merkmal", F::String, 1}},
                {{"Reiseanlass", "Reiseanlass", "unique"}});
}

// The unique key is the pair Mandant and Kundengruppe, so one group name can exist once per
// Mandant. Kundengr_id gets a plain index.
TableDef kundengr() {
    return make("kundengr",
                {kAuton,
                 {"Mandant", F::Integer},
                 {"Kundengr_id", F::Integer},
                 {"Kundengruppe", F::String, 80}},
                {{"Kunde", "Mandant;Kundengruppe", "unique"}, {"Kundengr_id", "Kundengr_id", ""}});
}

// The unique key takes Kunde, Mandant and Public together, so the same customer name can appear
// once for each combination of Mandant and Public.
TableDef kunde() {
    return make("kunde",
                {kAuton,
                 {"Mandant", F::Integer},
                 {"Kunde", F::String, 80},
                 {"Kundengruppe", F::Integer},
                 {"Reiseziel", F::String, 80},
                 {"Land", F::String, 3},
                 {"Entfernung", F::Integer},
                 {"Reiseanlass", F::String, 80},
                 {"Public", F::Logical}},
                {{"Kunde", "Kunde;Mandant;Public", "unique"}});
}

// Several column names here contain a hyphen, such as km-Geld and km-Geld_offen, and SQL only
// takes them as quoted identifiers like those quote_ident makes. Reise_ID is the unique key.
TableDef reise() {
    return make("reise",
                {kAuton,
                 {"Reise_ID", F::Integer},
                 {"Mandant", F::Integer},
                 {"Datum_von", F::Date},
                 {"Zeit_von", F::Time},
                 {"Datum_bis", F::Date},
                 {"Zeit_bis", F::Time},
                 {"Startort", F::String, 40},
                 {"Entfernung", F::Integer},
                 {"Entfernung_privat", F::Integer},
                 {"Firmen_PKW", F::Logical},
                 {"PKW", F::String, 48},
                 {"Fahrzeug_Typ", F::Integer},
                 {"keine_Spesen", F::Logical},
                 {"Ganztaegig", F::Logical},
                 {"gedruckt", F::Logical},
                 {"gedruckt_am", F::DateTime},
                 {"Betrag_erhalten", F::Logical},
                 {"Reisedauer_num", F::Float},
                 {"Bemerkung", F::String, 511},
                 {"keine_Warnung", F::Logical},
                 {"Station_in_Fahrtenbuch", F::Logical},
                 {"Privat", F::Logical},
                 {"Spesen_Prozent", F::Integer},
                 {"km_Prozent", F::Float},
                 {"Spesen", F::Currency},
                 {"Spesen_offen", F::Currency},
                 {"km-Geld", F::Currency},
                 {"km-Geld_offen", F::Currency},
                 {"Summe_Tanken_bar", F::Currency},
                 {"Summe_Hotel_bar", F::Currency},
                 {"Summe_Parken_bar", F::Currency},
                 {"Summe_Tickets_bar", F::Currency},
                 {"Summe_Bewirtung_bar", F::Currency},
                 {"Summe_Sonstiges_bar", F::Currency},
                 {"Summe_Tanken_Rech", F::Currency},
                 {"Summe_Hotel_Rech", F::Currency},
                 {"Summe_Parken_Rech", F::Currency},
                 {"Summe_Tickets_Rech", F::Currency},
                 {"Summe_Bewirtung_Rech", F::Currency},
                 {"Summe_Sonstiges_Rech", F::Currency},
                 {"Ausgaben", F::Currency},
                 {"Vorschuss", F::Currency},
                 {"Essen_Pausch", F::Currency},
                 {"Ue_Essen_Pausch", F::Currency},
                 {"Bewirtungs_Pausch", F::Currency},
                 {"Auszahlungssumme", F::Currency},
                 {"Spesen_EU", F::Currency},
                 {"Spesen_EU_offen", F::Currency},
                 {"km-Geld_EU", F::Currency},
                 {"km-Geld_offen_EU", F::Currency},
                 {"Summe_EU_Tanken_bar", F::Currency},
                 {"Summe_EU_Hotel_bar", F::Currency},
                 {"Summe_EU_Parken_bar", F::Currency},
                 {"Summe_EU_Tickets_bar", F::Currency},
                 {"Summe_EU_Bewirtung_bar", F::Currency},
                 {"Summe_EU_Sonstiges_bar", F::Currency},
                 {"Summe_EU_Tanken_Rech", F::Currency},
                 {"Summe_EU_Hotel_Rech", F::Currency},
                 {"Summe_EU_Parken_Rech", F::Currency},
                 {"Summe_EU_Tickets_Rech", F::Currency},
                 {"Summe_EU_Bewirtung_Rech", F::Currency},
                 {"Summe_EU_Sonstiges_Rech", F::Currency},
                 {"Ausgaben_EU", F::Currency},
                 {"Vorschuss_EU", F::Currency},
                 {"Essen_Pausch_EU", F::Currency},
                 {"Ue_Essen_Pausch_EU", F::Currency},
                 {"Bewirtungs_Pausch_EU", F::Currency},
                 {"Auszahlungssumme_EU", F::Currency}},
                {{"Reise_ID", "Reise_ID", "unique"},
                 {"Mandant", "Mandant;Reise_ID", ""},
                 {"Datum_von", "Datum_von;Zeit_von", ""},
                 {"gedruckt", "gedruckt", ""}});
}

// Kunde, Reiseziel, Land and Reiseanlass are required here, though the same columns in kunde are
// not. ReiseStation_ID is unique, while Reise_ID and Datum_von have plain indexes.
TableDef reisestation() {
    return make("reisestation",
                {kAuton,
                 {"Reise_ID", F::Integer},
                 {"ReiseStation_ID", F::Integer},
                 {"Kunde", F::String, 80, true},
                 {"Kundengruppe", F::Integer},
                 {"Reiseziel", F::String, 80, true},
                 {"Land", F::String, 3, true},
                 {"Entfernung", F::Integer},
                 {"Entfernung_Privat", F::Integer},
                 {"Reiseanlass", F::String, 80, true},
                 {"Datum_von", F::Date},
                 {"Datum_bis", F::Date},
                 {"km-Stand", F::Integer},
                 {"km-Stand_Ende", F::Integer},
                 {"Mitfahrer_Namen", F::String, 60},
                 {"Mitfahrer_Zahl", F::Integer},
                 {"Kostenstelle", F::String, 30},
                 {"Bemerkung", F::String, 255},
                 {"km_Pauschale", F::Float},
                 {"km_Pauschale2", F::Float},
                 {"km_Pauschalex1_Limit", F::Float, 0, true},
                 {"km-Geld", F::Currency},
                 {"km-Geld_offen", F::Currency},
                 {"km_Pauschale_EU", F::Float},
                 {"km_Pauschale2_EU", F::Float},
                 {"km-Geld_EU", F::Currency},
                 {"km-Geld_offen_EU", F::Currency},
                 {"Ue_Pauschale", F::Logical},
                 {"keine_Spesen", F::Logical},
                 {"Anz_Frueh_Pausch", F::Integer},
                 {"Anz_Mittag_Pausch", F::Integer},
                 {"Anz_Abend_Pausch", F::Integer}},
                {{"ReiseStation_ID", "ReiseStation_ID", "unique"},
                 {"Reise_ID", "Reise_ID", ""},
                 {"Datum_von", "Datum_von", ""}});
}

// Bewirtete_Personen and Bewirtungs_Anlass are Blob fields, which Stmt::bind stores as text. All
// three indexes are plain, so repeated values are allowed.
TableDef ausgaben() {
    return make("ausgaben",
                {kAuton,
                 {"Reise_ID", F::Integer},
                 {"ReiseStation_ID", F::Integer},
                 {"Typ", F::Integer},
                 {"BelegNr", F::Integer},
                 {"Datum", F::Date},
                 {"Name", F::String, 60},
                 {"Zuordnung", F::String, 40},
                 {"Anz_Ue_Frueh_Pausch", F::Integer},
                 {"Anz_Ue_Mittag_Pausch", F::Integer},
                 {"Anz_Ue_Abend_Pausch", F::Integer},
                 {"Anz_Uebernachtungen", F::Integer},
                 {"Land", F::String, 3},
                 {"Bewirtung_SB", F::String, 6},
                 {"Bewirtete_Personen", F::Blob},
                 {"Bewirtungs_Anlass", F::Blob},
                 {"Bewirtungs_Ort", F::String, 80},
                 {"Bewirtungs_Anzeige", F::String, 3},
                 {"Betrag_bar", F::Float},
                 {"Betrag_Rech", F::Float},
                 {"Umrech_kurs", F::Float},
                 {"Umrech_kurs_EU", F::Float},
                 {"Waehrung", F::String, 4},
                 {"MwSt", F::Float},
                 {"BetragDM_bar", F::Currency},
                 {"BetragDM_Rech", F::Currency},
                 {"EssenBetrag", F::Currency},
                 {"BewirtungBetrag", F::Currency},
                 {"MwStDM", F::Currency},
                 {"BetragEU_bar", F::Currency},
                 {"BetragEU_Rech", F::Currency},
                 {"EssenBetrag_EU", F::Currency},
                 {"BewirtungBetrag_EU", F::Currency},
                 {"MwStEU", F::Currency}},
                {{"Reise_ID", "Reise_ID;Datum;Typ", ""},
                 {"ReiseStation_ID", "ReiseStation_ID;Datum;Typ", ""},
                 {"Datum", "Datum", ""}});
}

// No unique index here, so a ReiseStation_ID can appear in several rows. Sortierung orders by
// Datum_von and then km-Stand.
TableDef fahrtenbuch() {
    return make("fahrtenbuch",
                {kAuton,
                 {"Mandant", F::Integer},
                 {"Reise_ID", F::Integer},
                 {"ReiseStation_ID", F::Integer},
                 {"Insert_am", F::Date},
                 {"Fahrzeugbenutzer", F::String, 90},
                 {"Fahrzeug", F::String, 48},
                 {"Kunde", F::String, 80},
                 {"Startort", F::String, 40},
                 {"Reiseziel", F::String, 80},
                 {"Reiseanlass", F::String, 80},
                 {"Entfernung", F::Integer},
                 {"Datum_von", F::Date},
                 {"km-Stand", F::Integer},
                 {"km-Stand_Ende", F::Integer},
                 {"Privat", F::Logical},
                 {"Geloescht", F::Logical}},
                {{"ReiseStation_ID", "ReiseStation_ID", ""},
                 {"Reise_ID", "Reise_ID", ""},
                 {"Sortierung", "Datum_von;km-Stand", ""}});
}

// Reise_ID and Datum are both required and together form the unique key: one row per trip and day.
TableDef reisetag() {
    return make("reisetag",
                {kAuton,
                 {"Reise_ID", F::Integer, 0, true},
                 {"Datum", F::Date, 0, true},
                 {"Frueh", F::Logical},
                 {"Mittag", F::Logical},
                 {"Abend", F::Logical},
                 {"Frueh_bezahlt", F::Currency},
                 {"Mittag_bezahlt", F::Currency},
                 {"Abend_bezahlt", F::Currency}},
                {{"Reise_ID", "Reise_ID;Datum", "unique"}});
}

// One row per Reise_ID, by its unique index.
TableDef reiseopt() {
    return make("reiseopt",
                {kAuton, {"Reise_ID", F::Integer, 0, true}, {"Uebernachtung", F::String, 10}},
                {{"Reise_ID", "Reise_ID", "unique"}});
}

// One row per Mandant, by its unique index; Zeitzone holds up to 60 characters.
TableDef stammopt() {
    return make("stammopt",
                {kAuton,
                 {"Mandant", F::Integer, 0, true},
                 {"Dreimonatsfrist", F::Logical},
                 {"Zeitzone", F::String, 60}},
                {{"Mandant", "Mandant", "unique"}});
}

// The DATEV settings of a user.
TableDef datev() {
    // One row per Mandant. WJ_Beginn, Kontenrahmen and the two Konto columns are short texts of 6,
    // 5 and 9 characters, not numbers.
    return make("datev",
                {kAuton,
                 {"Mandant", F::Integer},
                 {"Beraternummer", F::Integer},
                 {"Mandantennummer", F::Integer},
                 {"WJ_Beginn", F::String, 6},
                 {"Sachkontenlaenge", F::Integer},
                 {"Kontenrahmen", F::String, 5},
                 {"Unternehmer", F::Logical},
                 {"Konto_Auszahlung", F::String, 9},
                 {"Konto_Rechnung", F::String, 9},
                 {"KOST_Laenge", F::Integer}},
                {{"Mandant", "Mandant", "unique"}});
}

// When a trip was last handed to DATEV.
TableDef datev_export() {
    // The unique index on Reise_ID keeps a single Exportiert_am per trip.
    return make(
        "datev_export",
        {kAuton, {"Mandant", F::Integer}, {"Reise_ID", F::Integer}, {"Exportiert_am", F::DateTime}},
        {{"Reise_ID", "Reise_ID", "unique"}});
}

// One link of a vehicle's logbook hash chain: an event on an entry (stored, corrected, marked
// deleted, sealed), the entry's content at that moment and the hash over it and the previous link.
TableDef fbkette() {
    // The unique key on Fahrzeug and Folge allows one link per position in each vehicle's chain.
    // Eintrag has a plain index, so all links of one entry can be found. Hash holds 64 characters
    // and Inhalt up to 4000.
    return make("fbkette",
                {kAuton,
                 {"Fahrzeug", F::String, 48},
                 {"Folge", F::Integer, 0, true},
                 {"Eintrag", F::Integer, 0, true},
                 {"Art", F::String, 12},
                 {"Zeitpunkt", F::DateTime},
                 {"Mandant", F::Integer},
                 {"Inhalt", F::String, 4000},
                 {"Hash", F::String, 64}},
                {{"Fahrzeug", "Fahrzeug;Folge", "unique"}, {"Eintrag", "Eintrag", ""}});
}

} // namespace

// Builds the six side-table definitions once, on the first call, and returns a reference that
// stays valid for the rest of the program. The array is indexed by the enum's value, so its order
// must stay that of SideTable as all_side_tables lists it.
const TableDef& side_table_def(SideTable t) {
    static const std::array<TableDef, 6> defs{reisetag(), reiseopt(),     stammopt(),
                                              datev(),    datev_export(), fbkette()};
    return defs[size_t(t)];
}

// The table's name plus ".db", for example reisetag.db for SideTable::ReiseTag.
QString side_table_file(SideTable t) {
    return side_table_def(t).name + QStringLiteral(".db");
}

// Lists every side table in the same order as the array in side_table_def.
const QVector<SideTable>& all_side_tables() {
    static const QVector<SideTable> all{SideTable::ReiseTag,    SideTable::ReiseOpt,
                                        SideTable::StammOpt,    SideTable::DatevEinstellungen,
                                        SideTable::DatevExport, SideTable::FahrtenbuchKette};
    return all;
}

// Uses the same scheme as side_table_def for the main tables: kTableCount entries, in the order of
// Table's values, built once.
const TableDef& table_def(Table t) {
    static const std::array<TableDef, kTableCount> defs{
        stamm(), spesen(), fahrzeug(),     startort(), anlass(),     kundengr(),
        kunde(), reise(),  reisestation(), ausgaben(), fahrtenbuch()};
    return defs[size_t(t)];
}

// Table::Stamm, for example, gives stamm.db.
QString table_file(Table t) {
    return table_def(t).name + QStringLiteral(".db");
}

// Keeps the order of the array in table_def, so walking this list visits the definitions in array
// order.
const QVector<Table>& all_tables() {
    static const QVector<Table> order{Table::Stamm,    Table::Spesen,     Table::Fahrzeug,
                                      Table::Startort, Table::Anlass,     Table::Kundengr,
                                      Table::Kunde,    Table::Reise,      Table::ReiseStation,
                                      Table::Ausgaben, Table::Fahrtenbuch};
    return order;
}

// Names the eleven main-table files directly instead of deriving them through table_file, in an
// order of its own. Side-table files are not among them, and a table renamed in its definition
// keeps its old file name here until this list is changed too.
const QStringList& data_management_files() {
    static const QStringList files{
        QStringLiteral("reise.db"),      QStringLiteral("reisestation.db"),
        QStringLiteral("ausgaben.db"),   QStringLiteral("stamm.db"),
        QStringLiteral("kunde.db"),      QStringLiteral("kundengr.db"),
        QStringLiteral("spesen.db"),     QStringLiteral("anlass.db"),
        QStringLiteral("fahrzeug.db"),   QStringLiteral("startort.db"),
        QStringLiteral("fahrtenbuch.db")};
    return files;
}

// Searches all_tables linearly and compares file names case-insensitively, so "Reise.DB" finds
// Table::Reise. Side-table files are not found, and on false `out` is left unchanged.
bool table_for_file(const QString& file, Table& out) {
    for (Table t : all_tables())
        if (table_file(t).compare(file, Qt::CaseInsensitive) == 0) {
            out = t;
            // The eleven table names are all distinct, so at most one file name can match.
            return true;
        }
    return false;
}

} // namespace velunda
