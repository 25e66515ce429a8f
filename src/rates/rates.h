#pragma once

// Rate sets (spesen.db): the rate lookup on the one shared rate cursor and the save rules that
// every writer of T_Spesen1 obeys.

#include "datamodule.h"
#include "money.h"

#include <QDate>
#include <QTime>
#include <functional>

namespace velunda {

// Finds the rate set of a country valid on a day and positions dm.T_Spesen1 on it (ordered by
// country name, then start; the earliest match wins), leaving the cursor filtered. `datum` is a
// date text "dd.mm.yyyy"; "" matches only open-ended sets, "-" lists every set valid today.
// A closed period containing the day wins over an open-ended set; an open-ended set applies
// from its start on. An empty country matches every country. As a side effect the period of
// the set found (empty dates when none) becomes the current rate period (rate_period()).
// Returns whether a set was found. Read what you need before the next lookup.
bool get_Spesensatz(DataModule& dm, const QString& land, const QString& datum,
                    bool nur_aktive = false);
bool get_Spesensatz(DataModule& dm, const QString& land, const QDate& tag);

// The period of the rate set found by the last lookup, which the printed reports show.
struct RatePeriod {
    QDate von, bis;
};
RatePeriod rate_period(DataModule& dm);

// Switches the rate cursor's filter off (after a calculation).
void rate_filter_off(DataModule& dm);

// A money value in the national column (dm) and the Euro column (eu).
struct Twin {
    Money dm, eu;
    Money in(bool euro) const { return euro ? eu : dm; }
};

// The fields of a rate set that the calculation reads, copied from a positioned cursor.
// Empty numbers read as 0, empty times as 00:00.
struct Spesensatz {
    bool found = false;
    QString Land_kurz, Land, Waehrung;
    QDate Gueltig_von, Gueltig_bis;
    double MwSt = 0, MwStHotel = 0;
    Twin bis_10, bis_12, bis_14, bis_24, ab_24, Ue_Pauschale;
    Twin km_Pauschale1, km_Pauschale2, km_Pauschale11, km_Pauschale21;
    Twin Mitfahrer_Pauschale1, Mitfahrer_Pauschale2;
    double Umrech_kurs = 0, Umrech_kurs_EU = 0;
    Twin Frueh_Pausch, Mittag_Pausch, Abend_Pausch;
    Twin Ue_Frueh_Pausch_In, Ue_Mittag_Pausch_In, Ue_Abend_Pausch_In;
    double Ue_Frueh_Pausch_Aus = 0, Ue_Mittag_Pausch_Aus = 0, Ue_Abend_Pausch_Aus = 0;
    double Bewirtung_SB_Proz = 0;
    bool Bewirtung_SB_Neu = false;
    QTime ZweiTagesReise_ZeitBeginn, ZweiTagesReise_ZeitEnde;
    bool Spesen_AnAbreise_Neu = false;
    double km_Pauschalex1_Limit = 0;
};
// The current record of a cursor on spesen.db; found = false when it has none.
Spesensatz read_Spesensatz(const Cursor& c);
// read_Spesensatz(dm.T_Spesen1) after get_Spesensatz: the same set, read once for a lookup that
// is asked again (every receipt stored asks for its station's country and day).
Spesensatz current_Spesensatz(DataModule& dm);
// get_Spesensatz, then the set found.
Spesensatz lookup_Spesensatz(DataModule& dm, const QString& land, const QDate& tag);
// The set that lookup_Spesensatz finds, without moving T_Spesen1: taken from a copy of the rate
// table kept until the table changes (by this or another program). For loops over many days.
Spesensatz Spesensatz_am(DataModule& dm, const QString& land, const QDate& tag);

// Factor f of the currency pair, held as a 32-bit float: Eurokurs × 100 in Euro mode,
// 100 / Eurokurs otherwise.
float currency_factor(bool euro, double eurokurs);
// The other twin of an amount: Round(amount × f) / 100.
Money other_twin(Money primary, float f);

// What the rate rules tell the windows; every hook may stay empty.
struct RateHooks {
    std::function<void()> rate_set_saved;       // country lists stale, rebuilt for today
    std::function<void()> country_code_cleared; // after the duplicate message
};

// Attaches the save rules of spesen.db to dm.T_Spesen1 (insert question, defaults of a new set,
// warning before editing an expired set, twin derivation, closing of older open-ended sets of
// the same country, duplicate message). Bulk writers switch them off with EventsOff.
// Called once per data module; a second call does nothing.
void install_rate_rules(DataModule& dm);
RateHooks& rate_hooks(DataModule& dm);

} // namespace velunda
