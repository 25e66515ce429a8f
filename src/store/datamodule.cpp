/*
 * Holds the program's table cursors and opens, creates, checks and repairs their table files,
 * issues trip and station numbers, manages users and customer groups, and installs the record
 * rules that the cursors' events run. open_database prepares the folders and, in mode 0, starts
 * SQLite and marks the run. It then opens each table through open_table (create, verify indexes,
 * repair), then the side tables inside the trip file, and in mode 0 completes the first start in
 * one transaction. Numbers come from counters kept in the first user's record (Mandant 1); a
 * NumberBatch registered on the module lets one transaction take many of them and store them once.
 * Many steps switch T_Stamm1's filter to user 1 and afterwards return it to the current user's
 * with set_user_filter.
 */
#include "datamodule.h"

#include "logbook.h"

#include "base.h"
#include "sqlite_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sodium.h>
#include <sqlite3.h>

namespace velunda {

namespace {

// Titles for the message boxes shown through the port: kFehler for errors, kAchtung for warnings
// that ask or refuse.
const QString kFehler = QStringLiteral("Fehler");
const QString kAchtung = QStringLiteral("Achtung");

// The mask keeps only the primary result code, so SQLite's extended codes built on the corrupt and
// not-a-database results count as damage too.
bool is_damage(const DbError& e) {
    return (e.code() & 0xff) == SQLITE_CORRUPT || (e.code() & 0xff) == SQLITE_NOTADB;
}

// The filter text selecting one user's rows; for n = 3 it gives "Mandant = 3".
QString mandant_filter(int n) {
    return QStringLiteral("Mandant = %1").arg(n);
}

} // namespace

// Hashes into libsodium's self-describing string (algorithm, salt and cost included) with the
// interactive cost limits; an empty password gives an empty string, which password_matches reads
// as no password set.
QString password_hash(const QString& plain) {
    if (plain.isEmpty())
        return {};
    // sodium_init may be called again and again; it returns a negative value only on failure, so
    // it is called on each use.
    if (sodium_init() < 0)
        throw DbError(
            QStringLiteral("Die Verschlüsselungsbibliothek konnte nicht gestartet werden."));
    QByteArray utf8 = plain.toUtf8();
    // crypto_pwhash_STRBYTES covers the whole result with its terminating zero, which is where
    // fromLatin1 stops reading.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), utf8.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(QStringLiteral("Das Passwort konnte nicht verschlüsselt werden."));
    // Wipes the UTF-8 copy before its buffer is freed; the QString passed in stays as the caller
    // holds it.
    sodium_memzero(utf8.data(), utf8.size());
    return QString::fromLatin1(out);
}

// An empty stored value means no password is set: then only an empty input matches.
bool password_matches(const QString& plain, const QString& stored) {
    if (stored.isEmpty())
        return plain.isEmpty();
    // A non-empty stored hash is never matched by an empty input, and without a working library
    // nothing matches.
    if (plain.isEmpty() || sodium_init() < 0)
        return false;
    const QByteArray utf8 = plain.toUtf8();
    const QByteArray hash = stored.toLatin1();
    // The verify call reads algorithm, salt and limits from the stored string itself, so hashes
    // made with other limits still verify.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), utf8.size()) == 0;
}

// Every cursor is bound to the module's engine and named after its member; the rules are installed
// last, once every cursor they attach handlers to exists.
DataModule::DataModule(UserPort& port)
    : T_Stamm1(engine, QStringLiteral("T_Stamm1")), T_Spesen1(engine, QStringLiteral("T_Spesen1")),
      T_Fahrzeug1(engine, QStringLiteral("T_Fahrzeug1")),
      T_Startort1(engine, QStringLiteral("T_Startort1")),
      T_Anlass1(engine, QStringLiteral("T_Anlass1")),
      T_Kundengr1(engine, QStringLiteral("T_Kundengr1")),
      T_Kunde1(engine, QStringLiteral("T_Kunde1")), T_Reise1(engine, QStringLiteral("T_Reise1")),
      T_Reise2(engine, QStringLiteral("T_Reise2")),
      T_ReiseStation1(engine, QStringLiteral("T_ReiseStation1")),
      T_ReiseStation2(engine, QStringLiteral("T_ReiseStation2")),
      T_Ausgaben1(engine, QStringLiteral("T_Ausgaben1")),
      T_Ausgaben2(engine, QStringLiteral("T_Ausgaben2")),
      T_Fahrtenbuch1(engine, QStringLiteral("T_Fahrtenbuch1")),
      T_Fahrtenbuch2(engine, QStringLiteral("T_Fahrtenbuch2")),
      T_Temp1(engine, QStringLiteral("T_Temp1")), T_Temp2(engine, QStringLiteral("T_Temp2")),
      port_(&port) {
    install_rules();
}

DataModule::~DataModule() {
    // Cancelling or closing may throw, and a destructor must not let that escape, so the error is
    // dropped.
    try {
        close_all();
    } catch (const DbError&) {
        // Nothing is left to store here; what cannot be closed now the engine closes after us.
    }
    // Removing the run marker on an orderly end tells the next start that this run was not killed,
    // so that start skips the full check.
    if (!run_marker_.isEmpty())
        QFile::remove(run_marker_);
}

// Maps a table to its main cursor; a value outside the listed cases falls through to T_Temp1.
Cursor& DataModule::cursor(Table t) {
    switch (t) {
    case Table::Stamm:
        return T_Stamm1;
    case Table::Spesen:
        return T_Spesen1;
    case Table::Fahrzeug:
        return T_Fahrzeug1;
    case Table::Startort:
        return T_Startort1;
    case Table::Anlass:
        return T_Anlass1;
    case Table::Kundengr:
        return T_Kundengr1;
    case Table::Kunde:
        return T_Kunde1;
    case Table::Reise:
        return T_Reise1;
    case Table::ReiseStation:
        return T_ReiseStation1;
    case Table::Ausgaben:
        return T_Ausgaben1;
    case Table::Fahrtenbuch:
        return T_Fahrtenbuch1;
    }
    return T_Temp1;
}

// Only the four trip-related tables have a second cursor on the same file; for the others it is
// null, which open_table checks before using it.
Cursor* DataModule::second_cursor(Table t) {
    switch (t) {
    case Table::Reise:
        return &T_Reise2;
    case Table::ReiseStation:
        return &T_ReiseStation2;
    case Table::Ausgaben:
        return &T_Ausgaben2;
    case Table::Fahrtenbuch:
        return &T_Fahrtenbuch2;
    default:
        return nullptr;
    }
}

// Each table file lies directly in the database folder under table_file's name.
QString DataModule::table_path(Table t) const {
    return folders.database + u'/' + table_file(t);
}

// The side tables live inside the trip file, so that one transaction covers them with the
// eleven tables (a second connection would commit on its own).
QString DataModule::side_table_path(SideTable t) const {
    // The path is derived from the trip file's path, so it follows the database folder whenever
    // that changes.
    return Engine::guest_path(table_path(Table::Reise), side_table_def(t).name);
}

// A side table of an older version is a file of its own: its rows move into the trip file in
// the transaction that creates the table there, so the table exists there exactly when the
// move is done; the old file is removed afterwards (again, should a kill have kept it).
void DataModule::open_side_table(SideTable t) {
    const QString path = side_table_path(t);
    const QString old_file = folders.database + u'/' + side_table_file(t);
    if (!engine.exists(path)) {
        Transaction tx(engine);
        engine.create_table(path, side_table_def(t));
        if (Engine::table_exists(old_file)) {
            Cursor from(engine), to(engine);
            from.set_path(old_file);
            from.open();
            to.set_path(path);
            to.open();
            // Each old row is appended field by field under the new definition: auto-increment
            // fields are skipped so the new table numbers rows itself, and fields the old file
            // lacks stay empty.
            for (from.first(); !from.eof(); from.next()) {
                to.append();
                for (const auto& f : to.def().fields)
                    if (f.type != FieldType::AutoInc && from.def().has_field(f.name))
                        to.set_value(f.name, from.value(f.name));
                // The throw leaves the transaction before its commit, so the created table and the
                // rows copied so far are not kept.
                if (!to.post())
                    throw DbError(QStringLiteral("Die Tabelle '%1' kann nicht übernommen werden.")
                                      .arg(old_file));
            }
        }
        tx.commit();
    }
    if (Engine::table_exists(old_file))
        engine.delete_table(old_file);
    // Indexes are ensured on every open, so a definition that gained an index adds it to an
    // existing table too.
    engine.ensure_indexes(path, side_table_def(t).indexes);
}

// Creates the side table on demand when it is missing, and returns its path either way.
QString DataModule::ensure_side_table(SideTable t) {
    if (!engine.exists(side_table_path(t)))
        open_side_table(t);
    return side_table_path(t);
}

// Open edits are cancelled with events off, so before-cancel rules (the trip's may abandon a
// cancel) cannot stop the shutdown; then every cursor is closed, the second and temporary ones
// included.
void DataModule::close_all() {
    for (Cursor* c :
         {&T_Stamm1, &T_Spesen1, &T_Fahrzeug1, &T_Startort1, &T_Anlass1, &T_Kundengr1, &T_Kunde1,
          &T_Reise1, &T_Reise2, &T_ReiseStation1, &T_ReiseStation2, &T_Ausgaben1, &T_Ausgaben2,
          &T_Fahrtenbuch1, &T_Fahrtenbuch2, &T_Temp1, &T_Temp2}) {
        if (c->editing()) {
            EventsOff off(*c);
            c->cancel();
        }
        c->close();
    }
    engine.release_unused();
}

// Hooks hear of changed lookup lists only once startup_finished is set, so rows written while the
// database opens notify nobody.
void DataModule::list_changed(LookupList l) {
    if (startup_finished && hooks.list_changed)
        hooks.list_changed(l);
}

// ---------------------------------------------------------------- opening

QString engine_start_failure_text(int n, const QString& engine_error) {
    // The text starts with the failure's number in parentheses (n = 2 gives "(2) "). An engine
    // error about a missing file gets advice to close other programs and restart; any other gets
    // reinstall advice with the engine's own text appended.
    const QString prefix = QStringLiteral("(%1) ").arg(n);
    if (engine_error.contains(QStringLiteral("Datei oder Verzeichnis nicht vorhanden")))
        return prefix +
               QStringLiteral("Es ist ein Zugriffsfehler beim Initialisieren der Datenbank "
                              "aufgetreten.\r\nWenn ein erneuter Start des Programms nach dem "
                              "Schließen aller anderen\r\nAnwendungen das gleiche Resultat zeigt, "
                              "starten Sie den PC neu.");
    return prefix +
           QStringLiteral("Zur Benutzung dieses Programms wird die Datenbank-Engine benötigt; sie "
                          "konnte nicht gestartet werden.\r\nBitte laden Sie das komplette "
                          "Installationspaket von der Internetseite des Herstellers herunter und "
                          "installieren Sie das Programm erneut.\r\n") +
           engine_error;
}

// Clears a read-only mark on existing table files before they are opened; a file that stays
// read-only stops the start with failure 3.
void DataModule::make_writable() {
    for (Table t : all_tables()) {
        const QString p = table_path(t);
        QFileInfo fi(p);
        // The permission bits, not isWritable(): the super-user may write anything, but a
        // copy from a read-only medium still carries the mark.
        if (!fi.isFile() || (fi.permissions() & QFile::WriteOwner))
            continue;
        // Adds the owner write flags to the file's current permissions; on failure the user sees
        // the message before FatalStartError ends the start with the same text.
        if (!QFile::setPermissions(p,
                                   QFile::permissions(p) | QFile::WriteOwner | QFile::WriteUser)) {
            const QString msg = engine_start_failure_text(
                3, QStringLiteral("Die Tabelle '%1' ist schreibgeschützt und kann nicht "
                                  "beschreibbar gemacht werden.")
                       .arg(p));
            port().message(kFehler, msg, Buttons::Ok);
            throw FatalStartError(msg.toStdString());
        }
    }
}

// Only mode 0 starts SQLite, writes the run marker and completes the first start; the other modes
// open the tables and side tables with the full check only when full_check asks for it.
void DataModule::open_database(int mode) {
    // A database folder that cannot be made falls back to the default folder, or to "db3" joined
    // to the program folder when the default is the very folder that failed; the second
    // force_directories call passes no port.
    if (!force_directories(folders.database, port_)) {
        QString fallback = default_database_folder();
        if (QFileInfo(fallback).absoluteFilePath() ==
            QFileInfo(folders.database).absoluteFilePath())
            fallback = folders.program + QStringLiteral("db3");
        folders.database = fallback;
        force_directories(folders.database, nullptr);
    }
    // A backup folder that cannot be made is replaced by the default one, and last_backup is reset
    // to today.
    if (!force_directories(folders.backup, port_)) {
        folders.backup = default_backup_folder();
        last_backup = Clock::today();
        force_directories(folders.backup, nullptr);
    }
    if (hooks.database_folder_shown)
        hooks.database_folder_shown(folders.database);
    // The temporary folder comes from TEMP, else Qt's temp path, and is replaced by the program
    // folder when it cannot be created.
    folders.temp = get_env(QStringLiteral("TEMP"));
    if (folders.temp.isEmpty())
        folders.temp = QDir::tempPath();
    if (!force_directories(folders.temp, port_))
        folders.temp = folders.program;

    if (mode == 0) {
        detail::configure_sqlite();
        int rc = sqlite3_initialize();
        // A failed initialisation is fatal: the message is shown and FatalStartError, carrying the
        // same text, ends the start.
        if (rc != SQLITE_OK) {
            const QString msg = engine_start_failure_text(2, QString::fromUtf8(sqlite3_errstr(rc)));
            port().message(kFehler, msg, Buttons::Ok);
            throw FatalStartError(msg.toStdString());
        }
        make_writable();
        // A marker that is still there names a run that was killed or crashed (or one that
        // runs beside this one): every table file is then checked fully, once.
        const QString marker = folders.database + QStringLiteral("/.velunda-laeuft");
        // checked_fully_ is what open_table passes to verify_indexes as its full-check flag.
        checked_fully_ = full_check || QFileInfo::exists(marker);
        // The marker is written once per path: a repeated call for the same folder keeps it, a
        // changed folder removes the old one first. If the file cannot be created, run_marker_
        // stays empty and the destructor removes nothing.
        if (run_marker_ != marker) {
            if (!run_marker_.isEmpty())
                QFile::remove(run_marker_);
            QFile f(marker);
            run_marker_ = f.open(QIODevice::WriteOnly) ? marker : QString();
        }
    } else {
        checked_fully_ = full_check;
    }
    for (Table t : all_tables())
        open_table(t, mode);
    // Taken before the side tables are opened: true only when the chain table exists neither in
    // the trip file nor as an old file of its own, so only a new chain gets the earlier entries
    // sealed.
    const bool chain_new = !engine.exists(side_table_path(SideTable::FahrtenbuchKette)) &&
                           !Engine::table_exists(folders.database + u'/' +
                                                 side_table_file(SideTable::FahrtenbuchKette));
    for (SideTable t : all_side_tables())
        open_side_table(t);
    // complete_first_start works through T_Stamm1 and T_Kundengr1, so it comes after every table
    // is open.
    if (mode == 0)
        complete_first_start();
    if (chain_new)
        seal_logbook(*this); // entries stored before the chain existed, once
}

// The first user with its number, the default groups and the delivered rate sets are one
// transaction: a start killed midway leaves none of them, and the next start, finding no user,
// does it all again.
void DataModule::complete_first_start() {
    Transaction tx(engine);
    // A null highest auton is taken as an empty user table.
    const bool first = engine.max_value(table_path(Table::Stamm), QStringLiteral("auton")).isNull();
    if (first) {
        // The filter is cleared first, and append_new_user restores the filter it found, so
        // T_Stamm1 comes back unfiltered here.
        T_Stamm1.set_filter({});
        current_user = append_new_user();
        // The rate table is filled only while still empty: in mode 0 without a user open_table
        // created it unfilled, so rates, first user and groups commit together.
        if (engine.max_value(table_path(Table::Spesen), QStringLiteral("auton")).isNull())
            fill_new_rate_table(table_path(Table::Spesen));
    }
    // Runs on every call, not only the first start; add_default_groups skips each user that
    // already has groups.
    add_default_groups();
    tx.commit();
}

// Creates any index the definition has and the file lacks, then reopens the cursor if it is
// closed.
void DataModule::index_procedure(Table t) {
    Cursor& c = cursor(t);
    engine.ensure_indexes(table_path(t), table_def(t).indexes);
    if (!c.is_open())
        c.open();
}

void DataModule::repair_index_files(Table t) {
    Cursor& c = cursor(t);
    // The cursor is reopened afterwards only when it was open before and the repair left it
    // closed.
    const bool was_open = c.is_open();
    try {
        engine.repair_indexes(table_path(t));
    } catch (const DbError& e) {
        // Damage is rethrown for open_table to report; every other error is left for
        // index_procedure to mend.
        if (is_damage(e))
            throw;
        // Any other failure (an index that cannot be rebuilt as it stands): the index
        // procedure that follows re-creates what REINDEX could not.
    }
    if (was_open && !c.is_open())
        c.open();
}

namespace {

// The file's indexes as the definition wants them, and a sound file; else a database error
// whose text names the index.
void verify_indexes(Engine& engine, const QString& path, const TableDef& def, bool fully) {
    const QVector<IndexDef> have = engine.indexes(path);
    // Each wanted secondary index must exist by name (case ignored) with the same uniqueness and
    // the same field list; primary indexes are not compared.
    for (const auto& want : def.indexes) {
        if (want.primary)
            continue;
        auto it = std::find_if(have.begin(), have.end(), [&](const IndexDef& h) {
            return h.name.compare(want.name, Qt::CaseInsensitive) == 0;
        });
        if (it == have.end() || it->unique != want.unique ||
            it->fields.compare(want.fields, Qt::CaseInsensitive) != 0)
            throw DbError(QStringLiteral("Index '%1' der Tabelle '%2' fehlt oder ist fehlerhaft.")
                              .arg(want.name, path));
    }
    // The reverse check: a secondary index in the file that the definition does not name is an
    // error too, which sends open_table through the repair.
    for (const auto& h : have)
        if (!h.primary && !def.index(h.name))
            throw DbError(
                QStringLiteral("Index '%1' der Tabelle '%2' ist unbekannt.").arg(h.name, path));
    // The full check reads the whole file; an index error found later by the engine itself
    // is repaired where it is reported.
    const QStringList problems = fully ? engine.check_table(path) : QStringList();
    // At most the first three problems are named in the text, joined by semicolons.
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("Index der Tabelle '%1' ist fehlerhaft: %2")
                          .arg(path, problems.mid(0, 3).join(QStringLiteral("; "))));
}

} // namespace

