/*
 * Implements the text forms of the trip export file that the writer and the reader share: field
 * values to and from German text, line checksums, escaping of the value separator and of line
 * breaks, and splitting a values line at each "|". All number texts go through one German locale
 * without group separators. The writer escapes each value, joins the values with "|", escapes line
 * breaks over the whole line and then appends the checksum. The reader undoes the break escapes,
 * splits the line, and parses each value by its field type.
 */
#include "rdt_format.h"

#include "base.h"

#include <charconv>
#include <cmath>

namespace velunda::rdt {

namespace {

const QLocale& number_locale() {
    // Built on the first call and reused for every number. With grouping omitted and rejected,
    // 1234.5 is written as "1234,5", and "1.234,5" fails to parse.
    static const QLocale l = [] {
        QLocale n = de();
        n.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return n;
    }();
    return l;
}

// The file's usual numbers ("-12", "0,25") read without the locale's parser, which costs about
// 2,000 instructions a value; both round to the nearest double. False for any other form,
// which the locale then decides (a leading zero, a group separator, an exponent).
bool plain_number(QStringView t, double& out) {
    const qsizetype n = t.size();
    // A text of more than 32 characters would not fit `buf`, so it goes to the locale parser.
    if (n == 0 || n > 32)
        return false;
    char buf[32];
    qsizetype i = 0;
    // `buf` keeps the same indices as `t`, so `comma`, `first` and `n` hold for both.
    if (t[0] == u'-')
        buf[i++] = '-';
    const qsizetype first = i;
    qsizetype comma = -1;
    for (; i < n; ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9') {
            buf[i] = char(c);
        } else if (c == u',' && comma < 0) {
            comma = i;
            buf[i] = '.';
        } else {
            return false;
        }
    }
    // `whole` counts the digits before the comma, without the sign. This rejects "-" and ",5" (no
    // digit), "5," (comma last) and "012" (leading zero). Example: for "-0,25", first=1, comma=2
    // and whole=1, so the text is accepted and becomes -0.25.
    const qsizetype whole = (comma < 0 ? n : comma) - first;
    if (whole == 0 || comma == n - 1 || (whole > 1 && buf[first] == '0'))
        return false;
    const auto r = std::from_chars(buf, buf + n, out);
    return r.ec == std::errc() && r.ptr == buf + n;
}

} // namespace

QString header_line() {
    return u'[' + kAppTitle + QStringLiteral(" ReiseDaten Export]");
}

unsigned char checksum(QByteArrayView line) {
    unsigned char c = kChecksumSeed;
    for (char b : line)
        c ^= static_cast<unsigned char>(b);
    return c;
}

void get_checksum(QByteArray& line) {
    const unsigned char c = checksum(line);
    line += '\xB0'; // "°"
    // The checksum covers only the bytes before the "°". Its value of 0 to 255 is always written
    // as three digits, so 7 becomes "007".
    line += char('0' + c / 100);
    line += char('0' + c / 10 % 10);
    line += char('0' + c % 10);
}

QString field_text(FieldType type, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        // Fifteen significant digits: 0.1 is written as "0,1" rather than as its longer binary
        // expansion.
        return number_locale().toString(v.toDouble(), 'g', 15);
    case FieldType::Logical:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Date:
        return format_date(v.toDate());
    case FieldType::Time:
        return format_time(v.toTime());
    case FieldType::DateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            return {};
        // A midnight time is written as the date alone. The parser reads a date without a time
        // back as midnight, so both forms give the same value.
        if (dt.time() == QTime(0, 0))
            return format_date(dt.date());
        return format_date(dt.date()) + u' ' + format_time(dt.time());
    }
    case FieldType::String:
    case FieldType::Blob:
        return v.toString();
    }
    return {};
}

bool parse_field_text(FieldType type, QStringView text, QVariant& out) {
    out = QVariant();
    // An empty text leaves `out` invalid and counts as success for every type.
    if (text.isEmpty())
        return true; // the file writes an empty value and an empty text alike
    const QStringView t = text.trimmed();
    // String and Blob keep a text of blanks, because they store the untrimmed `text`. Every other
    // type treats such a text as empty.
    if (t.isEmpty() && type != FieldType::String && type != FieldType::Blob)
        return true;
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = false;
        const int n = t.toInt(&ok, 10);
        if (ok)
            out = n;
        return ok;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        double d = 0;
        bool ok = plain_number(t, d);
        if (!ok)
            d = number_locale().toDouble(t, &ok);
        // NaN and infinity are refused even when the locale parser accepts them.
        if (!ok || !std::isfinite(d))
            return false;
        out = d;
        return true;
    }
    case FieldType::Logical:
        // Matching ignores case, so "true" and "TRUE" are read as well. Any other text leaves
        // `out` invalid, and the function returns false.
        if (t.compare(u"True", Qt::CaseInsensitive) == 0)
            out = true;
        else if (t.compare(u"False", Qt::CaseInsensitive) == 0)
            out = false;
        return out.isValid();
    case FieldType::Date: {
        const QDate d = parse_date(t);
        if (d.isValid())
            out = d;
        return d.isValid();
    }
    case FieldType::Time: {
        const QTime tm = parse_time(t);
        if (tm.isValid())
            out = tm;
        return tm.isValid();
    }
    case FieldType::DateTime: {
        // The text is split at the first blank. Without a blank, the time is midnight, which
        // matches the writer's date-only form.
        const int blank = t.indexOf(u' ');
        const QDate d = parse_date(blank < 0 ? t : t.left(blank));
        const QTime tm = blank < 0 ? QTime(0, 0) : parse_time(t.mid(blank + 1));
        if (!d.isValid() || !tm.isValid())
            return false;
        out = QDateTime(d, tm);
        return true;
    }
    case FieldType::String:
    case FieldType::Blob:
        out = text.toString();
        return true;
    }
    return false;
}

QString escape_value(QString text) {
    // "|" separates values, so a "|" inside a value becomes "/". The reader never turns it back.
    text.replace(u'|', u'/');
    return text;
}

QString escape_breaks(QString line) {
    if (!line.contains(u'\r') && !line.contains(u'\n'))
        return line;
    // CR LF is replaced first so that it becomes a single "°#" and not two. Because the reader
    // turns every "°#" into CR LF, a lone CR or LF comes back as CR LF.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("°#"));
    line.replace(u'\r', QStringLiteral("°#"));
    line.replace(u'\n', QStringLiteral("°#"));
    return line;
}

QString unescape_breaks(QString line) {
    line.replace(QStringLiteral("°#"), QStringLiteral("\r\n"));
    return line;
}

std::vector<QStringView> split_views(QStringView line) {
    std::vector<QStringView> values;
    values.reserve(size_t(line.count(u'|')));
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == u'|') {
            // A line without any "|" gives no values.
            values.push_back(line.sliced(start, i - start));
            start = i + 1;
        }
    return values;
}

QStringList split_values(QStringView line) {
    // Counted first: a list grown value by value moves its texts again and again, and an
    // import splits some 70 values a line.
    QStringList values;
    values.reserve(line.count(u'|'));
    const QChar* p = line.data();
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (p[i] == u'|') {
            values.emplaceBack(p + start, i - start);
            start = i + 1;
        }
    return values;
}

} // namespace velunda::rdt
