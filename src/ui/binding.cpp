/*
 * Turns typed text into field values and field values back into widget text, using German number
 * and date forms. DateField is a line edit that takes compact date forms and offers a calendar
 * popup. The free functions parse and format numbers, dates and times, and build the message for
 * refused input. A Binding ties one widget to one cursor field: read() fills the widget, and
 * widget signals call write() while the cursor is editing. Its event filter notes the field's
 * value when the widget gets the focus, and it queues a refusal when the focus leaves with
 * unparsable text pending. Bindings owns every Binding and installs each non-display one as its
 * widget's event filter.
 */
#include "binding.h"

#include "base.h"
#include "userport.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace velunda {

DateField::DateField(QWidget* parent) : QLineEdit(parent) {
    // Ten characters is exactly the length of the long form, such as "30.11.2026", so pasting
    // anything longer is cut off.
    setMaxLength(10);
    // The trailing action and Alt+Down in keyPressEvent both lead to open_calendar.
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), TrailingPosition);
    pick->setToolTip(QStringLiteral("Kalender (Alt+Pfeil nach unten)"));
    connect(pick, &QAction::triggered, this, &DateField::open_calendar);
}

// The forms are tried in a fixed order. For example, "30112026" matches the eight-digit branch and
// gives 30 Nov 2026. "3.11.2026" matches "d.M.yyyy". "3.11.26" fails that, is 7 characters long,
// and falls through to the two-digit year form.
QDate DateField::parse_date_input(const QString& text) {
    const QString t = text.trimmed();
    // Only a run of exactly eight digits takes the compact form, so "30.11.26", which is also
    // eight characters, goes on to the dotted forms.
    if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); }))
        return QDate::fromString(t, QStringLiteral("ddMMyyyy"));
    // "d.M.yyyy" takes one or two digits for day and month
    QDate d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    // The two-digit year is only tried on short text, so a nine-character slip such as "30.11.202"
    // stays invalid instead of being read as a two-digit year.
    if (!d.isValid() && t.size() <= 8) {
        d = QDate::fromString(t, QStringLiteral("d.M.yy"));
        // Qt reads "yy" as a year from 1900 to 1999, so this moves such dates into 2000–2099. For
        // example, "3.11.26" becomes 3 Nov 2026.
        if (d.isValid() && d.year() < 2000)
            d = d.addYears(100);
    }
    return d;
}

void DateField::set_value(const QDate& d) {
    // setText neither emits textEdited nor dateChanged, so read() can fill the field without the
    // binding writing it back.
    setText(format_date(d));
}

void DateField::setDate(const QDate& d) {
    // Unlike set_value, this signals a user choice: Binding connects dateChanged to changed(),
    // which writes the field.
    set_value(d);
    emit dateChanged(d);
}

void DateField::keyPressEvent(QKeyEvent* e) {
    // Alt+Down is consumed here and never reaches QLineEdit.
    if (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) {
        open_calendar();
        return;
    }
    const QString t = e->text();
    // The comma counts as a date character because it is turned into a point below.
    const bool date_char = t.size() == 1 && (t[0].isDigit() || t[0] == u'.' || t[0] == u',');
    if (!isReadOnly() && date_char) {
        // a date is typed whole: the first key, wherever the cursor stands, starts a new one
        if (!typing_ && !hasSelectedText())
            selectAll();
        // From here on, further keys extend the text instead of replacing it, until focusInEvent
        // clears the flag.
        typing_ = true;
        if (t[0] == u',') { // the point of the number pad
            // The same key event is replayed as a period, with its type and modifiers, so
            // QLineEdit inserts "." where a "," was typed.
            QKeyEvent point(e->type(), Qt::Key_Period, e->modifiers(), QStringLiteral("."));
            QLineEdit::keyPressEvent(&point);
            return;
        }
    } else if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
        // Deleting also starts an edit, so a digit typed after Backspace is added to the remaining
        // text instead of selecting it all again.
        typing_ = true;
    }
    // Other keys, letters included, reach QLineEdit unchanged; text that is no date is refused
    // later by the binding, not blocked here.
    QLineEdit::keyPressEvent(e);
}

