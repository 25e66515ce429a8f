// Rate update files (merge) and the replacement of the rate table.

#include "cp1252.h"
#include "rate_update.h"
#include "rates.h"
#include "testdb.h"

#include <QtTest>
#include <optional>

using namespace velunda;
using velunda::test::TestDb;

namespace {

// Parses a test date written as day.month.year.
QDate d(const char* text) {
    return parse_date(QString::fromLatin1(text));
}

// Columns every stored set needs, with one value for both twins.
const char* const kAmounts[] = {"bis_10",
                                "bis_12",
                                "bis_14",
                                "bis_24",
                                "ab_24",
                                "Ue_Pauschale",
                                "km_Pauschale1",
                                "km_Pauschale2",
                                "km_Pauschale11",
                                "km_Pauschale21",
                                "Mitfahrer_Pauschale1",
                                "Mitfahrer_Pauschale2"};

// Posts one set with events off. The value passed as bis_10 goes into every amount column and its
// _EU twin, so sets() shows it as x/x. Both conversion rates and the limit get 1.
void add_set(DataModule& dm, const QString& code, const QDate& von, const QDate& bis, bool aktiv,
             double bis_10 = 6) {
    Cursor& c = dm.T_Spesen1;
    EventsOff off(c);
    c.append();
    c.set_value(u"Land_kurz", code);
    c.set_value(u"Land", QStringLiteral("Land ") + code);
    c.set_value(u"Gueltig_von", von);
    c.set_value(u"Gueltig_bis", bis.isValid() ? QVariant(bis) : QVariant());
    c.set_value(u"Aktiv", aktiv);
    for (const char* f : kAmounts) {
        c.set_value(QString::fromLatin1(f), bis_10);
        c.set_value(QString::fromLatin1(f) + QStringLiteral("_EU"), bis_10);
    }
    for (const char* f : {"Umrech_kurs", "Umrech_kurs_EU", "km_Pauschalex1_Limit"})
        c.set_value(QString::fromLatin1(f), 1.0);
    QVERIFY(c.post());
}

// An update file: marker line with the update date, the column names, the rows.
QString upd(const QString& date, const QStringList& rows,
            const QString& names = QStringLiteral(
                "Land_kurz;Land;Gueltig_von;Gueltig_bis;Aktiv;Umrech_kurs;Umrech_kurs_EU;"
                "km_Pauschalex1_Limit")) {
    // The header order matters. row() writes its first eight values for these default names, and
    // then each amount followed by its _EU twin, in the order this loop appends them.
    QString cols = names;
    for (const char* f : kAmounts)
        cols += QStringLiteral(";%1;%1_EU").arg(QString::fromLatin1(f));
    // The marker line comes first and the header second, so in the merge's messages the first data
    // row is Zeile 3.
    QString text =
        QStringLiteral(";spesen-update;%1;\r\n").arg(date) + cols + QStringLiteral("\r\n");
    for (const QString& r : rows)
        text += r + QStringLiteral("\r\n");
    return text;
}

// A row for the default columns: all amounts `amount` in the plain, twice that in the Euro
// column (so that no derived twin could pass for the file's).
QString row(const QString& code, const QString& land, const QString& von, const QString& bis,
            const QString& amount = QStringLiteral("12,50"), const QString& aktiv = {}) {
    // The first eight values are code, name, start, end, Aktiv, both conversion rates as 1 and the
    // limit as 0. With an empty aktiv, a set without an open predecessor is stored inactive, as
    // which_rows_are_taken shows.
    QString r = QStringLiteral("%1;%2;%3;%4;%5;1;1;0").arg(code, land, von, bis, aktiv);
    const double a = de().toDouble(amount);
    for (int i = 0; i < int(std::size(kAmounts)); ++i)
        r += u';' + amount + u';' + de().toString(a * 2, 'g', 15);
    return r;
}

void write(const QString& path, const QString& text) {
    QFile f(path);
    // On failure QVERIFY returns from this void helper and leaves the file unwritten. Otherwise
    // the file holds the text encoded by cp1252::encode.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(cp1252::encode(text));
}

// Every set, "code von-bis aktiv bis_10/bis_10_EU", in code and start order.
QStringList sets(DataModule& dm) {
    // This cursor has its own index Land_kurz;Gueltig_von on the table file, so it lists every set
    // in code and start order whatever filter T_Spesen1 carries. as_string writes dates as
    // day.month.year, Aktiv as True or False, and amounts with a decimal comma.
    Cursor c(dm.engine);
    c.set_path(dm.table_path(Table::Spesen));
    c.set_index_fields(QStringLiteral("Land_kurz;Gueltig_von"));
    c.open();
    QStringList out;
    for (c.first(); !c.eof(); c.next())
        out << QStringLiteral("%1 %2-%3 %4 %5/%6")
                   .arg(c.as_string(u"Land_kurz"), c.as_string(u"Gueltig_von"),
                        c.as_string(u"Gueltig_bis"), c.as_string(u"Aktiv"), c.as_string(u"bis_10"),
                        c.as_string(u"bis_10_EU"));
    return out;
}

// A delivered table in the program folder's ini folder, holding one set "D 01.01.2014- 14".
QString delivered_table(TestDb& db) {
    DataModule& dm = db.dm();
    // QVERIFY and QCOMPARE expand to a plain return on failure, which a function returning QString
    // cannot use. Each one is therefore wrapped in a lambda that returns from itself.
    [&] { QVERIFY(QDir().mkpath(db.dir() + QStringLiteral("/ini"))); }();
    // delivered_rate_table must point into the ini folder below the program folder.
    const QString delivered = delivered_rate_table(dm.folders.program);
    [&] { QCOMPARE(delivered, db.dir() + QStringLiteral("/ini/spesen.db")); }();
    // A separate Engine creates the table from the standard definition and writes one active D set
    // with 14 in every amount and no end.
    Engine e;
    e.create_table(delivered, table_def(Table::Spesen));
    Cursor c(e);
    c.set_path(delivered);
    c.open();
    c.append();
    c.set_value(u"Land_kurz", QStringLiteral("D"));
    c.set_value(u"Land", QStringLiteral("Deutschland"));
    c.set_value(u"Aktiv", true);
    for (const char* f : kAmounts) {
        c.set_value(QString::fromLatin1(f), 14.0);
        c.set_value(QString::fromLatin1(f) + QStringLiteral("_EU"), 14.0);
    }
    for (const char* f : {"Umrech_kurs", "Umrech_kurs_EU", "km_Pauschalex1_Limit"})
        c.set_value(QString::fromLatin1(f), 1.0);
    c.set_value(u"Gueltig_von", d("01.01.2014"));
    [&] { QVERIFY(c.post()); }();
    return delivered;
}

} // namespace