void DataModule::open_table(Table t, int mode) {
    Cursor& c = cursor(t);
    Cursor* c2 = second_cursor(t);
    const QString path = table_path(t);
    bool created = false;
    // The rate table that an earlier program set aside while replacing it and never put back.
    const QString set_aside = folders.database + QStringLiteral("/~") + table_file(t);
    // Only the rate table is restored from its "~" copy, and only when the real file is missing.
    if (t == Table::Spesen && !Engine::table_exists(path) && Engine::table_exists(set_aside))
        engine.rename_table(set_aside, path);
    // An empty file holds nothing to lose: it is what a kill during creation left behind.
    const bool empty_file = Engine::table_exists(path) && QFileInfo(path).size() == 0;
    if (!Engine::table_exists(path) || empty_file) {
        // Both cursors are closed before the file under them is deleted or created.
        c.close();
        if (c2)
            c2->close();
        if (empty_file)
            engine.delete_table(path);
        // A new rate table gets the delivered rate sets before it takes its name, so that a kill
        // never leaves an empty one. Not in mode 2: there the old rate sets are carried into the
        // re-created table. At the first start (no user yet) they come in one transaction with
        // the first user and the default groups.
        const bool filled =
            t == Table::Spesen &&
            (mode == 1 ||
             (mode == 0 &&
              !engine.max_value(table_path(Table::Stamm), QStringLiteral("auton")).isNull()));
        // Example: the rate table is missing at a mode-0 start and Stamm holds users, so filled is
        // true and the delivered sets go in now; with Stamm empty it is created unfilled and
        // complete_first_start fills it.
        if (filled)
            engine.create_table(path, table_def(t),
                                [this](const QString& building) { fill_new_rate_table(building); });
        else
            engine.create_table(path, table_def(t));
        created = true;
    }
    // set_path closes the cursor, so it is called only when the path differs; a cursor already on
    // this file stays open.
    if (c.path() != path)
        c.set_path(path);
    if (c2 && c2->path() != path)
        c2->set_path(path);
    // A file that SQLite cannot read, or whose table is not ours, is reported before anything is
    // written to it.
    c.set_index_fields({});
    // The cursor opens in primary order (the empty field list set above), before the secondary
    // indexes have been verified.
    try {
        c.open();
    } catch (const DbError& e) {
        // Damage is reported with the engine's damage text for this path, keeping the original
        // error code.
        if (is_damage(e))
            throw DbError(detail::damaged_text(path), e.code());
        throw;
    }
    // The table name stored in the file must match the definition's, case ignored; a foreign file
    // is closed and refused.
    if (c.def().name.compare(table_def(t).name, Qt::CaseInsensitive) != 0) {
        c.close();
        throw DbError(QStringLiteral("'%1' ist keine Tabellendatei dieses Programms.").arg(path));
    }
    try {
        verify_indexes(engine, path, table_def(t), checked_fully_);
        c.set_index_fields(QStringLiteral("auton"));
    } catch (const DbError& e) {
        if (is_damage(e))
            throw DbError(detail::damaged_text(path), e.code());
        // Every text verify_indexes throws contains "Index", so its failures take the repair path;
        // an error from setting the order does so only if its text contains it.
        const bool index_problem = e.text().contains(QStringLiteral("Index"), Qt::CaseInsensitive);
        if (index_problem)
            repair_index_files(t); // damage that a reindex does not cure is thrown from here
        // index_procedure runs in both cases, re-creating missing indexes and reopening the
        // cursor; a non-index error is then rethrown, while an index error counts as cured and the
        // order is set again.
        index_procedure(t);
        if (!index_problem)
            throw; // repaired what could be; the error itself still reaches the user
        c.set_index_fields(QStringLiteral("auton"));
    }
    // The second cursor opens only after the main one passed every check, in the same auton order.
    if (c2) {
        c2->set_index_fields(QStringLiteral("auton"));
        c2->open();
    }
    // Vehicles are carried over from the user records only when the vehicle table was just
    // created, in mode 0 or 1.
    if (t == Table::Fahrzeug && created && (mode == 0 || mode == 1))
        carry_vehicles_from_users();
}

