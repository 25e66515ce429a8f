#pragma once

// Plain copies of table rows, so that the reports compute their texts without holding a
// cursor.

#include "cursor.h"
#include "money.h"

#include <QVariantMap>
#include <vector>

namespace velunda::reports {

struct Rec {
    QVariantMap v; // column name as defined -> value; a null QVariant for empty

    QVariant value(const char* name) const { return v.value(QLatin1StringView(name)); }
    Money money(const char* name) const { return Money::of(v.value(QLatin1StringView(name))); }
    double num(const char* name) const { return v.value(QLatin1StringView(name)).toDouble(); }
    int integer(const char* name) const { return v.value(QLatin1StringView(name)).toInt(); }
    bool flag(const char* name) const { return v.value(QLatin1StringView(name)).toBool(); }
    bool empty(const char* name) const;
    QString str(const char* name) const { return v.value(QLatin1StringView(name)).toString(); }
    QDate date(const char* name) const { return v.value(QLatin1StringView(name)).toDate(); }
    QString date_text(const char* name) const; // dd.MM.yyyy
    QString time_text(const char* name) const; // hh:mm
    QString int_text(const char* name) const;  // empty stays empty
};

// The current record of a cursor.
Rec record(const Cursor& c);
// Every record of the cursor's selection, in its order.
std::vector<Rec> records(Cursor& c);

} // namespace velunda::reports
