#pragma once

#include "cursor.h"

#include <QDateEdit>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velunda {

// A date picker that can be empty: the earliest date stands for "no date" and shows blank.
class DateField : public QDateEdit {
    Q_OBJECT
public:
    explicit DateField(QWidget* parent = nullptr);
    QDate value() const; // invalid when empty
    void set_value(const QDate& d);
    bool is_blank() const { return date() == minimumDate(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;
};

// Connects one widget to one field of a table object: the widget shows the field when the
// cursor moves or changes state, and an edit of the widget writes the field while the cursor is
// being edited or inserted. Display formats follow the German locale.
class Binding : public QObject {
    Q_OBJECT
public:
    enum class Kind { Text, Integer, Number, Money, Date, Time, Check, Combo, Memo, Display };

    Binding(Cursor& c, QString field, QWidget* w, Kind kind);
    Cursor& cursor() const { return *c_; }
    const QString& field() const { return field_; }
    void set_field(const QString& f) { field_ = f; }
    QWidget* widget() const { return w_; }
    Kind kind() const { return kind_; }

    void read();          // field -> widget
    void write();         // widget -> field (only while editing)
    QString text() const; // what the widget shows

    // Money display: decimals and suffix (" €").
    QString money_suffix;
    int decimals = 2;

private:
    void changed();

    Cursor* c_;
    QString field_;
    QPointer<QWidget> w_;
    Kind kind_;
    bool reading_ = false;
};

class Bindings {
public:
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

} // namespace velunda
