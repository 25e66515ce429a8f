// Schema upgrade of older table layouts, the takeover routines, leftovers of an interrupted
// upgrade, and the text export and import of single tables.

#include "backup.h"
#include "logbook.h"
#include "session.h"
#include "sqlite_util.h"
#include "table_transfer.h"
#include "testdb.h"
#include "upgrade.h"

#include <QtTest>
#include <sqlite3.h>

using namespace velunda;

namespace {

// A column of an old-layout fixture: name and declared SQLite type.
struct Col {
    // Column name as written into CREATE TABLE; quoted() is applied when the statement is built.
    QString name;
    // Declared type text such as VARCHAR(40) or INTEGER; sample() picks the kind of value from it.
    QString decl;
};

// The type an old layout declared: the engine's own, the counter as SQLite's row id.
QString declared(const FieldDef& f) {
    // AutoInc becomes INTEGER PRIMARY KEY so SQLite numbers rows inserted without a key 1, 2, ...;
    // every other field takes the declared type the current code uses.
    return f.type == FieldType::AutoInc ? QStringLiteral("INTEGER PRIMARY KEY")
                                        : detail::declared_type(f);
}

// The current columns of a table without `drop`, followed by `add`.
QList<Col> old_columns(Table t, const QStringList& drop, const QList<Col>& add = {}) {
    // Keeps the order of table_def's fields, skips those named in drop and appends add at the end,
    // so a fixture can hold columns the current layout lacks.
    QList<Col> cols;
    for (const FieldDef& f : table_def(t).fields)
        if (!drop.contains(f.name))
            cols << Col{f.name, declared(f)};
    return cols + add;
}

// A value of the declared type for row r (1-based), different in every row.
QVariant sample(const Col& c, int r) {
    // Dates and times put r into a single digit place, so only rows 1 to 9 give valid values;
    // floats add 0.25, which binary holds exactly, so values compare equal after the round trip.
    const QString d = c.decl;
    // mid(8) skips VARCHAR( and chopped(1) drops the closing parenthesis; the text is the name's
    // first two letters plus the row number cut to n, e.g. Land as VARCHAR(3) in row 2 gives La2.
    if (d.startsWith(u"VARCHAR")) {
        const int size = d.mid(8).chopped(1).toInt();
        return (c.name.left(2) + QString::number(r)).left(size);
    }
    if (d == u"INTEGER")
        return r;
    if (d == u"FLOAT" || d == u"CURRENCY")
        return r + 0.25;
    if (d == u"DATE")
        return QStringLiteral("2024-01-0%1").arg(r);
    if (d == u"TIME")
        return QStringLiteral("08:0%1:00").arg(r);
    if (d == u"DATETIME")
        return QStringLiteral("2024-01-0%1 08:00:00").arg(r);
    // Row 1 gives 1, row 2 gives 0, and so on alternately.
    if (d == u"BOOLEAN")
        return r % 2;
    return QStringLiteral("Text %1").arg(r);
}

// Wraps an identifier in double quotes and doubles any inner quote, so names such as km-Stand are
// valid SQL.
QString quoted(const QString& ident) {
    return u'"' + QString(ident).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Writes a table file with plain SQLite, as an older program left it.
void make_table(const QString& path, const QString& table, const QList<Col>& cols,
                const QList<QVariantMap>& rows) {
    // Any file at the path is deleted first so the schema is new. Each row lists only the columns
    // it sets; the rest stay NULL, and a row without auton gets SQLite's next row id.
    QFile::remove(path);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QStringList defs, names;
    for (const Col& c : cols) {
        defs << quoted(c.name) + u' ' + c.decl;
        names << quoted(c.name);
    }
    // Runs one statement and fails the test with SQLite's message when it does not succeed.
    auto exec = [&](const QString& sql) {
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
        QVERIFY2(rc == SQLITE_OK, err);
    };
    exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(table), defs.join(u", ")));
    for (const QVariantMap& row : rows) {
        QStringList cs, ps;
        // The comma operator appends the quoted name and a placeholder together, keeping both
        // lists aligned.
        for (auto it = row.begin(); it != row.end(); ++it)
            cs << quoted(it.key()), ps << QStringLiteral("?");
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(table), cs.join(u", "), ps.join(u", "))
                                   .toUtf8();
        QCOMPARE(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
        int i = 1;
        // The map is walked in the same key order as when the column list was built, so the i-th
        // value binds to the i-th placeholder, counting from 1.
        for (const QVariant& v : row) {
            // An invalid QVariant becomes NULL, int and bool become integers, double a real and
            // anything else UTF-8 text; SQLITE_TRANSIENT makes SQLite copy that text, since the
            // temporary byte array ends with the statement.
            if (!v.isValid())
                sqlite3_bind_null(st, i);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Bool)
                sqlite3_bind_int64(st, i, v.toLongLong());
            else if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i, v.toDouble());
            else
                sqlite3_bind_text(st, i, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            ++i;
        }
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// Rows of sample values for every column but the key.
QList<QVariantMap> sample_rows(const QList<Col>& cols, int n) {
    // auton is skipped so SQLite assigns keys 1 to n; values come from sample() and differ between
    // rows.
    QList<QVariantMap> rows;
    for (int r = 1; r <= n; ++r) {
        QVariantMap row;
        for (const Col& c : cols)
            if (c.name != u"auton")
                row[c.name] = sample(c, r);
        rows << row;
    }
    return rows;
}

// Every record of a table file in key order, each column as the cursor reads it.
QList<QVariantMap> read_all(const QString& path) {
    // Uses its own Engine and reads each field of the definition the cursor finds in the file; the
    // cursor lives in an inner scope so it is gone before release_unused runs.
    QList<QVariantMap> rows;
    Engine e;
    {
        Cursor c(e);
        c.set_path(path);
        c.open();
        for (c.first(); !c.eof(); c.next()) {
            QVariantMap row;
            for (const FieldDef& f : c.def().fields)
                row[f.name] = c.value(f.name);
            rows << row;
        }
    }
    e.release_unused();
    return rows;
}

// A database folder with a program folder beside it, opened as the program's start does.
class Fixture {
public:
    // ALLUSERSPROFILE points into the temporary folder so backup and default folders stay inside
    // it. The first open and close build a current-layout database in db(), which a test then
    // changes by replacing a table file.
    Fixture() {
        Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        qputenv("ALLUSERSPROFILE", tmp_.path().toUtf8());
        open();
        close();
    }
    ~Fixture() {
        // The DataModule is destroyed while the clock is still fixed.
        dm_.reset();
        Clock::set_fixed({});
    }
    QString program() const { return tmp_.path() + QStringLiteral("/prog"); }
    QString db() const { return tmp_.path() + QStringLiteral("/db"); }
    QString path(Table t) const { return db() + u'/' + table_file(t); }
    // Valid only while a DataModule exists; it names the backup folder the start chose.
    QString backup() const { return dm_->folders.backup; }
    ScriptedPort port;