QString DataModule::delivered_rate_table() const {
    return velunda::delivered_rate_table(folders.program);
}

// Copies the delivered rate sets into target. A missing delivered file leaves the table empty
// without a message; a database error is shown to the user and not rethrown, so the caller goes
// on.
void DataModule::fill_new_rate_table(const QString& target) {
    const QString from = delivered_rate_table();
    if (!Engine::table_exists(from))
        return;
    try {
        // Read through an engine of its own: the delivered file takes no place on the database
        // folder's connection and stays outside its transaction.
        Engine delivered;
        Cursor src(delivered);
        src.set_path(from);
        src.open();
        Cursor dst(engine); // no record events: the sets are taken as delivered
        dst.set_path(target);
        dst.open();
        QVector<std::pair<int, int>> map; // (target field, source field)
        const TableDef& def = dst.def();
        // map pairs each non-auto-increment target field with the delivered field of the same
        // name; a field the delivered file lacks (negative index) is skipped and stays empty.
        for (int i = 0; i < def.fields.size(); ++i)
            if (def.fields[i].type != FieldType::AutoInc)
                if (int j = src.def().field_index(def.fields[i].name); j >= 0)
                    map.append({i, j});
        // The appends share one transaction on the module's engine; the delivered engine takes no
        // part in it.
        Transaction tx(engine);
        for (src.first(); !src.eof(); src.next()) {
            dst.append();
            for (const auto& [i, j] : map)
                dst.set_value(i, src.value(j));
            dst.post();
        }
        tx.commit();
    } catch (const DbError& e) {
        port().message(kFehler,
                       QStringLiteral("Die mitgelieferten Spesensätze konnten nicht übernommen "
                                      "werden.\r\n") +
                           e.text(),
                       Buttons::Ok);
    }
}

