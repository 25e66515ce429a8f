#pragma once

#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <utility>

// The DATEV "Buchungsstapel" (EXTF 700, category 21, format version 13): a header line of 31
// fields, the 125 column headings, one row of 125 fields per booking; ";" between fields, text
// in double quotes. The caller writes the lines in Windows-1252, each ended by CR LF.
namespace velunda::datev {

inline constexpr int kColumns = 125;

struct Header {
    QDateTime created;
    int berater = 0, mandant = 0;
    QDate wj_beginn;
    int sachkontenlaenge = 4;
    QDate von, bis; // in one calendar year and one fiscal year
    QString bezeichnung;
    bool skr04 = false;
};

struct Row {
    Money betrag; // positive, whole cents
    bool haben = false;
    QString konto, gegenkonto, bu;
    QDate belegdatum;
    QString belegfeld1, buchungstext, kost1;
    QVector<std::pair<QString, QString>> beleginfo; // Art and Inhalt; the first 8 with content
};

QString header_line(const Header& h);
QString headings_line();
QString row_line(const Row& r);

// A text field: quoted, an inner quote doubled, control characters (line breaks, tabs) as
// blanks; cut to max_length characters first.
QString text(const QString& s);
QString text(const QString& s, int max_length);
// "1234,50": decimal comma, two decimals, no grouping.
QString amount(Money m);
// The day and month of a date, "0703".
QString ttmm(const QDate& d);
// Belegfeld 1 keeps only A–Z, a–z, 0–9 and $ & % * + - /, at most 36 characters.
QString belegfeld(const QString& s);
// A G/L account for a client with `length` digits.
QString account(const QString& number, int length);

} // namespace velunda::datev
