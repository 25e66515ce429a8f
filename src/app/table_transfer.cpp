/*
 * Moves whole tables between a cursor and Windows-1252 text files that use one separator
 * character. Export writes a header of field names and then one line per record through a
 * QSaveFile, which replaces the target only on commit. Import maps the header's names to table
 * columns once, then appends or edits one record per line and posts it. Export puts the cursor's
 * filter back even on failure; import cancels a failing line's edit before the error propagates.
 */
#include "table_transfer.h"

#include "base.h"
#include "cp1252.h"
#include "cursor.h"

#include <QFile>
#include <QSaveFile>

namespace velunda {

QChar transfer_separator(const QString& field) {
    // A field "-;" gives ';'; an empty or one-character field gives '^'.
    return field.size() >= 2 ? field.at(1) : QChar(u'^');
}

namespace {

QString value_text(const Cursor& c, int i) {
    const QVariant v = c.value(i);
    if (!v.isValid())
        return {};
    switch (c.def().fields[i].type) {
    case FieldType::Float:
    case FieldType::Currency: {
        // Uses the German locale without grouping and with the shortest exact form: 1234.5 becomes
        // "1234,5".
        QLocale l = de();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l.toString(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    default:
        return c.as_string(c.def().fields[i].name);
    }
}

bool is_number(FieldType t) {
    return t == FieldType::Integer || t == FieldType::Float || t == FieldType::Currency;
}

} // namespace

int export_table(Cursor& c, const QString& file, QChar separator) {
    const TableDef& def = c.def();
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden.").arg(file));
    QString line;
    for (const FieldDef& f : def.fields)
        line += f.name + separator;
    out.write(cp1252::encode(line + QStringLiteral("\r\n")));
    const QString filter = c.filter();
    // The filter is lifted so that every record is exported, and it is restored on both the
    // failure and the success path.
    c.set_filter({});
    int n = 0;
    try {
        // n counts the record lines written; an empty table yields only the header line and a
        // result of 0.
        for (c.first(); !c.eof(); c.next(), ++n) {
            line.clear();
            for (int i = 0; i < def.fields.size(); ++i)
                line += value_text(c, i) + separator;
            out.write(cp1252::encode(line + QStringLiteral("\r\n")));
        }
    } catch (...) {
        c.set_filter(filter);
        throw;
    }
    c.set_filter(filter);
    if (!out.commit())
        throw DbError(QStringLiteral("Die Datei '%1' kann nicht geschrieben werden.").arg(file));
    return n;
}

ImportResult import_table(Cursor& c, const QString& file, QChar separator) {
    ImportResult r;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Die Datei '%1' kann nicht gelesen werden.").arg(file));
    const TableDef& def = c.def();
    QString line;
    // Anything other than a complete first line ends the import with an empty result and no change
    // to the table.
    if (cp1252::read_line(in, line, 1 << 20) != cp1252::LineResult::Line)
        return r;
    // position in the file -> column of the table (-1: not written)
    QVector<int> column;
    for (const QString& name : line.split(separator)) {
        const int i = def.field_index(name.trimmed());
        // AutoInc columns and a column named "auton" are mapped to -1, so their values are never
        // written.
        column << (i >= 0 && def.fields[i].type != FieldType::AutoInc &&
                           name.trimmed().compare(u"auton", Qt::CaseInsensitive) != 0
                       ? i
                       : -1);
        // Only names unknown to the table are reported; known columns that are skipped, such as
        // AutoInc, are not listed.
        if (i < 0 && !name.trimmed().isEmpty())
            r.skipped_columns << name.trimmed();
    }
    for (;;) {
        const auto got = cp1252::read_line(in, line, 1 << 20);
        if (got == cp1252::LineResult::End)
            break;
        if (got != cp1252::LineResult::Line)
            throw DbError(QStringLiteral("Die Datei '%1' kann nicht gelesen werden.").arg(file));
        // The CR of a CR LF line end is removed before the line is split.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QStringList values = line.split(separator);
        // The second value decides: with ';' as separator, "a;5;" appends a new record, while
        // "a;;7" changes the current one.
        const bool insert = !values.value(1).isEmpty();
        if (insert)
            c.append();
        else if (c.is_empty())
            continue; // no record to change
        else
            c.edit();
        try {
            for (int p = 0; p < column.size(); ++p) {
                const int i = column[p];
                QString v = values.value(p);
                // An empty value leaves the stored or default value untouched.
                if (i < 0 || v.isEmpty())
                    continue;
                if (v.compare(u"WAHR", Qt::CaseInsensitive) == 0)
                    v = QStringLiteral("TRUE");
                else if (v.compare(u"FALSCH", Qt::CaseInsensitive) == 0)
                    v = QStringLiteral("FALSE");
                const FieldDef& f = def.fields[i];
                // In a change line numbers add up: a stored 10 and a file value of 5 give 15. The
                // text is set first so that the cursor's own conversion parses it.
                if (!insert && is_number(f.type) &&
                    !f.name.contains(QStringLiteral("Prozent"), Qt::CaseInsensitive)) {
                    // a change line adds to what is stored
                    const double stored = c.value(i).toDouble();
                    c.set_value(i, v);
                    c.set_value(i, stored + c.value(i).toDouble());
                } else {
                    c.set_value(i, v);
                }
            }
            c.post();
        } catch (...) {
            // The open edit is cancelled so the cursor does not stay in edit state; lines posted
            // before this one remain stored.
            if (c.editing())
                c.cancel();
            throw;
        }
        // Counted only after post() has succeeded.
        ++(insert ? r.inserted : r.edited);
    }
    return r;
}

} // namespace velunda
