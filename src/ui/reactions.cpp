// Reactions of single entry fields: leaving dates, distances and percentages, the date buttons.
#include "base.h"
#include "controller.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "trip_form.h"

namespace velunda {

// Each copy reaction below does nothing unless its cursor is in edit state; after the service
// copies, bindings_.read puts the cursor's values back into the form before focus moves on.
void Controller::install_reactions() {
    form->set_look(&look_);
    connect(form, &TripForm::field_left, this, &Controller::field_left);
    connect(form, &TripForm::cancel_requested, this, &Controller::abbrechen);
    connect(form, &TripForm::leave_last_field, cost, &CostPanel::focus_first);
    connect(cost, &CostPanel::share_left, this, &Controller::percent_left);
    connect(cost, &CostPanel::cancel_pressed, this, &Controller::abbrechen);
    // Leaving the cost panel forward wraps focus to the trip's start date only while the station
    // fields are enabled; otherwise focus is not moved.
    connect(cost, &CostPanel::leave_forward, this, [this] {
        if (form->station_fields_enabled())
            form->focus_field(TripForm::DatumVon);
    });
    connect(form, &TripForm::customer_picked, this, [this] { customer_chosen(false); });
    connect(form, &TripForm::vehicle_picked, this,
            [this] { set_FahrzeugTyp(form->field_text(TripForm::Pkw)); });
    connect(form, &TripForm::odometer_typed, this, [this] { svc_.odometer_typed(); });
    connect(form, &TripForm::trip_date_copy, this, [this] {
        if (!dm.T_Reise1.editing())
            return;
        svc_.copy_trip_date();
        bindings_.read(dm.T_Reise1);
        form->focus_field(TripForm::ZeitBis);
    });
    connect(form, &TripForm::station_date_copy, this, [this] {
        if (!dm.T_ReiseStation1.editing())
            return;
        svc_.copy_station_date();
        bindings_.read(dm.T_ReiseStation1);
        form->focus_field(TripForm::Kunde);
    });
    connect(form, &TripForm::station_from_trip, this, [this] {
        if (!dm.T_ReiseStation1.editing())
            return;
        svc_.copy_trip_dates_to_station();
        bindings_.read(dm.T_ReiseStation1);
        form->focus_field(TripForm::Kunde);
    });
}

// Fields not listed here, such as the time fields, have no reaction on leaving; leaving Kunde
// passes true to customer_chosen, while a pick from the list passes false.
void Controller::field_left(TripForm::Field f) {
    using F = TripForm::Field;
    switch (f) {
    case F::DatumVon:
    case F::DatumBis:
    case F::StDatumVon:
    case F::StDatumBis:
        date_left(f);
        break;
    case F::KmStand:
    case F::KmStandEnde:
    case F::Entfernung:
    case F::EntfPrivat:
        odometer_left(f);
        break;
    case F::Kunde:
        customer_chosen(true);
        break;
    case F::Pkw:
        set_FahrzeugTyp(form->field_text(F::Pkw));
        break;
    case F::Reiseziel:
    case F::Land:
    case F::Anlass:
        Post_n_Edit();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- leaving fields

void Controller::date_left(TripForm::Field field) {
    // Only the trip dates reread the station record, and only while it is being edited, so the
    // form shows what trip_dates_left left in it; StDatumVon falls to the last branch and merely
    // marks the country list stale.
    guarded([&] {
        if (field == TripForm::DatumVon || field == TripForm::DatumBis) {
            svc_.trip_dates_left(field == TripForm::DatumBis);
            if (dm.T_ReiseStation1.editing())
                bindings_.read(dm.T_ReiseStation1);
        } else if (field == TripForm::StDatumBis) {
            svc_.station_end_left();
        } else {
            svc_.mark_stale(List::Countries);
        }
    });
    // The dropdowns are rebuilt after every date field, for the trip's start date or for today
    // when that date is not valid.
    const QDate tv = dm.T_Reise1.as_date(u"Datum_von");
    rebuild_dropdowns(tv.isValid() ? tv : Clock::today());
}

void Controller::odometer_left(TripForm::Field field) {
    // Any field other than the first three maps to Private; via field_left only EntfPrivat reaches
    // it.
    const Odometer which = field == TripForm::KmStand       ? Odometer::Start
                           : field == TripForm::KmStandEnde ? Odometer::End
                           : field == TripForm::Entfernung  ? Odometer::Distance
                                                            : Odometer::Private;
    guarded([&] { svc_.odometer_left(which); });
    // The station record is reread after every odometer field, and only a changed distance also
    // posts.
    bindings_.read(dm.T_ReiseStation1);
    if (field == TripForm::Entfernung)
        Post_n_Edit();
}

// The share is kept on the trip record, so the trip fields are reread afterwards.
void Controller::percent_left() {
    svc_.percent_left();
    bindings_.read(dm.T_Reise1);
}

} // namespace velunda
