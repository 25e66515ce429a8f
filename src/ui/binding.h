#pragma once

#include "cursor.h"

#include <QDate>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace velunda {

class UserPort;

// A date typed as text ("30.11.2026", "3.11.2026", "30112026") or chosen from a calendar
// (Alt+Down or the button at its end). Empty text is no date. What is typed counts once it is a
// whole date; the binding refuses anything else when the field is left.
class DateField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);
    QDate value() const { return parse_date_input(text()); } // invalid when empty or no date
    void set_value(const QDate& d);
    bool is_blank() const { return text().trimmed().isEmpty(); }
    QDate date() const { return value(); }
    void setDate(const QDate& d); // as a choice of the user: dateChanged follows

    // The forms a typed date may take; invalid for anything else.
    static QDate parse_date_input(const QString& text);

signals:
    void dateChanged(const QDate& d);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void open_calendar();
    QCalendarWidget* calendar_ = nullptr;
    bool typing_ = false; // an edit has begun since the field got the focus
};

// Connects one widget to one field of a table object: the widget shows the field when the
// cursor moves or changes state, and an edit of the widget writes the field while the cursor is
// being edited or inserted. Display formats follow the German locale.
class Binding : public QObject {
    Q_OBJECT
public:
    enum class Kind { Text, Integer, Number, Money, Date, Time, Check, Combo, Memo, Display };

    Binding(Cursor& c, QString field, QWidget* w, Kind kind, UserPort* const* port = nullptr);
    Cursor& cursor() const { return *c_; }
    const QString& field() const { return field_; }
    void set_field(const QString& f) { field_ = f; }
    QWidget* widget() const { return w_; }
    Kind kind() const { return kind_; }

    void read();          // field -> widget
    void write();         // widget -> field (only while editing)
    QString text() const; // what the widget shows
    // The widget holds text its field cannot take; it is refused when the field is left.
    bool invalid() const { return !pending_.isEmpty(); }
    // The field's name as the user reads it beside the widget.
    QString caption() const;

    // Money display: decimals and suffix (" €").
    QString money_suffix;
    int decimals = 2;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void changed();
    void refuse();

    Cursor* c_;
    QString field_;
    QPointer<QWidget> w_;
    Kind kind_;
    UserPort* const* port_;
    bool reading_ = false;
    QVariant before_; // the field's value when the widget got the focus
    bool has_before_ = false;
    // Text typed that the field cannot take. It outlives the reactions to leaving the field,
    // which read the fields again, and is refused once the focus has settled.
    QString pending_;
    bool refusing_ = false;
};

class Bindings {
public:
    // Where refused input is told; the window sets it.
    UserPort* port = nullptr;
    Binding* add(Cursor& c, const QString& field, QWidget* w, Binding::Kind kind);
    void read_all();
    void read(const Cursor& c);
    Binding* find(QWidget* w) const;
    Binding* find(const QString& field) const;
    const std::vector<std::unique_ptr<Binding>>& all() const { return items_; }

private:
    std::vector<std::unique_ptr<Binding>> items_;
};

// Money in the German form with two decimals ("1.234,50"); empty for an empty value.
QString money_text(const QVariant& v, int decimals = 2);
// Parses a German number ("1.234,5" or "1234.5"); ok false when it is none.
double parse_number(const QString& text, bool* ok);
// Text typed into a field of the given type as its value; empty text is an empty value. ok false
// when the text is none of the forms the type takes.
QVariant parse_input(FieldType type, const QString& text, bool* ok);
// The message that refuses `text` typed into the field named `caption`.
QString refusal_text(const QString& caption, FieldType type, const QString& text);

} // namespace velunda
