// Reactions of single entry fields: leaving dates, distances and percentages, keys, colours.
#include "base.h"
#include "controller.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "trip_form.h"
#include "type_ahead.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStackedWidget>

namespace velunda {

void Controller::install_reactions() {
    QList<QWidget*> all = form->trip_fields() + form->station_fields();
    all << form->firmen_pkw << form->keine_spesen << form->ganztaegig << form->ue_pauschale
        << form->st_keine_spesen;
    for (QWidget* w : all)
        w->installEventFilter(this);
    connect(cost, &CostPanel::share_left, this, &Controller::percent_left);
    connect(cost, &CostPanel::cancel_pressed, this, &Controller::abbrechen);
    connect(cost, &CostPanel::leave_forward, this, [this] {
        if (form->entfernung->isEnabled())
            form->datum_von->setFocus();
    });
    connect(form->kunde, &QComboBox::activated, this, [this] { customer_chosen(false); });
    connect(form->pkw, &QComboBox::activated, this,
            [this] { set_FahrzeugTyp(form->pkw->currentText()); });
    connect(form->km_stand, &QLineEdit::textEdited, this, [this] { svc_.odometer_typed(); });
    connect(form->km_stand_ende, &QLineEdit::textEdited, this, [this] { svc_.odometer_typed(); });
    connect(form->trip_date_copy, &QToolButton::clicked, this, [this] {
        if (!dm.T_Reise1.editing())
            return;
        svc_.copy_trip_date();
        bindings_.read(dm.T_Reise1);
        form->zeit_bis->setFocus();
    });
    connect(form->st_date_copy, &QToolButton::clicked, this, [this] {
        if (!dm.T_ReiseStation1.editing())
            return;
        svc_.copy_station_date();
        bindings_.read(dm.T_ReiseStation1);
        form->kunde->setFocus();
    });
    connect(form->st_from_trip, &QToolButton::clicked, this, [this] {
        if (!dm.T_ReiseStation1.editing())
            return;
        svc_.copy_trip_dates_to_station();
        bindings_.read(dm.T_ReiseStation1);
        form->kunde->setFocus();
    });
}

bool Controller::eventFilter(QObject* o, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return false;
    switch (e->type()) {
    case QEvent::FocusIn:
        focus_in(w);
        break;
    case QEvent::FocusOut:
        if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason)
            focus_out(w);
        break;
    case QEvent::KeyPress:
        return key_in_field(w, static_cast<QKeyEvent*>(e));
    default:
        break;
    }
    return false;
}

void Controller::focus_in(QWidget* w) {
    mark_focus(w, true, look_, look_.edit_colour);
}

void Controller::focus_out(QWidget* w) {
    mark_focus(w, false, look_, look_.edit_colour);
    if (!w->isEnabled())
        return;
    if (w == form->datum_von || w == form->datum_bis || w == form->st_datum_von ||
        w == form->st_datum_bis)
        date_left(w);
    else if (w == form->km_stand || w == form->km_stand_ende || w == form->entfernung ||
             w == form->entf_privat)
        odometer_left(w);
    else if (w == form->kunde)
        customer_chosen(true);
    else if (w == form->pkw)
        set_FahrzeugTyp(form->pkw->currentText());
    if (w == form->reiseziel || w == form->land || w == form->anlass)
        Post_n_Edit();
}

// ---------------------------------------------------------------- leaving fields

void Controller::date_left(QWidget* field) {
    guarded([&] {
        if (field == form->datum_von || field == form->datum_bis) {
            svc_.trip_dates_left(field == form->datum_bis);
            if (dm.T_ReiseStation1.editing())
                bindings_.read(dm.T_ReiseStation1);
        } else if (field == form->st_datum_bis) {
            svc_.station_end_left();
        } else {
            svc_.mark_stale(List::Countries);
        }
    });
    const QDate tv = dm.T_Reise1.as_date(u"Datum_von");
    rebuild_dropdowns(tv.isValid() ? tv : Clock::today());
}

void Controller::odometer_left(QWidget* field) {
    const Odometer which = field == form->km_stand        ? Odometer::Start
                           : field == form->km_stand_ende ? Odometer::End
                           : field == form->entfernung    ? Odometer::Distance
                                                          : Odometer::Private;
    guarded([&] { svc_.odometer_left(which); });
    bindings_.read(dm.T_ReiseStation1);
    if (field == form->entfernung)
        Post_n_Edit();
}

void Controller::percent_left() {
    svc_.percent_left();
    bindings_.read(dm.T_Reise1);
}

// ---------------------------------------------------------------- keys

bool Controller::key_in_field(QWidget* w, QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (w == form->st_bemerkung)
            return false; // line breaks in the remarks
        if (w == form->zeit_von) {
            if (form->datum_bis->isEnabled())
                form->datum_bis->setFocus();
        } else if (w == form->anz_abend) {
            cost->focus_first();
        } else if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->view()->isVisible()) {
            return false; // Enter chooses the entry of an open list
        }
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->view()->isVisible())
            return false;
        abbrechen();
        return true;
    }
    if (w == form->zeit_von || w == form->zeit_bis) {
        const QString t = e->text();
        if (t.size() == 1) {
            const QChar c = t[0];
            if (c == u',' || c == u'.' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                static_cast<QLineEdit*>(w)->insert(QStringLiteral(":"));
                if (auto* b = bindings_.find(w))
                    b->write();
                return true;
            }
        }
    }
    if (w == form->kunde || w == form->startort)
        return type_ahead(static_cast<QComboBox*>(w), e);
    return false;
}

bool Controller::type_ahead(QComboBox* box, QKeyEvent* e) {
    QLineEdit* le = box->lineEdit();
    if (!le || !box->isEnabled())
        return false;
    const bool backspace = e->key() == Qt::Key_Backspace;
    if (!backspace && e->text().isEmpty())
        return false;
    QStringList entries;
    for (int i = 0; i < box->count(); ++i)
        entries << box->itemText(i);
    const int sel_start = le->hasSelectedText() ? le->selectionStart() : -1;
    const int sel_len = le->hasSelectedText() ? int(le->selectedText().size()) : 0;
    const std::optional<TypedText> t =
        velunda::type_ahead(entries, le->text(), le->cursorPosition(), sel_start, sel_len,
                            backspace ? QString() : e->text());
    if (!t)
        return false;
    box->setEditText(t->text);
    if (t->completed)
        le->setSelection(int(t->text.size()), t->cursor - int(t->text.size()));
    else
        le->setCursorPosition(t->cursor);
    if (auto* b = bindings_.find(box))
        b->write();
    return true;
}

} // namespace velunda
