#pragma once

#include "reisetage.h"

#include <QDate>
#include <QString>
#include <vector>

namespace velunda {

class DataModule;

// The per-day meals of a trip as the window edits them: a row for every calendar day of the
// trip with the country of that day, the meals provided and what the traveller paid for each,
// and the trip's overnight choice. Nothing is stored until `store`, which the trip's save calls
// before it recalculates, so a cancelled edit leaves the stored days as they were.
class MealsEditor {
public:
    enum Meal { Frueh, Mittag, Abend };
    struct Row {
        QString land;
        Tagesmahlzeiten tag; // tag.Datum is the row's day
    };

    // Reads the days from `von` to `bis` of the trip, each with the country of the last of its
    // stations that covers it, and what is stored for them. With `keep_edits` (the same trip's
    // dates changed while it is edited) the changes made so far stay, for the days still in it.
    void load(DataModule& dm, int reise, const QDate& von, const QDate& bis,
              bool keep_edits = false);
    void clear();
    int trip() const { return reise_; }
    const std::vector<Row>& rows() const { return rows_; }
    bool changed() const { return changed_; }

    bool provided(int row, Meal m) const;
    Money paid(int row, Meal m) const;
    // A meal no longer provided loses its payment with it.
    void set_provided(int row, Meal m, bool on);
    // The payment as typed ("3,00", empty for none); the text that refuses it, empty when taken.
    QString set_paid(int row, Meal m, const QString& text);

    Uebernachtung overnight() const { return overnight_; }
    void set_overnight(Uebernachtung u);

    // Stores every day and the overnight choice in the caller's transaction; the entries of days
    // that are no longer part of the trip go.
    void store(DataModule& dm);

    static QString paid_text(const Money& m);        // "3,00"; empty for none
    static QString overnight_label(Uebernachtung u); // "automatisch", "ja", "nein"

private:
    int reise_ = 0;
    std::vector<Row> rows_;
    Uebernachtung overnight_ = Uebernachtung::Automatisch;
    bool changed_ = false;
};

} // namespace velunda