// Points T_Temp1 at another cursor's file, without filter and in primary order, and opens it
// exclusively.
void DataModule::SetTempToTable(Cursor& other) {
    T_Temp1.set_table(other.path());
    T_Temp1.open_exclusive();
}

// ---------------------------------------------------------------- identities

// The counter as stored; 0 means none was kept yet: the highest number in use then.
int DataModule::stored_number(const QString& col, Table own, std::initializer_list<Table> also) {
    // Leaves T_Stamm1 filtered on user 1; each caller puts it back on the current user with
    // set_user_filter.
    T_Stamm1.set_filter(mandant_filter(1));
    if (T_Stamm1.is_empty()) {
        set_user_filter();
        throw DbError(QStringLiteral("Der Datensatz des ersten Benutzers fehlt."));
    }
    int n = T_Stamm1.as_int(col);
    // Example: counter 0, highest Reise_ID 40 among trips and 42 in the logbook: n becomes 42, and
    // next_number issues 43.
    if (n == 0) {
        // Receipts and logbook entries carry the number too: a number still in use there
        // must not be issued again.
        n = engine.max_value(table_path(own), col).toInt();
        for (Table t : also)
            n = std::max(n, engine.max_value(table_path(t), col).toInt());
    }
    return n;
}

// Stores counters into the first user's record.
void DataModule::store_numbers(const QStringList& columns, const QVector<int>& values) {
    if (T_Stamm1.filter() != mandant_filter(1))
        T_Stamm1.set_filter(mandant_filter(1));
    if (T_Stamm1.is_empty()) {
        set_user_filter();
        throw DbError(QStringLiteral("Der Datensatz des ersten Benutzers fehlt."));
    }
    // columns and values pair by position, so values needs at least as many entries as columns.
    T_Stamm1.edit();
    for (int i = 0; i < columns.size(); ++i)
        T_Stamm1.set_value(columns[i], values[i]);
    // A refused post cancels the edit and restores the user filter before the throw, so T_Stamm1
    // ends in browse mode either way.
    if (!T_Stamm1.post()) {
        T_Stamm1.cancel();
        set_user_filter();
        throw DbError(QStringLiteral("Die neue Nummer konnte nicht gespeichert werden."));
    }
    set_user_filter();
}

