// velunda-make-rate-update: writes a rate update file (spesen.upd) from the rate sheet, so that
// installations already in use receive new rate sets by the program's own update merge.
//
//   (no choice)   every rate set as it stands; update date from --update-date or today
//   --date D      the sets that begin on D, open-ended; update date D - 1 (the day the sets
//                 they replace end), so the merge closes the old periods and adds these
//   --year Y      the same for 01.01.Y, the usual yearly change
#include "rate_sheet.h"
#include "table_definitions.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <optional>

using namespace velunda;
using namespace velunda::ratesdata;

namespace {

// One stream on stderr serves every message of the tool; Qt::endl after each message flushes it at
// once.
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Thrown for any fault in the command line; main prints its text and the usage and exits with 2,
// while faults in the data or in writing exit with 1.
struct Usage {
    QString text;
};

const char* const kUsage =
    "Aufruf: make-rate-update [--csv RATES.csv] [--year JJJJ | --date TT.MM.JJJJ]\n"
    "                         [--update-date TT.MM.JJJJ] [--separator Z] [-o DATEI.upd]\n"
    "  ohne --year/--date: alle Spesensätze, wie sie in der Tabelle stehen\n"
    "  --date D: die am Tag D beginnenden Sätze, offen; Stichtag ist der Vortag\n"
    "  --year J: wie --date 01.01.J\n"
    "  -o: Ausgabedatei, sonst spesen.upd im aktuellen Verzeichnis";

// QDate::fromString yields an invalid date for text not in the form TT.MM.JJJJ and for days that
// do not exist, such as 31.02.2026; the message names the option that carried the value.
QDate parse_day(const QString& s, const QString& option) {
    const QDate d = QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        throw Usage{QStringLiteral("%1 erwartet ein Datum TT.MM.JJJJ.").arg(option)};
    return d;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString csv = QStringLiteral(VELUNDA_RATES_CSV);
    QString out_path = QStringLiteral("spesen.upd");
    std::optional<QDate> starting, update_date;
    QChar sep = u';';
    try {
        QStringList args = app.arguments().mid(1);
        // Returns the argument after the option at i and moves i onto it, so the loop's ++i then
        // passes the value; an option given last has no value and is a usage error.
        auto take = [&](int& i) {
            if (i + 1 >= args.size())
                throw Usage{QStringLiteral("%1 braucht einen Wert.").arg(args[i])};
            return args[++i];
        };
        for (int i = 0; i < args.size(); ++i) {
            const QString& a = args[i];
            if (a == u"--csv") {
                csv = take(i);
            } else if (a == u"-o" || a == u"--output") {
                out_path = take(i);
            } else if (a == u"--date") {
                // A second --date, or --date after --year, is refused, since both set the same
                // start day.
                if (starting)
                    throw Usage{QStringLiteral("--date und --year schließen einander aus.")};
                starting = parse_day(take(i), a);
            } else if (a == u"--year") {
                bool ok = false;
                const int y = take(i).toInt(&ok);
                if (!ok || y < 1900 || y > 9999)
                    throw Usage{QStringLiteral("--year erwartet eine Jahreszahl.")};
                if (starting)
                    throw Usage{QStringLiteral("--date und --year schließen einander aus.")};
                starting = QDate(y, 1, 1);
            } else if (a == u"--update-date") {
                update_date = parse_day(take(i), a);
            } else if (a == u"--separator") {
                const QString s = take(i);
                // Exactly one character, and no line break, because the written lines are
                // themselves separated by CR LF.
                if (s.size() != 1 || s[0] == u'\r' || s[0] == u'\n')
                    throw Usage{QStringLiteral("--separator erwartet genau ein Zeichen.")};
                sep = s[0];
            } else if (a == u"-h" || a == u"--help") {
                // Help ends at once with 0, whatever options follow.
                err() << kUsage << Qt::endl;
                return 0;
            } else {
                throw Usage{QStringLiteral("Unbekannte Angabe: %1").arg(a)};
            }
        }
    } catch (const Usage& u) {
        err() << u.text << Qt::endl << kUsage << Qt::endl;
        return 2;
    }

    try {
        const RateSheet sheet = read_rate_sheet(csv);
        // An explicit --update-date wins; otherwise the day before the start, e.g. --year 2026
        // gives start 01.01.2026 and update date 31.12.2025; without a start, today.
        const QDate day = update_date ? *update_date
                          : starting  ? starting->addDays(-1)
                                      : QDate::currentDate();

        // The columns in the order of the rate table; the key is assigned by the table.
        QStringList columns;
        QVector<int> source;
        // read_rate_sheet has already required every non-key column, so sheet.column finds each
        // one and source maps the table's column order onto the file's.
        for (const FieldDef& f : table_def(Table::Spesen).fields)
            if (f.type != FieldType::AutoInc) {
                columns << f.name;
                source << sheet.column(f.name);
            }
        const int i_bis = columns.indexOf(QStringLiteral("Gueltig_bis"));

        QVector<QStringList> rows;
        QSet<QDate> later_starts; // other days of change in the chosen year
        for (const RateRow& r : sheet.rows) {
            const QDate from = sheet.date(r, u"Gueltig_von");
            // With a start day, only sets beginning exactly on it are written; later starts of the
            // same year, e.g. 01.07.2026 after 01.01.2026, are kept for the hints at the end.
            if (starting && from != *starting) {
                if (from.year() == starting->year() && from > *starting)
                    later_starts.insert(from);
                continue;
            }
            QStringList values;
            for (int i : source)
                values << r.texts.value(i);
            if (starting) // as known on that day: nothing has replaced these sets yet
                values[i_bis].clear();
            rows << values;
        }
        // Reachable only with a start day: without one every row is kept, and read_rate_sheet
        // refuses a sheet with no rows.
        if (rows.isEmpty()) {
            err() << "Am " << starting->toString(QStringLiteral("dd.MM.yyyy"))
                  << " beginnen keine Spesensätze." << Qt::endl;
            return 1;
        }
        // Values are joined without quoting, so a value holding the separator would shift its
        // line's columns when read back.
        for (const QStringList& values : rows)
            for (const QString& v : values)
                if (v.contains(sep)) {
                    err() << "Das Trennzeichen '" << sep << "' kommt im Wert '" << v
                          << "' vor; bitte ein anderes wählen." << Qt::endl;
                    return 1;
                }

        QStringList lines;
        // The header line, e.g. ";spesen-update;31.12.2025;" with the default separator, precedes
        // the column names and one line per set.
        lines << QString(sep) + QStringLiteral("spesen-update") + sep +
                     day.toString(QStringLiteral("dd.MM.yyyy")) + sep;
        lines << columns.join(sep);
        for (const QStringList& values : rows)
            lines << values.join(sep);
        QByteArray bytes;
        // Every line, the last included, ends with CR LF; a character missing from Windows-1252
        // stops the tool before anything is written.
        if (!to_windows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), bytes)) {
            err() << "Ein Wert enthält ein Zeichen, das es in Windows-1252 nicht gibt." << Qt::endl;
            return 1;
        }
        // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
        // unchanged.
        QSaveFile f(out_path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            err() << out_path << ": Die Datei kann nicht geschrieben werden (" << f.errorString()
                  << ")." << Qt::endl;
            return 1;
        }
        QTextStream(stdout) << rows.size() << " Spesensätze mit Stichtag "
                            << day.toString(QStringLiteral("dd.MM.yyyy")) << " nach " << out_path
                            << " geschrieben." << Qt::endl;
        // QSet has no order, so the hints are sorted by day before they go to stderr.
        QList<QDate> later(later_starts.begin(), later_starts.end());
        std::sort(later.begin(), later.end());
        for (const QDate& d : later)
            err() << "Hinweis: Am " << d.toString(QStringLiteral("dd.MM.yyyy"))
                  << " beginnen weitere Sätze; dafür eine eigene Datei mit --date "
                  << d.toString(QStringLiteral("dd.MM.yyyy")) << " schreiben." << Qt::endl;
        return 0;
    } catch (const SheetError& e) {
        err() << e.text() << Qt::endl;
    }
    return 1;
}
