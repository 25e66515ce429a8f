#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace velunda {

// The program's fixed names.
inline const QString kProductName = QStringLiteral("Velunda");
inline const QString kAppTitle = QStringLiteral("Velunda Reisekosten");

// The version text "1.0.0 Build <n>" and the file version "1.0.0.<n>".
QString version_text();
QString file_version();

// Every text the user sees is German, whatever the machine's locale.
const QLocale& de();
QString format_date(const QDate& d); // dd.MM.yyyy
namespace detail {
// Two digits of 0..99 written at p; returns the end. Dates are formatted by hand: Qt's formatter
// goes through printf for every value, and an import or a recalculation formats thousands.
inline char* two_digits(char* p, int v) {
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}
// hh:mm:ss of a valid time at p; returns the end.
inline char* put_hms(char* p, const QTime& t) {
    p = two_digits(p, t.hour());
    *p++ = ':';
    p = two_digits(p, t.minute());
    *p++ = ':';
    return two_digits(p, t.second());
}
} // namespace detail
QString format_time(const QTime& t); // hh:mm
QString format_datetime(const QDateTime& dt);
QDate parse_date(QStringView text); // dd.MM.yyyy (also d.M.yyyy); invalid when it is none
QTime parse_time(QStringView text); // hh:mm or hh:mm:ss

// Names shown in order to a person compare as in a German dictionary: Ä beside A, case ignored.
int german_compare(const QString& a, const QString& b);
void sort_german(QStringList& texts);

// The one clock every date rule reads. Fixed by tests and by velunda-cli --now.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void set_fixed(const QDateTime& dt); // invalid: back to the system clock
    static bool is_fixed();
};

} // namespace velunda
