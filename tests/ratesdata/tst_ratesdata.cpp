// The delivered rate sets: the sheet check, the converter, the table it writes, the update-file
// writer, and the rate sets a new database starts with.
#include "install.h"
#include "rate_sheet.h"
#include "testdb.h"

#include <QtTest>

using namespace velunda;
using namespace velunda::ratesdata;
using velunda::test::Install;
using velunda::test::kDelivered;

namespace {

// Path of the sheet the rate sets are built from, handed in by the build as VELUNDA_RATES_CSV.
const QString kCsv = QStringLiteral(VELUNDA_RATES_CSV);

// Reads the whole sheet as UTF-8 and splits it on '\n' only, so any '\r' stays in the lines; the
// empty piece after a final newline is dropped, and a missing file stops the whole test run.
QStringList csv_lines() {
    QFile f(kCsv);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("rates.csv is missing");
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Column line, Germany 2014–2015, 2016, 2017 (lines 2–4), France 2023–2026 (lines 5–8).
QStringList fixture() {
    // Keeps the sheet's order: the header, the German lines whose third column ends in a year up
    // to 2017, then every French line, eight lines in all; the fault rows below address them by
    // 1-based line number.
    const QStringList all = csv_lines();
    QStringList out{all.first()};
    for (const QString& l : all.mid(1))
        if (l.startsWith(u"D;") && l.split(u';')[2].right(4).toInt() <= 2017)
            out << l;
    for (const QString& l : all.mid(1))
        if (l.startsWith(u"F;"))
            out << l;
    return out;
}

// Lines are counted from 1 like the "Zeile" in the messages, and the column is found by name in
// the list's own first line; an empty column replaces the whole line. A QVERIFY2 failure returns
// only from this helper, but it is still recorded against the running test.
void set_cell(QStringList& lines, int line, const QString& column, const QString& value) {
    if (column.isEmpty()) {
        lines[line - 1] = value;
        return;
    }
    const int i = lines.first().split(u';').indexOf(column);
    QVERIFY2(i >= 0, qPrintable(column));
    QStringList cells = lines[line - 1].split(u';');
    cells[i] = value;
    lines[line - 1] = cells.join(u';');
}

// Joins with '\n' and ends with a newline, the layout csv_lines() strips again.
QByteArray bytes(const QStringList& lines) {
    return (lines.join(u'\n') + u'\n').toUtf8();
}

// code keeps -1 when the process did not end normally.
struct Run {
    int code = -1;
    QString out, err;
};

// Waits up to 60 seconds; the working directory is only set when given, which the update tool uses
// for its default output file.
Run run(const QString& program, const QStringList& args, const QString& dir = {}) {
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TestRatesData : public QObject {
    Q_OBJECT

private slots:
    // init runs before each test function, so every test sees 02.03.2026 as today.
    void init() { Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0))); }
    void cleanup() { Clock::set_fixed({}); }

    void sheet_fault_names_the_line_data();
    void sheet_fault_names_the_line();
    void delivered_table_is_the_sheet();
    void converter_fails_the_build_and_keeps_the_old_table();
    void new_database_starts_with_delivered_sets_data();
    void new_database_starts_with_delivered_sets();
    void existing_rate_table_is_never_touched();
    void broken_delivered_table_is_reported();
    void update_file_for_a_year();
    void update_file_refuses_bad_input();
};

