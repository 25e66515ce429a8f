#pragma once

// Number texts of the printed reports.

#include "money.h"

#include <QString>

namespace velunda::reports {

// A value in fixed notation with the German decimal comma, rounded half away from zero on
// its exact decimal value; with `grouped` thousands points as a field's display text has.
QString fixed(const Num& x, int decimals = 2, bool grouped = false);
inline QString amount(Money m) {
    return fixed(m.num());
}
// The display text of a currency field without its symbol: "1.234,50".
inline QString display(Money m) {
    return fixed(m.num(), 2, true);
}

// The one place where a thousands separator goes: the first one before the decimal comma is
// removed and a blank put in front, so the text keeps its width. Other texts stay as they are.
QString drop_thousands(const QString& text);

// The number formatting of report texts: trimmed, at least two decimals, thousands separator
// dropped as above. "12,5" gives "12,50", "7" gives "7,00", "1.234,5" gives " 1234,50".
QString zahl_format(const QString& text);

// An amount cell that prints nothing for zero: the display text trimmed; empty when it starts
// with "0,00", else with its thousands separator dropped.
QString cell(Money m);

} // namespace velunda::reports