class TestRateUpdate : public QObject {
    Q_OBJECT

    RateUpdateResult merge(TestDb& db, const QString& text, RateUpdateOptions o = {}) {
        const QString file = db.dir() + QStringLiteral("/spesen.upd");
        write(file, text);
        return Spesen_importieren(db.dm(), file, o);
    }

private slots:
    void successor_of_an_open_period() {
        TestDb db;
        DataModule& dm = db.dm();
        install_rate_rules(dm); // the merge must run past them
        int refreshed = 0;
        rate_hooks(dm).rate_set_saved = [&] { ++refreshed; };
        add_set(dm, QStringLiteral("F"), d("01.01.2007"), {}, true);
        add_set(dm, QStringLiteral("I"), d("01.01.2007"), {}, false);
        RateUpdateOptions keep;
        // With retire set to false the file stays, so the same file can be merged a second time
        // below.
        keep.retire = false;
        const QString text = upd(
            QStringLiteral("01.01.2008"),
            {row(QStringLiteral("F"), QStringLiteral("Frankreich"), QStringLiteral("02.01.2008"),
                 {}, QStringLiteral("12,50"), QStringLiteral("FALSCH")),
             row(QStringLiteral("I"), QStringLiteral("Italien"), QStringLiteral("02.01.2008"),
                 {})});
        RateUpdateResult r = merge(db, text, keep);
        // Each row finds its country's open set, closes it on the update date and adds a successor
        // starting the next day. That makes two inserts and no updates.
        QCOMPARE(r.inserted, 2);
        QCOMPARE(r.updated, 0);
        // The insert label ends with CRLF, and the update label below has none.
        QCOMPARE(r.label, QStringLiteral("Es wurden 2 Datensätze eingefügt\r\n"));
        // action_enabled stays false once the merge has changed something.
        QVERIFY(!r.action_enabled);
        // The hook fires once for the whole merge, not once per stored set.
        QCOMPARE(refreshed, 1);
        QVERIFY(db.port().texts().isEmpty()); // no question of the save rules
        // The successor keeps the old set's activity, whatever the file says; the twins are the
        // file's, none derived.
        QCOMPARE(sets(dm),
                 (QStringList{"F 01.01.2007-01.01.2008 True 6/6", "F 02.01.2008- True 12,5/25",
                              "I 01.01.2007-01.01.2008 False 6/6", "I 02.01.2008- False 12,5/25"}));

        // The same file again finds its sets and updates them.
        r = merge(db, QString(text).replace(QStringLiteral("12,50;"), QStringLiteral("13;")), keep);
        QCOMPARE(r.inserted, 0);
        QCOMPARE(r.updated, 2);
        QCOMPARE(r.label, QStringLiteral("Es wurden 2 Datensätze aktualisiert"));
        QCOMPARE(sets(dm)[1], QStringLiteral("F 02.01.2008- True 13/25"));
        QVERIFY(QFileInfo::exists(db.dir() + QStringLiteral("/spesen.upd")));
    }

