/*
 * Reads the delivered rate sheet, a semicolon-separated UTF-8 text, and checks it against the
 * definition of the rate table. The column line is checked first, then every value by its field
 * type, then each pair of _EU and plain columns, and finally, across lines, the validity periods
 * of each country code. Faults are collected with their line numbers in Problems and thrown
 * together as one SheetError, so a run names every faulty line, not just the first. A checked
 * RateSheet keeps the texts as written; RateSheet::value converts them into the table's types when
 * write_rate_table stores the rows through the table engine.
 */
#include "rate_sheet.h"

#include "base.h"
#include "cp1252.h"
#include "cursor.h"
#include "engine.h"
#include "table_definitions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <map>

namespace velunda::ratesdata {

namespace {

// Values are split on this character without any quoting, so no value can hold a semicolon.
const QString kSeparator = QStringLiteral(";");
const QString kLandKurz = QStringLiteral("Land_kurz");
const QString kVon = QStringLiteral("Gueltig_von");
const QString kBis = QStringLiteral("Gueltig_bis");

const TableDef& rate_def() {
    return table_def(Table::Spesen);
}

// Keyed by the pattern's address, not its text, so each literal is compiled on first use and
// reused afterwards.
const QRegularExpression& rx(const char* pattern) {
    // One compiled expression per pattern; the patterns are literals of this file.
    static QHash<const char*, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(QString::fromLatin1(pattern)));
    return *it;
}

bool matches(const char* pattern, const QString& s) {
    return rx(pattern).match(s).hasMatch();
}

QDate to_date(const QString& s) {
    return matches("^\\d\\d\\.\\d\\d\\.\\d{4}$", s)
               ? QDate::fromString(s, QStringLiteral("dd.MM.yyyy"))
               : QDate();
}

QTime to_time(const QString& s) {
    return matches("^\\d\\d:\\d\\d$", s) ? QTime::fromString(s, QStringLiteral("hh:mm")) : QTime();
}

// Digits with an optional decimal comma: 12,50 and 3 pass, while 12.50, -3 and 1.000,00 do not.
bool is_number(const QString& s) {
    return matches("^\\d+(,\\d+)?$", s);
}

// The comma becomes a point and the C locale parses, so the system locale plays no part: 12,50
// gives 12.5.
double to_number(const QString& s) {
    return QLocale::c().toDouble(QString(s).replace(u',', u'.'));
}

// Problems with their line, sorted by line when reported.
struct Problems {
    QString file;
    std::vector<std::pair<int, QString>> list;
    void add(int line, const QString& text) { list.emplace_back(line, text); }
    bool empty() const { return list.empty(); }
    // The stable sort orders by line but keeps several problems of one line in the order found.
    [[noreturn]] void raise() {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList out;
        for (const auto& [line, text] : list)
            out << QStringLiteral("%1, Zeile %2: %3").arg(file).arg(line).arg(text);
        throw SheetError(out);
    }
};

// Checks one value against its column; empty texts are checked by the caller.
void check_value(Problems& p, int line, const FieldDef& f, const QString& s) {
    auto bad = [&](const QString& what) {
        p.add(line, QStringLiteral("Spalte '%1': '%2' %3.").arg(f.name, s, what));
    };
    // Blanks at either end make the value faulty and skip the type check, so a value yields at
    // most one message.
    if (s.trimmed() != s) {
        bad(QStringLiteral("hat Leerzeichen am Rand"));
        return;
    }
    switch (f.type) {
    case FieldType::String:
        // A size of 0 means no limit; the Land_kurz pattern runs only when the length fits and
        // accepts one to three capitals or digits, such as DE.
        if (f.size > 0 && s.size() > f.size)
            bad(QStringLiteral("ist länger als %1 Zeichen").arg(f.size));
        else if (f.name == kLandKurz && !matches("^[A-Z0-9]{1,3}$", s))
            bad(QStringLiteral("ist kein Länderkürzel aus Großbuchstaben und Ziffern"));
        break;
    case FieldType::Float:
    case FieldType::Currency:
        if (!is_number(s))
            bad(QStringLiteral("ist keine Zahl (erwartet wie 12,50)"));
        break;
    case FieldType::Integer:
        if (!matches("^\\d+$", s))
            bad(QStringLiteral("ist keine ganze Zahl"));
        break;
    case FieldType::Date:
        if (!to_date(s).isValid())
            bad(QStringLiteral("ist kein Datum (erwartet TT.MM.JJJJ)"));
        break;
    case FieldType::Time:
        if (!to_time(s).isValid())
            bad(QStringLiteral("ist keine Uhrzeit (erwartet hh:mm)"));
        break;
    case FieldType::Logical:
        if (s.compare(u"WAHR", Qt::CaseInsensitive) != 0 &&
            s.compare(u"FALSCH", Qt::CaseInsensitive) != 0)
            bad(QStringLiteral("ist weder WAHR noch FALSCH"));
        break;
    case FieldType::AutoInc:
    case FieldType::DateTime:
    case FieldType::Blob:
        break;
    }
}

// An invalid to marks an open end; line is kept for the messages.
struct Period {
    QDate from, to;
    int line;
};

// Per code, periods are sorted by start and each neighbouring pair is judged by the first matching
// case: same start, open predecessor, overlap, gap. After 01.01.2025 to 31.12.2025, a start of
// 01.01.2026 fits, 15.12.2025 overlaps and 05.01.2026 leaves a gap; only a code's last period may
// stay open.
void check_periods(Problems& p, const std::map<QString, std::vector<Period>>& by_code) {
    for (const auto& [code, list] : by_code) {
        std::vector<Period> periods = list;
        // The lists arrive in line order, so among equal starts the earlier line stays first and
        // the duplicate is reported on the later one.
        std::stable_sort(periods.begin(), periods.end(),
                         [](const Period& a, const Period& b) { return a.from < b.from; });
        for (size_t i = 1; i < periods.size(); ++i) {
            const Period& a = periods[i - 1];
            const Period& b = periods[i];
            if (a.from == b.from) {
                p.add(b.line, QStringLiteral("'%1' mit Beginn %2 steht schon in Zeile %3.")
                                  .arg(code, format_date(b.from))
                                  .arg(a.line));
            } else if (!a.to.isValid()) {
                p.add(a.line, QStringLiteral("Der Zeitraum von '%1' ab %2 ist offen, obwohl in "
                                             "Zeile %3 ein neuer am %4 beginnt.")
                                  .arg(code, format_date(a.from))
                                  .arg(b.line)
                                  .arg(format_date(b.from)));
            } else if (b.from <= a.to) {
                p.add(b.line, QStringLiteral("Der Zeitraum von '%1' ab %2 überschneidet sich mit "
                                             "dem aus Zeile %3 (bis %4).")
                                  .arg(code, format_date(b.from))
                                  .arg(a.line)
                                  .arg(format_date(a.to)));
            } else if (b.from != a.to.addDays(1)) {
                p.add(b.line, QStringLiteral("Zwischen dem Zeitraum von '%1' aus Zeile %2 (bis %3) "
                                             "und diesem (ab %4) fehlen Tage.")
                                  .arg(code)
                                  .arg(a.line)
                                  .arg(format_date(a.to), format_date(b.from)));
            }
        }
    }
}

} // namespace

