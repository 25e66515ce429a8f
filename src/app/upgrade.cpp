// The schema upgrade: tables of older layouts brought to the current one before the database
// opens, and the leftovers of an upgrade that was interrupted.

#include "upgrade.h"

#include "backup.h"
#include "base.h"
#include "datamodule.h"

#include <QDir>
#include <QFileInfo>

namespace velunda {

namespace {

const QString kAchtung = QStringLiteral("Achtung");

QString set_aside_path(const DataModule& dm, Table t) {
    return dm.folders.database + QStringLiteral("/~") + table_file(t);
}

// Columns and, when asked for, record count of a table file, read on an engine of its own so
// that nothing of the database folder's connection is touched; false when it cannot be read.
// Counting lists every row: every start inspects every table, so only a leftover counts.
bool inspect(const QString& path, TableDef& def, int* records = nullptr) {
    try {
        Engine e;
        Cursor c(e);
        c.set_path(path);
        c.open();
        def = c.def();
        if (records)
            *records = c.record_count();
        c.close();
        e.release_unused();
        return true;
    } catch (const DbError&) {
        return false;
    }
}

QString rebuild_message(Table t) {
    if (t == Table::Spesen)
        return QStringLiteral("Aktualisiere Spesendatenbank. Das kann einige Zeit dauern.");
    if (t == Table::Reise)
        return QStringLiteral("Aktualisiere Reisedatenbank. Das kann einige Zeit dauern.");
    return {};
}

void close_cursors(DataModule& dm, Table t) {
    dm.cursor(t).close();
    if (Cursor* c2 = dm.second_cursor(t))
        c2->close();
    dm.engine.release_unused();
}

class Upgrade {
public:
    explicit Upgrade(DataModule& dm) : dm_(dm) {}
    UpgradeResult run();

private:
    QString safety_folder();
    void leftover(Table t);
    void rebuild(Table t);
    void put_back(Table t); // the set-aside table in its place again