// Inside a NumberBatch the number comes from the batch's trip counter for Table::Reise and its
// station counter for any other table, and nothing is stored yet; otherwise the counter is read,
// stored raised by one, and that value returned.
int DataModule::next_number(const char* column, Table own, std::initializer_list<Table> also) {
    if (numbers_)
        return numbers_->take(own == Table::Reise ? numbers_->trip_ : numbers_->station_, column,
                              own, also);
    const QString col = QString::fromLatin1(column);
    const int n = stored_number(col, own, also);
    store_numbers({col}, {n + 1});
    return n + 1;
}

int DataModule::new_Reise_ID() {
    // a station left over from a cancelled trip must never join a new one
    return next_number("Reise_ID", Table::Reise,
                       {Table::ReiseStation, Table::Ausgaben, Table::Fahrtenbuch});
}

int DataModule::new_ReiseStation_ID() {
    return next_number("ReiseStation_ID", Table::ReiseStation,
                       {Table::Ausgaben, Table::Fahrtenbuch});
}

// A batch needs an open transaction and refuses to start while another batch is registered; it
// stays the module's numbers_ until destroyed.
NumberBatch::NumberBatch(DataModule& dm) : dm_(dm) {
    if (dm.engine.transaction_depth() == 0 || dm.numbers_)
        throw DbError(QStringLiteral("Nummern in Serie nur innerhalb einer Transaktion."));
    dm.numbers_ = this;
}

// Unregisters without storing: numbers taken since the last store() are not written.
NumberBatch::~NumberBatch() {
    dm_.numbers_ = nullptr;
}

// The first take reads the stored counter once and records it as already stored; later takes only
// raise counter. Example: stored 42, three takes give 43, 44 and 45, leaving counter at 45.
int NumberBatch::take(int& counter, const char* column, Table own,
                      std::initializer_list<Table> also) {
    if (counter == 0) {
        counter = dm_.stored_number(QString::fromLatin1(column), own, also);
        (own == Table::Reise ? stored_trip_ : stored_station_) = counter;
        dm_.set_user_filter(); // as a single number leaves it
    }
    return ++counter;
}

// Resets both counters to a Mark; a value at or below what is stored then makes store() write
// nothing for that counter.
void NumberBatch::back_to(const Mark& m) {
    trip_ = m.trip;
    station_ = m.station;
}

// Writes only the counters that rose above what was stored, in one post of the first user's
// record; the stored values then follow, so a second store without new takes writes nothing.
void NumberBatch::store() {
    QStringList cols;
    QVector<int> values;
    if (trip_ > stored_trip_) {
        cols << QStringLiteral("Reise_ID");
        values << trip_;
    }
    if (station_ > stored_station_) {
        cols << QStringLiteral("ReiseStation_ID");
        values << station_;
    }
    if (cols.isEmpty())
        return;
    dm_.store_numbers(cols, values);
    stored_trip_ = std::max(stored_trip_, trip_);
    stored_station_ = std::max(stored_station_, station_);
}

// Sets the first user's counters to the highest values found in the tables, through T_Temp1 opened
// exclusively on the user file, so T_Stamm1 keeps its filter and position. A counter already
// equal, or with no value found anywhere, is left as it is.
void DataModule::repair_counters() {
    SetTempToTable(T_Stamm1);
    T_Temp1.set_filter(mandant_filter(1));
    if (T_Temp1.is_empty()) {
        T_Temp1.close();
        return;
    }
    auto highest = [&](const QString& col, std::initializer_list<Table> tables) {
        QVariant best;
        for (Table t : tables) {
            QVariant v = engine.max_value(table_path(t), col);
            // Example: Reise_ID highest 40 in trips, 45 in receipts and none elsewhere: best
            // becomes 45. Values are compared as integers.
            if (v.isValid() && (!best.isValid() || v.toInt() > best.toInt()))
                best = v;
        }
        return best;
    };
    const QVariant last_auton = engine.max_value(table_path(Table::Reise), QStringLiteral("auton"));
    const QVariant last_trip =
        highest(QStringLiteral("Reise_ID"),
                {Table::Reise, Table::ReiseStation, Table::Ausgaben, Table::Fahrtenbuch});
    const QVariant last_station =
        highest(QStringLiteral("ReiseStation_ID"),
                {Table::ReiseStation, Table::Ausgaben, Table::Fahrtenbuch});
    auto store = [&](const QString& col, const QVariant& v) {
        if (!v.isValid() || T_Temp1.value(col) == v)
            return;
        T_Temp1.edit();
        T_Temp1.set_value(col, v);
        T_Temp1.post();
    };
    store(QStringLiteral("auton_Reise"), last_auton);
    store(QStringLiteral("Reise_ID"), last_trip);
    store(QStringLiteral("ReiseStation_ID"), last_station);
    T_Temp1.close();
}

