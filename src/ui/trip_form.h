#pragma once

#include "binding.h"
#include "navigator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace velunda {

class DataModule;

// The trip and station panel: trip dates and times, the station fields, the second trip part
// (start place, vehicle, switches), both navigators, the help and station-tree buttons.
class TripForm : public QWidget {
    Q_OBJECT
public:
    TripForm(DataModule& dm, Bindings& bindings, QWidget* parent = nullptr);

    // trip
    DateField *datum_von, *datum_bis;
    QLineEdit *zeit_von, *zeit_bis;
    QToolButton* trip_date_copy;
    // station
    QGroupBox* station_box;
    DateField *st_datum_von, *st_datum_bis;
    QToolButton *st_date_copy, *st_from_trip;
    QComboBox *kunde, *land, *anlass;
    QToolButton *kunde_pick, *land_pick, *anlass_pick;
    QLineEdit *reiseziel, *entfernung, *entf_privat, *km_stand, *km_stand_ende;
    QLineEdit *mitfahrer_namen, *mitfahrer_zahl, *anz_frueh, *anz_mittag, *anz_abend;
    QLineEdit* kostenstelle;
    QCheckBox *ue_pauschale, *st_keine_spesen;
    QPlainTextEdit* st_bemerkung;
    // second trip part
    QGroupBox* trip_box;
    QComboBox *startort, *pkw;
    QToolButton *startort_pick, *pkw_pick;
    QCheckBox *firmen_pkw, *keine_spesen, *ganztaegig, *station_in_fahrtenbuch;
    // identifiers (technical view)
    QLabel* id_label;
    QLabel *id_auton, *id_reise, *id_station;
    // navigation
    Navigator *trip_nav, *station_nav;
    QLabel* trip_count;
    QPushButton *help, *tree_button;

    // Entry fields of the trip and of the station, in the order the switch command searches them.
    QList<QWidget*> trip_fields() const;
    QList<QWidget*> station_fields() const;
    // Moves the three check boxes closer together when "ganztägig" is shown.
    void arrange_switches(bool ganztaegig_shown);
};

} // namespace velunda