    void which_rows_are_taken_data() {
        QTest::addColumn<bool>("update_existing");
        QTest::addColumn<bool>("add_new");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("label");
        // F: open since 2009; its row begins earlier and has no end, so it would move the open
        // set back in time: refused with a message. B: ends on the update date, no open set;
        // X: unknown.
        const QStringList before{"B 01.01.2007-01.01.2008 True 6/6", "F 01.01.2009- True 6/6"};
        // With add_new, B gets a successor although it has no open set, and X is added. Both come
        // in inactive, since the rows leave Aktiv empty and no predecessor hands its activity on.
        // F's row is refused in every combination.
        QTest::newRow("both switches")
            << true << true
            << QStringList{"B 01.01.2007-01.01.2008 True 6/6", "B 02.01.2008- False 12,5/25",
                           "F 01.01.2009- True 6/6", "X 02.01.2008- False 12,5/25"}
            << "Es wurden 2 Datensätze eingefügt\r\n";
        // update_existing alone changes nothing, because no row matches the country and start of a
        // stored set.
        QTest::newRow("update only")
            << true << false << before << "Es wurden keine Änderungen vorgenommen.";
        QTest::newRow("add only") << false << true
                                  << QStringList{"B 01.01.2007-01.01.2008 True 6/6",
                                                 "B 02.01.2008- False 12,5/25",
                                                 "F 01.01.2009- True 6/6",
                                                 "X 02.01.2008- False 12,5/25"}
                                  << "Es wurden 2 Datensätze eingefügt\r\n";
        QTest::newRow("neither") << false << false << before
                                 << "Es wurden keine Änderungen vorgenommen.";
    }

    void which_rows_are_taken() {
        QFETCH(bool, update_existing);
        QFETCH(bool, add_new);
        TestDb db;
        DataModule& dm = db.dm();
        add_set(dm, QStringLiteral("B"), d("01.01.2007"), d("01.01.2008"), true);
        add_set(dm, QStringLiteral("F"), d("01.01.2009"), {}, true);
        RateUpdateOptions o;
        o.update_existing = update_existing;
        o.add_new = add_new;
        o.retire = false;
        const QString from = QStringLiteral("02.01.2008");
        const RateUpdateResult r =
            merge(db,
                  upd(QStringLiteral("01.01.2008"),
                      {row(QStringLiteral("B"), QStringLiteral("Belgien"), from, {}),
                       row(QStringLiteral("F"), QStringLiteral("Frankreich"), from, {}),
                       row(QStringLiteral("X"), QStringLiteral("Xanadu"), from, {})}),
                  o);
        QTEST(sets(dm), "after");
        QTEST(r.label, "label");
        // action_enabled must be true exactly when the merge changed nothing.
        QCOMPARE(r.action_enabled, r.inserted + r.updated == 0);
    }

    // The 2026 domestic set became a 2001 set when a file carried the 2001 period.
    void an_earlier_period_never_moves_the_open_set() {
        TestDb db;
        DataModule& dm = db.dm();
        // A closed D set with amount 7 and an open one with 6.
        add_set(dm, QStringLiteral("D"), d("01.01.2002"), d("31.12.2025"), true, 7);
        add_set(dm, QStringLiteral("D"), d("01.01.2026"), {}, true);
        RateUpdateOptions keep;
        keep.retire = false;
        // The first row lies before every stored period and is added. The second overlaps the
        // closed set. The third is open-ended and would begin before the open set. Both of those
        // are skipped and named together in one message, as Zeile 4 and Zeile 5.
        const RateUpdateResult r =
            merge(db,
                  upd(QStringLiteral("01.01.2001"),
                      {row(QStringLiteral("D"), QStringLiteral("Deutschland"),
                           QStringLiteral("01.01.2001"), QStringLiteral("31.12.2001")),
                       row(QStringLiteral("D"), QStringLiteral("Deutschland"),
                           QStringLiteral("01.06.2001"), QStringLiteral("30.06.2002")),
                       row(QStringLiteral("D"), QStringLiteral("Deutschland"),
                           QStringLiteral("01.06.2025"), {})}),
                  keep);
        QCOMPARE(r.inserted, 1);
        QCOMPARE(r.updated, 0);
        QCOMPARE(sets(dm),
                 (QStringList{"D 01.01.2001-31.12.2001 True 12,5/25",
                              "D 01.01.2002-31.12.2025 True 7/7", "D 01.01.2026- True 6/6"}));
        QCOMPARE(db.port().texts(),
                 QStringList{QStringLiteral(
                     "Achtung: Einige Angaben der Updatedatei wurden nicht übernommen:\r\n"
                     "Zeile 4: Der Zeitraum 01.06.2001 - 30.06.2002 überschneidet den Spesensatz D "
                     "vom 01.01.2002 - 31.12.2025, die Zeile wurde übergangen.\r\n"
                     "Zeile 5: Der Zeitraum 01.06.2025 - offen überschneidet den Spesensatz D "
                     "vom 01.01.2026 - offen, die Zeile wurde übergangen.")});
    }

