#pragma once

#include <QString>
#include <QStringList>

namespace velunda {

class DataModule;

// A user's settings for the DATEV export, kept in the side table datev.db (one row per user).
struct DatevSettings {
    int berater = 0; // Beraternummer, 1001–9999999; 0 while not set
    int mandant = 0; // Mandantennummer, 1–99999; 0 while not set
    int wj_tag = 1;  // first day of the fiscal year
    int wj_monat = 1;
    int sachkontenlaenge = 4; // 4–8
    bool skr04 = false;       // else SKR03
    bool unternehmer = false; // else employee
    QString konto_auszahlung; // empty: the chart's account for the traveller's payout
    QString konto_rechnung;   // counter-account of receipts paid by invoice; empty: none
    int kost_laenge = 8;      // characters of the cost centre in KOST1; 0: none written
};

// The settings of a user; the defaults when the user has none stored.
DatevSettings load_datev_settings(DataModule& dm, int user);
void store_datev_settings(DataModule& dm, int user, const DatevSettings& s);

// Sets one setting from its text ("Beraternummer", "WJ_Beginn", … in any case); the German
// message when the name is unknown or the text is no value of that setting, else empty.
QString set_datev_value(DatevSettings& s, const QString& key, const QString& value);
// The first range violation of a complete set of settings, else empty. Beraternummer and
// Mandantennummer may still be unset.
QString check_datev_settings(const DatevSettings& s);
// The settings as "NAME=VALUE" lines in the order of set_datev_value's names.
QStringList datev_settings_lines(const DatevSettings& s);

// The account that the traveller's payout is booked on: the setting or the chart's default
// (employee: Lohn- und Gehaltsverrechnung 1755/3790, entrepreneur: Privateinlagen 1890/2180).
QString payout_account(const DatevSettings& s);

} // namespace velunda