void DateField::focusInEvent(QFocusEvent* e) {
    // Each new visit to the field starts fresh, so the first date key replaces whatever the field
    // shows.
    typing_ = false;
    QLineEdit::focusInEvent(e);
}

void DateField::focusOutEvent(QFocusEvent* e) {
    // a date typed in a short form is shown in the long one
    if (const QDate d = value(); d.isValid())
        set_value(d);
    // The text is rewritten through set_value before the base handler runs, so the signal-free
    // set_value leaves no textEdited behind.
    QLineEdit::focusOutEvent(e);
}

void DateField::open_calendar() {
    // Read-only or disabled fields ignore both the button and Alt+Down.
    if (isReadOnly() || !isEnabled())
        return;
    // The popup is built once, on first use, as a child of the field, and is reused afterwards.
    // Qt::Popup makes it close on a click elsewhere.
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setObjectName(objectName() + QStringLiteral("Calendar"));
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->setLocale(de());
        calendar_->setFirstDayOfWeek(Qt::Monday);
        calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // Focus returns to the field before setDate, so focusInEvent resets typing_, and the
        // dateChanged emitted by setDate makes the binding write the chosen date.
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            calendar_->hide();
            setFocus();
            setDate(d);
        });
        // Signal-to-signal connection: Enter or a double click on a day (activated) goes through
        // the same handler as a single click.
        connect(calendar_, &QCalendarWidget::activated, calendar_, &QCalendarWidget::clicked);
    }
    const QDate shown = value();
    // When the field's text is empty or no date, the calendar opens on today.
    calendar_->setSelectedDate(shown.isValid() ? shown : Clock::today());
    // A popup is a top-level window, so the field's bottom-left corner is mapped to screen
    // coordinates to place the calendar just below it.
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
    calendar_->setFocus();
}

QString money_text(const QVariant& v, int decimals) {
    // An invalid variant means a null field, which is shown as empty text instead of "0,00".
    if (!v.isValid())
        return {};
    // Fixed notation with the German locale: for example, 1234.5 with 2 decimals gives "1.234,50".
    return de().toString(v.toDouble(), 'f', decimals);
}

double parse_number(const QString& text, bool* ok) {
    const QString t = text.trimmed();
    bool good = false;
    // The German locale takes "12,5" as 12.5 and "1.234" as 1234, because a point before three
    // digits is a group separator.
    double d = de().toDouble(t, &good);
    // a point without a comma is read as a decimal point when it is no thousands point ("12.5")
    if (!good && !t.contains(u','))
        d = QLocale::c().toDouble(t, &good);
    if (ok)
        *ok = good;
    // Failure returns 0.0, which cannot be told from a real zero, so callers must read ok.
    return good ? d : 0.0;
}

QVariant parse_input(FieldType type, const QString& text, bool* ok) {
    const QString t = text.trimmed();
    bool good = true;
    QVariant v;
    // Empty or blank text leaves v invalid with good still true: a cleared field is accepted as
    // null.
    if (!t.isEmpty()) {
        switch (type) {
        case FieldType::Integer:
        case FieldType::AutoInc: {
            // The German locale comes first so that grouped input such as "1.200" gives 1200;
            // plain QString::toInt is the fallback.
            int n = de().toInt(t, &good);
            if (!good)
                n = t.toInt(&good);
            v = n;
            break;
        }
        case FieldType::Float:
        case FieldType::Currency:
            v = parse_number(t, &good);
            break;
        case FieldType::Date:
        // DateTime fields take only the date; the variant holds a QDate without a time.
        case FieldType::DateTime: {
            const QDate d = DateField::parse_date_input(t);
            good = d.isValid();
            v = d;
            break;
        }
        case FieldType::Time: {
            const QTime tm = parse_time(t);
            good = tm.isValid();
            v = tm;
            break;
        }
        default:
            // Text fields keep the untrimmed original, so leading and trailing spaces are stored
            // as typed.
            v = text;
        }
    }
    if (ok)
        *ok = good;
    // A failure also returns an invalid variant, like empty input, so only ok tells the two apart.
    return good ? v : QVariant();
}