    void retiring_the_file() {
        TestDb db;
        const QString file = db.dir() + QStringLiteral("/spesen.upd");
        write(file,
              upd(QStringLiteral("01.01.2008"), {row(QStringLiteral("X"), QStringLiteral("Xanadu"),
                                                     QStringLiteral("01.01.2008"), {})}));
        // With default options the file is retired: it is renamed within the same folder with the
        // suffix .up_, and the result names the new path. A merge that inserted something leaves
        // action_enabled false.
        const RateUpdateResult r = Spesen_importieren(db.dm(), file);
        QCOMPARE(r.inserted, 1);
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(r.retired_as, db.dir() + QStringLiteral("/spesen20260302100000.up_"));
        QVERIFY(QFileInfo::exists(r.retired_as));
        QVERIFY(!r.action_enabled);
    }

    void a_successor_that_cannot_be_stored_leaves_the_period_open() {
        TestDb db;
        DataModule& dm = db.dm();
        add_set(dm, QStringLiteral("F"), d("01.01.2007"), {}, true);
        add_set(dm, QStringLiteral("I"), d("01.01.2007"), {}, true);
        // F has no country name; I starts on the day an existing set starts (duplicate key).
        add_set(dm, QStringLiteral("I"), d("02.01.2008"), d("01.01.2006"), true);
        RateUpdateOptions keep;
        keep.retire = false;
        const RateUpdateResult r =
            merge(db,
                  upd(QStringLiteral("01.01.2008"),
                      {row(QStringLiteral("F"), {}, QStringLiteral("02.01.2008"), {}),
                       row(QStringLiteral("I"), QStringLiteral("Italien"),
                           QStringLiteral("02.01.2008"), QStringLiteral("31.12.2099"))}),
                  keep);
        QCOMPARE(r.inserted, 0);
        QCOMPARE(r.updated, 0);
        QCOMPARE(r.label, QStringLiteral("Es wurden keine Änderungen vorgenommen."));
        QCOMPARE(sets(dm), (QStringList{"F 01.01.2007- True 6/6", "I 01.01.2007- True 6/6",
                                        "I 02.01.2008-01.01.2006 True 6/6"}));
        QCOMPARE(db.port().shown.size(), size_t(1));
        const QString text = db.port().texts().first();
        QVERIFY2(text.startsWith("Achtung: Einige Angaben der Updatedatei wurden nicht "
                                 "übernommen:\r\nZeile 3: ohne 'Land' oder 'bis_10', der Satz "
                                 "wurde nicht gespeichert.\r\nZeile 4: "),
                 qPrintable(text));
    }

