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
};

// Parses a filter expression over the columns of `def`:
//   comparisons = <> < <= > >=, "is [not] null", "= null", "<> null", and, or, not, parentheses,
//   quoted literals ('' is a quote), numbers, column names (also hyphenated: km-Stand).
// Literals take the type of the column they are compared with (dates dd.mm.yyyy, logicals
// 'True'/'False' in any case). Blank values: = < > never match a blank, <> does.
// Throws DbError on a syntax error, an unknown column or a literal that does not fit.
CompiledFilter compile_filter(const QString& expr, const TableDef& def);

// Quotes a value for a filter expression: 'O''Neill'. Every filter that embeds a value uses it.
QString filter_quote(const QString& value);

} // namespace velunda