int RateSheet::column(QStringView name) const {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Empty text when the file lacks the column or the row is too short; date() then gives an invalid
// date.
QString RateSheet::text(const RateRow& r, QStringView name) const {
    const int i = column(name);
    return i >= 0 && i < r.texts.size() ? r.texts[i] : QString();
}

QDate RateSheet::date(const RateRow& r, QStringView name) const {
    return to_date(text(r, name));
}

// The type is taken from the table's field of that column name; a name the table does not know
// comes back as text. Logical is true only for WAHR, which the checks limit to WAHR or FALSCH.
QVariant RateSheet::value(const RateRow& r, int column) const {
    const QString& s = r.texts.at(column);
    if (s.isEmpty())
        return {};
    const FieldDef* f = rate_def().field(columns.at(column));
    switch (f ? f->type : FieldType::String) {
    case FieldType::Float:
    case FieldType::Currency:
        return to_number(s);
    case FieldType::Integer:
        return s.toInt();
    case FieldType::Date:
        return to_date(s);
    case FieldType::Time:
        return to_time(s);
    case FieldType::Logical:
        return s.compare(u"WAHR", Qt::CaseInsensitive) == 0;
    default:
        return s;
    }
}

RateSheet read_rate_sheet(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SheetError({QStringLiteral("%1: Die Datei kann nicht gelesen werden (%2).")
                              .arg(path, f.errorString())});
    return parse_rate_sheet(f.readAll(), QFileInfo(path).fileName());
}

RateSheet parse_rate_sheet(const QByteArray& content, const QString& file_name) {
    RateSheet sheet;
    sheet.file = file_name;
    Problems p{file_name, {}};

    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(content);
    if (utf8.hasError()) {
        p.add(1, QStringLiteral("Die Datei ist nicht in UTF-8 geschrieben."));
        p.raise();
    }
    // A leading byte order mark is dropped so it does not become part of the first column name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // A trailing CR is removed from each line, so LF and CR LF files read the same.
    QStringList lines = text.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);

    // The column line.
    const TableDef& def = rate_def();
    if (lines.isEmpty() || lines.first().isEmpty()) {
        p.add(1, QStringLiteral("Die Spaltenzeile fehlt."));
        p.raise();
    }
    QVector<const FieldDef*> fields;
    // Names are trimmed and stored as the table spells them; an unknown name is kept as written
    // with a null entry in fields, so fields and columns stay aligned with the file.
    for (const QString& raw : lines.first().split(kSeparator)) {
        const QString name = raw.trimmed();
        const FieldDef* fd = def.field(name);
        if (!fd) {
            p.add(1,
                  QStringLiteral("Die Spalte '%1' gibt es in der Spesentabelle nicht.").arg(name));
        } else if (fd->type == FieldType::AutoInc) {
            p.add(1, QStringLiteral("Die Spalte '%1' vergibt die Tabelle selbst.").arg(fd->name));
        } else if (std::find(fields.begin(), fields.end(), fd) != fields.end()) {
            p.add(
                1,
                QStringLiteral("Die Spalte '%1' steht zweimal in der Spaltenzeile.").arg(fd->name));
        }
        fields << fd;
        sheet.columns << (fd ? fd->name : name);
    }
    for (const FieldDef& fd : def.fields)
        if (fd.type != FieldType::AutoInc &&
            std::find(fields.begin(), fields.end(), &fd) == fields.end())
            p.add(1, QStringLiteral("Die Spalte '%1' fehlt.").arg(fd.name));
    // From here on each entry of fields is a real field, not auto-increment and not repeated, and
    // no column is missing, so the checks below may dereference them.
    if (!p.empty())
        p.raise();

    // The rate sets.
    const int n = sheet.columns.size();
    const int i_code = sheet.column(kLandKurz), i_from = sheet.column(kVon),
              i_to = sheet.column(kBis);
    QVector<std::pair<int, int>> twins; // (Euro column, plain column)
    // A column X_EU pairs with the column X when the file has one; chopped(3) removes the suffix.
    for (int i = 0; i < n; ++i)
        if (sheet.columns[i].endsWith(QStringLiteral("_EU")))
            if (int base = sheet.column(sheet.columns[i].chopped(3)); base >= 0)
                twins.append({i, base});
    std::map<QString, std::vector<Period>> by_code;
    for (int li = 1; li < lines.size(); ++li) {
        const int line = li + 1;
        if (lines[li].isEmpty())
            continue;
        RateRow row{line, lines[li].split(kSeparator)};
        // A row with the wrong field count is not kept and takes no part in the period checks.
        if (row.texts.size() != n) {
            p.add(line, QStringLiteral("%1 Spalten statt %2.").arg(row.texts.size()).arg(n));
            continue;
        }
        const int before = int(p.list.size());
        for (int i = 0; i < n; ++i) {
            const QString& s = row.texts[i];
            if (s.isEmpty()) {
                // Optional fields may be empty except Gueltig_von; an empty Gueltig_bis marks an
                // open period.
                if (fields[i]->required || i == i_from)
                    p.add(line, QStringLiteral("Spalte '%1' ist leer.").arg(sheet.columns[i]));
                continue;
            }
            check_value(p, line, *fields[i], s);
        }
        // Pairs are compared only when the row's own values raised no problem, so each number read
        // has the checked form; 12,50 and 12,5 are equal, while one side empty is a fault.
        if (int(p.list.size()) == before)
            for (const auto& [eu, plain] : twins)
                if (!row.texts[eu].isEmpty() || !row.texts[plain].isEmpty())
                    if (row.texts[eu].isEmpty() || row.texts[plain].isEmpty() ||
                        to_number(row.texts[eu]) != to_number(row.texts[plain]))
                        p.add(line, QStringLiteral("Spalte '%1' (%2) weicht von '%3' (%4) ab; die "
                                                   "Sätze rechnen in Euro.")
                                        .arg(sheet.columns[eu], row.texts[eu], sheet.columns[plain],
                                             row.texts[plain]));
        // The period takes part in the checks across lines when its dates are readable.
        const QDate from = to_date(row.texts[i_from]);
        const QDate to = to_date(row.texts[i_to]);
        if (to.isValid() && from.isValid() && to < from)
            p.add(line, QStringLiteral("Der Zeitraum endet (%1) vor seinem Beginn (%2).")
                            .arg(row.texts[i_to], row.texts[i_from]));
        else if (from.isValid() && (to.isValid() || row.texts[i_to].isEmpty()))
            by_code[row.texts[i_code]].push_back({from, to, line});
        sheet.rows << row;
    }
    check_periods(p, by_code);
    if (!p.empty())
        p.raise();
    if (sheet.rows.isEmpty()) {
        p.add(lines.size(), QStringLiteral("Die Datei enthält keine Spesensätze."));
        p.raise();
    }
    return sheet;
}

void write_rate_table(const RateSheet& sheet, const QString& path) {
    Engine engine;
    engine.create_table(path, rate_def());
    try {
        Cursor c(engine);
        c.set_path(path);
        c.open();
        // All rows are stored in one transaction, committed only after every row has been posted.
        Transaction tx(engine);
        for (const RateRow& r : sheet.rows) {
            try {
                c.append();
                for (int i = 0; i < sheet.columns.size(); ++i)
                    c.set_value(sheet.columns[i], sheet.value(r, i));
                if (!c.post())
                    throw DbError(QStringLiteral("Der Satz wurde nicht gespeichert."));
            } catch (const DbError& e) {
                throw DbError(
                    QStringLiteral("%1, Zeile %2: %3").arg(sheet.file).arg(r.line).arg(e.text()));
            }
        }
        tx.commit();
        c.close();
        engine.release_unused();
    } catch (...) {
        engine.release_unused();
        engine.delete_table(path);
        throw;
    }
}

bool to_windows1252(const QString& text, QByteArray& out) {
    out = cp1252::encode(text);
    // out keeps the encoded bytes even on false; a real "?" in the text still compares equal.
    return cp1252::decode(out) == text; // the converter writes "?" for what it cannot hold
}

} // namespace velunda::ratesdata