    // Each row gives the file text, the messages expected, how many sets must be stored in the
    // empty test database, and whether the file must be retired.
    void damaged_files_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<bool>("retired");
        const QString good =
            row(QStringLiteral("X"), QStringLiteral("Xanadu"), QStringLiteral("01.01.2008"), {});
        const QString defect = QStringLiteral("Fehler: Die Updatedatei scheint defekt zu sein.");
        // The marker line must read spesen-update. This one does not, so the file counts as
        // defective and nothing is read.
        QTest::newRow("no marker") << QStringLiteral(";spesen;01.01.2008;\r\nLand_kurz;Land\r\n")
                                   << QStringList{defect} << 0 << false;
        // An update date that is not a date also makes the file defective.
        QTest::newRow("no update date")
            << upd(QStringLiteral("irgendwann"), {good}) << QStringList{defect} << 0 << false;
        // A header without a Land_kurz column makes it defective as well.
        QTest::newRow("no country code column")
            << upd(QStringLiteral("01.01.2008"), {good},
                   QStringLiteral("Kuerzel;Land;Gueltig_von;Gueltig_bis;Aktiv;Umrech_kurs;"
                                  "Umrech_kurs_EU;km_Pauschalex1_Limit"))
            << QStringList{defect} << 0 << false;
        QTest::newRow("empty file") << QString() << QStringList{defect} << 0 << false;
        // The header puts Farbe and MwSt where row() writes the end date and Aktiv, so Z's "viel"
        // lands in MwSt. That value is dropped with a message but the row is stored, while Y's
        // month 13 skips its whole row. X and Z make two sets, the unknown column is named once,
        // and the file, read to its end, is retired. In the next row the overlong line has 2 << 20
        // = 2097152 characters.
        QTest::newRow("unknown column, malformed number and date")
            << upd(QStringLiteral("01.01.2008"),
                   {good,
                    row(QStringLiteral("Y"), QStringLiteral("Ypsilon"),
                        QStringLiteral("01.13.2008"), {}),
                    row(QStringLiteral("Z"), QStringLiteral("Zet"), QStringLiteral("01.01.2008"),
                        {}, QStringLiteral("12,50"), QStringLiteral("viel"))},
                   QStringLiteral("Land_kurz;Land;Gueltig_von;Farbe;MwSt;Umrech_kurs;"
                                  "Umrech_kurs_EU;km_Pauschalex1_Limit"))
            << QStringList{"Achtung: Einige Angaben der Updatedatei wurden nicht übernommen:\r\n"
                           "Die Spalte 'Farbe' ist kein Feld der Spesentabelle.\r\n"
                           "Zeile 4: '01.13.2008' ist kein gültiges Datum für 'Gueltig_von', die "
                           "Zeile wurde übergangen.\r\n"
                           "Zeile 5: 'viel' ist kein gültiger Wert für 'MwSt'."}
            << 2 << true;
        // The rows before it stay merged; the file is not retired, the rest would be lost.
        QTest::newRow("a line that cannot be read")
            << upd(QStringLiteral("01.01.2008"), {good, QString(2 << 20, u'x'),
                                                  row(QStringLiteral("Z"), QStringLiteral("Zet"),
                                                      QStringLiteral("01.01.2008"), {})})
            << QStringList{"Achtung: Einige Angaben der Updatedatei wurden nicht übernommen:\r\n"
                           "Zeile 4 ist zu lang oder nicht lesbar; die Datei wurde nur bis dahin "
                           "eingelesen und bleibt erhalten."}
            << 1 << false;
        // A file cut off inside its last row, or a row with fewer values than the header: the
        // row is not taken and the file is kept, so that the rest is not lost unnoticed.
        const QString full =
            upd(QStringLiteral("01.01.2008"), {good, row(QStringLiteral("Z"), QStringLiteral("Zet"),
                                                         QStringLiteral("01.01.2008"), {})});
        // Dropping the last 20 characters removes the final CRLF and the last values of Z's row,
        // so the file ends inside that row and only X is stored.
        QTest::newRow("cut inside the last row")
            << full.left(full.size() - 20)
            << QStringList{"Achtung: Einige Angaben der Updatedatei wurden nicht übernommen:\r\n"
                           "Zeile 4 ist unvollständig, die Datei endet mitten in der Zeile; die "
                           "Zeile wurde übergangen und die Datei bleibt erhalten."}
            << 1 << false;
        // The same cut with a CRLF added back makes a complete line that just has too few values.
        QTest::newRow("a row with fewer values than the header")
            << full.left(full.size() - 20) + QStringLiteral("\r\n")
            << QStringList{"Achtung: Einige Angaben der Updatedatei wurden nicht übernommen:\r\n"
                           "Zeile 4 hat weniger Werte als die Kopfzeile; die Zeile wurde "
                           "übergangen und die Datei bleibt erhalten."}
            << 1 << false;
        // Bytes that form no marker line are treated like the empty file.
        QTest::newRow("binary garbage")
            << QString::fromLatin1("\x00\x01\xff\n\n\n", 6) << QStringList{defect} << 0 << false;
    }

    void damaged_files() {
        QFETCH(QString, text);
        QFETCH(int, inserted);
        TestDb db;
        const QString file = db.dir() + QStringLiteral("/spesen.upd");
        write(file, text);
        const RateUpdateResult r = Spesen_importieren(db.dm(), file);
        QTEST(db.port().texts(), "messages");
        QCOMPARE(r.inserted, inserted);
        // The database starts empty, so the number of stored sets must equal the inserted count.
        QCOMPARE(sets(db.dm()).size(), inserted);
        // Only a file read to its end is retired.
        QTEST(!QFileInfo::exists(file), "retired");
        // complete must hold exactly when the file was read and then retired.
        QCOMPARE(r.complete, r.read && !QFileInfo::exists(file));
    }

    void replacing_the_table() {
        TestDb db;
        DataModule& dm = db.dm();
        add_set(dm, QStringLiteral("F"), d("01.01.2007"), {}, true);
        const QString delivered = delivered_table(db);
        dm.engine.release_unused();
        // The delivered table replaces the stored one. Its single D set is all sets() finds, the
        // delivered file is gone, no file matching *spesen* is left beside spesen.db, and
        // T_Spesen1 is open again.
        const RateReplaceResult r = Spesen_ersetzen(dm, delivered, true);
        QVERIFY(r.ok);
        QCOMPARE(r.label, QStringLiteral("Die neuen Spesen wurden übernommen"));
        QVERIFY(db.port().texts().isEmpty());
        QCOMPARE(sets(dm), QStringList{"D 01.01.2014- True 14/14"});
        QVERIFY(!QFileInfo::exists(delivered)); // used once
        QCOMPARE(QDir(db.db_dir()).entryList({QStringLiteral("*spesen*")}, QDir::Files),
                 QStringList{"spesen.db"});
        QVERIFY(dm.T_Spesen1.is_open());
        // The table serves the lookups as before.
        install_rate_rules(dm);
        QVERIFY(get_Spesensatz(dm, QStringLiteral("D"), QStringLiteral("01.06.2020")));
    }

    // A rate table that an earlier program set aside under "~spesen.db" while replacing it, and
    // was killed before putting the new one in place, comes back instead of an empty table.
    void a_rate_table_set_aside_is_restored() {
        TestDb db;
        add_set(db.dm(), QStringLiteral("F"), d("01.01.2007"), {}, true);
        // Every table is closed so that the file can be renamed.
        db.dm().close_all();
        QVERIFY(QFile::rename(db.dm().table_path(Table::Spesen),
                              db.db_dir() + QStringLiteral("/~spesen.db")));
        // Reopening puts ~spesen.db back as the rate table. The *spesen* pattern also matches
        // ~spesen.db, so the listing shows that it no longer exists.
        db.reopen();
        QCOMPARE(sets(db.dm()), QStringList{"F 01.01.2007- True 6/6"});
        QCOMPARE(QDir(db.db_dir()).entryList({QStringLiteral("*spesen*")}, QDir::Files),
                 QStringList{"spesen.db"});
    }

    // A second program that replaces the rate table waits for this one's write to end; this
    // one's next change goes into the new table, never into the file that was replaced.
    void a_replacement_beside_a_second_program_data() {
        QTest::addColumn<bool>("writing");
        QTest::newRow("the other program is idle") << false;
        QTest::newRow("the other program keeps writing") << true;
    }

    void a_replacement_beside_a_second_program() {
        QFETCH(bool, writing);
        TestDb db;
        add_set(db.dm(), QStringLiteral("F"), d("01.01.2007"), {}, true);
        const QString delivered = delivered_table(db);
        // A second DataModule with its own port, on the same folders, acts as the other program.
        // The failure message is expected on this port.
        ScriptedPort port;
        DataModule second(port);
        second.folders = db.dm().folders;
        second.open_database(0);
        std::optional<Transaction> tx;
        // In the writing case, the first module holds an open transaction with the G set
        // uncommitted while the second module tries the replacement.
        if (writing) {
            tx.emplace(db.dm().engine);
            add_set(db.dm(), QStringLiteral("G"), d("01.01.2007"), {}, true);
        }
        // The replacement is refused with a message while the transaction is open, and it succeeds
        // when the first module is idle.
        const RateReplaceResult r = Spesen_ersetzen(second, delivered, false);
        QCOMPARE(r.ok, !writing);
        if (writing) {
            QCOMPARE(port.texts(),
                     QStringList{"Fehler: Die Spesentabelle wurde nicht ersetzt.\r\nDie "
                                 "Datenbank wird gerade von einem anderen Programm oder Fenster "
                                 "benutzt. Bitte warten Sie, bis es fertig ist, und versuchen Sie "
                                 "es dann erneut."});
            // Committing afterwards stores G in the table that was kept.
            tx->commit();
        }
        // This write comes after the replacement, so it must go into whichever table is in place
        // now.
        add_set(db.dm(), QStringLiteral("X"), d("01.01.2020"), {}, true);
        second.close_all();
        db.dm().close_all();
        // A fresh Engine reads the file on disk, so neither module's open state can hide a write
        // that went elsewhere. Ordered by Land_kurz, the codes are F, G and X when the replacement
        // was refused, and D and X when it took place.
        Engine fresh;
        Cursor c(fresh);
        c.set_path(db.dm().table_path(Table::Spesen));
        c.set_index_fields(QStringLiteral("Land_kurz"));
        c.open();
        QStringList codes;
        for (c.first(); !c.eof(); c.next())
            codes << c.as_string(u"Land_kurz");
        QCOMPARE(codes, writing ? QStringList({"F", "G", "X"}) : QStringList({"D", "X"}));
    }

    // A window that only reads (rate lookups) while another program replaces the rate table
    // goes on with the new table at its next lookup, also through the copy the day loop uses.
    void a_reader_sees_the_table_another_program_put_in_place() {
        TestDb db;
        DataModule& dm = db.dm();
        add_set(dm, QStringLiteral("F"), d("01.01.2007"), {}, true);
        install_rate_rules(dm);
        // Before the replacement, the cursor lookup and Spesensatz_am both find F.
        QVERIFY(get_Spesensatz(dm, QStringLiteral("F"), QStringLiteral("01.06.2020")));
        QCOMPARE(Spesensatz_am(dm, QStringLiteral("F"), QDate(2020, 6, 1)).Land_kurz,
                 QStringLiteral("F"));
        const QString delivered = delivered_table(db);
        // The replacement runs in a separate process through the command line, as another program
        // would.
        const auto r = velunda::test::run_cli({QStringLiteral("--db"), db.db_dir(),
                                               QStringLiteral("--program-dir"), db.dir(),
                                               QStringLiteral("rates-replace"), delivered});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // This module's next lookups find the delivered D set and no longer F, both through
        // T_Spesen1 and through Spesensatz_am.
        QVERIFY(get_Spesensatz(dm, QStringLiteral("D"), QStringLiteral("01.06.2020")));
        QCOMPARE(dm.T_Spesen1.as_string(u"Land_kurz"), QStringLiteral("D"));
        QCOMPARE(Spesensatz_am(dm, QStringLiteral("D"), QDate(2020, 6, 1)).Land_kurz,
                 QStringLiteral("D"));
        QVERIFY(!Spesensatz_am(dm, QStringLiteral("F"), QDate(2020, 6, 1)).found);
        // With the lookup filter off, one record remains, so the table holds only the delivered
        // set.
        rate_filter_off(dm);
        QCOMPARE(dm.T_Spesen1.record_count(), 1);
        QCOMPARE(dm.T_Spesen1.as_string(u"Land_kurz"), QStringLiteral("D"));
    }

    // The copy the day loop reads finds, for every country and day, the set the lookup finds:
    // a bounded period that holds the day (the first in the index order where periods overlap),
    // else an open-ended one that has begun; none before the first set and none for a country
    // without sets. It follows a change of the table at once.
    void the_rate_copy_finds_what_the_lookup_finds() {
        TestDb db;
        DataModule& dm = db.dm();
        // F has periods with 10 and 11 that overlap, an inactive bounded period with 13, and an
        // open-ended one with 12 after that. G is open-ended.
        add_set(dm, QStringLiteral("F"), d("01.01.2010"), d("31.12.2014"), true, 10);
        add_set(dm, QStringLiteral("F"), d("01.06.2014"), d("31.12.2016"), true, 11);
        add_set(dm, QStringLiteral("F"), d("01.01.2018"), {}, true, 12);
        add_set(dm, QStringLiteral("F"), d("01.01.2017"), d("31.12.2017"), false, 13);
        add_set(dm, QStringLiteral("G"), d("01.01.2020"), {}, true, 14);
        install_rate_rules(dm);
        // " F " must be trimmed to F. X and the empty code check that both ways agree on not-found
        // answers.
        const QStringList lands{"F", " F ", "G", "X", ""};
        // Steps of 17 days cover the range with about 250 days, and each day is asked for all five
        // codes in both ways.
        for (QDate day = QDate(2009, 6, 1); day <= QDate(2021, 1, 1); day = day.addDays(17))
            for (const QString& land : lands) {
                const Spesensatz copy = Spesensatz_am(dm, land, day);
                const Spesensatz cursor = lookup_Spesensatz(dm, land, day);
                QVERIFY2(copy.found == cursor.found && copy.bis_10.dm == cursor.bis_10.dm &&
                             copy.Gueltig_von == cursor.Gueltig_von,
                         qPrintable(land + QStringLiteral(" ") + format_date(day)));
            }
        // In the overlap of the first two periods, the set that starts earlier, with 10, wins.
        QCOMPARE(Spesensatz_am(dm, QStringLiteral("F"), QDate(2014, 7, 1)).bis_10.dm.to_double(),
                 10.0);
        // The inactive set is found like any other.
        QCOMPARE(Spesensatz_am(dm, QStringLiteral("F"), QDate(2017, 7, 1)).bis_10.dm.to_double(),
                 13.0);
        // After the bounded periods, the open-ended set with 12 is found.
        QCOMPARE(Spesensatz_am(dm, QStringLiteral("F"), QDate(2019, 7, 1)).bis_10.dm.to_double(),
                 12.0);
        // Nothing is found before the first F set, and nothing for X.
        QVERIFY(!Spesensatz_am(dm, QStringLiteral("F"), QDate(2009, 7, 1)).found);
        QVERIFY(!Spesensatz_am(dm, QStringLiteral("X"), QDate(2019, 7, 1)).found);
        // A set added afterwards is seen by the very next Spesensatz_am.
        add_set(dm, QStringLiteral("X"), d("01.01.2019"), {}, true, 15);
        QCOMPARE(Spesensatz_am(dm, QStringLiteral("X"), QDate(2019, 7, 1)).bis_10.dm.to_double(),
                 15.0);
    }

    // kind picks how the source is broken. 0 lacks the definition's last column, 1 is a file of
    // plain text, 2 does not exist, and 3 is a real table with a stretch overwritten. Each message
    // is a prefix, with %1 standing for the source path.
    void a_bad_replacement_keeps_the_old_table_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing column")
            << 0
            << "Fehler: Die Spesentabelle wurde nicht ersetzt.\r\nDer neuen Tabelle fehlt die "
               "Spalte 'Ue_Abend_Pausch_In_EU'.";
        QTest::newRow("no table") << 1 << "Fehler: Die Spesentabelle wurde nicht ersetzt.\r\n";
        QTest::newRow("damaged table")
            << 3
            << "Fehler: Die Spesentabelle wurde nicht ersetzt.\r\nDie Datei '%1' ist "
               "beschädigt.";
        QTest::newRow("no file")
            << 2
            << "Fehler: Die Spesentabelle wurde nicht ersetzt.\r\nDie Datei '%1' wurde "
               "nicht gefunden.";
    }

    void a_bad_replacement_keeps_the_old_table() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        TestDb db;
        DataModule& dm = db.dm();
        add_set(dm, QStringLiteral("F"), d("01.01.2007"), {}, true);
        const QString source = db.dir() + QStringLiteral("/neu.db");
        if (kind == 0) {
            TableDef def = table_def(Table::Spesen);
            // Drops the last field of the definition, the column the message names.
            def.fields.removeLast();
            Engine e;
            e.create_table(source, def);
        } else if (kind == 1) {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keine Tabelle");
        } else if (kind == 3) {
            {
                Engine e;
                e.create_table(source, table_def(Table::Spesen));
                Cursor c(e);
                c.set_path(source);
                c.set_index_fields(QStringLiteral("Land_kurz"));
                c.open();
                EventsOff off(c);
                // 200 rows are written, each with a 30-character Land and every required field
                // filled with 1, before part of the file is overwritten.
                for (int i = 0; i < 200; ++i) {
                    c.append();
                    c.set_value(u"Land_kurz", QString::number(i));
                    c.set_value(u"Land", QString(30, u'x'));
                    for (const FieldDef& f : c.def().fields)
                        if (f.required && f.type != FieldType::AutoInc && c.is_null(f.name))
                            c.set_value(f.name, 1.0);
                    QVERIFY(c.post());
                }
            }
            QFile f(source);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(4 * 4096); // a whole page of the table's rows
            f.write(QByteArray(4096, '\x33'));
        }
        // Whatever the fault, exactly one message appears, the old set stays unchanged, no extra
        // rate file is left in the database folder, and the source is still there unless it never
        // existed.
        const RateReplaceResult r = Spesen_ersetzen(dm, source, false);
        QVERIFY(!r.ok);
        QCOMPARE(db.port().shown.size(), size_t(1));
        QVERIFY2(
            db.port().texts().first().startsWith(message.replace(QStringLiteral("%1"), source)),
            qPrintable(db.port().texts().first()));
        QCOMPARE(sets(dm), QStringList{"F 01.01.2007- True 6/6"});
        QCOMPARE(QDir(db.db_dir()).entryList({QStringLiteral("*spesen*")}, QDir::Files),
                 QStringList{"spesen.db"});
        QCOMPARE(QFileInfo::exists(source), kind != 2);
    }
};

QTEST_GUILESS_MAIN(TestRateUpdate)
#include "tst_rate_update.moc"
