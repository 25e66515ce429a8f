// The selection lists of the main window and the customer defaults.
#include "base.h"
#include "controller.h"
#include "datamodule.h"
#include "expense_area.h"
#include "trip_form.h"

#include <QSignalBlocker>

namespace velunda {

namespace {

void fill(QComboBox* box, const QStringList& texts, const QStringList& values = {}) {
    const QSignalBlocker block(box);
    const QString keep = box->isEditable() ? box->currentText() : QString();
    box->clear();
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], values.isEmpty() ? QVariant(texts[i]) : QVariant(values[i]));
    if (box->isEditable()) {
        box->setCurrentIndex(-1);
        box->setEditText(keep);
    }
}

} // namespace

void Controller::rebuild_dropdowns(const QDate& date) {
    try {
        if (svc_.stale(List::Countries) && dm.T_Spesen1.is_open()) {
            const CountryList c = svc_.countries(date);
            fill(form->land, c.names, c.codes);
            area->set_countries(c.names, c.codes);
        }
        if (svc_.stale(List::Occasions) && dm.T_Anlass1.is_open())
            fill(form->anlass, svc_.occasions());
        if (svc_.stale(List::StartPlaces) && dm.T_Startort1.is_open())
            fill(form->startort, svc_.start_places());
        if (svc_.stale(List::Vehicles) && dm.T_Fahrzeug1.is_open())
            fill(form->pkw, svc_.vehicles());
    } catch (const DbError& e) {
        port.error(e.text());
    }
    rebuild_dropdowns_kunden();
    for (QWidget* w :
         QList<QWidget*>{form->land, form->anlass, form->startort, form->pkw, form->kunde})
        if (auto* b = bindings_.find(w))
            b->read();
}

void Controller::rebuild_dropdowns_kunden() {
    try {
        if (svc_.stale(List::Customers) && dm.T_Kunde1.is_open())
            fill(form->kunde, svc_.customers());
    } catch (const DbError& e) {
        port.error(e.text());
    }
}

void Controller::customer_chosen(bool) {
    if (!dm.T_ReiseStation1.editing())
        return;
    const QString text = form->kunde->currentText();
    if (text.isEmpty())
        return;
    bool done = false;
    guarded([&] {
        svc_.customer_chosen(text);
        done = true;
    });
    if (!done)
        return;
    bindings_.read(dm.T_ReiseStation1);
    // leaving the field by Tab or a click keeps the focus where the user put it
    Post_n_Edit();
}

void Controller::set_FahrzeugTyp(const QString& vehicle) {
    guarded([&] { svc_.set_FahrzeugTyp(vehicle); });
    bindings_.read(dm.T_Reise1);
}

} // namespace velunda
