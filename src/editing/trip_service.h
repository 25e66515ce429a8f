#pragma once

#include "calc_seam.h"
#include "datamodule.h"
#include "userport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velunda {

// The record buttons of a navigator, in the order the window draws them.
enum class Nav { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };

// The type-ahead and pick lists of the trip form; each is rebuilt only when marked stale.
enum class List { Countries, Occasions, StartPlaces, Vehicles, Customers, CustomerGroups };

// What the window may offer right now. It reads this after every action and switches its
// menu entries and navigator buttons accordingly.
struct Availability {
    bool zufuegen = false, kopie = false, akt_kopie = false, aendern = false, speichern = false,
         abbrechen = false, loeschen = false, ausgaben = false, paging = false, menus = false;
    QList<Nav> trip_buttons, station_buttons;
};

// The countries with a rate set valid on a day, and the period in which that list holds.
struct CountryList {
    QStringList names, codes;
    QDate from, to;
};

// The entry fields whose leaving triggers the odometer arithmetic.
enum class Odometer { Start, End, Distance, Private };

// Trips, stations and receipts as the main window and velunda-cli edit them: the mode machine
// (cursor states, must-save, markers, which commands are available) and every operation with its
// checks, questions and initial values. Works on the data module's first cursors of trips,
// stations and receipts, which the window shows; reaches the user only through the port.
class TripService {
public:
    TripService(DataModule& dm, UserPort& port);

    DataModule& dm() const { return dm_; }
    // Attaches what receipts need before their posting (trip, station, type of the page shown);
    // after the database was opened.
    void install_rules();
    UserPort& port() const { return port_; }
    CalcSeam& calc() { return calc_; }

    // ---- modes
    bool must_save() const { return must_save_; }
    // A receipt was stored, cancelled or deleted: only saving the trip ends this state.
    void enter_must_save();
    // Commands and navigator buttons; `fields_on` is whether the window's fields accept input.
    Availability availability(bool fields_on) const;
    bool trips_exist() const;
    bool station_exists() const; // the trip being edited has a stored station

    bool stale(List l) const { return stale_[int(l)]; }
    void mark_stale(List l) { stale_[int(l)] = true; }
    void mark_all_stale();
    bool reinit_pending() const { return reinit_pending_; }
    void set_reinit_pending(bool on) { reinit_pending_ = on; }

    // The line above the form: the station check's complaint about the trip shown, else how to
    // begin when there is no trip yet.
    QString hint_line() const;
    bool hint_is_problem() const;
    void set_problem(const QString& text);
    void trip_changed(); // the first trip cursor moved: a complaint about another trip goes

    // Working days, 1 = Sunday … 7 = Saturday, from the user's record.
    void read_working_days();
    int expense_type() const { return expense_type_; }
    void set_expense_type(int type) { expense_type_ = type; }

    // ---- trips and stations
    // A new trip with the user's defaults and its first station; false when refused.
    bool insert_trip();
    // A new station with the first free days of the trip; asks when every day is taken.
    bool insert_station();
    bool edit_trip();
    bool edit_station();
    // The automatic first save while a new trip or station is typed: stores the trip (with its
    // station) or the station once every required field is there. True when something was stored.
    bool auto_save();
    // Stores the station being edited, after its checks; false when refused.
    bool save_station();
    // Stores the trip (and a station being edited), then the station check and the recalculation;
    // false when refused (the trip stays in edit and the must-save state holds).
    bool save_trip();
    // Cancels the innermost record being edited: receipt, station or trip; says which.
    enum class Cancelled { Nothing, Receipt, Station, Trip };
    Cancelled cancel_innermost();
    void cancel_station();
    // Cancels the trip and its station; a new trip leaves nothing behind. False in must-save.
    bool cancel_trip();
    bool delete_station(); // asks "Datensatz löschen?"
    bool delete_trip();    // asks, then trip, stations and receipts in one transaction
    // Stores what the window edits beside the trip's fields (its per-day meals) when the trip is
    // saved, before the recalculation reads it.
    std::function<void(int reise)> store_beside;
    // A copy of the current trip's first days ahead on the next working day, or today.
    bool copy_trip(bool today);
    // Before receipts are typed: a new station still in edit is stored first.
    bool prepare_receipts();

