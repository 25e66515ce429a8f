/*
 * Turns amounts into German number texts for the reports. fixed rounds on the exact Num value and
 * builds the digits from an integer, so no binary fraction enters the text. drop_thousands and
 * zahl_format reshape texts that already exist, and cell blanks amounts that print as zero.
 */
#include "format.h"

#include "base.h"

namespace velunda::reports {

QString fixed(const Num& x, int decimals, bool grouped) {
    Num scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale = scale * 10;
    // With 2 decimals, 1,005 scales to exactly 100,5.
    const Num scaled = x * scale;
    const Num half = Num::ratio(1, 2);
    // Half away from zero, decided on the exact value.
    const long long n = scaled.sign() < 0 ? -(-scaled + half).floor() : (scaled + half).floor();
    const long long a = n < 0 ? -n : n;
    long long unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // For n = 123450 and unit 100, the whole part is "1234" and the fraction "50"; grouping
    // inserts a point every three digits from the right, giving "1.234,50".
    QString whole = QString::number(a / unit);
    if (grouped)
        for (int i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u'.');
    QString s = whole;
    if (decimals > 0)
        s += u',' + QStringLiteral("%1").arg(a % unit, decimals, 10, QLatin1Char('0'));
    // The sign goes in front of the absolute text, so a value that rounds to zero prints without a
    // minus.
    return n < 0 ? u'-' + s : s;
}

QString drop_thousands(const QString& text) {
    const QChar group = de().groupSeparator().front();
    const QChar point = de().decimalPoint().front();
    const qsizetype g = text.indexOf(group);
    const qsizetype p = text.indexOf(point);
    // The text is unchanged when it has no separator or when the first one comes after the decimal
    // point.
    if (g < 0 || (p >= 0 && g > p))
        return text;
    QString t = text;
    t.remove(g, 1);
    return u' ' + t;
}

QString zahl_format(const QString& text) {
    QString t = text.trimmed();
    const QChar point = de().decimalPoint().front();
    const qsizetype p = t.indexOf(point);
    if (p < 0)
        t += point + QStringLiteral("00");
    else if (t.size() - p - 1 == 1)
        t += u'0';
    return drop_thousands(t);
}

QString cell(Money m) {
    const QString t = display(m).trimmed();
    if (t.startsWith(QStringLiteral("0,00")))
        return {};
    return drop_thousands(t);
}

} // namespace velunda::reports
