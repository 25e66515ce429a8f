// The data store: table layouts, the opening sequence and the record rules.

#include "testdb.h"

#include <QtTest>
#include <sqlite3.h>

using namespace velunda;
using velunda::test::count;
using velunda::test::plain_sql;
using velunda::test::TestDb;

namespace {

// Runs SQL on a table file through its own SQLite handle, outside Engine, so a test can alter a
// file behind the data module's back. Several statements separated by semicolons run in order.
// When one fails, the check's message is SQLite's error text.
void raw_sql(const QString& file, const char* sql) {
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    QVERIFY2(rc == SQLITE_OK, err);
    sqlite3_close(db);
}

// Appends one trip through T_Reise2 for the user who is current, so the record passes the same
// append and post rules as one entered in the program.
void add_trip(DataModule& dm, int reise_id) {
    Cursor& c = dm.T_Reise2;
    QVERIFY(c.append());
    c.set_value(u"Reise_ID", reise_id);
    c.set_value(u"Mandant", dm.current_user);
    QVERIFY(c.post());
}

} // namespace

// Each slot builds its own database through TestDb, except schema(), which shares one. Messages
// the data module shows are collected by the port, so tests compare them as texts.
class TestDataStore : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a table, its file name, its column count, a few columns checked by 1-based
    // position, and the complete index list in file order. An index entry such as
    // "Land_kurz:Land_kurz;Gueltig_von:u" means an index named Land_kurz over two fields that is
    // unique. An empty size, as in "1:auton:autoinc::r", counts as size 0.
    void schema_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("spots");   // "position:name:type[:size][:required]"
        QTest::addColumn<QStringList>("indexes"); // "name:fields[:unique]"
        // Turns a braced list of UTF-8 literals into a QStringList, so each row can list its spots
        // and indexes inline.
        auto L = [](std::initializer_list<const char*> l) {
            QStringList s;
            for (auto* x : l)
                s << QString::fromUtf8(x);
            return s;
        };
        // The user table has 75 columns and only the unique Main index on auton, so every lookup
        // in it by Mandant goes without an index.
        QTest::newRow("stamm") << int(Table::Stamm) << "stamm.db" << 75
                               << L({"1:auton:autoinc::r", "15:Password:string:128",
                                     "29:Eurokurs:float", "33:Letzter_Nutzer:integer",
                                     "56:Backup_mahnen:logical", "64:Drucker:string:160",
                                     "75:Pruefe_Update:logical"})
                               << L({"Main:auton:u"});
        // The rate table's two unique keys differ: Main on auton, and Land_kurz plus Gueltig_von.
        // A country therefore has at most one rate set per starting date.
        QTest::newRow("spesen")
            << int(Table::Spesen) << "spesen.db" << 58
            << L({"4:Land_kurz:string:3:r", "10:bis_10:currency::r", "20:Umrech_kurs:float::r",
                  "23:Frueh_Pausch:currency", "34:ZweiTagesReise_ZeitBeginn:time",
                  "39:km_Pauschalex1_Limit:float::r", "40:bis_10_EU:currency::r",
                  "50:Umrech_kurs_EU:float::r", "58:Ue_Abend_Pausch_In_EU:currency"})
            << L({"Main:auton:u", "Land_kurz:Land_kurz;Gueltig_von:u", "Land:Land;Gueltig_von",
                  "Gueltig_von_bis:Gueltig_von;Gueltig_bis;Aktiv",
                  "LandGueltig_von_bis:Aktiv;Land;Gueltig_von;Gueltig_bis"});
        QTest::newRow("fahrzeug") << int(Table::Fahrzeug) << "fahrzeug.db" << 9
                                  << L({"4:PKW_KZ:string:16", "8:KMStand:integer",
                                        "9:Public:logical"})
                                  << L({"Main:auton:u", "PKW:PKW;PKW_KZ:u"});
        QTest::newRow("startort") << int(Table::Startort) << "startort.db" << 5
                                  << L({"3:Startort:string:40"})
                                  << L({"Main:auton:u", "Startort:Startort:u"});
        QTest::newRow("anlass") << int(Table::Anlass) << "anlass.db" << 3
                                << L({"2:Reiseanlass:string:80", "3:Merkmal:string:1"})
                                << L({"Main:auton:u", "Reiseanlass:Reiseanlass:u"});
        QTest::newRow("kundengr") << int(Table::Kundengr) << "kundengr.db" << 4
                                  << L({"3:Kundengr_id:integer", "4:Kundengruppe:string:80"})
                                  << L({"Main:auton:u", "Kunde:Mandant;Kundengruppe:u",
                                        "Kundengr_id:Kundengr_id"});
        // Customers are unique over name, user and Public together, which
        // customers_vehicles_start_places relies on when it stores one name twice.
        QTest::newRow("kunde") << int(Table::Kunde) << "kunde.db" << 9
                               << L({"4:Kundengruppe:integer", "7:Entfernung:integer"})
                               << L({"Main:auton:u", "Kunde:Kunde;Mandant;Public:u"});
        QTest::newRow("reise") << int(Table::Reise) << "reise.db" << 69
                               << L({"10:Entfernung_privat:integer", "17:gedruckt_am:datetime",
                                     "20:Bemerkung:string:511", "28:km-Geld:currency",
                                     "47:Auszahlungssumme:currency", "49:Spesen_EU_offen:currency",
                                     "51:km-Geld_offen_EU:currency",
                                     "69:Auszahlungssumme_EU:currency"})
                               << L({"Main:auton:u", "Reise_ID:Reise_ID:u",
                                     "Mandant:Mandant;Reise_ID", "Datum_von:Datum_von;Zeit_von",
                                     "gedruckt:gedruckt"});
        // Station numbers are unique, while Reise_ID is indexed without uniqueness because a trip
        // has several stations.
        QTest::newRow("reisestation")
            << int(Table::ReiseStation) << "reisestation.db" << 32
            << L({"4:Kunde:string:80:r", "7:Land:string:3:r", "13:km-Stand:integer",
                  "14:km-Stand_Ende:integer", "21:km_Pauschalex1_Limit:float::r",
                  "32:Anz_Abend_Pausch:integer"})
            << L({"Main:auton:u", "ReiseStation_ID:ReiseStation_ID:u", "Reise_ID:Reise_ID",
                  "Datum_von:Datum_von"});
        // Receipts have no unique key apart from auton. Their indexes start with the trip or the
        // station, followed by date and type.
        QTest::newRow("ausgaben") << int(Table::Ausgaben) << "ausgaben.db" << 34
                                  << L({"14:Bewirtung_SB:string:6", "15:Bewirtete_Personen:blob",
                                        "19:Betrag_bar:float", "25:BetragDM_bar:currency",
                                        "34:MwStEU:currency"})
                                  << L({"Main:auton:u", "Reise_ID:Reise_ID;Datum;Typ",
                                        "ReiseStation_ID:ReiseStation_ID;Datum;Typ",
                                        "Datum:Datum"});
        QTest::newRow("fahrtenbuch")
            << int(Table::Fahrtenbuch) << "fahrtenbuch.db" << 17
            << L({"5:Insert_am:date", "6:Fahrzeugbenutzer:string:90", "17:Geloescht:logical"})
            << L({"Main:auton:u", "ReiseStation_ID:ReiseStation_ID", "Reise_ID:Reise_ID",
                  "Sortierung:Datum_von;km-Stand"});
    }

    // The definition is read from the file the data module wrote, not taken from table_def(), so
    // the checks show what is really on disk. The second half then confirms that the program's own
    // definition matches it.
    void schema() {
        QFETCH(int, table);
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(QStringList, spots);
        QFETCH(QStringList, indexes);
        // A static TestDb is built on the first data row and kept for all later rows, so every row
        // reads the files of one database and creates it only once.
        static TestDb db;
        const Table t = Table(table);
        QCOMPARE(table_file(t), file);
        // What the new database file holds, read back from disk.
        const TableDef d = db.dm().engine.read_definition(db.db_dir() + u'/' + file);
        QCOMPARE(d.fields.size(), columns);
        // Every table checked here starts with the auton column, whatever its other columns are.
        QCOMPARE(d.fields[0].name, QStringLiteral("auton"));
        static const QHash<QString, FieldType> types{
            {"autoinc", FieldType::AutoInc},   {"integer", FieldType::Integer},
            {"string", FieldType::String},     {"float", FieldType::Float},
            {"currency", FieldType::Currency}, {"date", FieldType::Date},
            {"time", FieldType::Time},         {"datetime", FieldType::DateTime},
            {"logical", FieldType::Logical},   {"blob", FieldType::Blob}};
        for (const QString& s : spots) {
            const QStringList p = s.split(u':');
            // Positions are 1-based. For example, "29:Eurokurs:float" checks d.fields[28] for name
            // Eurokurs, type Float, size 0 and not required.
            const FieldDef& f = d.fields.at(p[0].toInt() - 1);
            QCOMPARE(f.name, p[1]);
            QCOMPARE(int(f.type), int(types.value(p[2])));
            // A spot without a size part yields an empty string, and toInt() turns it into 0. So
            // Float, Integer and the other sizeless types must be stored with size 0.
            QCOMPARE(f.size, p.value(3).toInt());
            // Only a fifth part of exactly "r" demands a required column. A missing or other fifth
            // part demands that the column is not required.
            QCOMPARE(f.required, p.value(4) == u"r");
        }
        QStringList have;
        for (const auto& ix : d.indexes)
            have << ix.name + u':' + ix.fields + (ix.unique ? QStringLiteral(":u") : QString());
        // The list is compared in order, so an index that is missing, extra, renamed, in another
        // position or with another uniqueness fails the row.
        QCOMPARE(have, indexes);
        // The file and the definition the program writes by agree column for column.
        const TableDef& want = table_def(t);
        // The loop runs over the program's definition. Together with the column count checked
        // above, this shows that both sides have the same columns in the same places.
        for (int i = 0; i < want.fields.size(); ++i) {
            QCOMPARE(d.fields[i].name, want.fields[i].name);
            QCOMPARE(int(d.fields[i].type), int(want.fields[i].type));
            QCOMPARE(d.fields[i].size, want.fields[i].size);
            QCOMPARE(d.fields[i].required, want.fields[i].required);
        }
    }

    // The user table declares "Eurokurs", and "EuroKurs" still reads it. Likewise a value set
    // under one spelling is read back under another.
    void column_names_ignore_case() {
        TestDb db;
        DataModule& dm = db.dm();
        QCOMPARE(dm.T_Stamm1.as_float(u"EuroKurs"), 1.0);
        dm.T_ReiseStation2.append();
        dm.T_ReiseStation2.set_value(u"Entfernung_privat", 12);
        QCOMPARE(dm.T_ReiseStation2.as_int(u"ENTFERNUNG_PRIVAT"), 12);
        // The appended record is cancelled so the test leaves no station behind.
        dm.T_ReiseStation2.cancel();
    }

    // A fresh TestDb is a first start: exactly one user record with its defaults and ten customer
    // groups, and no message shown.
    void new_database_holds_one_user_and_ten_groups() {
        TestDb db;
        DataModule& dm = db.dm();
        QVERIFY(db.port().shown.empty());
        QCOMPARE(count(dm, Table::Stamm), 1);
        Cursor& u = dm.T_Stamm1;
        QCOMPARE(u.as_int(u"auton"), 1);
        QCOMPARE(u.as_int(u"Mandant"), 1);
        QCOMPARE(u.as_int(u"Letzter_Nutzer"), 1);
        QCOMPARE(u.as_string(u"Waehrung"), QStringLiteral("€"));
        QCOMPARE(u.as_time(u"Standard_Zeit_bis"), QTime(16, 30));
        QCOMPARE(u.as_int(u"Grid_Farbe"), 0xC0FFC0);
        QCOMPARE(u.as_int(u"Reg_Farbe"), 0x990000);
        QCOMPARE(u.as_string(u"Ausg_Text_50"), QStringLiteral("Geschäftsessen"));
        // Ausg_Text_60 defaults to an empty string rather than null, unlike Firma and
        // KMStand_uebernehmen, which stay null.
        QCOMPARE(u.value(u"Ausg_Text_60"), QVariant(QString("")));
        QVERIFY(u.is_null(u"Firma"));
        QVERIFY(u.is_null(u"KMStand_uebernehmen"));
        // The exact comparison with Clock::now() holds only if the clock reads the same value at
        // creation and at this check.
        QCOMPARE(u.as_datetime(u"Angelegt_am"), Clock::now());
        QVERIFY(u.is_null(u"Geaendert_am"));
        QCOMPARE(dm.current_user, 1);

        {
            // The cursor must be gone before reopen() replaces the engine it uses.
            Cursor g(dm.engine);
            // A separate cursor on the group table sees all rows without the module's user filter,
            // so all ten seeded groups appear in storage order.
            g.set_path(dm.table_path(Table::Kundengr));
            g.open();
            QStringList names;
            for (g.first(); !g.eof(); g.next()) {
                names << g.as_string(u"Kundengruppe");
                QCOMPARE(g.as_int(u"Mandant"), 1);
                // Each seeded group's Kundengr_id equals its own auton, so the id and the record
                // number agree for the defaults.
                QCOMPARE(g.as_int(u"Kundengr_id"), g.as_int(u"auton"));
            }
            QCOMPARE(names, (QStringList{"keine", "Kunden", "Partner", "Subunternehmer",
                                         "Konkurrent", "Zulieferer", "Auftraggeber",
                                         "Auftragnehmer", "Vertriebspartner", "Wartungskunde"}));
            // Apart from users and groups, a first start leaves every table empty.
            for (Table t :
                 {Table::Spesen, Table::Fahrzeug, Table::Startort, Table::Anlass, Table::Kunde,
                  Table::Reise, Table::ReiseStation, Table::Ausgaben, Table::Fahrtenbuch})
                QCOMPARE(count(dm, t), 0);
        }
        // A second start adds nothing.
        db.reopen();
        // The second open finds the user and the groups and seeds neither again. Otherwise these
        // counts would double to 2 and 20.
        QCOMPARE(count(db.dm(), Table::Stamm), 1);
        QCOMPARE(count(db.dm(), Table::Kundengr), 10);
    }

    // A file of another folder opened first keeps its own connection. Every table of the database,
    // including the side tables, then shares a second one.
    void tables_of_the_database_share_one_connection() {
        QTemporaryDir tmp, other;
        ScriptedPort port;
        DataModule dm(port);
        const QString foreign = other.filePath(QStringLiteral("spesen.db"));
        dm.engine.create_table(foreign, table_def(Table::Spesen));
        dm.T_Temp2.set_path(foreign);
        // Opened before the database so that the engine already has a connection when
        // open_database() sets up the tables.
        dm.T_Temp2.open(); // a table of another folder, opened first
        // The folders start from the defaults below the temporary folder. Database and backup are
        // then placed in fresh subfolders, so open_database() creates the database there.
        dm.folders = default_folders(tmp.path());
        dm.folders.database = tmp.filePath(QStringLiteral("db3"));
        dm.folders.backup = tmp.filePath(QStringLiteral("backup3"));
        dm.open_database(0);
        // The eleven tables fill one connection (SQLite attaches at most ten files to one); the
        // side tables of ours are inside reise.db and share it too.
        QCOMPARE(dm.engine.connection_count(), 2);
        for (Table t : all_tables())
            QVERIFY(dm.engine.shares_connection(dm.table_path(Table::Stamm), dm.table_path(t)));
        // Each side table is opened through its own path. It must share the Stamm connection and
        // have no file of its own in the database folder.
        for (SideTable t : all_side_tables()) {
            Cursor c(dm.engine);
            c.set_path(dm.side_table_path(t));
            c.open();
            QVERIFY(
                dm.engine.shares_connection(dm.table_path(Table::Stamm), dm.side_table_path(t)));
            QVERIFY(!QFileInfo::exists(dm.folders.database + u'/' + side_table_file(t)));
        }
        // The foreign spesen.db has the same file name as the database's rate table, yet it stays
        // on its own connection. Connections therefore follow the file's folder, not its name.
        QVERIFY(!dm.engine.shares_connection(dm.table_path(Table::Spesen), foreign));
    }

    // An older version kept each side table in a file of its own: an opening takes its rows into
    // reise.db and removes the file, also one a kill left behind after the rows were taken.
    void side_tables_of_an_older_version_move_into_the_trip_file() {
        // The test runs twice: first with the old file as the only source of the rows, then with
        // the rows already moved and the old file written again.
        TestDb db;
        const QString old_file = db.db_dir() + QStringLiteral("/reisetag.db");
        // Writes an old-style reisetag.db with two days of trip 7. On 2 March Mittag_bezahlt is
        // null, and on 3 March it is 3.0, so both null and non-null values are checked.
        auto write_old_file = [&] {
            Engine e;
            e.create_table(old_file, side_table_def(SideTable::ReiseTag));
            Cursor c(e);
            c.set_path(old_file);
            c.open();
            for (int day : {2, 3}) {
                c.append();
                c.set_value(u"Reise_ID", 7);
                c.set_value(u"Datum", QDate(2026, 3, day));
                c.set_value(u"Mittag", true);
                c.set_value(u"Mittag_bezahlt", day == 3 ? QVariant(3.0) : QVariant());
                QVERIFY(c.post());
            }
        };
        // Reads the side table from reise.db sorted by Reise_ID and Datum. Each row becomes one
        // line, so order and duplicates both show in the comparison.
        auto rows = [&] {
            Cursor c(db.dm().engine);
            c.set_path(db.dm().side_table_path(SideTable::ReiseTag));
            c.open();
            c.set_index_fields(QStringLiteral("Reise_ID;Datum"));
            QStringList out;
            for (c.first(); !c.eof(); c.next())
                out << QStringLiteral("%1 %2 %3 %4")
                           .arg(c.as_int(u"Reise_ID"))
                           .arg(c.as_date(u"Datum").toString(Qt::ISODate))
                           .arg(c.as_bool(u"Mittag"))
                           .arg(c.value(u"Mittag_bezahlt").toString());
            return out;
        };
        // The flag prints as 1, and the null Mittag_bezahlt prints as nothing after the last
        // space.
        const QStringList moved{QStringLiteral("7 2026-03-02 1 "),
                                QStringLiteral("7 2026-03-03 1 3")};
        db.dm().close_all();
        // The side table is first removed from reise.db, so the first reopen can only get its rows
        // from the old file.
        db.dm().engine.delete_table(db.dm().side_table_path(SideTable::ReiseTag));
        QVERIFY(!db.dm().engine.exists(db.dm().side_table_path(SideTable::ReiseTag)));
        write_old_file();
        db.reopen();
        QCOMPARE(rows(), moved);
        QVERIFY(!QFileInfo::exists(old_file));
        db.dm().close_all();
        write_old_file(); // as if a kill came between taking the rows and removing the file
        // The rows are already in reise.db, and the old file holds the same two rows again. The
        // result must still be exactly two rows, with no duplicates, and the file must be gone.
        db.reopen();
        QCOMPARE(rows(), moved);
        QVERIFY(!QFileInfo::exists(old_file));
    }

    // When only reise.db is left, a start creates the other ten files and seeds them as on a first
    // start, keeps the trip, and shows no message.
    void folder_with_only_trips_gets_the_other_tables() {
        TestDb db;
        add_trip(db.dm(), 7);
        db.dm().close_all();
        for (Table t : all_tables())
            if (t != Table::Reise)
                QVERIFY(QFile::remove(db.dm().table_path(t)));
        db.reopen();
        QCOMPARE(count(db.dm(), Table::Reise), 1);
        QCOMPARE(count(db.dm(), Table::Stamm), 1);
        QCOMPARE(count(db.dm(), Table::Kundengr), 10);
        QVERIFY(db.port().shown.empty());
    }

    void read_only_table_files_become_writable() {
        TestDb db;
        db.dm().close_all();
        const QString reise = db.dm().table_path(Table::Reise);
        const QString note = db.db_dir() + QStringLiteral("/notiz.txt");
        QDir(db.db_dir()).mkdir(QStringLiteral("sub"));
        const QString nested = db.db_dir() + QStringLiteral("/sub/reise.db");
        // Creates two empty files that are not table files: one with another name, and one named
        // reise.db but inside a subfolder.
        for (const QString& f : {note, nested}) {
            QFile x(f);
            QVERIFY(x.open(QIODevice::WriteOnly));
        }
        const auto ro = QFile::ReadOwner | QFile::ReadUser;
        // All three files become read-only for the owner. The opening must restore write access
        // only where a table file of the database lies.
        for (const QString& f : {reise, note, nested})
            QVERIFY(QFile::setPermissions(f, ro));
        db.reopen();
        QVERIFY(QFileInfo(reise).permissions() & QFile::WriteOwner);
        // Adding a trip after the reopen shows that the file can be written again, not only that
        // its permission bit is set.
        add_trip(db.dm(), 1);
        // Only the eleven table files are touched.
        QCOMPARE(QFileInfo(note).permissions() & QFile::WriteOwner, QFile::Permissions());
        QCOMPARE(QFileInfo(nested).permissions() & QFile::WriteOwner, QFile::Permissions());
    }

    // Indexes that are missing, foreign or defined differently are repaired on opening without a
    // message, and the records stay.
    void lost_or_wrong_indexes_are_rebuilt_silently() {
        TestDb db;
        add_trip(db.dm(), 3);
        db.dm().close_all();
        db.dm().engine.release_unused();
        // The SQL names carry an idx_ prefix in front of the index names the definitions use. Two
        // of the trip indexes are dropped and one foreign index is added.
        raw_sql(db.dm().table_path(Table::Reise),
                "DROP INDEX idx_Datum_von; DROP INDEX idx_gedruckt; CREATE INDEX idx_Mandant2 ON "
                "reise(Mandant)");
        // The customer index is replaced under its own name by a non-unique index on one field, so
        // only its definition is wrong.
        raw_sql(db.dm().table_path(Table::Kunde),
                "DROP INDEX idx_Kunde; CREATE INDEX idx_Kunde ON kunde(Kunde)");
        db.reopen();
        QVERIFY(db.port().shown.empty());
        const TableDef r = db.dm().engine.read_definition(db.dm().table_path(Table::Reise));
        QStringList names;
        for (const auto& ix : r.indexes)
            names << ix.name;
        // Five indexes, as in the schema row for reise.db: Main, Reise_ID, Mandant, Datum_von and
        // gedruckt, with the foreign Mandant2 gone.
        QCOMPARE(names.size(), 5);
        QVERIFY(names.contains("Datum_von") && names.contains("gedruckt") &&
                !names.contains("Mandant2"));
        const TableDef k = db.dm().engine.read_definition(db.dm().table_path(Table::Kunde));
        QVERIFY(k.index(u"Kunde")->unique);
        QCOMPARE(k.index(u"Kunde")->fields, QStringLiteral("Kunde;Mandant;Public"));
        QCOMPARE(count(db.dm(), Table::Reise), 1);
    }

    // A text file under a table's name is neither replaced nor opened. The reopen throws, the
    // message contains the file's path, and the file keeps its content byte for byte.
    void a_foreign_file_under_a_table_name_is_reported_and_kept() {
        TestDb db;
        db.dm().close_all();
        const QString reise = db.dm().table_path(Table::Reise);
        QFile::remove(reise);
        QFile f(reise);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Das ist ein Brief, keine Tabelle.\n");
        f.close();
        try {
            db.reopen();
            QFAIL("opened");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(reise), qPrintable(e.text()));
        }
        QFile g(reise);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), QByteArray("Das ist ein Brief, keine Tabelle.\n"));
    }

    // A start killed after creating the tables but before storing the first user, its groups
    // and the delivered rate sets (one transaction), or while creating a file (an empty file
    // under the table's name), is completed by the next start.
    void an_unfinished_first_start_is_completed_data() {
        QTest::addColumn<bool>("empty_file");
        QTest::newRow("tables without records") << false;
        QTest::newRow("empty file under the name of the user table") << true;
    }

    void an_unfinished_first_start_is_completed() {
        QFETCH(bool, empty_file);
        TestDb db;
        DataModule& dm = db.dm();
        {
            // Builds the delivered rate table with a single rate set for country D, which the next
            // start must copy into the database's rate table.
            const QString delivered = dm.delivered_rate_table();
            QDir().mkpath(QFileInfo(delivered).absolutePath());
            Engine e;
            e.create_table(delivered, table_def(Table::Spesen));
            Cursor r(e);
            r.set_path(delivered);
            r.open();
            QVERIFY(r.append());
            r.set_value(u"Land_kurz", QStringLiteral("D"));
            r.set_value(u"Land", QStringLiteral("Deutschland"));
            // Every required column that is still null gets 14.0, so the post can succeed.
            // Land_kurz already has a value and is left as it is.
            for (const FieldDef& f : r.def().fields)
                if (f.required && f.type != FieldType::AutoInc && r.is_null(f.name))
                    r.set_value(f.name, 14.0);
            QVERIFY(r.post());
        }
        dm.close_all();
        // Only the tables the first start fills are reset. The other tables keep their empty
        // files.
        for (Table t : {Table::Stamm, Table::Kundengr, Table::Spesen}) {
            dm.engine.delete_table(dm.table_path(t));
            if (empty_file && t == Table::Stamm) {
                QFile f(dm.table_path(t));
                QVERIFY(f.open(QIODevice::WriteOnly));
            } else {
                dm.engine.create_table(dm.table_path(t), table_def(t));
            }
        }
        db.reopen();
        QVERIFY(db.port().shown.empty());
        QCOMPARE(count(db.dm(), Table::Stamm), 1);
        // The filter checks that the recreated user has Mandant 1 and that the groups belong to
        // it, not just that the counts are right.
        QCOMPARE(count(db.dm(), Table::Stamm, QStringLiteral("Mandant = 1")), 1);
        QCOMPARE(count(db.dm(), Table::Kundengr, QStringLiteral("Mandant = 1")), 10);
        QCOMPARE(count(db.dm(), Table::Spesen, QStringLiteral("Land_kurz = 'D'")), 1);
        // A further start after the completed one adds nothing: still one user, ten groups and one
        // rate set.
        db.reopen();
        QCOMPARE(count(db.dm(), Table::Stamm), 1);
        QCOMPARE(count(db.dm(), Table::Kundengr), 10);
        QCOMPARE(count(db.dm(), Table::Spesen), 1);
    }

    // Every table file is read through only at a start after a run that did not end cleanly
    // (its marker is still there); a start after a clean end does not grow with the data.
    void a_full_check_only_after_an_unclean_end() {
        TestDb db;
        const QString marker = db.db_dir() + QStringLiteral("/.velunda-laeuft");
        QVERIFY(QFileInfo::exists(marker));
        db.reopen();
        QVERIFY(!db.dm().checked_fully());
        // After the same module reopens, the marker still exists and no full check ran.
        QVERIFY(QFileInfo::exists(marker));
        {
            // the run of `db` killed: a second start finds its marker
            ScriptedPort port;
            DataModule next(port);
            next.folders = db.dm().folders;
            next.open_database(0);
            QVERIFY(next.checked_fully());
            QVERIFY(port.shown.empty());
        }
        // Once the module named next is gone, the marker is absent, so the following start counts
        // as one after a clean end.
        QVERIFY(!QFileInfo::exists(marker));
        db.reopen();
        QVERIFY(!db.dm().checked_fully());
        // Setting full_check requests a full check even when no marker calls for one.
        db.dm().full_check = true;
        db.dm().open_database(0);
        QVERIFY(db.dm().checked_fully());
    }

    void a_damaged_table_is_reported_and_left_alone() {
        TestDb db;
        // Three hundred trips with 200-character remarks make the file larger than eight 4096-byte
        // pages, so page 6 lies inside the table's data, as the check at 599 confirms.
        for (int i = 1; i <= 300; ++i) {
            QVERIFY(db.dm().T_Reise2.append());
            db.dm().T_Reise2.set_value(u"Reise_ID", i);
            db.dm().T_Reise2.set_value(u"Bemerkung", QString(200, u'x'));
            QVERIFY(db.dm().T_Reise2.post());
        }
        db.dm().close_all();
        const QString reise = db.dm().table_path(Table::Reise);
        QByteArray bytes;
        {
            QFile f(reise);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 8 * 4096);
            f.seek(6 * 4096); // a leaf page of the table's rows
            // Overwrites one whole page with a fixed byte. The file's bytes are saved afterwards,
            // so the test can show that the failed opening changed nothing.
            f.write(QByteArray(4096, '\x5a'));
            f.close();
            QVERIFY(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        // Damage of this kind comes with a crash or power cut, after which the start reads every
        // file through (a clean start does not: its time must not grow with the data). The run
        // of `db` has not ended: its marker is there.
        try {
            ScriptedPort port;
            DataModule next(port);
            next.folders = db.dm().folders;
            next.open_database(0);
            QFAIL("a damaged table opened");
        } catch (const DbError& e) {
            // The message names the damaged file's path and asks for a restore from a backup.
            QCOMPARE(e.text(), QStringLiteral("Die Tabelle '%1' ist beschädigt. Bitte stellen Sie "
                                              "die Datenbank aus einer Datensicherung wieder her.")
                                   .arg(reise));
        }
        QFile f(reise);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == bytes);
    }

    // A valid SQLite file with someone else's tables under reise.db gets its own message,
    // different from the one for damage, and is kept unchanged.
    void a_foreign_sqlite_file_under_a_table_name_is_reported_and_kept() {
        TestDb db;
        db.dm().close_all();
        const QString reise = db.dm().table_path(Table::Reise);
        QVERIFY(QFile::remove(reise));
        // Creates a table, an index and one row, so the file is a complete SQLite database whose
        // tables are not those of this program.
        raw_sql(reise, "CREATE TABLE brief (id INTEGER PRIMARY KEY, text TEXT); CREATE INDEX "
                       "brief_text ON brief(text); INSERT INTO brief VALUES (1, 'Hallo')");
        QFile f(reise);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        try {
            db.reopen();
            QFAIL("a foreign file opened");
        } catch (const DbError& e) {
            QCOMPARE(e.text(),
                     QStringLiteral("'%1' ist keine Tabellendatei dieses Programms.").arg(reise));
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == bytes);
    }

    // The database and backup folders are placed under /proc, where no folder can be created. TEMP
    // also points there, and ALLUSERSPROFILE points to the temporary folder, which the fallbacks
    // use.
    void folders_that_cannot_be_created() {
        QTemporaryDir tmp;
        qputenv("ALLUSERSPROFILE", tmp.path().toUtf8());
        qputenv("TEMP", "/proc/velunda-nope/tmp");
        ScriptedPort port;
        {
            DataModule dm(port);
            dm.folders = default_folders(tmp.path());
            dm.folders.database = QStringLiteral("/proc/velunda-nope/db3");
            dm.folders.backup = QStringLiteral("/proc/velunda-nope/backup3");
            Clock::set_fixed(QDateTime(QDate(2026, 5, 4), QTime(9, 0)));
            dm.open_database(0);
            // The fallback database folder is "Velunda Reisekosten" under ALLUSERSPROFILE, and the
            // last part of the requested path, db3, is kept.
            QCOMPARE(dm.folders.database, tmp.path() + QStringLiteral("/Velunda Reisekosten/db3"));
            QCOMPARE(dm.folders.backup,
                     tmp.path() + QStringLiteral("/Velunda Reisekosten/backup3"));
            // last_backup takes the fixed clock's date, 4 May 2026, so the clock has to be fixed
            // before open_database().
            QCOMPARE(dm.last_backup, QDate(2026, 5, 4));
            // A temp folder that cannot be created falls back to the program folder.
            QCOMPARE(dm.folders.temp, dm.folders.program);
            QVERIFY(QFileInfo(dm.folders.backup).isDir());
            QCOMPARE(count(dm, Table::Stamm), 1);
        }
        // Both variables and the clock are reset once the module is gone, so later tests see
        // neither the variables nor the fixed time.
        qunsetenv("ALLUSERSPROFILE");
        qunsetenv("TEMP");
        Clock::set_fixed({});
        // One message per folder that fell back, in the order database, backup, temp. Each message
        // names the folder that failed and ends with a CRLF line break before the notice.
        QCOMPARE(
            port.texts(),
            (QStringList{"Fehler: Verzeichnis '/proc/velunda-nope/db3' kann nicht erstellt "
                         "werden.\r\nBenutze Standard-Verzeichnis.",
                         "Fehler: Verzeichnis '/proc/velunda-nope/backup3' kann nicht erstellt "
                         "werden.\r\nBenutze Standard-Verzeichnis.",
                         "Fehler: Verzeichnis '/proc/velunda-nope/tmp' kann nicht erstellt "
                         "werden.\r\nBenutze Standard-Verzeichnis."}));
    }

    // Each row names a variable and what get_env() makes of it. For example, VL_REF2 is
    // "%VL_REF%/x". VL_REF expands to "%VL_PLAIN%/velunda", then to "/srv/daten/velunda", which
    // gives "/srv/daten/velunda/x".
    void environment_variables_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "VL_PLAIN"
                               << "/srv/daten";
        QTest::newRow("reference with rest") << "VL_REF"
                                             << "/srv/daten/velunda";
        QTest::newRow("reference of a reference") << "VL_REF2"
                                                  << "/srv/daten/velunda/x";
        QTest::newRow("unset") << "VL_UNSET"
                               << "";
        // A variable that names itself stays unexpanded, so the result is its raw value.
        QTest::newRow("refers to itself") << "VL_SELF"
                                          << "%VL_SELF%/a";
        // VL_CYC1 expands through VL_CYC2 to "%VL_CYC1%/2/1". The reference back to the variable
        // being expanded stays as it is, which ends the cycle.
        QTest::newRow("cycle") << "VL_CYC1"
                               << "%VL_CYC1%/2/1";
        // A reference to an unset variable becomes empty, leaving only "/rest".
        QTest::newRow("unset reference") << "VL_DANGLING"
                                         << "/rest";
    }

    void environment_variables() {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        qputenv("VL_PLAIN", "/srv/daten");
        qputenv("VL_REF", "%VL_PLAIN%/velunda");
        qputenv("VL_REF2", "%VL_REF%/x");
        qputenv("VL_SELF", "%VL_SELF%/a");
        qputenv("VL_CYC1", "%VL_CYC2%/1");
        qputenv("VL_CYC2", "%VL_CYC1%/2");
        qputenv("VL_DANGLING", "%VL_NOT_THERE%/rest");
        QCOMPARE(get_env(name), expected);
    }

    // The Reise_ID counter in the user record decides the next trip number. If it is null or 0,
    // the highest trip number in the trips and receipts is used, so trips 5 and 9 give 10, and a
    // receipt of trip 12 gives 13. A counter of 3 is trusted and gives 4.
    void counters_data() {
        QTest::addColumn<QVector<int>>("trips");
        QTest::addColumn<QVector<int>>("receipt_trips");
        QTest::addColumn<int>("counter"); // -1: empty
        QTest::addColumn<int>("expected");
        QTest::newRow("new database") << QVector<int>{} << QVector<int>{} << -1 << 1;
        QTest::newRow("empty counter, trips 5 and 9")
            << QVector<int>{5, 9} << QVector<int>{} << -1 << 10;
        QTest::newRow("zero counter") << QVector<int>{5, 9} << QVector<int>{} << 0 << 10;
        QTest::newRow("counter used unchecked") << QVector<int>{5, 9} << QVector<int>{} << 3 << 4;
        QTest::newRow("receipts of a deleted trip")
            << QVector<int>{5} << QVector<int>{12} << 0 << 13;
    }

    void counters() {
        QFETCH(QVector<int>, trips);
        QFETCH(QVector<int>, receipt_trips);
        QFETCH(int, counter);
        QFETCH(int, expected);
        TestDb db;
        DataModule& dm = db.dm();
        for (int t : trips)
            add_trip(dm, t);
        for (int t : receipt_trips) {
            dm.T_Ausgaben2.append();
            dm.T_Ausgaben2.set_value(u"Reise_ID", t);
            QVERIFY(dm.T_Ausgaben2.post());
        }
        dm.T_Stamm1.edit();
        // A counter of -1 in the data row stands for a null value here.
        dm.T_Stamm1.set_value(u"Reise_ID", counter < 0 ? QVariant() : QVariant(counter));
        QVERIFY(dm.T_Stamm1.post());
        QCOMPARE(dm.new_Reise_ID(), expected);
        // The second call continues from the number just issued, so each call also stores its
        // number.
        QCOMPARE(dm.new_Reise_ID(), expected + 1);
        QCOMPARE(dm.T_Stamm1.filter(), QStringLiteral("Mandant = 1"));
        // The filter is set again, even though it already reads "Mandant = 1", so the cursor
        // rereads the record and shows the counter that was stored.
        dm.T_Stamm1.set_filter(QStringLiteral("Mandant = 1"));
        QCOMPARE(dm.T_Stamm1.as_int(u"Reise_ID"), expected + 1);
    }

    // Within a transaction, NumberBatch issues numbers without writing the counters. It writes
    // them once, on store().
    void a_batch_takes_its_numbers_in_one_step() {
        TestDb db;
        DataModule& dm = db.dm();
        add_trip(dm, 5);
        // Constructing NumberBatch outside a transaction throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, NumberBatch{dm}); // only inside a transaction
        // Reads a counter of user 1, then sets the module's user filter again, so the check leaves
        // T_Stamm1 as the module set it.
        auto counter = [&](const QString& column) {
            dm.T_Stamm1.set_filter(QStringLiteral("Mandant = 1"));
            const QVariant v = dm.T_Stamm1.value(column);
            dm.set_user_filter();
            return v;
        };
        {
            Transaction tx(dm.engine);
            NumberBatch numbers(dm);
            // Trip 5 exists and the counter is null, so the batch starts at 6. Stations start at
            // 1.
            QCOMPARE(dm.new_Reise_ID(), 6);
            QCOMPARE(dm.new_ReiseStation_ID(), 1);
            const NumberBatch::Mark before = numbers.mark();
            QCOMPARE(dm.new_Reise_ID(), 7);
            numbers.back_to(before); // its record was rolled back: the number comes again
            QCOMPARE(dm.new_Reise_ID(), 7);
            QCOMPARE(dm.new_Reise_ID(), 8);
            // While numbers are being issued, the stored counter keeps its initial null.
            QCOMPARE(counter(QStringLiteral("Reise_ID")), QVariant()); // not stored per number
            QCOMPARE(dm.T_Stamm1.filter(), QStringLiteral("Mandant = 1"));
            // No other program can take a number meanwhile.
            QCOMPARE(plain_sql(db.db_dir() + QStringLiteral("/stamm.db"),
                               QStringLiteral("UPDATE stamm SET Reise_ID = 100")),
                     QStringLiteral("database is locked"));
            numbers.store();
            tx.commit();
        }
        // store() wrote the last issued numbers, 8 and 1, and the commit kept them.
        QCOMPARE(counter(QStringLiteral("Reise_ID")), QVariant(8));
        QCOMPARE(counter(QStringLiteral("ReiseStation_ID")), QVariant(1));
        {
            Transaction tx(dm.engine);
            NumberBatch numbers(dm);
            QCOMPARE(dm.new_Reise_ID(), 9);
            // Without a commit, the transaction's destructor rolls back the stored counter
            // together with the rows, so 9 is issued again below.
            numbers.store();
        } // rolled back with its rows
        QCOMPARE(counter(QStringLiteral("Reise_ID")), QVariant(8));
        QCOMPARE(dm.new_Reise_ID(), 9);
    }

    // Nine trips numbered 1 to 9 come from the counter. After trip 9 is removed the counter still
    // gives 10, and repair_counters() resets it from the trips that remain.
    void deleted_last_trip_number_comes_back_after_the_repair() {
        TestDb db;
        DataModule& dm = db.dm();
        for (int i = 1; i <= 9; ++i)
            add_trip(dm, dm.new_Reise_ID());
        dm.T_Reise2.set_index_name(QStringLiteral("Reise_ID"));
        QVERIFY(dm.T_Reise2.find_key({9}));
        QVERIFY(dm.T_Reise2.remove());
        QCOMPARE(dm.new_Reise_ID(), 10);
        dm.repair_counters();
        QCOMPARE(dm.new_Reise_ID(), 9);
        // A station number still used by a receipt is never issued again.
        dm.T_Ausgaben2.append();
        dm.T_Ausgaben2.set_value(u"ReiseStation_ID", 40);
        QVERIFY(dm.T_Ausgaben2.post());
        dm.repair_counters();
        // The receipt's station number 40 counts during the repair, so 41 follows.
        QCOMPARE(dm.new_ReiseStation_ID(), 41);
        dm.T_Stamm1.set_filter(QStringLiteral("Mandant = 1"));
        // The expected 8 is the highest trip number left after trip 9 was removed.
        QCOMPARE(dm.T_Stamm1.as_int(u"auton_Reise"), 8);
    }

    void user_records() {
        TestDb db;
        DataModule& dm = db.dm();
        Cursor& u = dm.T_Stamm1;
        u.edit();
        u.set_value(u"Name", QStringLiteral("Muster"));
        QVERIFY(u.post());
        QCOMPARE(u.as_int(u"Mandant"), 1);
        // Posting an edit sets Geaendert_am to the clock's time.
        QCOMPARE(u.as_datetime(u"Geaendert_am"), Clock::now());

        // The new user gets Mandant 2. The cursor stays filtered on user 1, whose record now has
        // Letzter_Nutzer 2.
        const int second = dm.append_new_user();
        QCOMPARE(second, 2);
        QCOMPARE(u.filter(), QStringLiteral("Mandant = 1"));
        QCOMPARE(u.as_int(u"Letzter_Nutzer"), 2);
        dm.add_default_groups();
        // The ten default groups are added for Mandant 2, alongside the ten of user 1.
        QCOMPARE(count(dm, Table::Kundengr, QStringLiteral("Mandant = 2")), 10);
        QCOMPARE(count(dm, Table::Kundengr), 20);

        // Eurokurs is never stored as 0 or less.
        for (QVariant bad : {QVariant(0.0), QVariant(-3.5), QVariant()}) {
            u.edit();
            u.set_value(u"Eurokurs", bad);
            QVERIFY(u.post());
            QCOMPARE(u.as_float(u"Eurokurs"), 1.0);
        }

        // User 1 cannot be removed: the removal returns false with a message. User 2, under its
        // own filter, can be removed.
        QVERIFY(!u.remove()); // user 1
        QCOMPARE(db.port().texts(),
                 QStringList{"Fehler: Dieser Benutzer kann nicht gelöscht werden."});
        u.set_filter(QStringLiteral("Mandant = 2"));
        QVERIFY(u.remove());
        QCOMPARE(count(dm, Table::Stamm), 1);
    }

    // Letzter_Nutzer 7 has no user record. choose_last_user() therefore falls back to user 1,
    // writes 1 back, and filters the trips on it.
    void last_user_without_record_falls_back_to_the_first() {
        TestDb db;
        DataModule& dm = db.dm();
        dm.T_Stamm1.edit();
        dm.T_Stamm1.set_value(u"Letzter_Nutzer", 7);
        dm.T_Stamm1.post();
        dm.choose_last_user();
        QCOMPARE(dm.current_user, 1);
        QCOMPARE(dm.T_Stamm1.as_int(u"Letzter_Nutzer"), 1);
        QCOMPARE(dm.T_Reise1.filter(), QStringLiteral("Mandant = 1"));
    }

    // The password is stored in an altered form, and the same form is copied into Password2.
    // password_matches() is case-sensitive and rejects an empty entry against a set password.
    void passwords() {
        TestDb db;
        DataModule& dm = db.dm();
        Cursor& u = dm.T_Stamm1;
        dm.password_pending = true;
        u.edit();
        u.set_value(u"Password", QStringLiteral("Geheim1"));
        u.set_value(u"Password2", QStringLiteral("Geheim1"));
        QVERIFY(u.post());
        QVERIFY(!dm.password_pending);
        const QString stored = u.as_string(u"Password");
        QVERIFY(stored != QStringLiteral("Geheim1"));
        QCOMPARE(u.as_string(u"Password2"), stored);
        QVERIFY(password_matches(QStringLiteral("Geheim1"), stored));
        QVERIFY(!password_matches(QStringLiteral("geheim1"), stored));
        QVERIFY(!password_matches(QString(), stored));

        // Repetitions that differ only in case: message, nothing stored, entry still pending.
        dm.password_pending = true;
        u.edit();
        u.set_value(u"Password", QStringLiteral("Neu"));
        u.set_value(u"Password2", QStringLiteral("neu"));
        // The two entries differ only in case, and the post still fails.
        QVERIFY(!u.post());
        QCOMPARE(
            db.port().texts(),
            QStringList{
                "Fehler: Passwort wurde nicht korrekt eingegeben. Die Eingabe wurde verworfen."});
        // After the refused post the cursor stays in Edit and the entry is still pending. The
        // entered Password is cleared, and a second cursor shows the stored password unchanged.
        QCOMPARE(u.state(), Cursor::State::Edit);
        QVERIFY(dm.password_pending);
        QVERIFY(u.is_null(u"Password"));
        Cursor check(dm.engine);
        check.set_path(dm.table_path(Table::Stamm));
        check.open();
        QCOMPARE(check.as_string(u"Password"), stored);
        // Both empty removes the password.
        QVERIFY(u.post());
        QVERIFY(u.is_null(u"Password"));
        QVERIFY(password_matches(QString(), u.as_string(u"Password")));
    }

    void customer_groups() {
        TestDb db;
        DataModule& dm = db.dm();
        Cursor& g = dm.T_Kundengr1;
        g.set_filter(QStringLiteral("Mandant = 1"));
        // "keine" cannot be edited or removed, and each attempt shows the same warning.
        QVERIFY(g.locate(QStringLiteral("Kundengruppe"), {QStringLiteral("keine")}));
        QVERIFY(!g.edit());
        QVERIFY(!g.remove());
        QCOMPARE(db.port().texts(),
                 (QStringList{"Achtung: Diese Kundengruppe kann nicht geändert werden.",
                              "Achtung: Diese Kundengruppe kann nicht geändert werden."}));
        db.port().clear();

        QVERIFY(g.append());
        // A new group gets the name "neu" and the current user's Mandant.
        QCOMPARE(g.as_string(u"Kundengruppe"), QStringLiteral("neu"));
        QCOMPARE(g.as_int(u"Mandant"), 1);
        g.set_value(u"Kundengruppe", QStringLiteral("Keine"));
        QVERIFY(g.post());
        QCOMPARE(g.as_int(u"Kundengr_id"), g.as_int(u"auton"));
        // A group whose name differs from "keine" only in capitalisation can be edited.
        QVERIFY(g.edit()); // other capitalisation is an ordinary group
        g.set_value(u"Kundengruppe", QStringLiteral("Händler"));
        QVERIFY(g.post());

        bool focused = false;
        dm.hooks.focus_group_grid = [&] { focused = true; };
        QVERIFY(g.append());
        g.set_value(u"Kundengruppe", QStringLiteral("Partner"));
        // A name that user 1 already uses is refused with a message. The group grid hook is
        // called, and the record stays in Insert so it can be corrected.
        QVERIFY(!g.post());
        QCOMPARE(
            db.port().texts(),
            QStringList{"Fehler: Kundengruppe existiert schon!\r\nBitte ändern Sie den Namen."});
        QVERIFY(focused);
        QCOMPARE(g.state(), Cursor::State::Insert);
        g.set_value(u"Mandant", 2); // the same name for another user is allowed
        QVERIFY(g.post());
    }

    void customers_vehicles_start_places() {
        TestDb db;
        DataModule& dm = db.dm();
        Cursor& k = dm.T_Kunde1;
        QVERIFY(k.append());
        QCOMPARE(k.as_int(u"Mandant"), 1);
        // A new customer gets user 1's "keine" group and Public false.
        QCOMPARE(k.as_int(u"Kundengruppe"), dm.group_keine(1));
        QCOMPARE(k.value(u"Public"), QVariant(false));
        k.set_value(u"Kunde", QStringLiteral("Müller GmbH"));
        QVERIFY(k.post());
        k.append();
        k.set_value(u"Kunde", QStringLiteral("Müller GmbH"));
        k.set_value(u"Public", true);
        QVERIFY(k.post());
        k.append();
        k.set_value(u"Kunde", QStringLiteral("Müller GmbH"));
        // The unique index on name, Mandant and Public allows the name once as private and once as
        // public. A third copy throws DbError, and cancel() discards the insert.
        QVERIFY_THROWS_EXCEPTION(DbError, k.post());
        k.cancel();

        Cursor& s = dm.T_Startort1;
        s.append();
        s.set_value(u"Startort", QStringLiteral("Büro"));
        s.set_value(u"Mandant", 1);
        QVERIFY(s.post());
        s.append();
        s.set_value(u"Startort", QStringLiteral("Büro"));
        s.set_value(u"Mandant", 2);
        // The place index is unique on Startort alone, so another Mandant does not allow the same
        // name.
        QVERIFY_THROWS_EXCEPTION(DbError, s.post());
        s.cancel();

        QStringList changed;
        dm.hooks.list_changed = [&](LookupList l) { changed << QString::number(int(l)); };
        Cursor& v = dm.T_Fahrzeug1;
        QVERIFY(v.append());
        // A new vehicle defaults to type 1, company car, public and active.
        QCOMPARE(v.as_int(u"Fahrzeug_Typ"), 1);
        QCOMPARE(v.as_bool(u"Firmen_PKW"), true);
        QCOMPARE(v.as_bool(u"Public"), true);
        QCOMPARE(v.as_bool(u"Aktiv"), true);
        v.set_value(u"PKW", QStringLiteral("Passat"));
        QVERIFY(v.post());
        // list_changed is only called once startup_finished is set, so the first post reports
        // nothing and the edit reports Vehicles once.
        QVERIFY(changed.isEmpty()); // start-up not finished
        dm.startup_finished = true;
        v.edit();
        v.set_value(u"KMStand", 1000);
        QVERIFY(v.post());
        QCOMPARE(changed, QStringList{QString::number(int(LookupList::Vehicles))});

        // With the answer No, the Yes/No question leaves the vehicle in place. With Yes it is
        // removed.
        db.port().answer_next(Answer::No);
        QVERIFY(!v.remove());
        QCOMPARE(db.port().shown.back().buttons, Buttons::YesNo);
        QCOMPARE(
            db.port().shown.back().text,
            QStringLiteral("Möchten Sie diesen Eintrag wirklich löschen? Das Fahrzeug steht dann "
                           "nicht mehr\r\nzur Auswahl bei der Eingabe der Reisen zur Verfügung und "
                           "andere Benutzer haben bei\r\neinem Dienstwagen keinen Zugriff mehr auf "
                           "dieses Fahrzeug.\r\n\r\n                                             "
                           "Fortfahren?"));
        db.port().answer_next(Answer::Yes);
        QVERIFY(v.remove());
        QCOMPARE(count(dm, Table::Fahrzeug), 0);
    }

    void trips() {
        TestDb db;
        DataModule& dm = db.dm();
        Cursor& r = dm.T_Reise1;
        bool must_save = true;
        // cancel() asks the trip_must_save hook. While the hook returns true, the cancel is
        // refused and the record stays in Edit.
        dm.hooks.trip_must_save = [&] { return must_save; };
        r.append();
        r.set_value(u"Reise_ID", 1);
        QVERIFY(r.post());
        // A trip posted without dates gets the same Datum_von and Datum_bis.
        QCOMPARE(r.as_date(u"Datum_von"), QDate(2026, 3, 2));
        QCOMPARE(r.as_date(u"Datum_bis"), QDate(2026, 3, 2));
        r.edit();
        r.set_value(u"Startort", QStringLiteral("Köln"));
        QVERIFY(!r.cancel());
        QCOMPARE(r.state(), Cursor::State::Edit);
        must_save = false;
        QVERIFY(r.cancel());
        QVERIFY(r.is_null(u"Startort"));
    }

    // When fahrzeug.db is deleted, a start rebuilds it from the users' PKW and PKW_KZ fields. It
    // trims blanks and treats two entries that differ only in case and blanks as one vehicle,
    // which keeps the first user's spelling.
    void vehicles_are_carried_over_from_the_user_records() {
        TestDb db;
        DataModule& dm = db.dm();
        dm.T_Stamm1.edit();
        dm.T_Stamm1.set_value(u"PKW", QStringLiteral("Golf"));
        dm.T_Stamm1.set_value(u"PKW_KZ", QStringLiteral("  K-AB 123  "));
        dm.T_Stamm1.set_value(u"Firmen_PKW", true);
        QVERIFY(dm.T_Stamm1.post());
        const int second = dm.append_new_user();
        dm.T_Stamm1.set_filter(QStringLiteral("Mandant = %1").arg(second));
        dm.T_Stamm1.edit();
        dm.T_Stamm1.set_value(u"PKW", QStringLiteral("GOLF"));
        dm.T_Stamm1.set_value(u"PKW_KZ", QStringLiteral("k-ab 123"));
        QVERIFY(dm.T_Stamm1.post());
        dm.close_all();
        QVERIFY(QFile::remove(dm.table_path(Table::Fahrzeug)));
        db.reopen();
        Cursor v(db.dm().engine);
        v.set_path(db.dm().table_path(Table::Fahrzeug));
        v.open();
        QCOMPARE(v.record_count(), 1); // the second differs only in case and blanks
        QCOMPARE(v.as_string(u"PKW"), QStringLiteral("Golf"));
        QCOMPARE(v.as_string(u"PKW_KZ"), QStringLiteral("K-AB 123"));
        QCOMPARE(v.as_int(u"Mandant"), 1);
        QCOMPARE(v.as_bool(u"Public"), true);
        QCOMPARE(db.dm().T_Fahrzeug1.filter(),
                 QStringLiteral("((Mandant = 1) or (public = 'true')) and Aktiv = 'true'"));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDataStore)
#include "tst_datastore.moc"
