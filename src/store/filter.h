#pragma once

#include "tabledef.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace velunda {

// A filter expression compiled to an SQL condition with bound parameters.
struct CompiledFilter {
    struct Param {
        FieldType type;
        QVariant value;
    };
    QString sql; // empty: no condition
    QVector<Param> params;
    QStringList columns; // the columns it reads
};

// What texts of one shape (the same expression with other values) share: the SQL and where
// each parameter comes from, a value of the text or a constant.
struct FilterTemplate {
    struct Slot {
        int literal = -1; // the text's value by position; -1: `fixed`
        const FieldDef* against = nullptr;
        bool numeric = false;
        CompiledFilter::Param fixed;
    };
    QString sql;
    QVector<Slot> parts;
    QStringList columns;
};

// The shape of a filter text (its values left out) and its values in order; false when the text
// is not read that way (a syntax error): it is then compiled alone.
bool filter_shape(const QString& expr, QString& shape, QStringList& values);
// The filter of a text whose shape `t` was made from; false when a value does not fit its
// column (compiling the text gives the message).
bool fill_filter(const FilterTemplate& t, const QStringList& values, CompiledFilter& out);

// Parses a filter expression over the columns of `def`:
//   comparisons = <> < <= > >=, "is [not] null", "= null", "<> null", and, or, not, parentheses,
//   quoted literals ('' is a quote), numbers, column names (also hyphenated: km-Stand).
// Literals take the type of the column they are compared with (dates dd.mm.yyyy, logicals
// 'True'/'False' in any case). Blank values: = < > never match a blank, <> does.
// Throws DbError on a syntax error, an unknown column or a literal that does not fit.
// With `shape`, also what other texts of its shape need.
CompiledFilter compile_filter(const QString& expr, const TableDef& def,
                              FilterTemplate* shape = nullptr);

// Quotes a value for a filter expression: 'O''Neill'. Every filter that embeds a value uses it.
QString filter_quote(const QString& value);

} // namespace velunda
