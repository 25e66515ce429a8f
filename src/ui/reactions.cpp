// Reactions of single entry fields: leaving dates, distances and percentages, keys, colours.
#include "base.h"
#include "controller.h"
#include "cost_panel.h"
#include "datamodule.h"
#include "expense_area.h"
#include "trip_form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStackedWidget>

namespace velunda {

namespace {
const QString kFehler = QStringLiteral("Fehler");

void set_base(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Base, c);
    p.setColor(QPalette::Inactive, QPalette::Base, c);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && !cb->isEditable()) {
        p.setColor(QPalette::Active, QPalette::Button, c);
        p.setColor(QPalette::Inactive, QPalette::Button, c);
    }
    w->setPalette(p);
    if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->lineEdit())
        cb->lineEdit()->setPalette(p);
}
} // namespace

void Controller::install_reactions() {
    QList<QWidget*> all = form->trip_fields() + form->station_fields();
    all << cost->vorschuss << cost->spesen_prozent << cost->km_prozent << cost->bemerkung
        << form->firmen_pkw << form->keine_spesen << form->ganztaegig << form->ue_pauschale
        << form->st_keine_spesen << cost->privat << cost->betrag_erhalten;
    for (QWidget* w : all)
        w->installEventFilter(this);
    connect(form->kunde, &QComboBox::activated, this, [this] { customer_chosen(false); });
    connect(form->pkw, &QComboBox::activated, this,
            [this] { set_FahrzeugTyp(form->pkw->currentText()); });
    connect(form->km_stand, &QLineEdit::textEdited, this, [this] { odometer_warnings = 0; });
    connect(form->km_stand_ende, &QLineEdit::textEdited, this, [this] { odometer_warnings = 0; });
    connect(form->trip_date_copy, &QToolButton::clicked, this, [this] {
        Cursor& r = dm.T_Reise1;
        if (!r.editing())
            return;
        r.set_value(u"Datum_bis", r.value(u"Datum_von"));
        bindings.read(r);
        form->zeit_bis->setFocus();
    });
    connect(form->st_date_copy, &QToolButton::clicked, this, [this] {
        Cursor& s = dm.T_ReiseStation1;
        if (!s.editing())
            return;
        s.set_value(u"Datum_bis", s.value(u"Datum_von"));
        bindings.read(s);
        form->kunde->setFocus();
    });
    connect(form->st_from_trip, &QToolButton::clicked, this, [this] {
        Cursor& s = dm.T_ReiseStation1;
        if (!s.editing())
            return;
        s.set_value(u"Datum_von", dm.T_Reise1.value(u"Datum_von"));
        s.set_value(u"Datum_bis", dm.T_Reise1.value(u"Datum_bis"));
        bindings.read(s);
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
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        QFont f = cb->font();
        f.setBold(true);
        cb->setFont(f);
        return;
    }
    if (focus_colour.isValid() && focus_colour != QColor(Qt::black) && w->isEnabled())
        set_base(w, focus_colour);
}

void Controller::focus_out(QWidget* w) {
    if (auto* cb = qobject_cast<QCheckBox*>(w)) {
        QFont f = cb->font();
        f.setBold(false);
        cb->setFont(f);
        return;
    }
    if (w->palette().color(QPalette::Active, QPalette::Base) == focus_colour)
        set_base(w, w == cost->spesen_prozent || w == cost->km_prozent ? computed_colour
                                                                       : edit_colour);
    if (!w->isEnabled())
        return;
    if (w == form->datum_von || w == form->datum_bis || w == form->st_datum_von ||
        w == form->st_datum_bis)
        date_left(w);
    else if (w == form->km_stand || w == form->km_stand_ende || w == form->entfernung ||
             w == form->entf_privat)
        odometer_left(w);
    else if (w == cost->spesen_prozent || w == cost->km_prozent)
        percent_left(w);
    else if (w == form->kunde)
        customer_chosen(true);
    else if (w == form->pkw)
        set_FahrzeugTyp(form->pkw->currentText());
    if (w == form->reiseziel || w == form->land || w == form->anlass)
        Post_n_Edit(w);
}

// ---------------------------------------------------------------- leaving fields

void Controller::date_left(QWidget* field) {
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    const QDate tv = r.as_date(u"Datum_von"), tb = r.as_date(u"Datum_bis");
    if (field == form->datum_bis && tv.isValid() && tb.isValid() && tv > tb)
        port.message(kFehler, QStringLiteral("Bitte prüfen Sie Ihre Eingabe der Reisedaten.\r\nDas "
                                             "Reiseende kann nicht vor dem Beginn liegen."));
    if ((field == form->datum_von || field == form->datum_bis) && s.editing()) {
        Cursor probe(dm.engine);
        probe.set_path(s.path());
        probe.set_filter(s.filter());
        probe.open();
        if (probe.is_empty() || probe.is_null(u"auton")) {
            s.set_value(u"Datum_von", r.value(u"Datum_von"));
            s.set_value(u"Datum_bis", r.value(u"Datum_bis"));
            bindings.read(s);
        }
    }
    if (field == form->st_datum_bis && s.is_open()) {
        const QDate sv = s.as_date(u"Datum_von"), sb = s.as_date(u"Datum_bis");
        QString name;
        if (sv.isValid() && (sv < tv || sv > tb))
            name = QStringLiteral("Reisestation Beginn");
        if (sb.isValid() && (sb < tv || sb > tb))
            name = QStringLiteral("Reisestation Ende");
        if (!name.isEmpty())
            port.message(kFehler, QStringLiteral("Bitte prüfen Sie Ihre Eingabe im Feld '") + name +
                                      QStringLiteral("'\r\nDas Datum liegt außerhalb des "
                                                     "Reisezeitraums."));
    }
    countries_stale = true;
    rebuild_dropdowns(tv.isValid() ? tv : Clock::today());
}

void Controller::odometer_left(QWidget* field) {
    Cursor& s = dm.T_ReiseStation1;
    if (!s.is_open())
        return;
    auto warn = [this](const QString& text) {
        if (odometer_warnings == 0)
            port.message(kAppTitle, text);
        ++odometer_warnings;
    };
    auto val = [&](const char* f) { return s.value(QString::fromLatin1(f)); };
    const QVariant sv = val("km-Stand"), tv = val("km-Stand_Ende");
    if (sv.isValid() && tv.isValid()) {
        if (tv.toInt() < sv.toInt())
            warn(QStringLiteral("Kilometerstand ist am Ende der Reise kleiner als am Anfang? Bitte "
                                "überprüfen."));
        else if (tv.toInt() == sv.toInt())
            warn(QStringLiteral("Kilometerstand ist am Ende der Reise gleich dem am Anfang? Bitte "
                                "überprüfen."));
    }
    const bool was_browse = !s.editing();
    if (was_browse && !s.edit())
        return;
    const QVariant ent = val("Entfernung"), priv = val("Entfernung_Privat");
    const int e = ent.toInt(), p = priv.toInt();
    if (sv.isValid() && tv.isValid() && !ent.isValid())
        s.set_value(u"Entfernung", tv.toInt() - sv.toInt());
    else if (sv.isValid() && !tv.isValid() && (ent.isValid() || priv.isValid()))
        s.set_value(u"km-Stand_Ende", sv.toInt() + e + p);
    else if (!sv.isValid() && tv.isValid() && (ent.isValid() || priv.isValid()))
        s.set_value(u"km-Stand", tv.toInt() - e - p);
    {
        const QVariant s2 = val("km-Stand"), t2 = val("km-Stand_Ende"), e2 = val("Entfernung"),
                       p2 = val("Entfernung_Privat");
        if (s2.isValid() && t2.isValid() && e2.isValid() && p2.toInt() == 0 &&
            (t2.toInt() - s2.toInt()) - e2.toInt() > 0)
            s.set_value(u"Entfernung_Privat", (t2.toInt() - s2.toInt()) - e2.toInt());
    }
    if (field == form->entfernung || field == form->entf_privat) {
        const QVariant s2 = val("km-Stand"), t2 = val("km-Stand_Ende");
        if (s2.isValid() && t2.isValid() &&
            val("Entfernung").toInt() + val("Entfernung_Privat").toInt() != t2.toInt() - s2.toInt())
            warn(QStringLiteral("Der Kilometerstand am Anfang und am Ende stimmt nicht\r\nmit den "
                                "angegebenen Entfernungen überein. Bitte überprüfen."));
    }
    bindings.read(s);
    if (was_browse) {
        try {
            s.post();
        } catch (const DbError& e) {
            port.error(e.text());
        }
    }
    if (field == form->entfernung)
        Post_n_Edit(field);
}

void Controller::percent_left(QWidget*) {
    // negative shares make no sense for either percentage
    Cursor& r = dm.T_Reise1;
    if (!r.editing())
        return;
    if (!r.is_null(u"Spesen_Prozent") && r.as_int(u"Spesen_Prozent") < 0)
        r.set_value(u"Spesen_Prozent", 0);
    if (!r.is_null(u"km_Prozent") && r.as_float(u"km_Prozent") < 0)
        r.set_value(u"km_Prozent", 0.0);
    bindings.read(r);
}

// ---------------------------------------------------------------- keys

bool Controller::key_in_field(QWidget* w, QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (w == cost->bemerkung || w == form->st_bemerkung)
            return false; // line breaks in the remarks
        if (w == form->zeit_von) {
            if (form->datum_bis->isEnabled())
                form->datum_bis->setFocus();
        } else if (w == form->anz_abend) {
            if (cost->vorschuss->isEnabled())
                cost->vorschuss->setFocus();
        } else if (w == cost->privat) {
            if (form->entfernung->isEnabled())
                form->datum_von->setFocus();
            else
                w->nextInFocusChain()->setFocus();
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
                if (auto* b = bindings.find(w))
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
    const QString ch = e->text();
    if (!backspace && (ch.isEmpty() || !ch[0].isPrint()))
        return false;
    QString text = le->text();
    int pos = le->cursorPosition();
    if (le->hasSelectedText()) {
        const int start = le->selectionStart();
        text.remove(start, le->selectedText().size());
        pos = start;
        if (!backspace) {
            text.insert(pos, ch);
            ++pos;
        }
    } else if (backspace) {
        if (pos > 0) {
            text.remove(pos - 1, 1);
            --pos;
        }
    } else {
        text.insert(pos, ch);
        ++pos;
    }
    const QString typed = text.left(pos);
    if (backspace) {
        // Backspace deletes, the completed part first; it never completes again
        box->setEditText(text);
        le->setCursorPosition(pos);
        if (auto* b = bindings.find(box))
            b->write();
        return true;
    }
    if (typed.isEmpty())
        return false;
    for (int i = 0; i < box->count(); ++i) {
        const QString entry = box->itemText(i);
        if (entry.startsWith(typed, Qt::CaseInsensitive)) {
            box->setEditText(entry);
            le->setSelection(entry.size(), typed.size() - entry.size());
            if (auto* b = bindings.find(box))
                b->write();
            return true;
        }
    }
    return false;
}

} // namespace velunda
