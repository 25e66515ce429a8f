// The selection lists of the main window and the customer defaults.
#include "base.h"
#include "controller.h"
#include "datamodule.h"
#include "expense_area.h"
#include "trip_form.h"

namespace velunda {

// Each list is rebuilt only when the service reports it stale and its table is open; otherwise the
// form keeps its old choices. A database error skips the remaining lists of the try block and is
// shown through the port. The customer list and the form's read of its choice fields still run
// after it.
void Controller::rebuild_dropdowns(const QDate& date) {
    try {
        // Countries are taken for the given date. Names and codes go to both the trip form and the
        // expense area, so the two lists stay in step.
        if (svc_.stale(List::Countries) && dm.T_Spesen1.is_open()) {
            const CountryList c = svc_.countries(date);
            form->set_choices(TripForm::Land, c.names, c.codes);
            area->set_countries(c.names, c.codes);
        }
        if (svc_.stale(List::Occasions) && dm.T_Anlass1.is_open())
            form->set_choices(TripForm::Anlass, svc_.occasions());
        if (svc_.stale(List::StartPlaces) && dm.T_Startort1.is_open())
            form->set_choices(TripForm::Startort, svc_.start_places());
        if (svc_.stale(List::Vehicles) && dm.T_Fahrzeug1.is_open())
            form->set_choices(TripForm::Pkw, svc_.vehicles());
    } catch (const DbError& e) {
        port.error(e.text());
    }
    rebuild_dropdowns_kunden();
    form->read_choice_fields();
}

void Controller::rebuild_dropdowns_kunden() {
    try {
        if (svc_.stale(List::Customers) && dm.T_Kunde1.is_open())
            form->set_choices(TripForm::Kunde, svc_.customers());
    } catch (const DbError& e) {
        port.error(e.text());
    }
}

void Controller::customer_chosen(bool) {
    // Picking a customer only acts while a station record is being edited.
    if (!dm.T_ReiseStation1.editing())
        return;
    const QString text = form->field_text(TripForm::Kunde);
    if (text.isEmpty())
        return;
    bool done = false;
    guarded([&] {
        svc_.customer_chosen(text);
        done = true;
    });
    // done stays false when guarded catches a failure, so the bindings are not re-read and the
    // record stays in edit.
    if (!done)
        return;
    bindings_.read(dm.T_ReiseStation1);
    // leaving the field by Tab or a click keeps the focus where the user put it
    Post_n_Edit();
}

void Controller::set_FahrzeugTyp(const QString& vehicle) {
    guarded([&] { svc_.set_FahrzeugTyp(vehicle); });
    // The trip record is read back even when the guarded call failed.
    bindings_.read(dm.T_Reise1);
}

} // namespace velunda