void TestRatesData::sheet_fault_names_the_line_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("column"); // empty: the whole line
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    const QStringList fx = fixture();
    QStringList short_line = fx[3].split(u';');
    short_line.removeLast();
    const QString p = QStringLiteral("rates.csv, Zeile ");

    QTest::newRow("column count") << 4 << QString() << short_line.join(u';')
                                  << p + "4: 56 Spalten statt 57.";
    QTest::newRow("number")
        << 3 << "bis_10"
        << "12,0x" << p + "3: Spalte 'bis_10': '12,0x' ist keine Zahl (erwartet wie 12,50).";
    QTest::newRow("decimal point")
        << 3 << "ab_24"
        << "24.00" << p + "3: Spalte 'ab_24': '24.00' ist keine Zahl (erwartet wie 12,50).";
    QTest::newRow("date")
        << 4 << "Gueltig_bis"
        << "31.02.2017"
        << p + "4: Spalte 'Gueltig_bis': '31.02.2017' ist kein Datum (erwartet TT.MM.JJJJ).";
    QTest::newRow("logical") << 5 << "Aktiv"
                             << "JA" << p + "5: Spalte 'Aktiv': 'JA' ist weder WAHR noch FALSCH.";
    QTest::newRow("time")
        << 5 << "ZweiTagesReise_ZeitBeginn"
        << "16.00"
        << p + "5: Spalte 'ZweiTagesReise_ZeitBeginn': '16.00' ist keine Uhrzeit (erwartet hh:mm).";
    QTest::newRow("required") << 6 << "Land"
                              << "" << p + "6: Spalte 'Land' ist leer.";
    QTest::newRow("start date") << 8 << "Gueltig_von"
                                << "" << p + "8: Spalte 'Gueltig_von' ist leer.";
    QTest::newRow("too long") << 6 << "Land" << QString(31, u'X')
                              << p + "6: Spalte 'Land': '" + QString(31, u'X') +
                                     "' ist länger als 30 Zeichen.";
    QTest::newRow("code")
        << 5 << "Land_kurz"
        << "f"
        << p + "5: Spalte 'Land_kurz': 'f' ist kein Länderkürzel aus Großbuchstaben und Ziffern.";
    QTest::newRow("blank") << 3 << "Waehrung"
                           << " EUR" << p + "3: Spalte 'Waehrung': ' EUR' hat Leerzeichen am Rand.";
    QTest::newRow("euro twin") << 3 << "bis_24_EU"
                               << "12,50"
                               << p + "3: Spalte 'bis_24_EU' (12,50) weicht von 'bis_24' (12,00) "
                                      "ab; die Sätze rechnen in Euro.";
    // The message names the euro column first, with its value of 1, even though the national rate
    // was the one changed.
    QTest::newRow("conversion rate") << 6 << "Umrech_kurs"
                                     << "1,5"
                                     << p + "6: Spalte 'Umrech_kurs_EU' (1) weicht von "
                                            "'Umrech_kurs' (1,5) ab; die Sätze rechnen in Euro.";
    QTest::newRow("gap") << 3 << "Gueltig_von"
                         << "02.01.2016"
                         << p + "3: Zwischen dem Zeitraum von 'D' aus Zeile 2 (bis 31.12.2015) und "
                                "diesem (ab 02.01.2016) fehlen Tage.";
    QTest::newRow("overlap") << 3 << "Gueltig_von"
                             << "31.12.2015"
                             << p + "3: Der Zeitraum von 'D' ab 31.12.2015 überschneidet sich mit "
                                    "dem aus Zeile 2 (bis 31.12.2015).";
    QTest::newRow("code and start twice")
        << 3 << "Gueltig_von"
        << "01.01.2014" << p + "3: 'D' mit Beginn 01.01.2014 steht schon in Zeile 2.";
    QTest::newRow("open before a later period")
        << 3 << "Gueltig_bis"
        << ""
        << p + "3: Der Zeitraum von 'D' ab 01.01.2016 ist offen, obwohl in Zeile 4 ein neuer am "
               "01.01.2017 beginnt.";
    QTest::newRow("ends before it begins")
        << 4 << "Gueltig_bis"
        << "31.12.2016" << p + "4: Der Zeitraum endet (31.12.2016) vor seinem Beginn (01.01.2017).";
    // Renaming the header column gives two faults from one change; the expected text shows that
    // every fault is reported, one per line, joined by '\n'.
    QString renamed = fx[0];
    renamed.replace(QStringLiteral(";Land;"), QStringLiteral(";Landname;"));
    QTest::newRow("unknown and missing column")
        << 1 << QString() << renamed
        << p + "1: Die Spalte 'Landname' gibt es in der Spesentabelle nicht.\n" + p +
               "1: Die Spalte 'Land' fehlt.";
    QTest::newRow("key column") << 1 << QString() << "auton;" + fx[0]
                                << p + "1: Die Spalte 'auton' vergibt die Tabelle selbst.";
}

void TestRatesData::sheet_fault_names_the_line() {
    QFETCH(int, line);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QStringList lines = fixture();
    // Parsing the untouched lines first gives the seven rows of the eight lines, so the failure
    // below can only come from the changed cell.
    QCOMPARE(parse_rate_sheet(bytes(lines), QStringLiteral("rates.csv")).rows.size(), 7);
    set_cell(lines, line, column, value);
    try {
        parse_rate_sheet(bytes(lines), QStringLiteral("rates.csv"));
        QFAIL("the fault was not found");
    } catch (const SheetError& e) {
        QCOMPARE(e.text(), message);
    }
}

