#pragma once

#include "table_transfer.h"
#include "upgrade.h"

#include <QString>
#include <QStringList>

namespace velunda {

class Cursor;
class DataModule;

// The work of the data-management dialog on the scratch cursor T_Temp1, without widgets: it
// bypasses the record rules of the table it shows.
class DataManagement {
public:
    explicit DataManagement(DataModule& dm);

    Cursor& cursor() const;
    // Opens a table file (one of the database folder or any other); with `delete_indexes` every
    // index but the key is deleted first.
    void open(const QString& path, bool delete_indexes = false);
    void open(Table t, bool delete_indexes = false);
    bool is_open() const;
    // The field lists of the open table's indexes, and the current one.
    QStringList index_fields() const;
    void set_index(const QString& fields);
    // A filter expression of the filter language (never SQL); empty removes it. Throws DbError
    // on an expression the table cannot take, and the previous filter stays.
    void set_filter(const QString& expr);
    QString count_text() const; // "n Datensätze"

    int export_to(const QString& file, const QString& separator_field);
    ImportResult import_from(const QString& file, const QString& separator_field);

    // The records of an old table file carried into the current table chosen in the list:
    // only trips, expenses, rates, customers and logbook entries; nothing for the others.
    // A file of the database folder itself is refused.
    static bool offers_takeover(Table t);
    TakeoverResult fill_from(Table t, const QString& old_file);

    // Every index of the open table made anew from its own definition, last to first.
    void rebuild_indexes();

private:
    DataModule& dm_;
};

} // namespace velunda