// ---------------------------------------------------------------- users and groups

void DataModule::set_user_filter() {
    // Most steps that move T_Stamm1's filter end here, putting it back on the current user's
    // record.
    T_Stamm1.set_filter(mandant_filter(current_user));
}

// Appends a user with default settings and returns its Mandant number. T_Stamm1's previous filter
// is restored on success and on failure.
int DataModule::append_new_user() {
    const QString keep = T_Stamm1.filter();
    const bool very_first =
        engine.max_value(table_path(Table::Stamm), QStringLiteral("auton")).isNull();
    Cursor& c = T_Stamm1;
    c.append();
    auto set = [&](const char* col, const QVariant& v) {
        c.set_value(QString::fromLatin1(col), v);
    };
    set("Fahrzeug_Typ", 1);
    set("Firmen_PKW", false);
    set("Kunden_erweitern", true);
    set("Kunden_updaten", true);
    set("Standard_Zeit_von", QTime(8, 0));
    set("Standard_Zeit_bis", QTime(16, 30));
    set("Reisedauer", 7.0);
    set("Waehrung", QStringLiteral("€"));
    set("Inland", QStringLiteral("D"));
    set("Standardland", QStringLiteral("D"));
    set("EuroKurs", 1.0);
    set("Euro", true);
    set("Reg_Farbe", 0x990000);
    set("Grid_Farbe", field_colour);
    set("Spesen_Prozent", 100);
    set("km_Prozent", 100.0);
    for (const char* col :
         {"Einzeldruck", "Spesenbuchen", "Rechnungsdruck", "Bardruck", "Spesendruck",
          "Hinweise_zeigen", "Backup_mahnen", "Mo", "Di", "Mi", "Do", "Fr", "Drucker_merken"})
        set(col, true);
    for (const char* col : {"ZeileErhalten", "PKW_ImmerDrucken", "ReiseGanztaegig",
                            "volle_Frstpausch", "Proz_Bew_SB", "Querdruck", "BV_aktiv", "Sa", "So"})
        set(col, false);
    set("Ausg_Text_10", QStringLiteral("Tanken"));
    set("Ausg_Text_20", QStringLiteral("Hotel"));
    set("Ausg_Text_30", QStringLiteral("Parken"));
    set("Ausg_Text_40", QStringLiteral("Ticket"));
    set("Ausg_Text_50", QStringLiteral("Geschäftsessen"));
    for (const char* col : {"Ausg_Text_60", "Ausg_Text_70", "Ausg_Text_80"})
        set(col, QString(""));
    // very_first was read before the append; only then is the new record itself user 1's record,
    // so it names itself as last user.
    if (very_first)
        set("Letzter_Nutzer", 1);
    if (!c.post()) {
        c.cancel();
        c.set_filter(keep);
        throw DbError(QStringLiteral("Der neue Benutzer konnte nicht gespeichert werden."));
    }
    // Mandant is readable here because T_Stamm1's after-post rule copied auton into it during
    // post.
    const int n = c.as_int(u"Mandant");
    // A later user is written as last user into user 1's record, when that record exists.
    if (!very_first) {
        c.set_filter(mandant_filter(1));
        if (!c.is_empty()) {
            c.edit();
            c.set_value(u"Letzter_Nutzer", n);
            c.post();
        }
    }
    c.set_filter(keep);
    return n;
}

// Gathers every user number first, then gives each user without any group the ten default groups,
// with protect_keine off so the "keine" group may be written; the flag and the user filter are
// restored on success and on error.
void DataModule::add_default_groups() {
    static const char* const kGroups[] = {
        "keine",      "Kunden",       "Partner",       "Subunternehmer",   "Konkurrent",
        "Zulieferer", "Auftraggeber", "Auftragnehmer", "Vertriebspartner", "Wartungskunde"};
    QVector<int> users;
    T_Stamm1.set_filter({});
    for (T_Stamm1.first(); !T_Stamm1.eof(); T_Stamm1.next())
        if (!T_Stamm1.is_null(u"Mandant"))
            users << T_Stamm1.as_int(u"Mandant");
    const bool keep_protect = protect_keine;
    protect_keine = false;
    try {
        for (int user : users) {
            // The probe is skipped while the group table is empty, since then no user has groups.
            if (engine.max_value(table_path(Table::Kundengr), QStringLiteral("auton")).isValid()) {
                Cursor probe(engine);
                probe.set_path(table_path(Table::Kundengr));
                probe.set_filter(mandant_filter(user));
                probe.open();
                if (!probe.is_empty())
                    continue;
            }
            Transaction tx(engine); // a user gets all ten groups or none
            for (const char* g : kGroups) {
                // T_Kundengr1's after-insert rule sets Mandant and the name "neu"; both are
                // overwritten here.
                T_Kundengr1.append();
                T_Kundengr1.set_value(u"Mandant", user);
                T_Kundengr1.set_value(u"Kundengruppe", QString::fromUtf8(g));
                if (!T_Kundengr1.post())
                    throw DbError(QStringLiteral("Die Kundengruppe '%1' konnte nicht gespeichert "
                                                 "werden.")
                                      .arg(QString::fromUtf8(g)));
            }
            tx.commit();
        }
    } catch (const DbError&) {
        // On an error the half-made record is cancelled without events before the rethrow.
        if (T_Kundengr1.editing()) {
            EventsOff off(T_Kundengr1);
            T_Kundengr1.cancel();
        }
        protect_keine = keep_protect;
        set_user_filter();
        throw;
    }
    protect_keine = keep_protect;
    set_user_filter();
}

