// velunda-cli: init, dump, user-set, version.

#include "base.h"
#include "cli.h"
#include "sqlite_util.h"

namespace velunda::cli {

// Quotes only when needed: a,b becomes "a,b" and say "hi" becomes "say ""hi""", while plain text
// passes unchanged. An empty text becomes "" so that it differs from a null field, which
// dump_value writes as nothing at all.
QString csv_field(const QString& s) {
    if (s.isEmpty())
        return QStringLiteral("\"\""); // an empty text, unlike an empty (null) field
    if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r')) {
        QString q = s;
        q.replace(u'"', QStringLiteral("\"\""));
        return u'"' + q + u'"';
    }
    return s;
}

namespace {

// Turns a field value into its CSV text by field type; an invalid QVariant (a null field) gives an
// empty field between the commas.
QString dump_value(const FieldDef& f, const QVariant& v) {
    if (!v.isValid())
        return {};
    switch (f.type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QString::number(v.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
        // Shortest round-trip form, so 0.1 prints as 0.1 and 2.0 as 2, with a dot regardless of
        // locale.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Date:
        return detail::date_to_storage(v.toDate());
    case FieldType::Time:
        return detail::time_to_storage(v.toTime());
    case FieldType::DateTime:
        return detail::datetime_to_storage(v.toDateTime());
    case FieldType::Logical:
        // Dates, times and logical values use the storage forms, not the user's display format.
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::String:
    case FieldType::Blob:
        // Only text and blob values can contain separators, so only they pass through csv_field.
        return csv_field(v.toString());
    }
    // Reached only for a type value outside the cases listed above.
    return {};
}

// Does nothing but open the database, so the whole effect is whatever ctx.open() does on the
// selected folder.
int cmd_init(Context& ctx) {
    ctx.open();
    return 0;
}

int cmd_version(Context&) {
    out() << version_text() << Qt::endl;
    return 0;
}

} // namespace

// Writes the rows of a cursor's selection as CSV; shared by dump and rate-get.
void write_csv(Cursor& c, const QStringList& columns) {
    // idx keeps each requested column's field index in the order given; the header uses the field
    // definition's name, so the stored spelling appears whatever case was typed.
    QVector<int> idx;
    QStringList header;
    for (const QString& col : columns) {
        const int i = c.field_index(col);
        idx << i;
        header << c.def().fields[i].name;
    }
    out() << header.join(u',') << '\n';
    // Runs from the first record to eof through the cursor's current selection, so a filter set
    // beforehand limits the rows.
    for (c.first(); !c.eof(); c.next()) {
        QStringList row;
        for (int i : idx)
            row << dump_value(c.def().fields[i], c.value(i));
        out() << row.join(u',') << '\n';
    }
    // Flushed once at the end, so all rows are written before the command returns.
    out().flush();
}

// Sets the columns of the user record being edited in T_Stamm1; an unknown column fails.
void set_user_columns(Context& ctx, DataModule& dm, const QList<QPair<QString, QString>>& values) {
    // The caller must have put this cursor into edit mode; the values are only set here and are
    // posted by the caller.
    Cursor& c = dm.T_Stamm1;
    QString password, repetition;
    bool has_password = false, has_repetition = false;
    for (const auto& [col, value] : values) {
        const FieldDef* f = c.def().field(col);
        // The edit is cancelled before failing, so no half-assigned record is left open.
        if (!f) {
            c.cancel();
            fail(ctx, QStringLiteral("Das Feld '%1' gibt es in stamm.db nicht.").arg(col));
        }
        if (f->name == u"Password" || f->name == u"Password2") {
            // Passwords are never stored in the clear: they go through the password rule, which
            // compares the entry with its repetition (the entry itself when none is given).
            (f->name == u"Password" ? password : repetition) = value;
            (f->name == u"Password" ? has_password : has_repetition) = true;
            continue;
        }
        // An empty value stores null: "Ort=" clears the column.
        c.set_value(f->name, value.isEmpty() ? QVariant() : QVariant(value));
    }
    // Missing halves are filled from each other: only Password=x sets both fields to x, only
    // Password2=y sets both to y, and both given are stored as given.
    if (has_password || has_repetition) {
        // Tells the data module that a password entry waits for its rule when the record is
        // posted.
        dm.password_pending = true;
        c.set_value(u"Password", has_password ? password : repetition);
        c.set_value(u"Password2", has_repetition ? repetition : password);
    }
}

namespace {

// Options are taken first, so exactly one argument, the table name, must remain.
int cmd_dump(Context& ctx) {
    QString filter, columns;
    ctx.take_value(QStringLiteral("--filter"), filter);
    ctx.take_value(QStringLiteral("--columns"), columns);
    if (ctx.args.size() != 1)
        throw UsageError{QStringLiteral("Genau eine Tabelle angeben.")};
    QString name = ctx.args.first();
    // "reise" and "reise.DB" both name reise.db; the error message shows the name as typed.
    if (!name.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive))
        name += QStringLiteral(".db");
    Table t;
    if (!table_for_file(name, t))
        fail(ctx, QStringLiteral("Die Tabelle '%1' gibt es nicht.").arg(ctx.args.first()));
    DataModule& dm = ctx.open();
    // The scratch cursor T_Temp2 is pointed at the table, so the user cursors keep their
    // positions.
    Cursor& c = dm.T_Temp2;
    c.set_table(dm.table_path(t));
    c.open();
    // Without --filter the filter is empty.
    c.set_filter(filter);
    QStringList cols;
    if (columns.isEmpty()) {
        for (const auto& f : c.def().fields)
            cols << f.name;
    } else {
        // SkipEmptyParts drops empty names, so "A,,B" gives A and B.
        cols = columns.split(u',', Qt::SkipEmptyParts);
    }
    write_csv(c, cols);
    c.close();
    return 0;
}

int cmd_user_set(Context& ctx) {
    if (ctx.args.isEmpty())
        throw UsageError{QStringLiteral("Mindestens eine Zuweisung SPALTE=WERT angeben.")};
    const auto values = assignments(ctx.args);
    DataModule& dm = ctx.open();
    Cursor& c = dm.T_Stamm1;
    // Edit mode comes first, so set_user_columns can assign the fields; a refused post cancels the
    // edit and gives exit code 1.
    c.edit();
    set_user_columns(ctx, dm, values);
    if (!c.post()) {
        c.cancel();
        return 1;
    }
    return 0;
}

Register r_init("init", "", cmd_init);
Register r_dump("dump", "TABELLE [--filter AUSDRUCK] [--columns A,B,…]", cmd_dump);
Register r_user("user-set", "[--user N] SPALTE=WERT …", cmd_user_set);
Register r_version("version", "", cmd_version);

} // namespace

} // namespace velunda::cli
