#pragma once

// The rules of the master-data dialog that need no window: the pages and their help topics,
// carrying the user's vehicle into the vehicle table, the customer search, and what closing the
// dialog stores.

#include "datamodule.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace velunda {

// The pages of the master-data dialog, in the order of its tabs.
enum MasterPage {
    PageBenutzer,
    PageSpesen,
    PageAnlass,
    PageStartort,
    PageKunden,
    PageGruppen,
    PageAusgaben,
    PageFahrzeuge,
    PageEinstellungen,
    MasterPageCount
};

QString master_page_caption(int page);
// The help page of a page; the general topic of the help icon.
QString master_page_help(int page);
QString master_general_help();
QString master_rates_overview_help(); // "Spesen-Übersicht" of the rates page

// The key that identifies a vehicle: description and plate upper-cased and trimmed.
QString vehicle_key(const QString& pkw, const QString& kz);

// After the user record was stored: the user's vehicle goes into the vehicle table (the visible
// vehicle with the same key, else a new one) with the user's description, plate, type and
// company-car flag; a company vehicle is public. T_Fahrzeug1 is filtered own-or-public afterwards.
// A vehicle of the same description and plate that another user keeps to himself is not
// touched; the user is told (vehicle_taken_text, caption "Achtung").
void carry_user_vehicle(DataModule& dm);
QString vehicle_taken_text(const QString& pkw, const QString& kz);

// Filter texts of the master data of the current user.
QString own_or_public_vehicles(int user);
QString own_records(int user);

// The next customer (from the first one when `from_start`) whose name or destination contains
// `text` in any letter case becomes current; false (the cursor back where it was) when none.
bool find_customer(Cursor& kunden, const QString& text, bool from_start);
inline const QString kNoMoreCustomers =
    QStringLiteral("Keine weiteren passenden Einträge gefunden.");

// Stores both colours (Windows colour values 0x00BBGGRR) in the current user's record when
// either differs from the stored one; true when they were stored.
bool store_colours(DataModule& dm, int reg_farbe, int grid_farbe);

// The user's Eurokurs follows the conversion rate of the domestic rate set valid today; true
// when it changed.
bool align_eurokurs(DataModule& dm);

// The countries with an active rate set valid on a day, names in German order.
struct CountryChoice {
    QStringList names, codes;
};
CountryChoice countries_on(DataModule& dm, const QDate& day);
// The occasions, in German order.
QStringList all_occasions(DataModule& dm);
// The customer groups of a user: names and numbers, in German order of the names.
struct GroupChoice {
    QStringList names;
    QList<int> ids;
};
GroupChoice groups_of(DataModule& dm, int user);

// Moves a cursor to the first record whose field equals `value` (case ignored); false when none
// (the cursor stays).
bool locate_text(Cursor& c, const QString& field, const QString& value);

} // namespace velunda
