#pragma once

#include "tabledef.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

// The source of the delivered rate sets: data/rates/rates.csv, one rate set per line, read and
// checked here for the converter that writes ini/spesen.db and for the update-file writer.
namespace velunda::ratesdata {

struct RateRow {
    int line = 0;      // line number in the file; the column line is line 1
    QStringList texts; // values as written, in the order of the file's columns
};

class RateSheet {
public:
    QString file;        // as named in messages
    QStringList columns; // the file's column line, spelled as in the rate table
    QVector<RateRow> rows;

    int column(QStringView name) const; // -1 when the file has no such column
    QString text(const RateRow& r, QStringView name) const;
    QDate date(const RateRow& r, QStringView name) const;
    // The value in the column's type of the rate table (double, QDate, QTime, bool, QString);
    // empty text gives a null QVariant.
    QVariant value(const RateRow& r, int column) const;
};

// Every fault of a sheet, one line each ("rates.csv, Zeile 12: …").
class SheetError : public std::runtime_error {
public:
    explicit SheetError(const QStringList& problems)
        : std::runtime_error(problems.join(u'\n').toStdString()), problems_(problems) {}
    const QStringList& problems() const { return problems_; }
    QString text() const { return problems_.join(u'\n'); }

private:
    QStringList problems_;
};

// Reads a sheet (UTF-8, ";" separated, decimal comma, dates dd.mm.yyyy, WAHR/FALSCH, hh:mm) and
// checks every line: column count, names, numbers, dates, times, logicals, text lengths,
// required values, Euro twins equal to their plain column, unique code and start date, and
// consecutive periods per code. Throws SheetError naming every faulty line.
RateSheet read_rate_sheet(const QString& path);
RateSheet parse_rate_sheet(const QByteArray& content, const QString& file_name);

// Writes the rows into a new table file in the layout of the rate table. The file must not
// exist; on failure nothing is left behind.
void write_rate_table(const RateSheet& sheet, const QString& path);

// Windows-1252 text; false when a character has no code there.
bool to_windows1252(const QString& text, QByteArray& out);

} // namespace velunda::ratesdata