// Creates a vehicle for each user whose vehicle text (name and plate joined) is not yet among the
// vehicles, compared without case; the after-insert rule's defaults are overwritten with the
// user's values. Afterwards T_Fahrzeug1 is filtered on the current user's own and public active
// vehicles.
void DataModule::carry_vehicles_from_users() {
    auto text_of = [](const Cursor& c) {
        return (c.as_string(u"PKW") + u' ' + c.as_string(u"PKW_KZ").trimmed()).trimmed();
    };
    const QString keep = T_Stamm1.filter();
    T_Stamm1.set_filter({});
    T_Fahrzeug1.set_filter({});
    for (T_Stamm1.first(); !T_Stamm1.eof(); T_Stamm1.next()) {
        const QString text = text_of(T_Stamm1);
        if (text.isEmpty())
            continue;
        bool exists = false;
        // The inner scan restarts from the first vehicle for each user, so vehicles appended for
        // earlier users count as existing; exists ends it early.
        for (T_Fahrzeug1.first(); !T_Fahrzeug1.eof() && !exists; T_Fahrzeug1.next())
            exists = text_of(T_Fahrzeug1).compare(text, Qt::CaseInsensitive) == 0;
        if (exists)
            continue;
        try {
            T_Fahrzeug1.append();
            T_Fahrzeug1.set_value(u"PKW", T_Stamm1.as_string(u"PKW").trimmed());
            T_Fahrzeug1.set_value(u"PKW_KZ", T_Stamm1.as_string(u"PKW_KZ").trimmed());
            T_Fahrzeug1.set_value(u"Mandant", T_Stamm1.value(u"Mandant"));
            T_Fahrzeug1.set_value(u"Firmen_PKW", T_Stamm1.value(u"Firmen_PKW"));
            T_Fahrzeug1.set_value(u"Public", T_Stamm1.as_bool(u"Firmen_PKW"));
            // A post refused without an exception is cancelled and the user skipped.
            if (!T_Fahrzeug1.post())
                T_Fahrzeug1.cancel();
        } catch (const DbError&) {
            // a vehicle that cannot be stored (same text after cutting) is left out
            if (T_Fahrzeug1.editing()) {
                EventsOff off(T_Fahrzeug1);
                T_Fahrzeug1.cancel();
            }
        }
    }
    T_Stamm1.set_filter(keep);
    T_Fahrzeug1.set_filter(
        QStringLiteral("((Mandant = %1) or (public = 'true')) and Aktiv = 'true'")
            .arg(current_user));
}

// Reads the last user from user 1's record and falls back to user 1, writing 1 back, when that
// number is not positive or names no record. Example: Letzter_Nutzer 4 with no record 4 gives n =
// 1 and corrects user 1's record.
void DataModule::choose_last_user() {
    T_Stamm1.set_filter(mandant_filter(1));
    // An empty user table gives 1.
    int n = T_Stamm1.is_empty() ? 1 : T_Stamm1.as_int(u"Letzter_Nutzer");
    T_Stamm1.set_filter(mandant_filter(n));
    if (n <= 0 || T_Stamm1.is_empty()) {
        n = 1;
        T_Stamm1.set_filter(mandant_filter(1));
        if (!T_Stamm1.is_empty()) {
            T_Stamm1.edit();
            T_Stamm1.set_value(u"Letzter_Nutzer", 1);
            T_Stamm1.post();
        }
    }
    current_user = n;
    set_user_filter();
    // Trips are filtered on the chosen user as well.
    T_Reise1.set_filter(mandant_filter(n));
}

// Returns the Kundengr_id of the user's "keine" group, or 0 when there is none; a cursor of its
// own leaves T_Kundengr1 where it is.
int DataModule::group_keine(int user) {
    Cursor c(engine);
    c.set_path(table_path(Table::Kundengr));
    c.set_filter(mandant_filter(user) + QStringLiteral(" and Kundengruppe = 'keine'"));
    c.open();
    return c.is_empty() ? 0 : c.as_int(u"Kundengr_id");
}

// ---------------------------------------------------------------- record rules

void DataModule::rule_stamm_before_post(Cursor& c) {
    if (!stamm_rules_on_)
        return;
    if (c.is_null(u"Angelegt_am"))
        c.set_value(u"Angelegt_am", Clock::now());
    else
        c.set_value(u"Geaendert_am", Clock::now());
    if (password_pending) {
        const QString p1 = c.as_string(u"Password"), p2 = c.as_string(u"Password2");
        // On a mismatch both inputs are cleared and the post is abandoned; password_pending stays
        // set for the next try.
        if (p1 != p2) {
            // Abandon the store: the stored password stays as it was.
            c.clear(u"Password");
            c.clear(u"Password2");
            port().message(kFehler,
                           QStringLiteral("Passwort wurde nicht korrekt eingegeben. Die Eingabe "
                                          "wurde verworfen."),
                           Buttons::Ok);
            abort_operation();
        }
        const QString hash = password_hash(p1);
        c.set_value(u"Password", hash.isEmpty() ? QVariant() : QVariant(hash));
        c.set_value(u"Password2", hash.isEmpty() ? QVariant() : QVariant(hash));
        password_pending = false;
    }
    // A rate that is not above zero, NaN included since it fails the comparison, becomes 1.0.
    if (!(c.as_float(u"Eurokurs") > 0))
        c.set_value(u"Eurokurs", 1.0);
}

// A new user record comes back from its first post without Mandant; it is posted once more with
// Mandant set to auton. The rules are off during that second post so it neither stamps again nor
// recurses, and back on even when it throws.
void DataModule::rule_stamm_after_post(Cursor& c) {
    if (!stamm_rules_on_ || !c.is_null(u"Mandant"))
        return;
    stamm_rules_on_ = false;
    try {
        c.edit();
        c.set_value(u"Mandant", c.value(u"auton"));
        c.post();
    } catch (...) {
        stamm_rules_on_ = true;
        throw;
    }
    stamm_rules_on_ = true;
}