    DataModule& dm_;
    UpgradeResult r_;
    QStringList kept_; // leftovers moved into the safety folder
};

QString Upgrade::safety_folder() {
    if (r_.safety_folder.isEmpty())
        r_.safety_folder = dm_.folders.backup + u'/' + backup_stamp() + QStringLiteral("-auto");
    return r_.safety_folder;
}

void Upgrade::put_back(Table t) {
    const QString live = dm_.table_path(t), aside = set_aside_path(dm_, t);
    try {
        if (Engine::table_exists(live))
            dm_.engine.delete_table(live);
        dm_.engine.rename_table(aside, live);
    } catch (const DbError& e) {
        dm_.port().error(e.text());
    }
}

// A "~" table left by an interrupted upgrade. While its table was not filled yet (missing, or
// created anew and still empty), it takes its place again and is upgraded once more; otherwise
// its records were carried over and only the copy remains to be put aside. Either way a copy
// goes into the safety folder first.
void Upgrade::leftover(Table t) {
    const QString aside = set_aside_path(dm_, t), live = dm_.table_path(t);
    if (!Engine::table_exists(aside))
        return;
    close_cursors(dm_, t);
    TableDef def;
    int records = 0;
    const bool live_ok = Engine::table_exists(live) && inspect(live, def, &records);
    const bool unfilled =
        !Engine::table_exists(live) || (live_ok && records == 0 && !is_older_layout(t, def));
    const QString folder = safety_folder();
    if (unfilled) {
        QDir().mkpath(folder);
        const QString err = copy_table_file(aside, folder + u'/' + QFileInfo(aside).fileName());
        if (!err.isEmpty()) {
            // not even a copy can be made: the table stays aside for the next attempt
            dm_.port().error(err);
            return;
        }
        put_back(t);
    } else {
        const QString err = move_table_file(aside, folder);
        if (!err.isEmpty()) {
            dm_.port().error(err);
            return;
        }
    }
    kept_ << QFileInfo(aside).fileName();
}

// Sets the table aside, creates it anew and carries its records over. Whatever fails before the
// records are in leaves the table as it was.
void Upgrade::rebuild(Table t) {
    const QString live = dm_.table_path(t), aside = set_aside_path(dm_, t);
    if (const QString msg = rebuild_message(t); !msg.isEmpty())
        dm_.port().message(kAchtung, msg, Buttons::Ok);
    dm_.port().status(QStringLiteral("Aktualisiere Datenbank ..."));
    close_cursors(dm_, t);
    try {
        dm_.engine.rename_table(live, aside);
    } catch (const DbError&) {
        return; // the table stays in its old layout
    }
    file_operation_point("upgrade-set-aside");
    try {
        dm_.engine.create_table(live, table_def(t));
        if (t == Table::Reise) {
            // our own tables inside the trip file are made anew in it and filled with the trips
            Engine old;
            for (SideTable st : all_side_tables())
                if (old.exists(Engine::guest_path(aside, side_table_def(st).name)))
                    dm_.engine.create_table(dm_.side_table_path(st), side_table_def(st));
            old.release_unused();
        }
    } catch (const DbError&) {
        put_back(t);
        return;
    }
    file_operation_point("upgrade-created");
    const TakeoverResult tr = take_over_keeping(dm_, t);
    file_operation_point("upgrade-carried");
    if (!tr.opened || (tr.carried == 0 && tr.source_records > 0)) {
        put_back(t); // nothing came over: the old table is better than an empty new one
        return;
    }
    r_.rebuilt << table_file(t);
    if (tr.complete) {
        dm_.engine.delete_table(aside);
        return;
    }
    const QString folder = safety_folder();
    if (move_table_file(aside, folder).isEmpty())
        dm_.port().message(kAchtung,
                           QStringLiteral("Es wurden nicht alle Datensätze aus '%1' übernommen. "
                                          "Die alte Tabelle wurde in das Verzeichnis '%2' "
                                          "verschoben.")
                               .arg(table_file(t), folder),
                           Buttons::Ok);
}

UpgradeResult Upgrade::run() {
    dm_.T_Temp1.close();
    dm_.T_Temp2.close();
    if (!QFileInfo(dm_.folders.database).isDir())
        return r_;
    for (Table t : all_tables())
        leftover(t);
    if (!kept_.isEmpty())
        dm_.port().message(
            kAchtung,
            QStringLiteral("Eine Aktualisierung der Datenbank wurde unterbrochen. Die "
                           "zurückgebliebenen Tabellen (%1) wurden in das Verzeichnis '%2' "
                           "gesichert.")
                .arg(kept_.join(QStringLiteral(", ")), r_.safety_folder));
    else
        r_.safety_folder.clear();
    for (Table t : all_tables()) {
        const QString live = dm_.table_path(t);
        TableDef def;
        if (Engine::table_exists(live) && inspect(live, def) && is_older_layout(t, def))
            rebuild(t);
    }
    if (!QFileInfo::exists(r_.safety_folder))
        r_.safety_folder.clear();
    return r_;
}

} // namespace

bool is_older_layout(Table t, const TableDef& d) {
    auto lacks = [&](const char* c) { return !d.has_field(QString::fromLatin1(c)); };
    switch (t) {
    case Table::Stamm:
        return lacks("KMStand_uebernehmen") || lacks("ReiseStation_ID");
    case Table::Spesen:
        return lacks("km_Pauschalex1_Limit");
    case Table::Fahrzeug:
        return lacks("KMStand");
    case Table::Anlass:
        return lacks("Merkmal");
    case Table::Kunde:
        return lacks("Public");
    case Table::Reise:
        return lacks("Station_in_Fahrtenbuch") || !lacks("Kunde");
    case Table::ReiseStation:
        return lacks("km_Pauschalex1_Limit");
    case Table::Ausgaben:
        return lacks("Anz_Ue_Abend_Pausch") || lacks("ReiseStation_ID");
    case Table::Fahrtenbuch:
        return lacks("Insert_am") || lacks("ReiseStation_ID");
    case Table::Startort:
    case Table::Kundengr:
        return false;
    }
    return false;
}

UpgradeResult upgrade_database(DataModule& dm) {
    return Upgrade(dm).run();
}

UpgradeResult open_and_upgrade(DataModule& dm) {
    UpgradeResult r = upgrade_database(dm);
    dm.open_database(0);
    dm.repair_counters();
    return r;
}

} // namespace velunda
