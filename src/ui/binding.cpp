#include "binding.h"

#include "base.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velunda {

namespace {
const QDate kBlankDate(1900, 1, 1);
}

DateField::DateField(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kBlankDate);
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setLocale(de());
    calendarWidget()->setLocale(de());
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    setDate(kBlankDate);
    setKeyboardTracking(true);
}

QDate DateField::value() const {
    return is_blank() ? QDate() : date();
}

void DateField::set_value(const QDate& d) {
    setDate(d.isValid() ? d : kBlankDate);
}

void DateField::keyPressEvent(QKeyEvent* e) {
    // Delete on a whole selection empties the date.
    if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && !isReadOnly() &&
        lineEdit()->selectedText() == lineEdit()->text()) {
        setDate(kBlankDate);
        return;
    }
    // A digit typed into an empty date starts one: it takes the place of the day.
    if (is_blank() && !isReadOnly() && !e->text().isEmpty() && e->text()[0].isDigit()) {
        setDate(Clock::today());
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    QDateEdit::keyPressEvent(e);
}

bool DateField::event(QEvent* e) {
    // Tab leaves the date from any of its parts, as in every other field of the form; the
    // arrow keys and the separator move between day, month and year.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QWidget::focusNextPrevChild(k->key() == Qt::Key_Tab &&
                                        !(k->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDateEdit::event(e);
}

QString money_text(const QVariant& v, int decimals) {
    if (!v.isValid())
        return {};
    return de().toString(v.toDouble(), 'f', decimals);
}

double parse_number(const QString& text, bool* ok) {
    QString t = text.trimmed();
    bool good = false;
    double d = de().toDouble(t, &good);
    if (!good) {
        QString u = t;
        u.remove(u'.');
        u.replace(u',', u'.');
        d = u.toDouble(&good);
        if (!good)
            d = t.toDouble(&good);
    }
    if (ok)
        *ok = good;
    return good ? d : 0.0;
}

Binding::Binding(Cursor& c, QString field, QWidget* w, Kind kind)
    : c_(&c), field_(std::move(field)), w_(w), kind_(kind) {
    if (auto* le = qobject_cast<QLineEdit*>(w))
        connect(le, &QLineEdit::textEdited, this, &Binding::changed);
    else if (auto* de_ = qobject_cast<DateField*>(w))
        connect(de_, &QDateEdit::dateChanged, this, &Binding::changed);
    else if (auto* cb = qobject_cast<QCheckBox*>(w))
        connect(cb, &QCheckBox::toggled, this, &Binding::changed);
    else if (auto* co = qobject_cast<QComboBox*>(w)) {
        connect(co, &QComboBox::currentIndexChanged, this, &Binding::changed);
        if (co->isEditable())
            connect(co, &QComboBox::editTextChanged, this, &Binding::changed);
    } else if (auto* pt = qobject_cast<QPlainTextEdit*>(w))
        connect(pt, &QPlainTextEdit::textChanged, this, &Binding::changed);
}

void Binding::changed() {
    if (!reading_)
        write();
}

QString Binding::text() const {
    if (auto* le = qobject_cast<QLineEdit*>(w_))
        return le->text();
    if (auto* d = qobject_cast<DateField*>(w_))
        return d->is_blank() ? QString() : d->text();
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
    const QVariant v = c_->value(field_);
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
            int i = co->findData(s);
            if (i < 0 && !co->isEditable())
                i = co->findText(s);
            if (co->isEditable()) {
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
            const QString s = v.typeId() == QMetaType::QByteArray
                                  ? QString::fromUtf8(v.toByteArray())
                                  : v.toString();
            if (pt->toPlainText() != s)
                pt->setPlainText(s);
        }
        break;
    }
    reading_ = false;
}

void Binding::write() {
    if (!w_ || !c_->is_open() || !c_->editing() || kind_ == Kind::Display)
        return;
    QVariant v;
    const QString t = text();
    switch (kind_) {
    case Kind::Text:
    case Kind::Memo:
        if (!t.isEmpty())
            v = t;
        break;
    case Kind::Integer: {
        bool ok = false;
        const int n = t.trimmed().toInt(&ok);
        if (ok)
            v = n;
        break;
    }
    case Kind::Number:
    case Kind::Money: {
        bool ok = false;
        const double d = parse_number(t, &ok);
        if (ok)
            v = d;
        break;
    }
    case Kind::Date:
        v = static_cast<DateField*>(w_.data())->value();
        if (!v.toDate().isValid())
            v = QVariant();
        break;
    case Kind::Time: {
        const QTime tm = parse_time(t);
        if (tm.isValid())
            v = tm;
        break;
    }
    case Kind::Check:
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
    c_->set_value(field_, v);
}

Binding* Bindings::add(Cursor& c, const QString& field, QWidget* w, Binding::Kind kind) {
    items_.push_back(std::make_unique<Binding>(c, field, w, kind));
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