void TestRatesData::delivered_table_is_the_sheet() {
    // The sheet has 939 rows, the count the new databases and the update file are checked against
    // as well.
    const RateSheet sheet = read_rate_sheet(kCsv);
    QCOMPARE(sheet.rows.size(), 939);

    Engine engine;
    const TableDef have = engine.read_definition(kDelivered);
    const TableDef& want = table_def(Table::Spesen);
    // Field and index definitions are compared one by one, in order, against the Spesen definition
    // the program builds its tables from; types are compared as ints.
    QCOMPARE(have.fields.size(), want.fields.size());
    for (int i = 0; i < want.fields.size(); ++i) {
        QCOMPARE(have.fields[i].name, want.fields[i].name);
        QCOMPARE(int(have.fields[i].type), int(want.fields[i].type));
        QCOMPARE(have.fields[i].size, want.fields[i].size);
        QCOMPARE(have.fields[i].required, want.fields[i].required);
    }
    QCOMPARE(have.indexes.size(), want.indexes.size());
    for (int i = 0; i < want.indexes.size(); ++i) {
        QCOMPARE(have.indexes[i].name, want.indexes[i].name);
        QCOMPARE(have.indexes[i].fields, want.indexes[i].fields);
        QCOMPARE(have.indexes[i].unique, want.indexes[i].unique);
    }

    Cursor c(engine);
    c.set_path(kDelivered);
    c.open();
    QCOMPARE(c.record_count(), 939);
    // Walks the table in record order alongside the sheet rows, so the delivered table must hold
    // the sets in sheet order; a mismatch names the sheet line and column, and eof afterwards
    // shows no record is left over.
    c.first();
    for (const RateRow& r : sheet.rows) {
        for (int i = 0; i < sheet.columns.size(); ++i)
            QVERIFY2(c.value(sheet.columns[i]) == sheet.value(r, i),
                     qPrintable(QStringLiteral("line %1, %2").arg(r.line).arg(sheet.columns[i])));
        c.next();
    }
    QVERIFY(c.eof());
}

void TestRatesData::converter_fails_the_build_and_keeps_the_old_table() {
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("rates.csv"));
    // The output lies in a folder ini that the test does not create, so the converter has to
    // create it.
    const QString out = dir.filePath(QStringLiteral("ini/spesen.db"));
    QStringList lines = fixture();
    auto write = [&] {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes(lines));
    };
    write();
    Run ok = run(QStringLiteral(VELUNDA_RATESDB_TOOL), {csv, out});
    QCOMPARE(ok.code, 0);
    QCOMPARE(ok.out.trimmed(), QStringLiteral("7 Spesensätze nach %1 geschrieben.").arg(out));

    set_cell(lines, 6, QStringLiteral("bis_10"), QStringLiteral("x"));
    set_cell(lines, 8, QStringLiteral("Gueltig_von"), QStringLiteral("01.01.2027"));
    write();
    Run bad = run(QStringLiteral(VELUNDA_RATESDB_TOOL), {csv, out});
    QCOMPARE(bad.code, 1);
    QCOMPARE(
        bad.err.trimmed(),
        QStringLiteral("rates.csv, Zeile 6: Spalte 'bis_10': 'x' ist keine Zahl (erwartet wie "
                       "12,50).\nrates.csv, Zeile 8: Zwischen dem Zeitraum von 'F' aus Zeile 7 "
                       "(bis 31.12.2025) und diesem (ab 01.01.2027) fehlen Tage."));
    // After the failed run no ".part" file is left beside the output, and the table from the first
    // run still has its 7 records.
    QVERIFY(!QFile::exists(out + QStringLiteral(".part")));
    Engine engine;
    Cursor c(engine);
    c.set_path(out);
    c.open();
    QCOMPARE(c.record_count(), 7);
}

void TestRatesData::new_database_starts_with_delivered_sets_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("sets");
    QTest::newRow("start") << 0 << 939;
    QTest::newRow("other database folder") << 1 << 939;
    // The upgrade re-creates the table to carry the old sets into it.
    QTest::newRow("re-creation in the upgrade") << 2 << 0;
}

