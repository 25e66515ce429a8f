#pragma once

#include "meals_editor.h"

#include <QWidget>

class QComboBox;
class QMainWindow;
class QTableWidget;
class QTableWidgetItem;

namespace velunda {

class DataModule;
class UserPort;

// The per-day meals of the trip shown (a row per day: date, country, breakfast, lunch and dinner
// provided, what the traveller paid for each) and the trip's "Übernachtung auswärts". Editable
// while the trip is edited; what is changed is stored when the trip is saved, before it is
// recalculated, and dropped when the edit is cancelled.
class MealsView : public QWidget {
    Q_OBJECT
public:
    enum Col { Datum, Land, F, M, A, BezF, BezM, BezA, ColCount };

    MealsView(DataModule& dm, UserPort& port, QWidget* parent = nullptr);

    // Shows the trip current in the trip table object. `editable` while it is edited; with
    // `keep_edits` the changes not yet stored stay (the same trip, still being edited).
    void show_trip(bool editable, bool keep_edits);
    MealsEditor& editor() { return editor_; }

private:
    void fill();
    void item_changed(QTableWidgetItem* item);

    DataModule& dm_;
    UserPort& port_;
    MealsEditor editor_;
    QTableWidget* table_;
    QComboBox* overnight_;
    bool editable_ = false;
    bool filling_ = false;
};

// Puts the view beside the receipt grid, shown on the "Spesen" page, following the trip shown and
// the edit mode; the trip's save stores it.
void install_meals_view(QMainWindow& window, DataModule& dm, UserPort& port);

} // namespace velunda