    // Positions the first cursors on a trip of the current user and shows its stations.
    bool open_trip(int reise_id);
    bool open_station(int station_id);
    // The trip shown as "from - to" and its stations as "from - to - customer", in their order
    // (none while a station is edited).
    QString trip_line() const;
    QStringList station_lines();
    // Shows the station at that place of the trip's order; false when there is none.
    bool open_station_at(int index);
    // The receipts of the station shown, of the current type.
    QString receipt_filter(int type) const;
    // A new receipt of the station being edited, filled by `fill`, stored through its posting
    // (the text of the receipt type when it has no name); its auton, 0 when refused.
    int add_receipt(const std::function<void(Cursor&)>& fill);

    // ---- receipt grid (receipt_rules.cpp)
    // The first key typed into the receipt grid: with no receipt shown a new one is opened, and a
    // new receipt without a name takes the standard text of its type.
    struct KeyTyped {
        bool opened = false, named = false;
    };
    KeyTyped receipt_key_typed();
    // The date a key stands for in a receipt's date: '#' today, '+' the station's start, '-' its
    // end; nothing for another key.
    std::optional<QDate> receipt_date_for_key(QChar key) const;
    // Puts the date of such a key into the receipt shown; false for another key.
    bool receipt_date_key(QChar key);
    // "Beträge löschen": the amounts, the computed values and the hospitality details of the
    // receipt shown go; its number, date and text stay. False when there is no receipt.
    bool clear_receipt_amounts();
    // The details of a business meal; the place defaults to the station's destination.
    struct Hospitality {
        QString personen, anlass, ort;
    };
    // Opens the receipt shown for its hospitality details; nothing when there is none.
    std::optional<Hospitality> open_hospitality();
    // Stores the details; all three empty clear the receipt's mark.
    void store_hospitality(const Hospitality& h);
    // ---- trip filter (trip_filter.cpp)
    // Shows the trips that `filter` selects (built for the current user), from the first.
    void filter_trips(const QString& filter);
    // All trips of the user again, from the last; the country list follows its date.
    void unfilter_trips();

    // ---- field reactions
    void trip_dates_left(bool end_field);
    void station_end_left();
    void odometer_left(Odometer field);
    void odometer_typed() { odometer_warnings_ = 0; }
    void percent_left();
    // The defaults of a chosen customer; the user's own customer wins over a public one.
    void customer_chosen(const QString& name);
    void set_FahrzeugTyp(const QString& vehicle);
    void copy_trip_date();             // trip end := trip start
    void copy_station_date();          // station end := station start
    void copy_trip_dates_to_station(); // station dates := trip dates

    // ---- lists
    CountryList countries(const QDate& day);
    QStringList occasions();
    QStringList start_places();
    QStringList vehicles();
    QStringList customers();

    // The first and last free day of the trip being edited and the last end odometer before.
    struct FreeDays {
        QDate first, last;
        int last_km = 0;
    };
    FreeDays scan_free_days() const;
    // Start of a copy: the next working day after `from` (a week without any takes the next day).
    QDate next_working_day(const QDate& from) const;

private:
    bool station_complete() const;
    bool give_standard_text(Cursor& a) const; // a receipt without a name: its type's text
    bool store_new_station();                 // stores the new station and keeps it in edit
    void remove_trip_rows(int trip);          // stations and receipts of a trip number

    DataModule& dm_;
    UserPort& port_;
    CalcSeam calc_;
    bool must_save_ = false;
    bool stale_[6] = {true, true, true, true, true, true};
    bool reinit_pending_ = false;
    bool station_autosave_pending_ = false;
    int odometer_warnings_ = 0;
    int expense_type_ = 10;
    bool working_day_[8] = {false, false, true, true, true, true, true, false};
    QString problem_;
    int problem_trip_ = 0;
    QDate last_start_date_;
    int last_auton_ = 0;
};

} // namespace velunda
