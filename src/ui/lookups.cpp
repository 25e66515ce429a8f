// The selection lists of the main window and the customer defaults.
#include "base.h"
#include "controller.h"
#include "datamodule.h"
#include "expense_area.h"
#include "filter.h"
#include "trip_form.h"

#include <QSignalBlocker>

namespace velunda {

namespace {

// A private view on a table file that never moves the table objects.
std::unique_ptr<Cursor> view_on(DataModule& dm, Table t, const QString& filter) {
    auto c = std::make_unique<Cursor>(dm.engine);
    c->set_path(dm.table_path(t));
    c->set_filter(filter);
    c->open();
    return c;
}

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
    const QDate d = date.isValid() ? date : Clock::today();
    const int n = dm.current_user;
    try {
        if (countries_stale && dm.T_Spesen1.is_open()) {
            const QString ds = format_date(d);
            auto c =
                view_on(dm, Table::Spesen,
                        QStringLiteral("aktiv = 'True' and Gueltig_von <= '%1' and (Gueltig_bis "
                                       ">= '%2' or Gueltig_bis is null)")
                            .arg(ds, ds));
            c->set_index_name(QStringLiteral("LandGueltig_von_bis"));
            std::vector<std::pair<QString, QString>> countries; // name, code
            QDate from, to;
            for (c->first(); !c->eof(); c->next()) {
                countries.emplace_back(c->as_string(u"Land"), c->as_string(u"Land_kurz"));
                const QDate v = c->as_date(u"Gueltig_von"), b = c->as_date(u"Gueltig_bis");
                if (v.isValid() && (!from.isValid() || v > from))
                    from = v;
                if (b.isValid() && (!to.isValid() || b < to))
                    to = b;
            }
            // the index orders by byte value; a reader looks for Dänemark before Dschibuti
            std::stable_sort(countries.begin(), countries.end(), [](const auto& a, const auto& b) {
                return german_compare(a.first, b.first) < 0;
            });
            QStringList names, codes;
            for (const auto& [name, code] : countries) {
                names << name;
                codes << code;
            }
            fill(form->land, names, codes);
            area->set_countries(names, codes);
            calc.rate_from = from.isValid() ? from : d;
            calc.rate_to = to;
            countries_stale = false;
        }
        if (occasions_stale && dm.T_Anlass1.is_open()) {
            auto c = view_on(dm, Table::Anlass, QString());
            QStringList l;
            for (c->first(); !c->eof(); c->next())
                l << c->as_string(u"Reiseanlass");
            sort_german(l);
            fill(form->anlass, l);
            occasions_stale = false;
        }
        if (start_places_stale && dm.T_Startort1.is_open()) {
            // a user sees his own and the public start places that are in use
            auto c =
                view_on(dm, Table::Startort,
                        QStringLiteral("((Mandant = %1) or (public = 'True')) and Aktiv <> 'False'")
                            .arg(n));
            QStringList l;
            for (c->first(); !c->eof(); c->next())
                l << c->as_string(u"Startort");
            sort_german(l);
            fill(form->startort, l);
            start_places_stale = false;
        }
        if (vehicles_stale && dm.T_Fahrzeug1.is_open()) {
            Cursor& v = dm.T_Fahrzeug1;
            v.set_filter(
                QStringLiteral("((Mandant = %1) or (public = 'True')) and Aktiv = 'True'").arg(n));
            QStringList l;
            for (v.first(); !v.eof(); v.next())
                l << (v.as_string(u"PKW") + u' ' + v.as_string(u"PKW_KZ")).trimmed();
            fill(form->pkw, l);
            vehicles_stale = false;
            v.set_filter(QStringLiteral("((Mandant = %1) or (public = 'true'))").arg(n));
        }
    } catch (const DbError& e) {
        port.error(e.text());
    }
    rebuild_dropdowns_kunden();
    for (QWidget* w :
         QList<QWidget*>{form->land, form->anlass, form->startort, form->pkw, form->kunde})
        if (auto* b = bindings.find(w))
            b->read();
}

void Controller::rebuild_dropdowns_kunden() {
    const int n = dm.current_user;
    try {
        if (customers_stale && dm.T_Kunde1.is_open()) {
            Cursor& k = dm.T_Kunde1;
            k.set_filter(QStringLiteral("(Mandant = %1 or Public = 'True')").arg(n));
            QStringList l;
            for (k.first(); !k.eof(); k.next()) {
                const QString name = k.as_string(u"Kunde");
                if (!l.contains(name))
                    l << name;
            }
            sort_german(l);
            fill(form->kunde, l);
            customers_stale = false;
        }
        // the customer-group lists live in the master-data dialog and the trip filter
        customer_groups_stale = false;
    } catch (const DbError& e) {
        port.error(e.text());
    }
}

void Controller::customer_chosen(bool from_field) {
    Cursor& s = dm.T_ReiseStation1;
    if (!s.editing())
        return;
    const QString text = form->kunde->currentText();
    if (text.isEmpty())
        return;
    const int n = dm.current_user;
    Cursor& k = dm.T_Kunde1;
    try {
        k.set_filter(QStringLiteral("Mandant = %1 and Kunde = %2").arg(n).arg(filter_quote(text)));
        if (k.is_empty())
            k.set_filter(QStringLiteral("(Mandant = %1 or Public = 'True') and Kunde = %2")
                             .arg(n)
                             .arg(filter_quote(text)));
        if (!k.is_empty()) {
            s.set_value(u"Kunde", text);
            for (const char* f : {"Kundengruppe", "Reiseziel", "Reiseanlass", "Land"})
                s.set_value(QString::fromLatin1(f), k.value(QString::fromLatin1(f)));
            s.set_value(u"Entfernung", k.is_null(u"Entfernung") ? 0 : k.as_int(u"Entfernung"));
        }
        const QVariant limit = calc.km_limit();
        s.set_value(u"km_Pauschalex1_Limit", limit.isValid() ? double(limit.toInt()) : 0.0);
        k.set_filter(QStringLiteral("(Mandant = %1 or Public = 'True')").arg(n));
    } catch (const DbError& e) {
        port.error(e.text());
        return;
    }
    bindings.read(s);
    Post_n_Edit(form->kunde);
    if (from_field && form->reiseziel->isEnabled())
        form->reiseziel->setFocus();
}

void Controller::set_FahrzeugTyp(const QString& vehicle) {
    Cursor& r = dm.T_Reise1;
    if (!r.editing())
        return;
    if (r.is_null(u"Fahrzeug_Typ"))
        r.set_value(u"Fahrzeug_Typ", 1);
    if (r.is_null(u"Firmen_PKW"))
        r.set_value(u"Firmen_PKW", true);
    try {
        auto v = view_on(dm, Table::Fahrzeug, QString());
        v->set_index_fields(dm.T_Fahrzeug1.index_fields());
        for (v->first(); !v->eof(); v->next()) {
            const QString key =
                v->as_string(u"PKW").trimmed() + u' ' + v->as_string(u"PKW_KZ").trimmed();
            // a vehicle without plate is found by its description alone as well
            if (key == vehicle || key.trimmed() == vehicle.trimmed()) {
                r.set_value(u"Fahrzeug_Typ", v->value(u"Fahrzeug_Typ"));
                r.set_value(u"Firmen_PKW", v->value(u"Firmen_PKW"));
                break;
            }
        }
    } catch (const DbError& e) {
        port.error(e.text());
    }
    bindings.read(r);
}

} // namespace velunda