QString refusal_text(const QString& caption, FieldType type, const QString& text) {
    QString expected;
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        expected = QStringLiteral("eine ganze Zahl, z. B. 120");
        break;
    case FieldType::Float:
        expected = QStringLiteral("eine Zahl, z. B. 12,5");
        break;
    case FieldType::Currency:
        expected = QStringLiteral("ein Betrag ohne Währungszeichen, z. B. 12,50");
        break;
    case FieldType::Date:
    case FieldType::DateTime:
        expected = QStringLiteral("ein Datum in der Form TT.MM.JJJJ, z. B. 30.11.2026");
        break;
    case FieldType::Time:
        expected = QStringLiteral("eine Uhrzeit in der Form hh:mm, z. B. 17:30");
        break;
    default:
        expected = QStringLiteral("ein Text");
    }
    // The "\r\n" line break is turned into "\n" by BoxPort::message before the box shows it.
    return QStringLiteral("Im Feld \"%1\" ist \"%2\" nicht zulässig.\r\nErwartet wird %3.")
        .arg(caption, text.trimmed(), expected);
}

// port is a pointer to the port pointer, so a port assigned to Bindings::port after the binding
// exists is still reached in refuse().
Binding::Binding(Cursor& c, QString field, QWidget* w, Kind kind, UserPort* const* port)
    : c_(&c), field_(std::move(field)), w_(w), kind_(kind), port_(port) {
    // DateField is tested first because it is also a QLineEdit. Its dateChanged covers calendar
    // choices, which emit no textEdited.
    if (auto* df = qobject_cast<DateField*>(w)) {
        connect(df, &QLineEdit::textEdited, this, &Binding::changed);
        connect(df, &DateField::dateChanged, this, &Binding::changed);
    } else if (auto* le = qobject_cast<QLineEdit*>(w))
        connect(le, &QLineEdit::textEdited, this, &Binding::changed);
    else if (auto* cb = qobject_cast<QCheckBox*>(w))
        connect(cb, &QCheckBox::toggled, this, &Binding::changed);
    else if (auto* co = qobject_cast<QComboBox*>(w)) {
        connect(co, &QComboBox::currentIndexChanged, this, &Binding::changed);
        // For an editable combo, typed text also writes, not only picking an item from the list.
        if (co->isEditable())
            connect(co, &QComboBox::editTextChanged, this, &Binding::changed);
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w))
        connect(pt, &QPlainTextEdit::textChanged, this, &Binding::changed);
}

void Binding::changed() {
    // setChecked, setCurrentIndex and setPlainText inside read() emit the signals connected above;
    // without this guard, each read would write the value straight back into the cursor.
    if (!reading_)
        write();
}

QString Binding::caption() const {
    // The name is looked up in order: the accessible name, then the text of a label in the same
    // window whose buddy is this widget, then the field name. For example, the label "&Datum\nvon"
    // gives "Datum von".
    if (!w_)
        return field_;
    if (!w_->accessibleName().isEmpty())
        return w_->accessibleName();
    for (QLabel* l : w_->window()->findChildren<QLabel*>())
        if (l->buddy() == w_)
            return l->text().remove(u'&').replace(u'\n', u' ').trimmed();
    return field_;
}

bool Binding::eventFilter(QObject* o, QEvent* e) {
    // The filter never consumes an event. It ignores other objects, and it ignores the focus
    // changes caused by refuse() itself while refusing_ is set.
    if (o != w_ || refusing_)
        return false;
    // The value is only taken while nothing is pending, so returning to the field after a refusal
    // keeps the value from before the refused typing.
    if (e->type() == QEvent::FocusIn && pending_.isEmpty()) {
        // Outside editing, the field cannot be written, so there is nothing to restore and the
        // value is not kept.
        has_before_ = c_->is_open() && c_->editing();
        before_ = has_before_ ? c_->value(field_) : QVariant();
    }
    // text the field cannot take is refused where it was typed, once the field is left
    if (e->type() == QEvent::FocusOut && !pending_.isEmpty()) {
        // The flag stops the focus events caused by refuse() from queuing a second refusal.
        refusing_ = true;
        // A zero-delay timer runs refuse() after the focus has moved and after the handlers for
        // leaving the field, which may call read() and overwrite the widget text.
        QTimer::singleShot(0, this, &Binding::refuse);
    }
    return false;
}

