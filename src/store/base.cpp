#include "base.h"

#include "version.h"

#include <QCollator>
#include <algorithm>

namespace velunda {

QString version_text() {
    return QStringLiteral(VELUNDA_VERSION_TEXT);
}
QString file_version() {
    return QStringLiteral(VELUNDA_FILE_VERSION);
}

const QLocale& de() {
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

namespace {

// dd.MM.yyyy at p, or nullptr for a year Qt writes otherwise.
char* put_date(char* p, const QDate& d) {
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999)
        return nullptr;
    p = detail::two_digits(p, day);
    *p++ = '.';
    p = detail::two_digits(p, m);
    *p++ = '.';
    return detail::two_digits(detail::two_digits(p, y / 100), y % 100);
}

} // namespace

QString format_date(const QDate& d) {
    if (!d.isValid())
        return {};
    char buf[10];
    return put_date(buf, d) ? QString::fromLatin1(buf, 10)
                            : d.toString(QStringLiteral("dd.MM.yyyy"));
}

QString format_time(const QTime& t) {
    if (!t.isValid())
        return {};
    char buf[5];
    detail::two_digits(buf, t.hour());
    buf[2] = ':';
    detail::two_digits(buf + 3, t.minute());
    return QString::fromLatin1(buf, 5);
}

QString format_datetime(const QDateTime& dt) {
    if (!dt.isValid())
        return {};
    char buf[19];
    if (!put_date(buf, dt.date()))
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    buf[10] = ' ';
    detail::put_hms(buf + 11, dt.time());
    return QString::fromLatin1(buf, 19);
}

namespace {

// The whole number written in t[from, from + n); false when a character there is no digit.
bool read_digits(QStringView t, qsizetype from, qsizetype n, int& out) {
    out = 0;
    for (qsizetype i = from; i < from + n; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        out = out * 10 + (c - u'0');
    }
    return true;
}

} // namespace

QDate parse_date(QStringView text) {
    const QStringView t = text.trimmed();
    // The usual "dd.mm.yyyy" read directly: the general parser costs more than all the rest of
    // reading an import line. Anything else, or no valid day, takes the general way.
    int d = 0, m = 0, y = 0;
    if (t.size() == 10 && t[2] == u'.' && t[5] == u'.' && read_digits(t, 0, 2, d) &&
        read_digits(t, 3, 2, m) && read_digits(t, 6, 4, y))
        if (const QDate day(y, m, d); day.isValid())
            return day;
    for (const char* f : {"dd.MM.yyyy", "d.M.yyyy"}) {
        QDate day = QDate::fromString(t.toString(), QString::fromLatin1(f));
        if (day.isValid())
            return day;
    }
    return {};
}

QTime parse_time(QStringView text) {
    const QStringView t = text.trimmed();
    // "hh:mm" and "hh:mm:ss" read directly, as the dates are; anything else the general way.
    int h = 0, m = 0, s = 0;
    if ((t.size() == 5 || (t.size() == 8 && t[5] == u':')) && t[2] == u':' &&
        read_digits(t, 0, 2, h) && read_digits(t, 3, 2, m) &&
        (t.size() == 5 || read_digits(t, 6, 2, s)))
        if (const QTime tm(h, m, s); tm.isValid())
            return tm;
    for (const char* f : {"hh:mm", "hh:mm:ss", "h:mm", "h:mm:ss"}) {
        QTime v = QTime::fromString(t.toString(), QString::fromLatin1(f));
        if (v.isValid())
            return v;
    }
    return {};
}

int german_compare(const QString& a, const QString& b) {
    // one collator per thread: building it is dear, and it is not safe to share across threads
    static thread_local const QCollator coll = [] {
        QCollator c(de());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return coll.compare(a, b);
}

void sort_german(QStringList& texts) {
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& a, const QString& b) { return german_compare(a, b) < 0; });
}

namespace {
QDateTime& fixed_now() {
    static QDateTime value;
    return value;
}
} // namespace

QDateTime Clock::now() {
    const QDateTime& f = fixed_now();
    if (f.isValid())
        return f;
    QDateTime n = QDateTime::currentDateTime();
    // Whole seconds: stored date-times carry no milliseconds.
    return n.addMSecs(-n.time().msec());
}

void Clock::set_fixed(const QDateTime& dt) {
    fixed_now() = dt;
}
bool Clock::is_fixed() {
    return fixed_now().isValid();
}

} // namespace velunda
