/*
 * Copies cursor rows into Rec maps keyed by each field's defined name, so reports read values
 * after the cursor has moved on.
 */
#include "records.h"

#include "base.h"

namespace velunda::reports {

bool Rec::empty(const char* name) const {
    const QVariant x = v.value(QLatin1StringView(name));
    // A zero still counts as filled, since it converts to the text "0"; only a missing, null or
    // empty-text value is empty.
    return !x.isValid() || x.isNull() || x.toString().isEmpty();
}

QString Rec::date_text(const char* name) const {
    const QDate d = date(name);
    return d.isValid() ? format_date(d) : QString();
}

QString Rec::time_text(const char* name) const {
    const QTime t = v.value(QLatin1StringView(name)).toTime();
    return t.isValid() ? format_time(t) : QString();
}

QString Rec::int_text(const char* name) const {
    return empty(name) ? QString() : QString::number(integer(name));
}

Rec record(const Cursor& c) {
    Rec r;
    const auto& fields = c.def().fields;
    for (int i = 0; i < fields.size(); ++i)
        r.v.insert(fields[i].name, c.value(i));
    return r;
}

std::vector<Rec> records(Cursor& c) {
    std::vector<Rec> out;
    // Starts from first(), so the cursor is moved and the record that was current before is not
    // restored.
    for (c.first(); !c.eof(); c.next())
        out.push_back(record(c));
    return out;
}

} // namespace velunda::reports
