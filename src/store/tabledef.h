#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

namespace velunda {

enum class FieldType {
    AutoInc,
    Integer,
    String,
    Float,
    Currency,
    Date,
    Time,
    DateTime,
    Logical,
    Blob
};

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0; // characters, strings only
    bool required = false;
};

struct IndexDef {
    QString name;
    QString fields; // "A;B;C"
    bool primary = false;
    bool unique = false;
    QStringList field_list() const;
};

// Columns and indexes of one table; names are matched without regard to case.
struct TableDef {
    QString name;
    QVector<FieldDef> fields;
    QVector<IndexDef> indexes;

    int field_index(QStringView name) const; // -1 when unknown
    const FieldDef* field(QStringView name) const;
    const IndexDef* index(QStringView name) const;
    bool has_field(QStringView name) const { return field_index(name) >= 0; }
};

// Every failure of the table engine: SQLite's own text or one of ours, in German where ours.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text, int code = 0)
        : std::runtime_error(text.toStdString()), text_(text), code_(code) {}
    const QString& text() const { return text_; }
    int code() const { return code_; } // SQLite extended result code, 0 for our own errors
    bool is_key_violation() const;

private:
    QString text_;
    int code_;
};

// Thrown by a record event to abandon the operation silently; the operation returns false.
struct Abort {};
[[noreturn]] inline void abort_operation() {
    throw Abort{};
}

} // namespace velunda