// Opening must show no message, and the delivered file must still exist afterwards; when sets are
// expected, the German set starting 01.01.2026 is checked for an open end, amounts, a time and a
// logical value.
void TestRatesData::new_database_starts_with_delivered_sets() {
    QFETCH(int, mode);
    QFETCH(int, sets);
    Install in;
    in.deliver();
    in.open(mode);
    QCOMPARE(in.rate_sets(), sets);
    QCOMPARE(in.port.texts(), QStringList());
    // Copied, not consumed: the replacement on the rate update page still finds it.
    QVERIFY(QFile::exists(in.dm->delivered_rate_table()));
    if (sets) {
        Cursor& c = in.dm->T_Spesen1;
        c.set_filter(QStringLiteral("Land_kurz = 'D' and Gueltig_von = '01.01.2026'"));
        QCOMPARE(c.record_count(), 1);
        QVERIFY(c.is_null(u"Gueltig_bis"));
        QCOMPARE(c.as_float(u"ab_24_EU"), 28.0);
        QCOMPARE(c.as_float(u"Frueh_Pausch_EU"), 2.37);
        QCOMPARE(c.as_time(u"ZweiTagesReise_ZeitBeginn"), QTime(16, 0));
        QCOMPARE(c.as_bool(u"Aktiv"), true);
    }
}

void TestRatesData::existing_rate_table_is_never_touched() {
    Install in;
    // With nothing delivered yet the rate table is created empty; delivering afterwards and
    // reopening still gives 0, because the table already exists.
    in.open(0); // no delivered table yet: the rate table starts empty
    QCOMPARE(in.rate_sets(), 0);
    in.deliver();
    in.open(0);
    QCOMPARE(in.rate_sets(), 0);

    // The data module is released before the rate table file is removed.
    in.dm.reset();
    QVERIFY(QFile::remove(in.dir.path() + QStringLiteral("/db3/spesen.db")));
    in.open(0); // only the rate table was missing
    QCOMPARE(in.rate_sets(), 939);
    Cursor& c = in.dm->T_Spesen1;
    c.set_filter(QStringLiteral("Land_kurz = 'F'"));
    QCOMPARE(c.record_count(), 4);
    {
        EventsOff off(c);
        // Events are off only inside the block while the four French sets are deleted; reopening
        // then gives 935, so a table with fewer rows is not refilled, only a missing one.
        while (!c.is_empty())
            c.remove();
    }
    in.open(0);
    QCOMPARE(in.rate_sets(), 935);
}

void TestRatesData::broken_delivered_table_is_reported() {
    Install in;
    // The argument makes the delivery unusable; opening must then report it once, under the
    // caption "Fehler", and leave the rate table empty.
    in.deliver("no table file");
    in.open(0);
    QCOMPARE(in.rate_sets(), 0);
    QCOMPARE(in.port.shown.size(), size_t(1));
    QCOMPARE(in.port.shown[0].caption, QStringLiteral("Fehler"));
    QVERIFY(in.port.shown[0].text.startsWith(
        QStringLiteral("Die mitgelieferten Spesensätze konnten nicht übernommen werden.\r\n")));
    // The rest of the new database is there all the same.
    in.dm->T_Stamm1.set_filter({});
    QCOMPARE(in.dm->T_Stamm1.record_count(), 1);
    QCOMPARE(in.dm->T_Kundengr1.record_count(), 10);
}