// Binds the module's rules to the cursors' events; a handler that refuses calls abort_operation,
// which abandons the operation in progress.
void DataModule::install_rules() {
    install_logbook_rules(*this);
    T_Stamm1.events.before_post = [this](Cursor& c) { rule_stamm_before_post(c); };
    T_Stamm1.events.after_post = [this](Cursor& c) { rule_stamm_after_post(c); };
    // The record with auton 1 can never be deleted; the user is told and the delete abandoned.
    T_Stamm1.events.before_delete = [this](Cursor& c) {
        if (c.as_int(u"auton") == 1) {
            port().message(kFehler, QStringLiteral("Dieser Benutzer kann nicht gelöscht werden."),
                           Buttons::Ok);
            abort_operation();
        }
    };

    T_Kundengr1.events.after_insert = [this](Cursor& c) {
        c.set_value(u"Mandant", current_user);
        c.set_value(u"Kundengruppe", QStringLiteral("neu"));
    };
    // Editing or deleting the "keine" group is refused while protect_keine is set;
    // add_default_groups and the after-post completion clear the flag to write it.
    auto guard_keine = [this](Cursor& c) {
        if (protect_keine && c.as_string(u"Kundengruppe") == u"keine") {
            port().message(kAchtung,
                           QStringLiteral("Diese Kundengruppe kann nicht geändert werden."),
                           Buttons::Ok);
            abort_operation();
        }
    };
    T_Kundengr1.events.before_edit = guard_keine;
    T_Kundengr1.events.before_delete = guard_keine;
    T_Kundengr1.events.after_post = [this](Cursor& c) {
        if (!kundengr_after_post_on_)
            return;
        // A null Kundengr_id marks a group posted for the first time; a second post sets it to
        // auton with this handler and the guard switched off, both restored even when it throws.
        if (c.is_null(u"Kundengr_id")) {
            // Our own completion of the record, not a change by the user.
            kundengr_after_post_on_ = false;
            const bool keep = protect_keine;
            protect_keine = false;
            try {
                c.edit();
                c.set_value(u"Kundengr_id", c.value(u"auton"));
                c.post();
            } catch (...) {
                kundengr_after_post_on_ = true;
                protect_keine = keep;
                throw;
            }
            kundengr_after_post_on_ = true;
            protect_keine = keep;
        }
        list_changed(LookupList::CustomerGroups);
        list_changed(LookupList::Customers);
        if (hooks.master_fields_browse)
            hooks.master_fields_browse();
    };
    // Only a key violation, a group name already in use, is handled: the user is told and the post
    // abandoned; any other error fails the post.
    T_Kundengr1.events.post_error = [this](Cursor&, const DbError& e) {
        if (!e.is_key_violation())
            return Cursor::PostErrorAction::Fail;
        port().message(
            kFehler, QStringLiteral("Kundengruppe existiert schon!\r\nBitte ändern Sie den Namen."),
            Buttons::Ok);
        if (hooks.focus_group_grid)
            hooks.focus_group_grid();
        return Cursor::PostErrorAction::Abort;
    };

    // Mandant and group are set only while still empty; a new customer falls back to the current
    // user's "keine" group, or 0 when there is none.
    T_Kunde1.events.after_insert = [this](Cursor& c) {
        if (c.is_null(u"Mandant"))
            c.set_value(u"Mandant", current_user);
        if (c.is_null(u"Kundengruppe"))
            c.set_value(u"Kundengruppe", group_keine(current_user));
        c.set_value(u"Public", false);
    };

    T_Fahrzeug1.events.after_insert = [this](Cursor& c) {
        c.set_value(u"Mandant", current_user);
        c.set_value(u"Fahrzeug_Typ", 1);
        c.set_value(u"Firmen_PKW", true);
        c.set_value(u"Public", true);
        c.set_value(u"Aktiv", true);
    };
    // Deleting a vehicle goes ahead only when the user answers Yes.
    T_Fahrzeug1.events.before_delete = [this](Cursor&) {
        const QString text =
            QStringLiteral("Möchten Sie diesen Eintrag wirklich löschen? Das Fahrzeug steht dann "
                           "nicht mehr\r\n"
                           "zur Auswahl bei der Eingabe der Reisen zur Verfügung und andere "
                           "Benutzer haben bei\r\n"
                           "einem Dienstwagen keinen Zugriff mehr auf dieses Fahrzeug.\r\n\r\n") +
            QString(45, u' ') + QStringLiteral("Fortfahren?");
        if (port().message(kAchtung, text, Buttons::YesNo) != Answer::Yes)
            abort_operation();
    };
    T_Fahrzeug1.events.after_post = [this](Cursor&) { list_changed(LookupList::Vehicles); };
    T_Startort1.events.after_post = [this](Cursor&) { list_changed(LookupList::StartPlaces); };

    // Closing the master data is disabled while an occasion is edited and enabled again after its
    // post.
    T_Anlass1.events.before_edit = [this](Cursor&) {
        if (hooks.master_close_enabled)
            hooks.master_close_enabled(false);
    };
    T_Anlass1.events.after_post = [this](Cursor&) {
        if (hooks.master_close_enabled)
            hooks.master_close_enabled(true);
        if (hooks.master_occasion_grid_readonly)
            hooks.master_occasion_grid_readonly();
        list_changed(LookupList::Occasions);
    };

    // A trip posted without dates gets today for both of them.
    T_Reise1.events.before_post = [](Cursor& c) {
        if (c.is_null(u"Datum_von"))
            c.set_value(u"Datum_von", Clock::today());
        if (c.is_null(u"Datum_bis"))
            c.set_value(u"Datum_bis", Clock::today());
    };
    // A cancel is refused whenever the trip_must_save hook says the trip has to be saved.
    T_Reise1.events.before_cancel = [this](Cursor&) {
        if (hooks.trip_must_save && hooks.trip_must_save())
            abort_operation();
    };

    const std::pair<Cursor*, Table> master[] = {
        {&T_Stamm1, Table::Stamm},       {&T_Anlass1, Table::Anlass},
        {&T_Kunde1, Table::Kunde},       {&T_Kundengr1, Table::Kundengr},
        {&T_Fahrzeug1, Table::Fahrzeug}, {&T_Startort1, Table::Startort}};
    for (const auto& [c, t] : master) {
        // A copy per loop pass, captured by value, so each handler resets the grid of its own
        // table on scroll.
        Table table = t;
        c->events.after_scroll = [this, table](Cursor&) {
            if (hooks.master_grid_reset)
                hooks.master_grid_reset(table);
        };
    }
}

} // namespace velunda