    // The old DataModule goes first so its files are released before a new one opens the same
    // folder, and the port is cleared so texts() holds only this start's messages.
    UpgradeResult open() {
        dm_.reset();
        port.clear();
        dm_ = std::make_unique<DataModule>(port);
        start_folders(*dm_, {program(), db()});
        return open_and_upgrade(*dm_);
    }
    void close() { dm_->close_all(); }
    DataModule& dm() { return *dm_; }
    // Files starting with ~ in the database folder, where the set-aside tables of an interrupted
    // upgrade appear.
    QStringList leftovers() const {
        return QDir(db()).entryList({QStringLiteral("~*")}, QDir::Files);
    }

private:
    QTemporaryDir tmp_;
    std::unique_ptr<DataModule> dm_;
};

const QString kSpesenMsg =
    QStringLiteral("Achtung: Aktualisiere Spesendatenbank. Das kann einige Zeit dauern.");
const QString kReiseMsg =
    QStringLiteral("Achtung: Aktualisiere Reisedatenbank. Das kann einige Zeit dauern.");

// Type name, colon and value, so int 0, double 0 and bool false differ; e.g. QVariant(20.0) gives
// double:20 and an invalid value NULL.
QString text_of(const QVariant& v) {
    return v.isValid() ? QString::fromLatin1(v.typeName()) + u':' + v.toString()
                       : QStringLiteral("NULL");
}

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    // Every marking column of the older layouts: the table is rebuilt, every column that both
    // layouts have keeps its values, and the missing one gets its rule's value.
    void older_layouts_data() {
        // Each row drops one column from a current layout; missing names it and expected is the
        // text_of form of its value in the first row after the upgrade.
        QTest::addColumn<int>("table");
        QTest::addColumn<QStringList>("drop");
        QTest::addColumn<QString>("missing");  // the dropped column of the new table
        QTest::addColumn<QString>("expected"); // its value after the takeover
        QTest::addColumn<QStringList>("messages");
        // messages defaults to none; in these rows only the rate and trip tables show a notice.
        auto row = [](const char* name, Table t, const char* drop, const char* expected,
                      QStringList messages = {}) {
            QTest::newRow(name) << int(t) << QStringList{QString::fromLatin1(drop)}
                                << QString::fromLatin1(drop) << QString::fromLatin1(expected)
                                << messages;
        };
        row("stamm KMStand_uebernehmen", Table::Stamm, "KMStand_uebernehmen", "bool:false");
        row("stamm ReiseStation_ID", Table::Stamm, "ReiseStation_ID", "NULL");
        row("spesen km_Pauschalex1_Limit", Table::Spesen, "km_Pauschalex1_Limit", "double:20",
            {kSpesenMsg});
        row("fahrzeug KMStand", Table::Fahrzeug, "KMStand", "NULL");
        row("anlass Merkmal", Table::Anlass, "Merkmal", "NULL");
        row("kunde Public", Table::Kunde, "Public", "bool:false");
        row("reise Station_in_Fahrtenbuch", Table::Reise, "Station_in_Fahrtenbuch", "NULL",
            {kReiseMsg});
        row("reisestation km_Pauschalex1_Limit", Table::ReiseStation, "km_Pauschalex1_Limit",
            "double:20");
        row("ausgaben Anz_Ue_Abend_Pausch", Table::Ausgaben, "Anz_Ue_Abend_Pausch", "NULL");
        row("ausgaben ReiseStation_ID", Table::Ausgaben, "ReiseStation_ID", "NULL");
        row("fahrtenbuch Insert_am", Table::Fahrtenbuch, "Insert_am", "QDate:2024-01-01");
        row("fahrtenbuch ReiseStation_ID", Table::Fahrtenbuch, "ReiseStation_ID", "NULL");
    }
    void older_layouts() {
        QFETCH(int, table);
        QFETCH(QStringList, drop);
        QFETCH(QString, missing);
        QFETCH(QString, expected);
        QFETCH(QStringList, messages);
        const Table t = Table(table);
        Fixture f;
        // Two rows of sample values in the old layout are written straight into the file, then
        // read once through the engine so before and after are compared the same way.
        const QList<Col> cols = old_columns(t, drop);
        const QList<QVariantMap> rows = sample_rows(cols, 2);
        make_table(f.path(t), table_def(t).name, cols, rows);
        const QList<QVariantMap> before = read_all(f.path(t));

        // Opening again finds the older layout and rebuilds just this table, without a safety
        // folder or leftover.
        const UpgradeResult r = f.open();
        QCOMPARE(r.rebuilt, QStringList{table_file(t)});
        QCOMPARE(r.safety_folder, QString());
        QCOMPARE(f.port.texts(), messages);
        QCOMPARE(f.leftovers(), QStringList());
        // logbook entries carried past the rules are sealed into the hash chain
        const ChainReport chain = check_logbook(f.dm());
        QVERIFY(chain.ok());
        // Logbook chain starts appear only when the rebuilt table is the logbook table.
        QCOMPARE(chain.starts.empty(), t != Table::Fahrtenbuch);
        f.close();
        const QList<QVariantMap> after = read_all(f.path(t));
        // The rebuilt file's definition must no longer count as an older layout.
        QVERIFY(!is_older_layout(t, Engine().read_definition(f.path(t))));
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            for (auto it = before[i].begin(); it != before[i].end(); ++it) {
                // the old codes and the derived allowances are not copied as they stand
                if ((t == Table::Ausgaben && it.key() == u"Typ") ||
                    (t == Table::Reise && it.key().startsWith(u"Spesen")))
                    continue;
                // Values are compared as type and text, so a changed type counts as a difference;
                // the missing column is not in before and is checked next.
                QCOMPARE(text_of(after[i].value(it.key())), text_of(it.value()));
            }
        }
        // Only the first row is checked for the filled-in column.
        QCOMPARE(text_of(after[0].value(missing)), expected);
        // a second start finds the current layout: nothing to do, nothing to say
        QCOMPARE(f.open().rebuilt, QStringList());
        QCOMPARE(f.port.texts(), QStringList());
    }

    // Missing columns of a user record: fixed values, and the bank details parsed from the old
    // free text.
    void user_record_defaults_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        // Expected values are compared with the cursor's text form of the column.
        const char* const cases[][2] = {
            {"Reisedauer", "7"},
            {"Inland", "D"},
            {"Einzeldruck", "True"},
            {"Backup_mahnen", "True"},
            {"ZeileErhalten", "False"},
            {"KMStand_uebernehmen", "False"},
            {"Reg_Farbe", "16777215"},
            {"Grid_Farbe", "12648384"},
            {"Letzter_Nutzer", "1"},
            {"Spesen_Prozent", "100"},
            {"km_Prozent", "100"},
            {"Mo", "True"},
            {"Fr", "True"},
            {"Sa", "False"},
            {"So", "False"},
            {"Version", "2,34"},
            {"Ausg_Text_10", "Tanken"},
            {"Ausg_Text_40", "Ticket"},
            {"Ausg_Text_50", "Geschäftsessen"},
            {"Ausg_Text_60", ""},
            {"Fahrzeug_Typ", "1"},
            {"Konto_Nr", "1234567890"},
            {"Konto_Name", "Erika Mustermann"},
            {"Konto_Bank", "Sparkasse Musterstadt"},
            {"Konto_BLZ", "100 500 00"},
            {"Name", "Muster"},
        };
        for (const auto& c : cases)
            QTest::newRow(c[0]) << QString::fromLatin1(c[0]) << QString::fromUtf8(c[1]);
    }
    void user_record_defaults() {
        QFETCH(QString, column);
        QFETCH(QString, expected);
        Fixture f;
        // The old user table has only a key, Mandant, Name and a free-text bank field of labelled
        // lines, one of whose values carries extra spaces that the parsed value must lose.
        make_table(
            f.path(Table::Stamm), QStringLiteral("stamm"),
            {{QStringLiteral("auton"), QStringLiteral("INTEGER PRIMARY KEY")},
             {QStringLiteral("Mandant"), QStringLiteral("INTEGER")},
             {QStringLiteral("Name"), QStringLiteral("VARCHAR(40)")},
             {QStringLiteral("Bankverbindung"), QStringLiteral("BLOB")}},
            {{{QStringLiteral("Mandant"), 1},
              {QStringLiteral("Name"), QStringLiteral("Muster")},
              {QStringLiteral("Bankverbindung"),
               QStringLiteral("Konto-Nr.: 1234567890\r\nName     :  Erika Mustermann \r\n"
                              "Bank     : Sparkasse Musterstadt\r\nBLZ      : 100 500 00")}}});
        // Only stamm.db counts as rebuilt; the other tables from the Fixture were current already.
        QCOMPARE(f.open().rebuilt, QStringList{QStringLiteral("stamm.db")});
        Cursor& u = f.dm().T_Stamm1;
        // The filter picks the record taken over from the old file.
        u.set_filter(QStringLiteral("Mandant = 1"));
        QCOMPARE(u.record_count(), 1);
        QCOMPARE(u.as_string(column), expected);
    }

    // Rate sets of an older layout: the car rate moves, the newer rules follow the validity.
    void rate_sets_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("column");
        QTest::addColumn<double>("expected");
        // addRow names each row by validity date and column.
        auto row = [](const char* from, const char* col, double v) {
            QTest::addRow("%s %s", from, col)
                << QString::fromLatin1(from) << QString::fromLatin1(col) << v;
        };
        // the rules for arrival and departure days since 2014 (§ 9 Abs. 4a Satz 3 Nr. 3 EStG)
        row("2015-01-01", "Spesen_AnAbreise_Proz_In", 0.5);
        // The later validity gets half the rate for arrival and departure days at home, two thirds
        // abroad, and both flags set.
        row("2015-01-01", "Spesen_AnAbreise_Proz_Aus", 2.0 / 3.0);
        row("2015-01-01", "Spesen_AnAbreise_Neu", 1);
        row("2015-01-01", "Bewirtung_SB_Neu", 1);
        // The earlier validity keeps factor 1 and the flag at 0.
        row("2012-01-01", "Spesen_AnAbreise_Proz_In", 1);
        row("2012-01-01", "Spesen_AnAbreise_Proz_Aus", 1);
        row("2012-01-01", "Spesen_AnAbreise_Neu", 0);
        row("2012-01-01", "km_Pauschale1", 0.30);  // the old car rate
        row("2012-01-01", "km_Pauschale11", 0.30); // beyond the limit the same rate
        row("2012-01-01", "km_Pauschale2", 0.13);
        row("2012-01-01", "Mitfahrer_Pauschale1", 0.02);
        row("2012-01-01", "Mitfahrer_Pauschale2", 0.01);
        // The hotel VAT equals the old MwSt of 19, while the limit and the early rate get fixed
        // values.
        row("2012-01-01", "MwStHotel", 19);
        row("2012-01-01", "Bewirtung_SB_Proz", 30);
        row("2012-01-01", "km_Pauschalex1_Limit", 20);
        row("2012-01-01", "Frueh_Pausch", 0);
    }
    void rate_sets() {
        QFETCH(QString, from);
        QFETCH(QString, column);
        QFETCH(double, expected);
        Fixture f;
        // The old rate layout has one car rate and one passenger rate.
        QList<Col> cols = {{QStringLiteral("auton"), QStringLiteral("INTEGER PRIMARY KEY")},
                           {QStringLiteral("Gueltig_von"), QStringLiteral("DATE")},
                           {QStringLiteral("Land_kurz"), QStringLiteral("VARCHAR(3)")},
                           {QStringLiteral("Land"), QStringLiteral("VARCHAR(30)")},
                           {QStringLiteral("MwSt"), QStringLiteral("FLOAT")},
                           {QStringLiteral("km_Pauschale"), QStringLiteral("CURRENCY")},
                           {QStringLiteral("Mitfahrer_Pauschale"), QStringLiteral("CURRENCY")},
                           {QStringLiteral("Umrech_kurs"), QStringLiteral("FLOAT")}};
        QVariantMap rate{{QStringLiteral("Gueltig_von"), from},
                         {QStringLiteral("Land_kurz"), QStringLiteral("D")},
                         {QStringLiteral("Land"), QStringLiteral("Deutschland")},
                         {QStringLiteral("MwSt"), 19.0},
                         {QStringLiteral("km_Pauschale"), 0.30},
                         {QStringLiteral("Mitfahrer_Pauschale"), 0.02},
                         {QStringLiteral("Umrech_kurs"), 1.0}};
        // One domestic rate set with the validity of this row.
        make_table(f.path(Table::Spesen), QStringLiteral("spesen"), cols, {rate});
        QCOMPARE(f.open().rebuilt, QStringList{QStringLiteral("spesen.db")});
        f.close();
        const auto rows = read_all(f.path(Table::Spesen));
        QCOMPARE(rows.size(), 1);
        // QCOMPARE on doubles allows rounding, which 2/3 needs.
        QCOMPARE(rows[0].value(column).toDouble(), expected);
        // The DATE text comes back as a QDate.
        QCOMPARE(rows[0].value(QStringLiteral("Gueltig_von")).toDate(),
                 QDate::fromString(from, Qt::ISODate));
    }

    // Old expense codes 0 to 6 become the current ones (4, other, becomes 60, never 50); a
    // receipt without station goes to the first station of its trip.
    void expense_codes() {
        Fixture f;
        // Two stations of trip 7, numbered 41 and 42; the receipts have no station, so each goes
        // to 41.
        make_table(f.path(Table::ReiseStation), QStringLiteral("reisestation"),
                   old_columns(Table::ReiseStation, {}),
                   {{{QStringLiteral("Reise_ID"), 7},
                     {QStringLiteral("ReiseStation_ID"), 41},
                     {QStringLiteral("Kunde"), QStringLiteral("A")},
                     {QStringLiteral("Reiseziel"), QStringLiteral("B")},
                     {QStringLiteral("Land"), QStringLiteral("D")},
                     {QStringLiteral("Reiseanlass"), QStringLiteral("C")}},
                    {{QStringLiteral("Reise_ID"), 7},
                     {QStringLiteral("ReiseStation_ID"), 42},
                     {QStringLiteral("Kunde"), QStringLiteral("A")},
                     {QStringLiteral("Reiseziel"), QStringLiteral("B")},
                     {QStringLiteral("Land"), QStringLiteral("D")},
                     {QStringLiteral("Reiseanlass"), QStringLiteral("C")}}});
        // Without ReiseStation_ID, Anz_Ue_Abend_Pausch and BewirtungBetrag the receipts are in the
        // oldest layout.
        const QList<Col> cols = old_columns(Table::Ausgaben, {QStringLiteral("ReiseStation_ID"),
                                                              QStringLiteral("Anz_Ue_Abend_Pausch"),
                                                              QStringLiteral("BewirtungBetrag")});
        QList<QVariantMap> rows;
        // Codes 0 to 6 map to 10, 20, 30, 40, 60, 70, 80; 9 and 20 lie outside that range and
        // stay.
        for (int code : {0, 1, 2, 3, 4, 5, 6, 9, 20})
            rows << QVariantMap{{QStringLiteral("Reise_ID"), 7}, {QStringLiteral("Typ"), code}};
        make_table(f.path(Table::Ausgaben), QStringLiteral("ausgaben"), cols, rows);
        f.open();
        // After the upgrade the database reports its codes as converted.
        QVERIFY(expense_codes_converted(f.dm()));
        f.close();
        QStringList codes, stations, bewirtung;
        for (const auto& r : read_all(f.path(Table::Ausgaben))) {
            codes << r.value(QStringLiteral("Typ")).toString();
            stations << r.value(QStringLiteral("ReiseStation_ID")).toString();
            bewirtung << text_of(r.value(QStringLiteral("BewirtungBetrag")));
        }
        QCOMPARE(codes.join(u','), QStringLiteral("10,20,30,40,60,70,80,9,20"));
        QCOMPARE(stations, QStringList(9, QStringLiteral("41")));
        // The added entertainment amount is a double 0 in every receipt.
        QCOMPARE(bewirtung, QStringList(9, QStringLiteral("double:0")));
    }

    // The layout with one station inside the trip: every trip gets a station numbered after
    // the highest existing one, carrying the customer with the customer's group; the vehicle
    // comes from the owner's record and the allowances from the stored totals.
    void trips_with_one_station() {
        // The owner record gets a vehicle name with spaces and a plate, a customer with group 5 is
        // added, and station 9 of another trip is stored, so new station numbers start at 10.
        Fixture f;
        f.open();
        {
            DataModule& dm = f.dm();
            dm.T_Stamm1.set_filter(QStringLiteral("Mandant = 1"));
            dm.T_Stamm1.edit();
            dm.T_Stamm1.set_value(u"PKW", QStringLiteral(" Golf "));
            dm.T_Stamm1.set_value(u"PKW_KZ", QStringLiteral("B-XY 1"));
            dm.T_Stamm1.post();
            Cursor k(dm.engine), s(dm.engine);
            k.set_path(dm.table_path(Table::Kunde));
            k.open();
            k.append();
            k.set_value(u"Mandant", 1);
            k.set_value(u"Kunde", QStringLiteral("Müller"));
            k.set_value(u"Kundengruppe", 5);
            k.post();
            s.set_path(dm.table_path(Table::ReiseStation));
            s.open();
            s.append();
            for (const char* c : {"Kunde", "Reiseziel", "Land", "Reiseanlass"})
                s.set_value(QString::fromLatin1(c), QStringLiteral("x"));
            s.set_value(u"Reise_ID", 99);
            s.set_value(u"ReiseStation_ID", 9);
            s.set_value(u"km_Pauschalex1_Limit", 20);
            s.post();
        }
        f.close();
        // The one-station layout lacks five trip columns and holds customer, destination, country,
        // occasion and odometer in the trip itself.
        QList<Col> cols =
            old_columns(Table::Reise,
                        {QStringLiteral("Station_in_Fahrtenbuch"), QStringLiteral("PKW"),
                         QStringLiteral("Ue_Essen_Pausch"), QStringLiteral("Spesen"),
                         QStringLiteral("Spesen_Prozent")},
                        {{QStringLiteral("Kunde"), QStringLiteral("VARCHAR(80)")},
                         {QStringLiteral("Reiseziel"), QStringLiteral("VARCHAR(80)")},
                         {QStringLiteral("Land"), QStringLiteral("VARCHAR(3)")},
                         {QStringLiteral("Reiseanlass"), QStringLiteral("VARCHAR(80)")},
                         {QStringLiteral("km-Stand"), QStringLiteral("INTEGER")}});
        // Dates put id into a single digit place; km-Stand is 1000 times the id and the payout is
        // the only amount that differs.
        auto trip = [](int id, const QString& kunde, double payout) {
            return QVariantMap{{QStringLiteral("Reise_ID"), id},
                               {QStringLiteral("Mandant"), 1},
                               {QStringLiteral("Datum_von"), QStringLiteral("2024-05-0%1").arg(id)},
                               {QStringLiteral("Datum_bis"), QStringLiteral("2024-05-0%1").arg(id)},
                               {QStringLiteral("Entfernung"), 120},
                               {QStringLiteral("Kunde"), kunde},
                               {QStringLiteral("Reiseziel"), QStringLiteral("Köln")},
                               {QStringLiteral("Land"), QStringLiteral("D")},
                               {QStringLiteral("Reiseanlass"), QStringLiteral("Messe")},
                               {QStringLiteral("km-Stand"), 1000 * id},
                               {QStringLiteral("Auszahlungssumme"), payout},
                               {QStringLiteral("Auszahlungssumme_EU"), payout},
                               {QStringLiteral("Vorschuss"), 20.0},
                               {QStringLiteral("Vorschuss_EU"), 20.0},
                               {QStringLiteral("Summe_Tanken_bar"), 30.0},
                               {QStringLiteral("Summe_EU_Tanken_bar"), 30.0},
                               {QStringLiteral("km-Geld"), 40.0},
                               {QStringLiteral("km-Geld_EU"), 40.0}};
        };
        make_table(
            f.path(Table::Reise), QStringLiteral("reise"), cols,
            {trip(1, QStringLiteral("Müller"), 100.0), trip(2, QStringLiteral("Fremd"), 10.0)});
        const UpgradeResult r = f.open();
        QCOMPARE(r.rebuilt, QStringList{QStringLiteral("reise.db")});
        f.close();
        const auto trips = read_all(f.path(Table::Reise));
        QCOMPARE(trips.size(), 2);
        // The vehicle is the owner's name, trimmed, then a space and the plate.
        QCOMPARE(trips[0].value(QStringLiteral("PKW")).toString(), QStringLiteral("Golf B-XY 1"));
        QCOMPARE(trips[0].value(QStringLiteral("Spesen")).toDouble(), 50.0); // 100+20-30-40
        QCOMPARE(trips[0].value(QStringLiteral("Spesen_EU")).toDouble(), 50.0);
        QCOMPARE(trips[1].value(QStringLiteral("Spesen")).toDouble(), 0.0); // 10+20-30-40 < 0
        // Fields the old layout lacked get double 0 and 100 percent.
        QCOMPARE(text_of(trips[0].value(QStringLiteral("Ue_Essen_Pausch"))),
                 QStringLiteral("double:0"));
        QCOMPARE(trips[0].value(QStringLiteral("Spesen_Prozent")).toInt(), 100);
        const auto stations = read_all(f.path(Table::ReiseStation));
        // The existing station plus one per trip; mid(1) skips the existing one, first in key
        // order.
        QCOMPARE(stations.size(), 3);
        QStringList got;
        for (const auto& s : stations.mid(1))
            got << QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                       .arg(s.value(QStringLiteral("Reise_ID")).toInt())
                       .arg(s.value(QStringLiteral("ReiseStation_ID")).toInt())
                       .arg(s.value(QStringLiteral("Kunde")).toString())
                       .arg(s.value(QStringLiteral("Kundengruppe")).toInt())
                       .arg(s.value(QStringLiteral("km-Stand")).toInt())
                       .arg(s.value(QStringLiteral("Entfernung")).toInt())
                       .arg(text_of(s.value(QStringLiteral("Entfernung_Privat"))));
        // The known customer brings group 5 and the unknown one group 1; km-Stand and Entfernung
        // come from the trip and the private distance is int 0.
        QCOMPARE(got, (QStringList{QStringLiteral("1/10/Müller/5/1000/120/int:0"),
                                   QStringLiteral("2/11/Fremd/1/2000/120/int:0")}));
        QCOMPARE(stations[1].value(QStringLiteral("Reiseziel")).toString(), QStringLiteral("Köln"));
    }

    // After the receipts were converted, the hotel sums of a trip come from its hotel receipts.
    void hotel_sums_after_converted_codes() {
        Fixture f;
        f.open();
        // The program folder serves as the place of the old source files.
        const QString dir = f.program();
        QDir().mkpath(dir);
        const QString old_ausgaben = dir + QStringLiteral("/ausgaben.db");
        // The receipt with old code 1 carries the hotel amounts of trip 7.
        make_table(old_ausgaben, QStringLiteral("ausgaben"),
                   old_columns(Table::Ausgaben, {QStringLiteral("ReiseStation_ID")}),
                   {{{QStringLiteral("Reise_ID"), 7},
                     {QStringLiteral("Typ"), 1},
                     {QStringLiteral("BetragDM_bar"), 80.0},
                     {QStringLiteral("BetragDM_Rech"), 20.0},
                     {QStringLiteral("BetragEU_bar"), 40.0},
                     {QStringLiteral("BetragEU_Rech"), 10.0}}});
        // complete means every record was carried; the source file is then deleted.
        QVERIFY(take_over(f.dm(), Table::Ausgaben, old_ausgaben).complete);
        QVERIFY(!QFileInfo::exists(old_ausgaben)); // carried over completely: deleted
        const QString old_reise = dir + QStringLiteral("/reise.db");
        make_table(old_reise, QStringLiteral("reise"),
                   old_columns(Table::Reise, {QStringLiteral("Station_in_Fahrtenbuch")}),
                   {{{QStringLiteral("Reise_ID"), 7},
                     {QStringLiteral("Mandant"), 1},
                     {QStringLiteral("Summe_Hotel_bar"), 50.0},
                     {QStringLiteral("Ausgaben"), 150.0},
                     {QStringLiteral("Ausgaben_EU"), 75.0}}});
        QVERIFY(take_over(f.dm(), Table::Reise, old_reise).complete);
        f.close();
        const auto trips = read_all(f.path(Table::Reise));
        QCOMPARE(trips.size(), 1);
        const QVariantMap& t = trips[0];
        // The trip's own hotel sum 50 gives way to the receipt's 80, and Ausgaben loses the old
        // hotel sum and gains the new one; the EU side had no hotel sum, so 0 is taken off.
        QCOMPARE(t.value(QStringLiteral("Summe_Hotel_bar")).toDouble(), 80.0);
        QCOMPARE(t.value(QStringLiteral("Summe_Hotel_Rech")).toDouble(), 20.0);
        QCOMPARE(t.value(QStringLiteral("Summe_EU_Hotel_bar")).toDouble(), 40.0);
        QCOMPARE(t.value(QStringLiteral("Summe_EU_Hotel_Rech")).toDouble(), 10.0);
        QCOMPARE(t.value(QStringLiteral("Ausgaben")).toDouble(), 180.0);    // 150 - 50 + 80
        QCOMPARE(t.value(QStringLiteral("Ausgaben_EU")).toDouble(), 115.0); // 75 - 0 + 40
    }

    // A takeover that could not carry every record keeps its source in a safety folder.
    void incomplete_takeover_keeps_its_source() {
        Fixture f;
        f.open();
        {
            // Trip 1 exists in the current table before the takeover.
            Cursor r(f.dm().engine);
            r.set_path(f.path(Table::Reise));
            r.open();
            r.append();
            r.set_value(u"Reise_ID", 1);
            r.set_value(u"Mandant", 1);
            r.post();
        }
        const QString dir = f.program();
        QDir().mkpath(dir);
        const QString old_reise = dir + QStringLiteral("/reise.db");
        const QList<Col> cols =
            old_columns(Table::Reise, {QStringLiteral("Station_in_Fahrtenbuch")});
        // The old file holds trips 1 and 2, so trip 1 collides and only trip 2 can be carried.
        make_table(old_reise, QStringLiteral("reise"), cols,
                   {{{QStringLiteral("Reise_ID"), 1}, {QStringLiteral("Mandant"), 1}},
                    {{QStringLiteral("Reise_ID"), 2}, {QStringLiteral("Mandant"), 1}}});
        // Clearing the port leaves just the takeover's messages.
        f.port.clear();
        const TakeoverResult r = take_over(f.dm(), Table::Reise, old_reise);
        QCOMPARE(r.carried, 1);
        QCOMPARE(r.failed, 1);
        QVERIFY(!r.complete);
        // The safety folder is named after the fixed clock time with -auto appended.
        const QString kept = f.backup() + QStringLiteral("/2026-03-02-10-00-00-auto");
        QCOMPARE(r.kept_in, kept);
        // The source is moved, not copied: it is gone from its place and the kept copy has both
        // records.
        QVERIFY(!QFileInfo::exists(old_reise));
        QCOMPARE(read_all(kept + QStringLiteral("/reise.db")).size(), 2);
        QCOMPARE(
            f.port.texts(),
            (QStringList{QStringLiteral("Achtung: Es konnten 1 Reisen nicht übernommen werden."),
                         QStringLiteral("Achtung: Es wurden nicht alle Datensätze aus "
                                        "'reise.db' übernommen. Die Tabelle wurde in das "
                                        "Verzeichnis '") +
                             kept + QStringLiteral("' verschoben.")}));
        // The existing trip plus the carried one.
        QCOMPARE(count_trips(f), 2);
    }

    // A set-aside table whose new table was not filled yet takes its place again and is upgraded;
    // a copy goes into the safety folder, and the user is told once.
    void leftover_put_back_and_upgraded() {
        Fixture f;
        // A set-aside vehicle table in an older layout with two rows, next to the empty current
        // table the Fixture made.
        make_table(f.db() + QStringLiteral("/~fahrzeug.db"), QStringLiteral("fahrzeug"),
                   old_columns(Table::Fahrzeug, {QStringLiteral("KMStand")}),
                   sample_rows(old_columns(Table::Fahrzeug, {QStringLiteral("KMStand")}), 2));
        const UpgradeResult r = f.open();
        const QString kept = f.backup() + QStringLiteral("/2026-03-02-10-00-00-auto");
        QCOMPARE(r.safety_folder, kept);
        QCOMPARE(f.leftovers(), QStringList());
        // The safety folder keeps the leftover under its own ~ name.
        QCOMPARE(read_all(kept + QStringLiteral("/~fahrzeug.db")).size(), 2);
        QCOMPARE(r.rebuilt, QStringList{QStringLiteral("fahrzeug.db")});
        QCOMPARE(read_all(f.path(Table::Fahrzeug)).size(), 2);
        QCOMPARE(f.port.texts(),
                 QStringList{QStringLiteral("Achtung: Eine Aktualisierung der Datenbank wurde "
                                            "unterbrochen. Die zurückgebliebenen Tabellen "
                                            "(~fahrzeug.db) wurden in das Verzeichnis '") +
                             kept + QStringLiteral("' gesichert.")});
        // A second start finds nothing left over and stays silent.
        QCOMPARE(f.open().safety_folder, QString());
        QCOMPARE(f.port.texts(), QStringList());
    }

    // A child killed at each point of an upgrade leaves one complete database: the next start
    // has every trip in the current layout and no set-aside table.
    void killed_midway_data() {
        // Each point names a step of the upgrade at which the child process stops itself.
        QTest::addColumn<QString>("point");
        for (const char* p :
             {"upgrade-set-aside", "upgrade-created", "takeover-loop-done", "upgrade-carried"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void killed_midway() {
        QFETCH(QString, point);
        Fixture f;
        const QList<Col> cols =
            old_columns(Table::Reise, {QStringLiteral("Station_in_Fahrtenbuch")});
        // Three sample trips in an older layout; before holds them as the engine reads them.
        make_table(f.path(Table::Reise), QStringLiteral("reise"), cols, sample_rows(cols, 3));
        const auto before = read_all(f.path(Table::Reise));
        f.close();

        QProcess child;
        // The child gets the same ALLUSERSPROFILE as this process, so it uses the same default and
        // backup folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ALLUSERSPROFILE"), qEnvironmentVariable("ALLUSERSPROFILE"));
        child.setProcessEnvironment(env);
        // Arguments are program folder, database folder, the upgrade task, an empty fourth
        // argument and the point at which to crash.
        child.start(QStringLiteral(MAINT_CHILD),
                    {f.program(), f.db(), QStringLiteral("upgrade"), QString(), point});
        QVERIFY(child.waitForFinished(120000));
        // A normal exit would mean the child never reached the point.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const UpgradeResult r = f.open();
        QVERIFY(!r.safety_folder.isEmpty()); // what was left is kept and told
        QCOMPARE(f.leftovers(), QStringList());
        f.close();
        const auto after = read_all(f.path(Table::Reise));
        QVERIFY(!is_older_layout(Table::Reise, Engine().read_definition(f.path(Table::Reise))));
        QCOMPARE(after.size(), before.size());
        // Bemerkung differs per row, so matching it row by row shows that no trip was lost,
        // doubled or reordered.
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(after[i].value(QStringLiteral("Bemerkung")),
                     before[i].value(QStringLiteral("Bemerkung")));
        // The engine's table check reports no problems.
        QCOMPARE(Engine().check_table(f.path(Table::Reise)), QStringList());
    }

    // The text export writes every record whatever the filter; the import inserts, changes by
    // adding, converts WAHR/FALSCH and cuts long texts.
    void export_and_import() {
        Fixture f;
        f.open();
        Cursor c(f.dm().engine);
        c.set_path(f.path(Table::Fahrzeug));
        c.open();
        QCOMPARE(c.record_count(), 0);
        for (int i = 1; i <= 2; ++i) {
            c.append();
            c.set_value(u"Mandant", 1);
            c.set_value(u"PKW", QStringLiteral("Wagen %1").arg(i));
            c.set_value(u"KMStand", 1000 * i);
            c.set_value(u"Aktiv", i == 1);
            c.post();
        }
        // A filter that shows only the second car must not limit the export.
        c.set_filter(QStringLiteral("PKW = 'Wagen 2'"));
        const QString file = f.program() + QStringLiteral("/fahrzeug.txt");
        QDir().mkpath(f.program());
        // An empty text gives the ^ separator seen in the file below.
        QCOMPARE(export_table(c, file, transfer_separator(QString())), 2);
        QCOMPARE(c.filter(), QStringLiteral("PKW = 'Wagen 2'"));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // The header lists every column and ends with the separator, as each data line does; bool
        // values appear as True and False and nulls as nothing.
        QVERIFY(bytes.startsWith("auton^Mandant^PKW^PKW_KZ^Firmen_PKW^Aktiv^Fahrzeug_Typ^KMStand^"
                                 "Public^\r\n"));
        QVERIFY(bytes.contains("^Wagen 1^^^True^^1000^^\r\n"));
        QVERIFY(bytes.contains("^Wagen 2^^^False^^2000^^\r\n"));
        c.set_filter({});

        QFile imp(file);
        QVERIFY(imp.open(QIODevice::WriteOnly));
        // The first line has an unknown column, key 99, a name over 30 characters and German words
        // for true and false; the second line has only key 1 and a km value.
        imp.write("auton;Mandant;PKW;Aktiv;KMStand;Unbekannt;Firmen_PKW\r\n"
                  "99;1;Ein sehr langer Fahrzeugname ueber dreissig Zeichen;wahr;500;x;falsch\r\n"
                  "1;;;;250\r\n");
        imp.close();
        // The separator comes from transfer_separator with x; and the file uses ;.
        const ImportResult r = import_table(c, file, transfer_separator(QStringLiteral("x;")));
        QCOMPARE(r.inserted, 1);
        QCOMPARE(r.edited, 1);
        QCOMPARE(r.skipped_columns, QStringList{QStringLiteral("Unbekannt")});
        const auto rows = read_all(f.path(Table::Fahrzeug));
        QCOMPARE(rows.size(), 3);
        const QVariantMap& n = rows[2];
        QCOMPARE(n.value(QStringLiteral("auton")).toInt(), 3); // the key is never taken
        QCOMPARE(n.value(QStringLiteral("PKW")).toString(),
                 QStringLiteral("Ein sehr langer Fahrzeugname u")); // cut to 30
        QCOMPARE(n.value(QStringLiteral("Aktiv")), QVariant(true));
        QCOMPARE(n.value(QStringLiteral("Firmen_PKW")), QVariant(false));
        // the change line added its number to the record that was current (the new one)
        QCOMPARE(n.value(QStringLiteral("KMStand")).toInt(), 750);
    }

    // The command line: upgrade reports what it changed; export and import of a table.
    void command_line() {
        Fixture f;
        // The occasion table loses Merkmal, so the command-line upgrade has one table to convert.
        const QList<Col> cols = old_columns(Table::Anlass, {QStringLiteral("Merkmal")});
        make_table(f.path(Table::Anlass), QStringLiteral("anlass"), cols, sample_rows(cols, 2));
        // The Fixture's DataModule closes its tables before the separate processes open them.
        f.close();
        const QStringList base = {QStringLiteral("--program-dir"), f.program(),
                                  QStringLiteral("--db"), f.db()};
        auto r = test::run_cli(base + QStringList{QStringLiteral("upgrade")});
        QCOMPARE(r.code, 0);
        // The upgrade prints a status line and one line per converted table.
        QCOMPARE(r.out,
                 QStringLiteral("STATUS: Aktualisiere Datenbank ...\nanlass.db: umgestellt\n"));
        // A second run has nothing to convert and prints nothing.
        r = test::run_cli(base + QStringList{QStringLiteral("upgrade")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString());
        const QString file = f.program() + QStringLiteral("/anlass.txt");
        QDir().mkpath(f.program());
        // Export takes the table name without .db and a ; separator.
        r = test::run_cli(base + QStringList{QStringLiteral("table-export"),
                                             QStringLiteral("anlass"), file,
                                             QStringLiteral("--sep"), QStringLiteral(";")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("2 Datensätze\n"));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        // The header ends with the separator, as in the export above.
        QCOMPARE(in.readLine(), QByteArray("auton;Reiseanlass;Merkmal;\r\n"));
        QFile imp(f.program() + QStringLiteral("/neu.txt"));
        QVERIFY(imp.open(QIODevice::WriteOnly));
        // The import file uses ^ and names Farbe, which the table does not have; the table is
        // given here with .db.
        imp.write("auton^Reiseanlass^Farbe\r\n^Neuer Anlass^blau\r\n");
        imp.close();
        r = test::run_cli(base + QStringList{QStringLiteral("table-import"),
                                             QStringLiteral("anlass.db"), imp.fileName()});
        QCOMPARE(r.code, 0);
        // The unknown column is reported and skipped; the empty key gives one new record.
        QCOMPARE(r.out, QStringLiteral("STATUS: Die Spalte 'Farbe' gibt es in der Tabelle nicht; "
                                       "sie wird übergangen.\nneu: 1, geändert: 0\n"));
        r = test::run_cli(
            base + QStringList{QStringLiteral("table-import"), QStringLiteral("nichtda"), file});
        // An unknown table ends with exit code 2.
        QCOMPARE(r.code, 2);
    }

private:
    // Counts the trips in the current trip file through a fresh cursor on the Fixture's engine.
    static int count_trips(Fixture& f) {
        Cursor c(f.dm().engine);
        c.set_path(f.path(Table::Reise));
        c.open();
        return c.record_count();
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
