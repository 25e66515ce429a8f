#pragma once

#include "binding.h"
#include "navigator.h"
#include "trip_service.h"

#include <QWidget>
#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace velunda {

class DataModule;
struct WindowLook;

// The trip and station panel: trip dates and times, the station fields, the second trip part
// (start place, vehicle, switches), both navigators, the help and station-tree buttons.
// It shows what its bindings read from the trip and station records, switches its fields as the
// controller says, moves the focus within itself, and tells the user's actions by signals.
class TripForm : public QWidget {
    Q_OBJECT
public:
    // The entry fields, named by the record field they show.
    enum Field {
        DatumVon,
        ZeitVon,
        DatumBis,
        ZeitBis,
        StDatumVon,
        StDatumBis,
        Kunde,
        Reiseziel,
        Land,
        Anlass,
        Entfernung,
        EntfPrivat,
        KmStand,
        KmStandEnde,
        MitfahrerNamen,
        MitfahrerZahl,
        AnzFrueh,
        AnzMittag,
        AnzAbend,
        Kostenstelle,
        StBemerkung,
        UePauschale,
        StKeineSpesen,
        Startort,
        Pkw,
        FirmenPkw,
        KeineSpesen,
        Ganztaegig,
        StationInFahrtenbuch,
        FieldCount
    };
    Q_ENUM(Field)

    TripForm(DataModule& dm, Bindings& bindings, QWidget* parent = nullptr);

    // The colours a field takes when it gets and loses the focus.
    void set_look(const WindowLook* look) { look_ = look; }

    // Fields of the trip (dates, times, start place, vehicle, switches) or of the station are
    // editable and painted in `colour`, or read-only.
    void set_trip_fields_enabled(bool on, const QColor& colour);
    void set_station_fields_enabled(bool on, const QColor& colour);
    bool station_fields_enabled() const;
    // The navigator buttons offered now.
    void show_nav_buttons(const QList<Nav>& trip, const QList<Nav>& station);
    void set_trip_count(int count);
    // The identifiers of trip and station (a technical view for support).
    void set_technical_view(bool on);
    // The station-tree button: shown at all, and whether it opens or closes the tree.
    void set_tree_button_shown(bool shown);
    void set_tree_open(bool open);
    // Moves the three check boxes closer together when "ganztägig" is shown.
    void arrange_switches(bool ganztaegig_shown);

    void focus_field(Field f);
    // Focuses the trip navigator when it can take the focus; false otherwise.
    bool focus_trip_navigator();
    // The field the focus goes back to after a visit to the receipts: the entry field that has
    // the focus now, else the trip's start date.
    Field field_to_return_to() const;

    // What a field shows (a list's current text).
    QString field_text(Field f) const;
    // Puts text into an editable list field, as typed.
    void set_field_text(Field f, const QString& text);
    // The entries of a pick list (country, occasion, start place, vehicle, customer); `values`
    // are what is stored when they differ from the texts. Typed text stays.
    void set_choices(Field f, const QStringList& texts, const QStringList& values = {});
    // The pick lists read their records' values again (after new entries).
    void read_choice_fields();

signals:
    void trip_nav_clicked(int button);
    void station_nav_clicked(int button);
    void tree_clicked();
    // An enabled field lost the focus (not to one of its own popups).
    void field_left(TripForm::Field f);
    void cancel_requested();                // Escape in a field
    void leave_last_field();                // Enter in the last station field
    void customer_picked();                 // an entry chosen from the customer list
    void vehicle_picked();                  // an entry chosen from the vehicle list
    void odometer_typed();                  // a key typed into an odometer reading
    void trip_date_copy();                  // start date of the trip to its end
    void station_date_copy();               // start date of the station to its end
    void station_from_trip();               // both trip dates to the station
    void pick_requested(TripForm::Field f); // the "…" button of a pick list

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QWidget* widget(Field f) const { return fields_[f]; }
    std::optional<Field> field_of(const QObject* o) const;
    bool key_in_field(Field f, QKeyEvent* e); // true: consumed
    bool type_ahead(QComboBox* box, QKeyEvent* e);
    QList<QWidget*> station_entry_fields() const;

    Bindings& bindings_;
    const WindowLook* look_ = nullptr;
    std::array<QWidget*, FieldCount> fields_{};

    // trip
    DateField *datum_von, *datum_bis;
    QLineEdit *zeit_von, *zeit_bis;
    QToolButton* trip_date_copy_;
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
};

} // namespace velunda