void TestRatesData::update_file_for_a_year() {
    QTemporaryDir dir;
    const QString tool = QStringLiteral(VELUNDA_MAKE_RATE_UPDATE_TOOL);
    const QString upd = dir.filePath(QStringLiteral("spesen.upd"));
    // A year writes the sets starting on 01.01.2026, with the day before as key date in the
    // header, and points on stderr to the further sets starting on 01.03.2026.
    Run year =
        run(tool, {QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("-o"), upd});
    QCOMPARE(year.code, 0);
    QCOMPARE(
        year.out.trimmed(),
        QStringLiteral("230 Spesensätze mit Stichtag 31.12.2025 nach %1 geschrieben.").arg(upd));
    QCOMPARE(year.err.trimmed(), QStringLiteral("Hinweis: Am 01.03.2026 beginnen weitere Sätze; "
                                                "dafür eine eigene Datei mit --date 01.03.2026 "
                                                "schreiben."));
    QFile f(upd);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    QVERIFY(content.endsWith("\r\n"));
    // Dropping the final CR LF and splitting on '\n' leaves 232 lines: the header line, the column
    // line and 230 sets, each but the last still ending in '\r'.
    const QList<QByteArray> lines = content.chopped(2).split('\n');
    QCOMPARE(lines.size(), 232);
    QCOMPARE(lines[0], QByteArray(";spesen-update;31.12.2025;\r"));
    QStringList columns;
    // The column line lists every field of the Spesen table except auton, in table order, in
    // Latin-1.
    for (const FieldDef& fd : table_def(Table::Spesen).fields)
        if (fd.name != u"auton")
            columns << fd.name;
    QCOMPARE(lines[1], columns.join(u';').toLatin1() + '\r');
    for (const QByteArray& l : lines.mid(2)) {
        const QList<QByteArray> cells = l.chopped(1).split(';');
        QCOMPARE(cells.size(), 57);
        QCOMPARE(cells[0], QByteArray("01.01.2026"));
        QCOMPARE(cells[1], QByteArray()); // open until a later update closes it
    }
    // Windows-1252: ô is 0xF4, the typographic apostrophe 0x92.
    QVERIFY(content.contains(";CI;C\xF4te d\x92Ivoire;"));
    QVERIFY(content.contains(";D;Deutschland;WAHR;EUR;19;7;14,00;14,00;14,00;14,00;28,00;20,00;"));

    // A single date writes only the sets that begin then; the four pieces are the header with
    // 28.02.2026 as key date, the column line, one Belgian set and the empty piece after the last
    // newline.
    Run later =
        run(tool, {QStringLiteral("--date"), QStringLiteral("01.03.2026"),
                   QStringLiteral("--separator"), QStringLiteral("|"), QStringLiteral("-o"), upd});
    QCOMPARE(later.code, 0);
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> belgium = f.readAll().split('\n');
    QCOMPARE(belgium.size(), 4);
    QCOMPARE(belgium[0], QByteArray("|spesen-update|28.02.2026|\r"));
    QVERIFY(belgium[2].startsWith("01.03.2026||B|Belgien|WAHR|EUR|21|12|"));

    // Without -o the tool writes spesen.upd into its working directory, here the temporary folder;
    // with no year or date it writes all 939 sets under the given update date, starting with
    // Germany 2014.
    Run all =
        run(tool, {QStringLiteral("--update-date"), QStringLiteral("15.01.2026")}, dir.path());
    QCOMPARE(all.code, 0);
    QFile whole(dir.filePath(QStringLiteral("spesen.upd")));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QList<QByteArray> every = whole.readAll().split('\n');
    QCOMPARE(every.size(), 939 + 3);
    QCOMPARE(every[0], QByteArray(";spesen-update;15.01.2026;\r"));
    QVERIFY(every[2].startsWith("01.01.2014;31.12.2015;D;Deutschland;"));
}

void TestRatesData::update_file_refuses_bad_input() {
    QTemporaryDir dir;
    const QString tool = QStringLiteral(VELUNDA_MAKE_RATE_UPDATE_TOOL);
    const QString upd = dir.filePath(QStringLiteral("out.upd"));

    // A comma as separator is refused because the values themselves contain commas; the tool exits
    // with 1 and writes no file.
    Run sep =
        run(tool, {QStringLiteral("--separator"), QStringLiteral(","), QStringLiteral("-o"), upd});
    QCOMPARE(sep.code, 1);
    QVERIFY2(sep.err.startsWith(QStringLiteral("Das Trennzeichen ',' kommt im Wert '")),
             qPrintable(sep.err));
    QVERIFY(!QFile::exists(upd));

    // No set begins on 01.01.2015, so a year with no new sets is an error, not an empty file.
    Run none =
        run(tool, {QStringLiteral("--year"), QStringLiteral("2015"), QStringLiteral("-o"), upd});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.err.trimmed(), QStringLiteral("Am 01.01.2015 beginnen keine Spesensätze."));

    QStringList lines = fixture();
    set_cell(lines, 5, QStringLiteral("Gueltig_bis"), QStringLiteral("30.12.2023"));
    const QString csv = dir.filePath(QStringLiteral("rates.csv"));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes(lines));
    f.close();
    Run broken = run(tool, {QStringLiteral("--csv"), csv, QStringLiteral("-o"), upd});
    QCOMPARE(broken.code, 1);
    QCOMPARE(broken.err.trimmed(),
             QStringLiteral("rates.csv, Zeile 6: Zwischen dem Zeitraum von 'F' aus Zeile 5 (bis "
                            "30.12.2023) und diesem (ab 01.01.2024) fehlen Tage."));
    QVERIFY(!QFile::exists(upd));

    // A date not in TT.MM.JJJJ form is a usage error, reported with exit code 2.
    Run usage = run(tool, {QStringLiteral("--date"), QStringLiteral("2026-01-01")});
    QCOMPARE(usage.code, 2);
    QVERIFY(usage.err.startsWith(QStringLiteral("--date erwartet ein Datum TT.MM.JJJJ.\n")));
}

QTEST_GUILESS_MAIN(TestRatesData)
#include "tst_ratesdata.moc"