void Binding::refuse() {
    auto* le = qobject_cast<QLineEdit*>(w_);
    // If the text was corrected, or the cursor was stored or cancelled in the meantime, the
    // refusal is dropped and the state is reset.
    if (pending_.isEmpty() || !le || !c_->is_open() || !c_->editing()) {
        pending_.clear();
        refusing_ = false;
        return;
    }
    const int fi = c_->field_index(field_);
    // Without a port, no message is shown, but the text is still put back below.
    if (port_ && *port_)
        (*port_)->message(QStringLiteral("Fehler"),
                          refusal_text(caption(), c_->def().fields[fi].type, pending_),
                          Buttons::Ok);
    // back where it was typed, to be corrected
    le->setFocus(Qt::OtherFocusReason);
    // read() may have replaced the widget text with the field's old value meanwhile. setText
    // brings the refused text back without emitting textEdited, so pending_ and invalid() stay
    // set.
    le->setText(pending_);
    le->selectAll();
    refusing_ = false;
}

QString Binding::text() const {
    if (auto* le = qobject_cast<QLineEdit*>(w_))
        return le->text();
    if (auto* co = qobject_cast<QComboBox*>(w_))
        return co->currentText();
    if (auto* pt = qobject_cast<QPlainTextEdit*>(w_))
        return pt->toPlainText();
    if (auto* l = qobject_cast<QLabel*>(w_))
        return l->text();
    if (auto* cb = qobject_cast<QCheckBox*>(w_))
        return cb->isChecked() ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

void Binding::read() {
    if (!w_ || !c_->is_open())
        return;
    reading_ = true;
    // While the cursor is still editing, pending text is kept, so refuse() can still show it after
    // this read.
    if (!c_->editing())
        pending_.clear(); // stored or cancelled: nothing typed is waiting any more
    const QVariant v = c_->value(field_);
    // a text longer than its column cannot be typed
    if (auto* le = qobject_cast<QLineEdit*>(w_)) {
        // Only String fields with a positive size cap the length. Other types, and sizes of zero
        // or less, leave the widget's limit as it is.
        const FieldDef& fd = c_->def().fields[c_->field_index(field_)];
        if (fd.type == FieldType::String && fd.size > 0)
            le->setMaxLength(fd.size);
    } else if (auto* co = qobject_cast<QComboBox*>(w_); co && co->lineEdit()) {
        const FieldDef& fd = c_->def().fields[c_->field_index(field_)];
        if (fd.type == FieldType::String && fd.size > 0)
            co->lineEdit()->setMaxLength(fd.size);
    }
    switch (kind_) {
    case Kind::Text:
    case Kind::Integer:
        if (auto* le = qobject_cast<QLineEdit*>(w_))
            le->setText(v.isValid() ? v.toString() : QString());
        break;
    case Kind::Number:
        if (auto* le = qobject_cast<QLineEdit*>(w_))
            le->setText(v.isValid()
                            ? de().toString(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                            : QString());
        break;
    case Kind::Money:
        if (auto* le = qobject_cast<QLineEdit*>(w_))
            le->setText(money_text(v, decimals));
        break;
    case Kind::Display:
        if (auto* l = qobject_cast<QLabel*>(w_)) {
            QString t;
            if (v.isValid()) {
                switch (c_->def().fields[c_->field_index(field_)].type) {
                case FieldType::Currency:
                    // Display labels format by the field's own type. Only Currency gets
                    // money_suffix appended, and DateTime shows only its date.
                    t = money_text(v, decimals) + money_suffix;
                    break;
                case FieldType::Float:
                    t = de().toString(v.toDouble(), 'f', decimals);
                    break;
                case FieldType::DateTime:
                    t = format_date(v.toDateTime().date());
                    break;
                default:
                    t = c_->as_string(field_);
                }
            }
            l->setText(t);
        }
        break;
    case Kind::Date:
        if (auto* d = qobject_cast<DateField*>(w_))
            d->set_value(v.toDate());
        break;
    case Kind::Time:
        if (auto* le = qobject_cast<QLineEdit*>(w_))
            le->setText(format_time(v.toTime()));
        break;
    case Kind::Check:
        if (auto* cb = qobject_cast<QCheckBox*>(w_))
            cb->setChecked(v.toBool());
        break;
    case Kind::Combo:
        if (auto* co = qobject_cast<QComboBox*>(w_)) {
            const QString s = v.toString();
            // A match on item data comes first. A match on the item text is only tried for
            // non-editable combos, because editable ones show the stored text anyway.
            int i = co->findData(s);
            if (i < 0 && !co->isEditable())
                i = co->findText(s);
            if (co->isEditable()) {
                // The index may be -1 here; the edit text set afterwards still shows the stored
                // value.
                co->setCurrentIndex(i);
                co->setEditText(s);
            } else {
                if (i < 0 && !s.isEmpty()) {
                    // a stored value the list does not offer (any more) is still shown
                    co->addItem(s, s);
                    i = co->count() - 1;
                }
                co->setCurrentIndex(i);
            }
        }
        break;
    case Kind::Memo:
        if (auto* pt = qobject_cast<QPlainTextEdit*>(w_)) {
            // Memo fields stored as bytes are decoded as UTF-8; any other type goes through
            // toString.
            const QString s = v.typeId() == QMetaType::QByteArray
                                  ? QString::fromUtf8(v.toByteArray())
                                  : v.toString();
            // The text is only replaced when it differs, because setPlainText resets the cursor
            // and scroll position.
            if (pt->toPlainText() != s)
                pt->setPlainText(s);
        }
        break;
    }
    reading_ = false;
}

void Binding::write() {
    // Outside editing, or for a Display label, nothing is written.
    if (!w_ || !c_->is_open() || !c_->editing() || kind_ == Kind::Display)
        return;
    QVariant v;
    const QString t = text();
    switch (kind_) {
    case Kind::Text:
    case Kind::Memo:
        // Empty text is written as null, not as an empty string.
        if (!t.isEmpty())
            v = t;
        break;
    case Kind::Integer:
    case Kind::Number:
    case Kind::Money:
    case Kind::Date:
    case Kind::Time: {
        // what is not (yet) a value of the field leaves the field as it was
        bool ok = false;
        v = parse_input(c_->def().fields[c_->field_index(field_)].type, t, &ok);
        // pending_ holds the refused text until a later keystroke parses or the refusal runs.
        pending_ = ok ? QString() : t;
        if (!ok) {
            // nothing of a refused text stays: the field keeps what it held before typing
            if (has_before_ && c_->value(field_) != before_)
                c_->set_value(field_, before_);
            return;
        }
        break;
    }
    case Kind::Check:
        // The cast relies on the Kind passed to Bindings::add matching the widget class: Check
        // needs a QCheckBox and Combo a QComboBox.
        v = static_cast<QCheckBox*>(w_.data())->isChecked();
        break;
    case Kind::Combo: {
        auto* co = static_cast<QComboBox*>(w_.data());
        if (co->isEditable()) {
            if (!co->currentText().isEmpty())
                v = co->currentText();
        } else if (co->currentIndex() >= 0) {
            v = co->currentData();
            if (!v.isValid())
                v = co->currentText();
        }
        break;
    }
    case Kind::Display:
        return;
    }
    // An invalid v writes null into the field.
    c_->set_value(field_, v);
}

Binding* Bindings::add(Cursor& c, const QString& field, QWidget* w, Binding::Kind kind) {
    // The address of the port member is passed, so every binding sees a later assignment to port.
    // unique_ptr keeps the returned pointer valid as the vector grows.
    items_.push_back(std::make_unique<Binding>(c, field, w, kind, &port));
    // Display bindings only read and never refuse input, so they need no event filter.
    if (kind != Binding::Kind::Display)
        w->installEventFilter(items_.back().get());
    return items_.back().get();
}

void Bindings::read_all() {
    for (auto& b : items_)
        b->read();
}

void Bindings::read(const Cursor& c) {
    for (auto& b : items_)
        if (&b->cursor() == &c)
            b->read();
}

Binding* Bindings::find(QWidget* w) const {
    for (auto& b : items_)
        if (b->widget() == w)
            return b.get();
    return nullptr;
}

Binding* Bindings::find(const QString& field) const {
    for (auto& b : items_)
        if (b->field().compare(field, Qt::CaseInsensitive) == 0)
            return b.get();
    return nullptr;
}

} // namespace velunda
