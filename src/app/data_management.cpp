/*
 * Backs the data-management dialog with one shared scratch cursor, T_Temp1 of the DataModule,
 * which every method here reaches through cursor(). open() closes and resets that cursor before
 * pointing it at a new file, so filters and index choices never carry over from one table to the
 * next. Export and import hand the cursor to the transfer functions, with the separator taken from
 * the dialog's field. fill_from and rebuild_indexes close the cursor and release the engine's
 * unused handles around their file-level work, then open the cursor again.
 */
#include "data_management.h"

#include "datamodule.h"

#include <QFileInfo>

namespace velunda {

DataManagement::DataManagement(DataModule& dm) : dm_(dm) {}

Cursor& DataManagement::cursor() const {
    return dm_.T_Temp1;
}

void DataManagement::open(const QString& path, bool delete_indexes) {
    Cursor& c = cursor();
    // A folder path returns at once without touching the cursor, so the table that is already open
    // stays open.
    if (QFileInfo(path).isDir())
        return;
    // Filter and index fields are cleared before the new path is set, so the previous table's
    // choices are never applied to a table that may lack those fields.
    c.close();
    c.set_filter({});
    c.set_index_fields({});
    c.set_path(path);
    dm_.engine.release_unused();
    // Only secondary indexes are dropped; an index marked primary is always kept.
    if (delete_indexes)
        for (const IndexDef& ix : dm_.engine.indexes(path))
            if (!ix.primary)
                dm_.engine.delete_index(path, ix.name);
    c.open();
}

void DataManagement::open(Table t, bool delete_indexes) {
    open(dm_.table_path(t), delete_indexes);
}

bool DataManagement::is_open() const {
    return cursor().is_open();
}

QStringList DataManagement::index_fields() const {
    QStringList l;
    // A closed cursor gives an empty list instead of being asked for index definitions.
    if (is_open())
        for (const IndexDef& ix : cursor().index_defs())
            l << ix.fields;
    return l;
}

void DataManagement::set_index(const QString& fields) {
    cursor().set_index_fields(fields);
}

void DataManagement::set_filter(const QString& expr) {
    Cursor& c = cursor();
    // The current filter is saved so that a rejected expression can be rolled back before the
    // error is rethrown to the caller.
    const QString before = c.filter();
    try {
        c.set_filter(expr.trimmed());
        c.record_count(); // an expression the table cannot take fails here, not later
    } catch (const DbError&) {
        c.set_filter(before);
        throw;
    }
}

QString DataManagement::count_text() const {
    // With no table open the text reads "0 Datensätze" instead of asking the closed cursor for a
    // count.
    return QStringLiteral("%1 Datensätze").arg(is_open() ? cursor().record_count() : 0);
}

int DataManagement::export_to(const QString& file, const QString& separator_field) {
    return export_table(cursor(), file, transfer_separator(separator_field));
}

ImportResult DataManagement::import_from(const QString& file, const QString& separator_field) {
    return import_table(cursor(), file, transfer_separator(separator_field));
}

bool DataManagement::offers_takeover(Table t) {
    return t == Table::Reise || t == Table::Ausgaben || t == Table::Spesen || t == Table::Kunde ||
           t == Table::Fahrtenbuch;
}

TakeoverResult DataManagement::fill_from(Table t, const QString& old_file) {
    if (!offers_takeover(t))
        return {};
    // Refused both when the old file is the current table itself and when it merely lies in the
    // same folder as the current table's file.
    if (Engine::canonical(old_file) == Engine::canonical(dm_.table_path(t)) ||
        QFileInfo(old_file).absolutePath() == QFileInfo(dm_.table_path(t)).absolutePath()) {
        dm_.port().message(QStringLiteral("Fehler"),
                           QStringLiteral("Eine Tabelle des Datenbankverzeichnisses kann nicht "
                                          "übernommen werden. Kopieren Sie die alte Tabelle "
                                          "zuerst in ein anderes Verzeichnis."),
                           Buttons::Ok);
        return {};
    }
    Cursor& c = cursor();
    // The cursor's state is captured here; after the takeover it is reopened on the same path only
    // if it had been open before.
    const bool was_open = c.is_open();
    const QString path = c.path();
    c.close();
    dm_.engine.release_unused();
    TakeoverResult r = take_over(dm_, t, old_file);
    if (was_open) {
        c.set_path(path);
        c.open();
    }
    return r;
}

void DataManagement::rebuild_indexes() {
    Cursor& c = cursor();
    const QString path = c.path();
    // The definitions are read while the table is still open, because afterwards they are the only
    // record of what to recreate.
    const QVector<IndexDef> defs = dm_.engine.indexes(path);
    c.close();
    dm_.engine.release_unused();
    // deleted from the last to the first, then made again in their order
    for (auto it = defs.rbegin(); it != defs.rend(); ++it)
        if (!it->primary)
            dm_.engine.delete_index(path, it->name);
    for (const IndexDef& ix : defs)
        if (!ix.primary)
            dm_.engine.add_index(path, ix);
    // Opens the cursor on the same path unconditionally, even if it had been closed before the
    // rebuild.
    c.open();
}

} // namespace velunda
