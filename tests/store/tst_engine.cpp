// The table engine: table files, indexes, filters, cursors, record events, transactions.

#include "base.h"
#include "cursor.h"
#include "engine.h"
#include "filter.h"
#include "sqlite_util.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace velunda;

namespace {

// Builds the definition most tests use: fields are given as name, type, size and required flag,
// indexes as name, semicolon-separated field list, a flag set only on Main, and the unique flag.
// Only auton and Pflicht are required. The Name field holds 10 characters and Pflicht holds 5. The
// field named km-Stand contains a hyphen, which the filter tests depend on.
TableDef sample_def() {
    TableDef d;
    d.name = QStringLiteral("probe");
    d.fields = {{QStringLiteral("auton"), FieldType::AutoInc, 0, true},
                {QStringLiteral("Name"), FieldType::String, 10, false},
                {QStringLiteral("Zahl"), FieldType::Integer, 0, false},
                {QStringLiteral("Betrag"), FieldType::Currency, 0, false},
                {QStringLiteral("Datum"), FieldType::Date, 0, false},
                {QStringLiteral("Zeit"), FieldType::Time, 0, false},
                {QStringLiteral("Stempel"), FieldType::DateTime, 0, false},
                {QStringLiteral("Privat"), FieldType::Logical, 0, false},
                {QStringLiteral("km-Stand"), FieldType::Integer, 0, false},
                {QStringLiteral("Text"), FieldType::Blob, 0, false},
                {QStringLiteral("Pflicht"), FieldType::String, 5, true}};
    // Main is unique on auton. Name is unique on the pair Name and Zahl, so two records may share
    // a name but not a name together with a number. Datum is the only index that allows
    // duplicates.
    d.indexes = {{QStringLiteral("Main"), QStringLiteral("auton"), true, true},
                 {QStringLiteral("Name"), QStringLiteral("Name;Zahl"), false, true},
                 {QStringLiteral("Datum"), QStringLiteral("Datum"), false, false}};
    return d;
}

// One record for fill(). An empty QVariant in any member leaves that field null, as the filter
// tests on the record with no Zahl, Privat or Datum show.
struct Row {
    const char* name;
    QVariant zahl;
    QVariant privat;
    QVariant datum;
    QVariant km;
};

} // namespace

// Each test function works on probe.db in a temporary directory that lives as long as the test
// object. init() deletes the file before every function and every data row, so each one starts
// without a table.
class TestEngine : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString path() const { return tmp.filePath(QStringLiteral("probe.db")); }

    // Creates the table and appends the given rows in order, so their auton keys are 1, 2, 3 and
    // so on. Pflicht is always set to "x" because a post without it is refused. A failing QVERIFY
    // here returns only from fill; the failure is still recorded for the calling test.
    void fill(Engine& e, const QVector<Row>& rows) {
        e.create_table(path(), sample_def());
        Cursor c(e);
        c.set_path(path());
        c.open();
        for (const Row& r : rows) {
            QVERIFY(c.append());
            c.set_value(u"Name", QString::fromUtf8(r.name));
            c.set_value(u"Zahl", r.zahl);
            c.set_value(u"Privat", r.privat);
            c.set_value(u"Datum", r.datum);
            c.set_value(u"km-Stand", r.km);
            c.set_value(u"Pflicht", QStringLiteral("x"));
            QVERIFY(c.post());
        }
    }

    // Collects Name from the first record to the end of the current selection and order. It leaves
    // the cursor at eof, and later checks rely on that.
    QStringList names(Cursor& c) {
        QStringList out;
        for (c.first(); !c.eof(); c.next())
            out << c.as_string(u"Name");
        return out;
    }

private slots:
    // Runs before every test function and data row. Without it, create_table in fill() would find
    // the previous test's file and throw.
    void init() { QFile::remove(path()); }

    // Reads the stored definition back and compares each field's name, type, size and required
    // flag, and then the indexes.
    void created_file_reads_back_its_definition() {
        Engine e;
        QVERIFY(!Engine::table_exists(path()));
        e.create_table(path(), sample_def());
        QVERIFY(Engine::table_exists(path()));
        const TableDef d = e.read_definition(path());
        const TableDef want = sample_def();
        QCOMPARE(d.fields.size(), want.fields.size());
        for (int i = 0; i < want.fields.size(); ++i) {
            QCOMPARE(d.fields[i].name, want.fields[i].name);
            QCOMPARE(int(d.fields[i].type), int(want.fields[i].type));
            QCOMPARE(d.fields[i].size, want.fields[i].size);
            QCOMPARE(d.fields[i].required, want.fields[i].required);
        }
        QCOMPARE(d.indexes.size(), 3);
        QCOMPARE(d.indexes[1].name, QStringLiteral("Name"));
        QCOMPARE(d.indexes[1].fields, QStringLiteral("Name;Zahl"));
        QVERIFY(d.indexes[1].unique);
        QVERIFY(!d.indexes[2].unique);
        // Creating a table on a path that already holds one throws instead of overwriting it.
        QVERIFY_THROWS_EXCEPTION(DbError, e.create_table(path(), sample_def()));
    }

    // Covers each kind of empty value: a null field must differ from 0, from an empty string and
    // from false, both when read through the cursor and when tested in a filter.
    void null_is_distinct_from_zero_empty_and_false() {
        Engine e;
        e.create_table(path(), sample_def());
        Cursor c(e);
        c.set_path(path());
        c.open();
        // The first record sets only the required field, so every other field stays null.
        c.append();
        c.set_value(u"Pflicht", QStringLiteral("a"));
        QVERIFY(c.post());
        c.append();
        // Field names are looked up without regard to case, so "NAME" and "zahl" reach Name and
        // Zahl.
        c.set_value(u"NAME", QString(""));
        c.set_value(u"zahl", 0);
        c.set_value(u"Privat", false);
        c.set_value(u"Betrag", 0.0);
        c.set_value(u"Pflicht", QStringLiteral("b"));
        QVERIFY(c.post());
        c.first();
        for (const char* f : {"Name", "Zahl", "Privat", "Betrag", "Datum", "Text"})
            QVERIFY2(c.is_null(QString::fromLatin1(f)), f);
        c.next();
        for (const char* f : {"name", "ZAHL", "privat", "betrag"})
            QVERIFY2(!c.is_null(QString::fromLatin1(f)), f);
        QCOMPARE(c.value(u"Name").toString(), QString(""));
        QCOMPARE(c.value(u"Privat").toBool(), false);
        // The filter sees the same difference.
        c.set_filter(QStringLiteral("Zahl = 0"));
        QCOMPARE(c.record_count(), 1);
        c.set_filter(QStringLiteral("Zahl is null"));
        QCOMPARE(c.record_count(), 1);
        // The filter selects the record whose Name is an empty string, not the null one, and the
        // cursor lands on it; its Pflicht value "b" shows which record was found.
        c.set_filter(QStringLiteral("Name = ''"));
        QCOMPARE(c.as_string(u"Pflicht"), QStringLiteral("b"));
    }

    // Text is converted to each field's type when it is set, and strings are cut to the field
    // size. Bad values throw at once, in set_value, rather than at post.
    void values_are_converted_and_cut_on_write() {
        Engine e;
        e.create_table(path(), sample_def());
        Cursor c(e);
        c.set_path(path());
        c.open();
        c.append();
        // The string is cut by characters, not bytes, to the ten of the Name field. The text with
        // a leading umlaut becomes "Überlange " with its trailing blank, ten characters in all.
        c.set_value(u"Name", QStringLiteral("Überlange Bezeichnung"));
        c.set_value(u"Zahl", QStringLiteral("42"));
        // A decimal comma is accepted for currency, so "12,50" is read back as 12.5.
        c.set_value(u"Betrag", QStringLiteral("12,50"));
        c.set_value(u"Datum", QStringLiteral("01.03.2026"));
        c.set_value(u"Zeit", QStringLiteral("08:30"));
        // The milliseconds are dropped on write, so 15.999 seconds comes back as 15 seconds.
        c.set_value(u"Stempel", QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 999)));
        // A logical field takes the word true in capitals.
        c.set_value(u"Privat", QStringLiteral("TRUE"));
        // A line break and a pipe character must survive storage in a blob unchanged.
        c.set_value(u"Text", QStringLiteral("Zeile 1\r\nZeile 2 | mit Strich"));
        c.set_value(u"Pflicht", QStringLiteral("x"));
        // Each of these four rejected set_value calls throws: a word where a number is expected, a
        // date with month 13, a write to the autoincrement field, and an unknown field. None of
        // them spoils the buffer, since the post that follows succeeds.
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_value(u"Zahl", QStringLiteral("zwölf")));
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_value(u"Datum", QStringLiteral("2026-13-45")));
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_value(u"auton", 5));
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_value(u"gibtsnicht", 5));
        QVERIFY(c.post());
        // A second cursor reads the record back from the file, so the checks see the stored values
        // and not the first cursor's buffer.
        Cursor d(e);
        d.set_path(path());
        d.open();
        QCOMPARE(d.as_string(u"Name"), QStringLiteral("Überlange "));
        QCOMPARE(d.as_int(u"Zahl"), 42);
        QCOMPARE(d.as_float(u"Betrag"), 12.5);
        QCOMPARE(d.as_date(u"Datum"), QDate(2026, 3, 1));
        QCOMPARE(d.as_time(u"Zeit"), QTime(8, 30));
        QCOMPARE(d.as_datetime(u"Stempel"), QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15)));
        QCOMPARE(d.as_bool(u"Privat"), true);
        QCOMPARE(d.as_string(u"Text"), QStringLiteral("Zeile 1\r\nZeile 2 | mit Strich"));
        // The first record in a fresh table gets the autoincrement value 1.
        QCOMPARE(d.as_int(u"auton"), 1);
    }

    // Cases for parse_date, which reads day.month.year text. An invalid QDate in the expected
    // column means the text must be rejected.
    void date_texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected"); // invalid: no date
        QTest::newRow("usual") << "15.06.2009" << QDate(2009, 6, 15);
        // Leading and trailing blanks are ignored.
        QTest::newRow("blanks around") << " 01.01.2026 " << QDate(2026, 1, 1);
        QTest::newRow("leap day") << "29.02.2024" << QDate(2024, 2, 29);
        // Day 29 of February is accepted only in a leap year.
        QTest::newRow("no leap day") << "29.02.2025" << QDate();
        QTest::newRow("day 32") << "32.01.2026" << QDate();
        QTest::newRow("month 13") << "02.13.2026" << QDate();
        // Year zero is rejected.
        QTest::newRow("year 0") << "01.01.0000" << QDate();
        // A year written with four digits is taken as it stands: 0099 is year 99, with no century
        // added.
        QTest::newRow("short year of four digits") << "01.01.0099" << QDate(99, 1, 1);
        // The day and the month may each be one digit.
        QTest::newRow("single digits") << "1.2.2026" << QDate(2026, 2, 1);
        QTest::newRow("letters") << "0a.01.2026" << QDate();
        // Only the dot separates the parts.
        QTest::newRow("other separator") << "01-01-2026" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }

    // Compares parse_date on each text with the expected date; invalid dates compare equal, so a
    // rejected text must also yield an invalid date.
    void date_texts() {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        QCOMPARE(parse_date(text), expected);
    }

    // Typed and imported times are read by a short way; what it reads must be what Qt's parser
    // reads with the accepted forms.
    void time_texts_read_as_the_general_parser_reads_them() {
        // The list covers hour 24, minute and second 60, a one-digit hour, a shortened minute or
        // second, trailing text, an empty string, and characters next to the digits in ASCII ('/'
        // just below '0', ':' and ';' just above '9'). These probe the bounds of a digit test.
        const QStringList texts{"08:00", "23:59",    " 08:15 ", "00:00",    "24:00", "07:60",
                                "7:30",  "07:30:59", "7:30:05", "07:30:60", "0a:00", "08.00",
                                "12:3",  "08:00:0",  "08:00x",  "",         "99:99", "08:5a",
                                "1/:00", "0;:00",    "08:0/"};
        for (const QString& text : texts) {
            QTime general;
            // The forms are tried in order until one gives a valid time, and each try uses the
            // trimmed text. parse_time must accept exactly what this chain accepts and return the
            // same time.
            for (const char* f : {"hh:mm", "hh:mm:ss", "h:mm", "h:mm:ss"})
                if (!general.isValid())
                    general = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
            QVERIFY2(parse_time(text) == general, qPrintable(text));
        }
    }

    // Stored dates and times are read by a short way; what it reads must be what the general
    // parser reads, and whatever it does not know goes to that parser.
    void stored_dates_and_times_read_as_the_general_parser_reads_them() {
        // fill() with no rows only creates the empty table.
        Engine e;
        fill(e, {});
        // Dates and times are paired by position. Each pair's position is stored in Zahl so that
        // each row read back can find its own texts, whatever order the rows come in.
        const QStringList dates{
            "2023-01-02", "2024-02-29", "2025-02-29", "2023-13-01", "0000-01-01",
            "2023-1-2",   "20230102",   "2023-01-0x", "2023/01/02", ""};
        const QStringList times{"07:30:00", "07:30",    "24:00:00",     "23:59:59", "7:30:00",
                                "07:60:00", "07:30:60", "07:30:00.500", "0730",     "ab:cd"};
        sqlite3* db = nullptr;
        // A plain SQLite connection stores the texts exactly as written, with none of the engine's
        // conversions, so malformed values reach the file.
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        for (int i = 0; i < dates.size(); ++i) {
            // The values go straight into the SQL text. This works because none of the fixed
            // strings holds a quote.
            const QByteArray sql = QStringLiteral("INSERT INTO probe (Pflicht, Zahl, Datum, Zeit) "
                                                  "VALUES ('x', %1, '%2', '%3')")
                                       .arg(i)
                                       .arg(dates[i], times[i])
                                       .toUtf8();
            QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // The raw connection is closed before the cursor reads the table.
        sqlite3_close(db);
        Cursor c(e);
        c.set_path(path());
        c.open();
        for (c.first(); !c.eof(); c.next()) {
            const int i = c.as_int(u"Zahl");
            // Qt's ISO parsers are the reference. A stored text they cannot read must come back
            // from the cursor as a null value.
            const QDate d = QDate::fromString(dates[i], Qt::ISODate);
            const QTime t = QTime::fromString(times[i], Qt::ISODate);
            QCOMPARE(c.value(u"Datum"), d.isValid() ? QVariant(d) : QVariant());
            QCOMPARE(c.value(u"Zeit"), t.isValid() ? QVariant(t) : QVariant());
        }
    }

    // Dates and times are written by a short way, stored and shown: the characters must be
    // Qt's, and what that way cannot write goes to Qt's formatter.
    void dates_and_times_written_as_qt_writes_them() {
        // The dates cover year 1, two-, three- and four-digit years, a five-digit year, a negative
        // year, a leap day and an invalid date. Together they test the padding and the fallback to
        // Qt's formatter.
        const QList<QDate> dates{QDate(2026, 3, 1), QDate(1, 1, 1),      QDate(99, 12, 31),
                                 QDate(999, 7, 4),  QDate(9999, 12, 31), QDate(10000, 1, 1),
                                 QDate(-5, 6, 7),   QDate(2024, 2, 29),  QDate()};
        // The times cover midnight, one-digit parts that need padding, 999 milliseconds that the
        // stored form drops, and an invalid time.
        const QList<QTime> times{QTime(0, 0), QTime(7, 5, 9), QTime(23, 59, 59, 999), QTime()};
        // Stored forms use a 24-hour clock with seconds; a stamp is a date and a time joined by a
        // blank.
        const QString time_form = QStringLiteral("HH:mm:ss");
        const QString stamp_form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        // Maps an invalid value to an empty string, so each format function must also return an
        // empty string for an invalid date or time.
        auto shown = [](const auto& v, const QString& form) {
            return v.isValid() ? v.toString(form) : QString();
        };
        for (const QTime& t : times) {
            // The stored time keeps the seconds; format_time shows only hours and minutes.
            QCOMPARE(detail::time_to_storage(t), t.toString(time_form));
            QCOMPARE(format_time(t), shown(t, QStringLiteral("hh:mm")));
        }
        for (const QDate& d : dates) {
            QCOMPARE(detail::date_to_storage(d), d.toString(Qt::ISODate));
            QCOMPARE(format_date(d), shown(d, QStringLiteral("dd.MM.yyyy")));
            // Each date is paired with each time, which gives 9 × 4 = 36 stamps, including stamps
            // from an invalid date or an invalid time.
            for (const QTime& t : times) {
                const QDateTime dt(d, t);
                QCOMPARE(detail::datetime_to_storage(dt), dt.toString(stamp_form));
                QCOMPARE(format_datetime(dt), shown(dt, QStringLiteral("dd.MM.yyyy hh:mm:ss")));
            }
        }
        // The same through an insert's bound values.
        Engine e;
        // Creates the empty table for the second half, where the values are written through a
        // cursor's post.
        fill(e, {});
        Cursor c(e);
        c.set_path(path());
        c.open();
        // Record i takes dates[i] and times[i + 1], so midnight is skipped. The three records get
        // 07:05:09, 23:59:59.999 and the invalid time.
        for (int i = 0; i < 3; ++i) {
            c.append();
            c.set_value(u"Pflicht", QStringLiteral("x"));
            c.set_value(u"Zahl", i);
            c.set_value(u"Datum", dates[i]);
            // The invalid time leaves Zeit null; reading that column with QString::fromUtf8 on a
            // null pointer gives an empty string, which matches what Qt's formatter gives for it.
            c.set_value(u"Zeit", times[i + 1]);
            c.set_value(u"Stempel", QDateTime(dates[i], times[i + 1]));
            QVERIFY(c.post());
        }
        // Closed before the raw connection reads the file.
        c.close();
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT Zahl, Datum, Zeit, Stempel FROM probe", -1, &st,
                                    nullptr),
                 SQLITE_OK);
        int rows = 0;
        for (; sqlite3_step(st) == SQLITE_ROW; ++rows) {
            // Zahl holds i, so each row is checked against its own values whatever order SELECT
            // returns them in.
            const int i = sqlite3_column_int(st, 0);
            auto text = [&](int col) {
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, col)));
            };
            QCOMPARE(text(1), dates[i].toString(Qt::ISODate));
            QCOMPARE(text(2), times[i + 1].toString(time_form));
            QCOMPARE(text(3), QDateTime(dates[i], times[i + 1]).toString(stamp_form));
        }
        // Exactly three rows must have been read.
        QCOMPARE(rows, 3);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Each row is a filter text and the names it must select, in record order.
    void filter_language_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // Rows: Anna 1 true 01.01.2026 km 100; O'Neill 2 false 02.01.2026 km null;
        //       Berta null null null km 300; Carl 4 true 15.02.2026 km 50
        auto L = [](std::initializer_list<const char*> l) {
            QStringList s;
            for (auto* x : l)
                s << QString::fromUtf8(x);
            return s;
        };
        // Number literals are compared with integer fields.
        QTest::newRow("equal number") << "Zahl = 2" << L({"O'Neill"});
        // Two single quotes inside a literal stand for one quote.
        QTest::newRow("quote inside literal") << "Name = 'O''Neill'" << L({"O'Neill"});
        // Without quotes, the hyphen belongs to the field name, not to a subtraction. The record
        // whose km value is null drops out, leaving the values 100 and 300.
        QTest::newRow("hyphenated name") << "km-Stand >= 100" << L({"Anna", "Berta"});
        // Double quotes name a field; here only the value 50 is below 100.
        QTest::newRow("quoted hyphenated name") << "\"km-Stand\" < 100" << L({"Carl"});
        // Logical literals match in any case.
        QTest::newRow("logical any case") << "Privat = 'true'" << L({"Anna", "Carl"});
        // A logical value may also be written as a bare word.
        QTest::newRow("logical bare word") << "Privat = False" << L({"O'Neill"});
        // <> also selects records whose field is null, so the record with no Privat value is kept.
        QTest::newRow("<> keeps blanks") << "Privat <> 'True'" << L({"O'Neill", "Berta"});
        // < never selects a null field, so the record without Zahl is left out.
        QTest::newRow("< never matches blank") << "Zahl < 3" << L({"Anna", "O'Neill"});
        // A date literal is written day.month.year and compared as a date.
        QTest::newRow("date literal") << "Datum >= '02.01.2026'" << L({"O'Neill", "Carl"});
        QTest::newRow("date range and")
            << "Datum >= '01.01.2026' and Datum <= '31.01.2026'" << L({"Anna", "O'Neill"});
        QTest::newRow("is null") << "Datum is null" << L({"Berta"});
        QTest::newRow("is not null") << "km-Stand is not null" << L({"Anna", "Berta", "Carl"});
        // "= null" acts like "is null".
        QTest::newRow("= null") << "Zahl = null" << L({"Berta"});
        // "<> null" acts like "is not null", in either case of the word.
        QTest::newRow("<> null") << "Zahl <> NULL" << L({"Anna", "O'Neill", "Carl"});
        QTest::newRow("or with parentheses")
            << "(Zahl = 1 or Zahl = 4) and (Privat = 'True')" << L({"Anna", "Carl"});
        // This parses as Zahl = 2 or (Zahl = 1 and Privat = 'False'). The record with Zahl 1 has
        // Privat true, so only the Zahl 2 record remains.
        QTest::newRow("and binds tighter than or")
            << "Zahl = 2 or Zahl = 1 and Privat = 'False'" << L({"O'Neill"});
        // not also leaves out the record whose Zahl is null, since that comparison matches neither
        // way.
        QTest::newRow("not") << "not (Zahl = 1)" << L({"O'Neill", "Carl"});
        // On a date field an empty literal stands for null.
        QTest::newRow("empty literal on a date means blank") << "Datum = ''" << L({"Berta"});
        // A field may be compared with another field; records where either side is null are left
        // out.
        QTest::newRow("column against column") << "Zahl < km-Stand" << L({"Anna", "Carl"});
        // Keywords and field names are matched in any case.
        QTest::newRow("case of column names") << "ZAHL = 4 AND name = 'Carl'" << L({"Carl"});
        // A filter of only blanks selects every record.
        QTest::newRow("empty filter") << "  " << L({"Anna", "O'Neill", "Berta", "Carl"});
    }

    // Each row builds the same four records, sets the filter and compares the names in record
    // order.
    void filter_language() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        Engine e;
        fill(e, {{"Anna", 1, true, QDate(2026, 1, 1), 100},
                 {"O'Neill", 2, false, QDate(2026, 1, 2), {}},
                 {"Berta", {}, {}, {}, 300},
                 {"Carl", 4, true, QDate(2026, 2, 15), 50}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        c.set_filter(filter);
        QCOMPARE(names(c), expected);
    }

    // message_part must appear in the error text. When it starts with the error prefix, it must be
    // the whole text.
    void filter_errors_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("message_part");
        // Unknown field names are reported by name.
        QTest::newRow("unknown column") << "Gibtsnicht = 1"
                                        << "unbekanntes Feld 'Gibtsnicht'";
        QTest::newRow("open literal") << "Name = 'abc"
                                      << "nicht abgeschlossene Zeichenkette";
        QTest::newRow("missing parenthesis") << "(Zahl = 1"
                                             << "')' erwartet";
        QTest::newRow("missing operator") << "Zahl 1"
                                          << "Vergleichsoperator erwartet";
        QTest::newRow("trailing text") << "Zahl = 1 Zahl"
                                       << "unerwartetes 'Zahl'";
        QTest::newRow("bad date") << "Datum = '31.02.2026'"
                                  << "passt nicht zum Feld 'Datum'";
        QTest::newRow("bad logical") << "Privat = 'vielleicht'"
                                     << "passt nicht zum Feld 'Privat'";
        // The text after the semicolon is never run: the filter is refused at the ';'.
        QTest::newRow("stray character") << "Zahl = 1; drop table probe"
                                         << "unerwartetes Zeichen ';'";
        // Nesting is bounded instead of overflowing the stack; the message shows only the
        // beginning of a huge expression (the whole message is given).
        QTest::newRow("10000 parentheses")
            << QString(10000, u'(') + QStringLiteral("Zahl = 1") + QString(10000, u')')
            << QStringLiteral("Fehler im Filterausdruck \"") + QString(80, u'(') +
                   QStringLiteral("\u2026\" an Position 101: zu tief geschachtelt (höchstens 100 "
                                  "Ebenen)");
        // Each not adds one level. The 101st not starts at offset 400, which is reported as
        // position 401, since positions are counted from 1. The shown text stops after 80
        // characters, which is twenty repeats of "not ", and ends with an ellipsis.
        QTest::newRow("30000 not")
            << QStringLiteral("not ").repeated(30000) + "Zahl = 1"
            << QStringLiteral("Fehler im Filterausdruck \"") + QStringLiteral("not ").repeated(20) +
                   QStringLiteral("\u2026\" an Position 401: zu tief geschachtelt (höchstens 100 "
                                  "Ebenen)");
        // "Name = '" is 8 characters, plus 71 x and '@', for exactly 80 characters, so the text is
        // shown whole with no ellipsis. The unclosed quote sits at offset 7 and is reported as
        // position 8.
        QTest::newRow("80 characters are shown whole")
            << QStringLiteral("Name = '") + QString(71, u'x') + u'@'
            << QStringLiteral("Fehler im Filterausdruck \"Name = '") + QString(71, u'x') +
                   QStringLiteral("@\" an Position 8: nicht abgeschlossene Zeichenkette");
    }

    // Random token soup: every text either compiles or is refused with the usual error.
    void filter_compiler_fuzz() {
        // Every text is compiled against the sample definition without any table file.
        const TableDef def = sample_def();
        // The tokens include a lone single quote, a double quote, a backslash, a semicolon, a
        // non-ASCII letter, and tokens glued to an operator such as "=null".
        const QStringList tokens{
            "(",      ")",    "not",  "and",          "or",    "=",        "<>", "<",      ">=",
            "is",     "null", "Zahl", "Name",         "Datum", "km-Stand", "'",  "'x''",   "1",
            "-2.5e3", "''",   "true", "'01.02.2026'", ";",     "\"",       "\\", "Privat", "=null",
            "\u00e4"};
        // A fixed seed makes every run build the same 5000 texts, so a failure can be reproduced.
        QRandomGenerator rng(20261213);
        for (int round = 0; round < 5000; ++round) {
            QString text;
            // Each text has 1 to 39 tokens.
            const int n = int(rng.bounded(1, 40));
            for (int i = 0; i < n; ++i)
                text += tokens[int(rng.bounded(tokens.size()))] +
                        (rng.bounded(3) ? QStringLiteral(" ") : QString());
            try {
                const CompiledFilter f = compile_filter(text, def);
                // A filter that compiles must never put a semicolon into its SQL.
                QVERIFY(!f.sql.contains(u';'));
            } catch (const DbError& err) {
                // A refusal must be a DbError with the usual prefix. Any other exception escapes
                // the try and fails the test.
                QVERIFY2(err.text().startsWith(QStringLiteral("Fehler im Filterausdruck")),
                         qPrintable(text));
            }
        }
    }

    // A text made from the template of another text of its shape compiles to what the text
    // compiles to alone, or is refused when it alone is refused.
    void filter_templates_match_compiling_alone() {
        // Pairs of filters are built with the same structure but possibly different literals. A
        // template from the first, filled with the second's values, must match compiling the
        // second alone.
        const TableDef def = sample_def();
        // with two values standing where a column would: compared with each other
        const QStringList columns{"Zahl",   "Name",     "Datum", "km-Stand",
                                  "Privat", "\"Zahl\"", "5",     "'k'"};
        // != is included together with <>.
        const QStringList ops{"=", "<>", "<", ">=", "!="};
        const QStringList texts{"'x'''",  "'abc'",        "'01.02.2026'", "'31.02.2026'",
                                "'True'", "'vielleicht'", "'12'"};
        // Numbers include a negative value, a decimal and an explicit plus sign.
        const QStringList numbers{"1", "-2.5", "42", "3.5", "+7"};
        QRandomGenerator rng(20261214);
        // Counts the pairs where both sides compiled and were compared.
        int compared = 0;
        for (int round = 0; round < 5000; ++round) {
            QString a, b;
            auto pick = [&](const QStringList& l) { return l[int(rng.bounded(l.size()))]; };
            // One to four comparisons, joined by the same and/or in both texts.
            const int n = int(rng.bounded(1, 5));
            for (int i = 0; i < n; ++i) {
                if (i > 0) {
                    const QString join =
                        rng.bounded(2) ? QStringLiteral(" and ") : QStringLiteral(" OR ");
                    a += join;
                    b += join;
                }
                const QString column = pick(columns), op = pick(ops);
                QString va, vb;
                // Only cases 0 and 1 may give the two texts different literals of one kind. The
                // other cases put the same token on both sides.
                switch (rng.bounded(5)) {
                case 0:
                    va = pick(texts);
                    vb = pick(texts);
                    break;
                case 1:
                    va = pick(numbers);
                    vb = pick(numbers);
                    break;
                case 2: // an empty text is blank against most columns: the same in both
                    va = vb = QStringLiteral("''");
                    break;
                case 3:
                    va = vb = rng.bounded(2) ? QStringLiteral("null") : QStringLiteral("true");
                    break;
                default:
                    va = vb = pick(columns);
                }
                // Negation and the side the field stands on are decided once and applied to both
                // texts.
                const bool negated = rng.bounded(4) == 0, swapped = rng.bounded(3) == 0;
                auto part = [&](const QString& v) {
                    const QString c =
                        swapped ? v + u' ' + op + u' ' + column : column + u' ' + op + u' ' + v;
                    return negated ? QStringLiteral("not (") + c + u')' : c;
                };
                a += part(va);
                b += part(vb);
            }
            QString shape_a, shape_b;
            QStringList values_a, values_b;
            // Pairs that filter_shape rejects on either side are skipped.
            if (!filter_shape(a, shape_a, values_a) || !filter_shape(b, shape_b, values_b))
                continue;
            // Texts built the same way must have the same shape.
            QCOMPARE(shape_a, shape_b);
            FilterTemplate t;
            try {
                // The template comes only from compiling a. If a is refused, the pair is skipped.
                compile_filter(a, def, &t);
            } catch (const DbError&) {
                continue;
            }
            CompiledFilter filled, alone;
            const bool fits = fill_filter(t, values_b, filled);
            bool refused = false;
            try {
                alone = compile_filter(b, def);
            } catch (const DbError&) {
                refused = true;
            }
            QVERIFY2(fits != refused, qPrintable(a + u'|' + b));
            if (!fits)
                continue;
            // The SQL text and each bound parameter's type and value must match one by one.
            QCOMPARE(filled.sql, alone.sql);
            QCOMPARE(filled.params.size(), alone.params.size());
            for (int i = 0; i < alone.params.size(); ++i) {
                QCOMPARE(int(filled.params[i].type), int(alone.params[i].type));
                QCOMPARE(filled.params[i].value, alone.params[i].value);
            }
            ++compared;
        }
        // More than 100 of the 5000 rounds must reach the comparison, so the test cannot pass with
        // almost nothing compared.
        QVERIFY(compared > 100);
        // An empty text against a date means blank: it is not a value of another text's shape.
        QString s1, s2;
        QStringList v1, v2;
        // Datum = '' means null, so its shape must differ from that of a comparison with a real
        // date literal.
        QVERIFY(filter_shape(QStringLiteral("Datum = ''"), s1, v1));
        QVERIFY(filter_shape(QStringLiteral("Datum = '01.01.2026'"), s2, v2));
        QVERIFY(s1 != s2);
    }

    // A working filter is set first, so the check afterwards can show that a refused filter
    // changes neither the filter text nor the selection.
    void filter_errors() {
        QFETCH(QString, filter);
        QFETCH(QString, message_part);
        Engine e;
        fill(e, {{"Anna", 1, true, QDate(2026, 1, 1), 100}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        c.set_filter(QStringLiteral("Zahl = 1"));
        try {
            c.set_filter(filter);
            QFAIL("no error");
        } catch (const DbError& err) {
            QVERIFY2(err.text().contains(message_part), qPrintable(err.text()));
            QVERIFY(err.text().startsWith(QStringLiteral("Fehler im Filterausdruck")));
            if (message_part.startsWith(QStringLiteral("Fehler")))
                QCOMPARE(err.text(), message_part);
        }
        // The old filter and the data stay.
        QCOMPARE(c.filter(), QStringLiteral("Zahl = 1"));
        QCOMPARE(c.record_count(), 1);
    }

    // filter_quote wraps a value so that the quotes inside it stay part of the literal.
    void quoted_values_cannot_change_the_filter() {
        Engine e;
        fill(e, {{"Anna", 1, true, {}, {}}, {"a' or 'b", 2, true, {}, {}}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        // The quoted value matches only the record whose name is exactly that text.
        c.set_filter(QStringLiteral("Name = ") + filter_quote(QStringLiteral("a' or 'b")));
        QCOMPARE(names(c), QStringList{QStringLiteral("a' or 'b")});
        // The quoted text becomes one literal that no record has, so the added comparison never
        // runs.
        c.set_filter(QStringLiteral("Name = ") + filter_quote(QStringLiteral("nobody' or 'a'='a")));
        QCOMPARE(c.record_count(), 0);
        // A literal longer than the column never equals a value cut to the column.
        c.set_filter(QStringLiteral("Name = 'Anna und mehr'"));
        QCOMPARE(c.record_count(), 0);
    }

    void navigation_order_and_keys() {
        Engine e;
        // The records are appended out of name order, so the primary order (by auton) differs from
        // the Name index order.
        fill(e, {{"Carl", 3, {}, QDate(2026, 1, 3), {}},
                 {"Anna", 1, {}, QDate(2026, 1, 1), {}},
                 {"Berta", 2, {}, QDate(2026, 1, 2), {}}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        QCOMPARE(names(c), (QStringList{"Carl", "Anna", "Berta"})); // primary order
        // selection_values gives one field's values over the whole selection, in the current
        // order.
        QCOMPARE(c.selection_values(u"Name"), (QVariantList{"Carl", "Anna", "Berta"}));
        QVERIFY(c.eof());
        c.first();
        QVERIFY(c.bof());
        QVERIFY(!c.eof());
        // prior() on the first record stays there with bof set.
        c.prior();
        QVERIFY(c.bof());
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Carl"));
        c.set_index_name(QStringLiteral("Name"));
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Carl")); // the record stays current
        QCOMPARE(names(c), (QStringList{"Anna", "Berta", "Carl"}));
        c.set_filter(QStringLiteral("Zahl > 1"));
        // Under the Name index, Zahl > 1 gives the records with 2 and 3, in name order.
        QCOMPARE(c.selection_values(u"Zahl"), (QVariantList{2, 3}));
        c.set_filter({});
        // find_key searches the current index. rec_no counts from 1, so the second name in order
        // gives 2.
        QVERIFY(c.find_key({QStringLiteral("Berta")}));
        QCOMPARE(c.rec_no(), 2);
        // A failed find_key leaves the cursor on the record it was on.
        QVERIFY(!c.find_key({QStringLiteral("Dora")}));
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Berta"));
        // find_nearest goes to the first key at or after the one given; nothing lies between "Bz"
        // and the third name.
        c.find_nearest({QStringLiteral("Bz")});
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Carl"));
        // An order can also be chosen by its field list, which here selects the Datum index.
        c.set_index_fields(QStringLiteral("Datum"));
        // last() sets eof as well as moving to the last record.
        c.last();
        QVERIFY(c.eof());
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Carl"));
        // The third argument makes locate ignore case, so capitals find the first record.
        QVERIFY(c.locate(QStringLiteral("Name"), {QStringLiteral("ANNA")}, true));
        QCOMPARE(c.as_int(u"Zahl"), 1);
        QCOMPARE(c.record_count(), 3);
        // An unknown index name throws and keeps the order that was set before.
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_index_name(QStringLiteral("Gibtsnicht")));
        QCOMPARE(names(c), (QStringList{"Anna", "Berta", "Carl"})); // old order kept
    }

    // Rows written and read by one statement, without a cursor: values converted and checked as
    // a cursor's post does them, the rows read by groups in record order, and a cursor sees them.
    // Texts are converted for SQLite by a short way; the bytes stored must be Qt's UTF-8.
    void texts_stored_as_qt_converts_them() {
        // The texts cover two-, three- and four-byte UTF-8, a character outside the basic plane,
        // lengths around 256 characters, 0x7FF and 0x800 on either side of the two-/three-byte
        // boundary, and a lone surrogate, whose bytes must be the ones QString::toUtf8 produces.
        Engine e;
        fill(e, {});
        const QStringList texts{"Köln",
                                "Straße 12 € ½",
                                QString(256, u'ä'),
                                QString(257, u'ä'),
                                QString(255, u'a') + u'€',
                                QStringLiteral("Ω😀x"),
                                QString(QChar(0xD800)) + u'a',
                                QString(QChar(0xFFFD)) + QChar(0x7FF) + QChar(0x800)};
        Cursor c(e);
        c.set_path(path());
        c.open();
        for (const QString& t : texts) {
            c.append();
            c.set_value(u"Text", t);
            c.set_value(u"Pflicht", QStringLiteral("x"));
            QVERIFY(c.post());
        }
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        // Ordering by rowid returns the records in the order they were appended, the same order as
        // the list.
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT Text FROM probe ORDER BY rowid", -1, &s, nullptr),
                 SQLITE_OK);
        for (const QString& t : texts) {
            QCOMPARE(sqlite3_step(s), SQLITE_ROW);
            // The column is read as a blob, so the raw bytes are compared with no text conversion.
            // Hex output makes a mismatch readable.
            const QByteArray stored(static_cast<const char*>(sqlite3_column_blob(s, 0)),
                                    sqlite3_column_bytes(s, 0));
            QCOMPARE(stored.toHex(), t.toUtf8().toHex());
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
    }

    void rows_written_and_read_by_statement() {
        Engine e;
        // The first record has Zahl 2 and the second has Zahl 1, so ordering by Zahl reverses
        // them.
        fill(e, {{"Anna", 2, {}, {}, {}}, {"Berta", 1, {}, {}, {}}});
        const QStringList fields{QStringLiteral("Name"), QStringLiteral("Zahl"),
                                 QStringLiteral("Datum"), QStringLiteral("Pflicht")};
        // insert_row converts like a cursor post: 2.0 goes into an integer field, the date text is
        // parsed and the name is cut. It returns the new record's key.
        const qint64 row = insert_row(e, path(), fields,
                                      {QStringLiteral("Carl der Große"), 2.0,
                                       QStringLiteral("03.01.2026"), QStringLiteral("y")});
        // Leaving out the required Pflicht throws.
        QVERIFY_THROWS_EXCEPTION(DbError, insert_row(e, path(), {QStringLiteral("Name")}, {"X"}));
        // The autoincrement field cannot be written by statement either.
        QVERIFY_THROWS_EXCEPTION(DbError, insert_row(e, path(), {QStringLiteral("auton")}, {9}));
        // update_row finds the record by key and returns true. The unknown key 999 gives false and
        // no error.
        QVERIFY(update_row(e, path(), row, {QStringLiteral("Betrag"), QStringLiteral("Zeit")},
                           {12.345, QTime(8, 30)}));
        QVERIFY(!update_row(e, path(), 999, {QStringLiteral("Zahl")}, {1}));
        Cursor c(e);
        c.set_path(path());
        c.open();
        // goto_row takes the key that insert_row returned.
        QVERIFY(c.goto_row(row));
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Carl der G")); // cut to the column
        QCOMPARE(c.as_date(u"Datum"), QDate(2026, 1, 3));
        QCOMPARE(c.as_time(u"Zeit"), QTime(8, 30));
        QCOMPARE(c.as_float(u"Betrag"), 12.345);
        QStringList by_zahl;
        // Rows come ordered by Zahl: the record with 1 first, then the two records with 2 in
        // record order.
        for_each_row(e, path(), QStringLiteral("Zahl >= 1"), {QStringLiteral("Name")},
                     QStringLiteral("Zahl"), [&](const RowView& v) { by_zahl << v.as_string(0); });
        QCOMPARE(by_zahl, (QStringList{"Berta", "Anna", "Carl der G"}));
        // the index on Name and Zahl lists equal names by Zahl; their keys give record order
        insert_row(e, path(),
                   {QStringLiteral("Name"), QStringLiteral("Zahl"), QStringLiteral("Pflicht")},
                   {"Anna", 0, "z"});
        // A map keyed by record key sorts the two same-name records by key, whatever order the
        // Name index visits them in. The older key holds Zahl 2 and the new one Zahl 0.
        std::map<qint64, QVariant> anna;
        for_each_row(e, path(), QStringLiteral("Name = 'Anna'"), {QStringLiteral("Zahl")},
                     QStringLiteral("Name"),
                     [&](const RowView& v) { anna.emplace(v.key(), v.value(0)); });
        QCOMPARE(anna.size(), size_t(2));
        QCOMPARE(anna.begin()->second, QVariant(2));
        QCOMPARE(anna.rbegin()->second, QVariant(0));
        // A row's typed reads give what converting its values gives, for every type and null.
        const QStringList all{"Name", "Zahl", "Betrag", "Datum", "Zeit", "Privat", "Text"};
        int rows = 0;
        for_each_row(e, path(), {}, all, QStringLiteral("auton"), [&](const RowView& v) {
            ++rows;
            QCOMPARE(v.values().size(), all.size());
            // For every column, each typed read must equal the QVariant conversion of value(k), so
            // a null gives 0, false, an empty string and an invalid date.
            for (int k = 0; k < v.size(); ++k) {
                const QVariant x = v.value(k);
                QCOMPARE(v.values()[k], x);
                QCOMPARE(v.is_null(k), !x.isValid());
                QCOMPARE(v.as_int(k), x.toInt());
                QCOMPARE(v.as_double(k), x.toDouble());
                QCOMPARE(v.as_bool(k), x.toBool());
                QCOMPARE(v.as_string(k), x.toString());
                QCOMPARE(v.as_date(k), x.toDate());
            }
        });
        QCOMPARE(rows, 4);
        // A flag filter is asked of every row read, its values bound before the filter's.
        QStringList flagged;
        // The flag filter is tested on each row the main filter selects. It is true for the
        // records with Zahl 2 and for the one named Berta, and false for the new record with Zahl
        // 0.
        for_each_row(
            e, path(), QStringLiteral("Zahl >= 0"), {QStringLiteral("Name")},
            QStringLiteral("auton"),
            [&](const RowView& v) { flagged << v.as_string(0) + (v.flag() ? "+" : "-"); },
            QStringLiteral("Zahl = 2 or Name = 'Berta'"));
        QCOMPARE(flagged, (QStringList{"Anna+", "Berta+", "Carl der G+", "Anna-"}));
        // delete_rows returns the number of rows deleted: the two records with Zahl 2.
        QCOMPARE(delete_rows(e, path(), QStringLiteral("Zahl = 2")), 2);
        // The cursor opened earlier sees the deletion without being reopened.
        QCOMPARE(names(c), (QStringList{"Berta", "Anna"}));
    }

    // Inside a transaction a cursor may keep the row it read; every change by any cursor, a
    // cancelled edit and a rolled-back savepoint still show at once.
    void inside_a_transaction_changes_still_show() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}, {"Berta", 2, {}, {}, {}}});
        Cursor a(e), b(e);
        a.set_path(path());
        b.set_path(path());
        a.open();
        b.open();
        Transaction tx(e);
        // Setting the filter reads the selection; a stands on the first record, whose Zahl is 1.
        a.set_filter(QStringLiteral("Zahl >= 1"));
        QCOMPARE(a.as_int(u"Zahl"), 1);
        // b edits the same first record that a shows.
        b.edit();
        b.set_value(u"Zahl", 7);
        QVERIFY(b.post());
        // Setting the same filter again shows b's committed change in a, even inside the
        // transaction.
        a.set_filter(QStringLiteral("Zahl >= 1"));
        QCOMPARE(a.as_int(u"Zahl"), 7);
        a.edit();
        a.set_value(u"Name", QStringLiteral("Anke"));
        // cancel() drops the buffer and shows the stored name again.
        QVERIFY(a.cancel());
        QCOMPARE(a.as_string(u"Name"), QStringLiteral("Anna"));
        a.set_filter({});
        a.set_filter(QStringLiteral("Zahl >= 1")); // a kept selection comes back
        QCOMPARE(names(a), (QStringList{"Anna", "Berta"}));
        {
            // A nested Transaction that is destroyed without commit rolls back only its own
            // changes; the outer transaction goes on.
            Transaction inner(e);
            b.first();
            b.edit();
            b.set_value(u"Name", QStringLiteral("Anja"));
            QVERIFY(b.post());
            a.first();
            QCOMPARE(a.as_string(u"Name"), QStringLiteral("Anja"));
        } // rolled back
        a.first();
        QCOMPARE(a.as_string(u"Name"), QStringLiteral("Anna"));
        b.first();
        // b removes the first record, and a sees the removal after its filter is set again.
        QVERIFY(b.remove());
        a.set_filter({});
        a.set_filter(QStringLiteral("Zahl >= 1"));
        QCOMPARE(names(a), (QStringList{"Berta"}));
        // Commits everything that remains of the outer transaction.
        tx.commit();
    }

    void two_cursors_see_each_others_changes() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}, {"Berta", 2, {}, {}, {}}});
        Cursor a(e), b(e);
        a.set_path(path());
        b.set_path(path());
        a.open();
        b.open();
        // b's selection holds only the second record at first.
        b.set_filter(QStringLiteral("Zahl >= 2"));
        QCOMPARE(b.record_count(), 1);
        a.edit();
        a.set_value(u"Zahl", 5);
        // The first record now has Zahl 5, and b counts it without its filter being set again.
        QVERIFY(a.post());
        QCOMPARE(b.record_count(), 2);
        // b's first record is now the one a changed, since the selection keeps record order.
        b.first();
        QCOMPARE(b.as_int(u"Zahl"), 5);
        b.edit();
        b.set_value(u"Name", QStringLiteral("Anke"));
        QVERIFY(b.post());
        QCOMPARE(a.as_string(u"Name"), QStringLiteral("Anke")); // read again on access
        // After b removes that record, a has one left, and its first() lands on the other.
        b.remove();
        a.first();
        QCOMPARE(a.record_count(), 1);
        QCOMPARE(a.as_string(u"Name"), QStringLiteral("Berta"));
    }

    // Selections of every size around the read-ahead blocks are walked whole and in order, and
    // a record is read only when asked for: a change stored in between shows.
    void walks_of_every_length_and_late_reads() {
        Engine e;
        QVector<Row> rows;
        // Seventy records with Zahl 1 to 70 and the same name.
        for (int i = 1; i <= 70; ++i)
            rows.append({"Name", i, {}, {}, {}});
        fill(e, rows);
        Cursor c(e), other(e);
        c.set_path(path());
        other.set_path(path());
        c.open();
        other.open();
        // The lengths include an empty selection, the whole table, and lengths on either side of
        // 16, 32 and 64.
        for (int n : {0, 1, 2, 3, 4, 5, 16, 17, 18, 33, 63, 64, 65, 66, 70}) {
            c.set_filter(QStringLiteral("Zahl <= %1").arg(n));
            // Right after a filter is set, eof holds only for an empty selection.
            QCOMPARE(c.eof(), n == 0);
            QList<int> seen, want;
            for (int i = 1; i <= n; ++i)
                want << i;
            for (c.first(); !c.eof(); c.next())
                seen << c.as_int(u"Zahl");
            QCOMPARE(seen, want);
            // This selects the last n records: for n = 5, Zahl > 65 gives 66 to 70, five records,
            // which are then walked backwards from last().
            c.set_filter(QStringLiteral("Zahl > %1").arg(70 - n));
            QCOMPARE(c.record_count(), n);
            for (c.last(), seen.clear(); !c.bof(); c.prior())
                seen.prepend(c.as_int(u"Zahl"));
            QCOMPARE(seen.size(), n);
        }
        // Changing a field the filter and the order do not read keeps the walk on its way.
        c.set_filter(QStringLiteral("Zahl <= 70"));
        int walked = 0;
        for (c.first(); !c.eof(); c.next(), ++walked) {
            c.edit();
            c.set_value(u"Name", QStringLiteral("N%1").arg(walked));
            QVERIFY(c.post());
        }
        QCOMPARE(walked, 70);
        // The other cursor finds record 70 with the name given on the 70th step, N69.
        QVERIFY(other.locate(QStringLiteral("Zahl"), {70}));
        QCOMPARE(other.as_string(u"Name"), QStringLiteral("N69"));
        other.edit();
        other.set_value(u"Name", QStringLiteral("Name"));
        QVERIFY(other.post());
        // Gives every record the same name again, so the name filter further down selects all
        // records but one.
        for (c.first(); !c.eof(); c.next()) {
            c.edit();
            c.set_value(u"Name", QStringLiteral("Name"));
            QVERIFY(c.post());
        }
        c.set_filter(QStringLiteral("Zahl >= 40")); // a move from a fresh filter: the second
        c.next();
        QCOMPARE(c.as_int(u"Zahl"), 41);
        // Right after the filter is set, c stands on Zahl 10. The other cursor renames that
        // record, and c's next read shows the new name.
        c.set_filter(QStringLiteral("Zahl >= 10"));
        QVERIFY(other.locate(QStringLiteral("Zahl"), {10}));
        other.edit();
        other.set_value(u"Name", QStringLiteral("Zehn"));
        QVERIFY(other.post());
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Zehn"));
        // The change did not move c: next() goes on to Zahl 11.
        c.next();
        QCOMPARE(c.as_int(u"Zahl"), 11);
        // Found through the index on Name and Zahl, whose order is not the record order: the
        // selection and a read of its columns still come in record order.
        QVERIFY(other.locate(QStringLiteral("Zahl"), {1}));
        other.edit();
        // The record with Zahl 1 gets 1000 but keeps its key, so it stays first in record order.
        other.set_value(u"Zahl", 1000);
        QVERIFY(other.post());
        c.set_index_name(QStringLiteral("Main"));
        // The record renamed "Zehn" drops out, which leaves 69 records. The first is the one now
        // holding 1000, followed by Zahl 2.
        c.set_filter(QStringLiteral("Name = 'Name' and Zahl > 0"));
        QCOMPARE(c.as_int(u"Zahl"), 1000);
        c.next();
        QCOMPARE(c.as_int(u"Zahl"), 2);
        // read_columns returns one value list per record of the selection, in record order: 69
        // rows, from the 1000 record to Zahl 70.
        const auto read = read_columns(e, path(), QStringLiteral("Name = 'Name' and Zahl > 0"),
                                       {QStringLiteral("Zahl")});
        QCOMPARE(read.size(), size_t(69));
        QCOMPARE(read.front().front().toInt(), 1000);
        QCOMPARE(read.back().front().toInt(), 70);
    }

    // A loop that changes the field its filter selects on must still reach every record.
    void walking_a_selection_while_records_leave_it_data() {
        // Each row is a different way for the current record to leave the selection while the loop
        // walks it.
        QTest::addColumn<QString>("how");
        QTest::newRow("post, then next") << "post";
        QTest::newRow("next posts the buffer") << "move";
        QTest::newRow("changed twice") << "twice";
        QTest::newRow("second cursor changes it") << "other";
        QTest::newRow("second cursor deletes it") << "delete";
    }

    void walking_a_selection_while_records_leave_it() {
        QFETCH(QString, how);
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}},
                 {"Berta", 2, {}, {}, {}},
                 {"Carl", 3, {}, {}, {}},
                 {"Dora", 4, {}, {}, {}}});
        Cursor c(e), other(e);
        c.set_path(path());
        other.set_path(path());
        c.open();
        other.open();
        // Privat is null everywhere, and <> keeps nulls, so all four records are selected at
        // first.
        c.set_filter(QStringLiteral("Privat <> 'True'"));
        QStringList seen;
        // The header has no step: next() is called at the end of the body, after the current
        // record has been moved out of the selection.
        for (c.first(); !c.eof();) {
            seen << c.as_string(u"Name");
            if (how == u"other" || how == u"delete") {
                // The other cursor finds c's current record by its key.
                QVERIFY(other.locate(QStringLiteral("auton"), {c.value(u"auton")}));
                if (how == u"delete") {
                    QVERIFY(other.remove());
                } else {
                    other.edit();
                    other.set_value(u"Privat", true);
                    QVERIFY(other.post());
                }
            } else {
                c.edit();
                c.set_value(u"Privat", true);
                // In "move" the buffer is not posted here; next() posts it.
                if (how != u"move")
                    QVERIFY(c.post());
                if (how == u"twice") { // a grid reads the count in between
                    c.record_count();
                    c.edit();
                    c.set_value(u"Zahl", 99);
                    QVERIFY(c.post());
                    c.record_count();
                }
            }
            c.next();
        }
        // Each record is seen once, even though every one of them left the selection as it was
        // walked.
        QCOMPARE(seen, (QStringList{"Anna", "Berta", "Carl", "Dora"}));
        // No record matches the filter any more.
        QCOMPARE(c.record_count(), 0);
    }

    // Deleting and stepping back act on the record the cursor shows, also when it has just
    // left the selection.
    void a_record_that_left_the_selection_stays_the_current_one() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}},
                 {"Berta", 2, {}, {}, {}},
                 {"Carl", 3, {}, {}, {}},
                 {"Dora", 4, {}, {}, {}}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        c.set_filter(QStringLiteral("Zahl < 10"));
        // c moves to the second record, which is then moved out of the selection.
        c.next();
        c.edit();
        c.set_value(u"Zahl", 20);
        QVERIFY(c.post());
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Berta"));
        // remove() deletes the record the cursor shows, even though it no longer matches the
        // filter.
        QVERIFY(c.remove());
        c.set_filter({});
        QCOMPARE(names(c), (QStringList{"Anna", "Carl", "Dora"}));

        c.set_filter(QStringLiteral("Zahl < 10"));
        // The last record leaves the selection; prior() still steps from it to the record before.
        c.last();
        c.edit();
        c.set_value(u"Zahl", 30);
        QVERIFY(c.post());
        c.prior();
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Carl"));

        // Deleted elsewhere: removing refuses instead of taking a record nobody looked at.
        Cursor other(e);
        other.set_path(path());
        other.open();
        // Another cursor deletes the record that c shows.
        QVERIFY(other.locate(QStringLiteral("Name"), {QStringLiteral("Carl")}));
        QVERIFY(other.remove());
        try {
            // c's remove() throws instead of deleting some other record.
            c.remove();
            QFAIL("no error");
        } catch (const DbError& err) {
            QCOMPARE(err.text(),
                     QStringLiteral("Der Datensatz in 'probe' wurde inzwischen gelöscht."));
        }
        c.set_filter({});
        QCOMPARE(names(c), (QStringList{"Anna", "Dora"}));

        // Changes to a record deleted meanwhile are refused, not lost unseen.
        c.first();
        // c edits the first record, and then another cursor deletes it.
        c.edit();
        c.set_value(u"Zahl", 7);
        QVERIFY(other.locate(QStringLiteral("Name"), {QStringLiteral("Anna")}));
        QVERIFY(other.remove());
        try {
            // The post throws, and the cursor stays in Edit so that the edit can be cancelled.
            c.post();
            QFAIL("no error");
        } catch (const DbError& err) {
            QCOMPARE(err.text(),
                     QStringLiteral("Der Datensatz in 'probe' wurde inzwischen gelöscht."));
        }
        QCOMPARE(c.state(), Cursor::State::Edit);
        QVERIFY(c.cancel());
        // After the cancel the cursor shows the only record left.
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Dora"));
    }

    void a_cursor_moved_to_another_table_reads_and_writes_that_table() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}});
        TableDef other;
        other.name = QStringLiteral("other");
        other.fields = {{QStringLiteral("auton"), FieldType::AutoInc, 0, true},
                        {QStringLiteral("Wort"), FieldType::String, 10, false}};
        other.indexes = {{QStringLiteral("Main"), QStringLiteral("auton"), true, true}};
        const QString other_path = tmp.filePath(QStringLiteral("other.db"));
        QFile::remove(other_path);
        e.create_table(other_path, other);
        Cursor c(e);
        c.set_path(path());
        c.open();
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Anna"));
        QVERIFY(c.append());
        c.set_value(u"Name", QStringLiteral("Berta"));
        c.set_value(u"Pflicht", QStringLiteral("x"));
        QVERIFY(c.post());
        // A new path followed by open() switches the cursor to the other table and its fields.
        c.set_path(other_path);
        c.open();
        QVERIFY(c.append());
        c.set_value(u"Wort", QStringLiteral("neu"));
        QVERIFY(c.post());
        c.first();
        QCOMPARE(c.as_string(u"Wort"), QStringLiteral("neu"));
        c.set_path(path());
        c.open();
        // Back on the first table, both records are there and the cursor stands on the first.
        QCOMPARE(c.record_count(), 2);
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Anna"));
    }

    void buffer_states_and_events() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        QStringList log;
        // after_insert runs when append() starts a record and may fill fields in the new buffer.
        c.events.after_insert = [&](Cursor& x) {
            log << "after_insert";
            x.set_value(u"Pflicht", QStringLiteral("neu"));
        };
        // abort_operation() in before_post makes post() return false without an error, and the
        // cursor stays in Insert.
        c.events.before_post = [&](Cursor& x) {
            log << "before_post";
            if (x.as_string(u"Name") == u"verboten")
                abort_operation();
        };
        c.events.after_post = [&](Cursor&) { log << "after_post"; };
        // This handler refuses every deletion.
        c.events.before_delete = [&](Cursor&) {
            log << "before_delete";
            abort_operation();
        };
        c.events.before_cancel = [&](Cursor&) { log << "before_cancel"; };
        QCOMPARE(c.state(), Cursor::State::Browse);
        // set_value in Browse state throws; edit() or append() must come first.
        QVERIFY_THROWS_EXCEPTION(DbError, c.set_value(u"Name", QStringLiteral("x")));
        QVERIFY(c.append());
        QCOMPARE(c.state(), Cursor::State::Insert);
        c.set_value(u"Name", QStringLiteral("verboten"));
        QVERIFY(!c.post()); // abandoned, still inserting
        QCOMPARE(c.state(), Cursor::State::Insert);
        c.set_value(u"Name", QStringLiteral("Bert"));
        QVERIFY(c.post());
        // The record that was posted second gets key 2.
        QCOMPARE(c.as_int(u"auton"), 2);
        QCOMPARE(c.as_string(u"Pflicht"), QStringLiteral("neu"));
        QVERIFY(!c.remove()); // refused by its event
        QCOMPARE(c.record_count(), 2);
        c.edit();
        c.set_value(u"Name", QStringLiteral("Otto"));
        QVERIFY(c.cancel());
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("Bert"));
        // before_post appears twice, for the refused post and the accepted one; after_post appears
        // only once.
        QCOMPARE(log, (QStringList{"after_insert", "before_post", "before_post", "after_post",
                                   "before_delete", "before_cancel"}));
        log.clear();
        {
            // EventsOff turns events off for this cursor until the end of the block; later checks
            // show that they are on again and that nothing was logged.
            EventsOff off(c);
            c.append();
            c.set_value(u"Pflicht", QStringLiteral("s"));
            c.post();
            QVERIFY(c.remove());
            c.set_filter(QStringLiteral("Name <> 'Anna'"));
            // Only the record named Bert matches, so remove_all deletes 1.
            QCOMPARE(c.remove_all(), 1);
            c.set_filter({});
            QCOMPARE(names(c), QStringList{"Anna"});
        }
        QVERIFY(log.isEmpty());
        QVERIFY(c.events_enabled());
        // With events on, remove_all stops at the first refusal and returns the number deleted, 0.
        QCOMPARE(c.remove_all(), 0); // the first refusal ends it
        QCOMPARE(log, QStringList{"before_delete"});
        log.clear();
        // With events on, remove_selection also calls before_delete for each record.
        QCOMPARE(c.remove_selection(), 0); // watched deletions go through their events
        QCOMPARE(log, QStringList{"before_delete"});
        {
            // unwatched: the whole selection in one statement
            EventsOff off(c);
            for (const char* n : {"Carl", "Dora"}) {
                c.append();
                c.set_value(u"Name", QString::fromLatin1(n));
                c.set_value(u"Pflicht", QStringLiteral("s"));
                QVERIFY(c.post());
            }
            c.set_filter(QStringLiteral("Name <> 'Anna'"));
            // With events off, the two records of the selection are deleted together, and the
            // cursor is left empty with eof set.
            QCOMPARE(c.remove_selection(), 2);
            QVERIFY(c.is_empty());
            QVERIFY(c.eof());
            c.set_filter({});
            QCOMPARE(names(c), QStringList{"Anna"});
        }
    }

    void moving_posts_a_modified_buffer_and_required_fields_are_checked() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}, {"Berta", 2, {}, {}, {}}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        c.edit();
        c.set_value(u"Zahl", 11);
        // Moving with a modified buffer posts it and returns to Browse.
        c.next();
        QCOMPARE(c.state(), Cursor::State::Browse);
        c.first();
        QCOMPARE(c.as_int(u"Zahl"), 11);
        // The new record leaves the required Pflicht empty, so post() throws, the cursor stays in
        // Insert, and cancel() discards the record.
        c.append();
        c.set_value(u"Name", QStringLiteral("ohne"));
        try {
            c.post();
            QFAIL("no error");
        } catch (const DbError& err) {
            QCOMPARE(err.text(), QStringLiteral("Das Feld 'Pflicht' muss einen Wert haben."));
        }
        QCOMPARE(c.state(), Cursor::State::Insert);
        c.cancel();
        QCOMPARE(c.record_count(), 2);
    }

    // The Name index is unique on Name and Zahl, so a new record with the same pair as an existing
    // one breaks it.
    void key_violation_goes_to_the_post_error_event() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}});
        Cursor c(e);
        c.set_path(path());
        c.open();
        c.append();
        c.set_value(u"Name", QStringLiteral("Anna"));
        c.set_value(u"Zahl", 1);
        c.set_value(u"Pflicht", QStringLiteral("d"));
        try {
            c.post();
            QFAIL("no error");
        } catch (const DbError& err) {
            // Without a post_error handler, the violation reaches the caller as a DbError marked
            // as a key violation.
            QVERIFY(err.is_key_violation());
            QVERIFY2(err.text().contains(QStringLiteral("UNIQUE")), qPrintable(err.text()));
        }
        int seen = 0;
        // With a handler that returns Abort, post() returns false instead of throwing. The handler
        // sees the error once.
        c.events.post_error = [&](Cursor&, const DbError& err) {
            seen += err.is_key_violation();
            return Cursor::PostErrorAction::Abort;
        };
        QVERIFY(!c.post());
        QCOMPARE(seen, 1);
        QCOMPARE(c.state(), Cursor::State::Insert); // stays in edit for a correction
        // Changing Zahl makes the pair unique, so the same buffer can then be posted.
        c.set_value(u"Zahl", 2);
        QVERIFY(c.post());
    }

    void indexes_added_deleted_and_rebuilt() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}, {"Berta", 1, {}, {}, {}}});
        // Adds a non-unique index named Zahl; the definition read back then lists it.
        e.add_index(path(), {QStringLiteral("Zahl"), QStringLiteral("Zahl"), false, false});
        QVERIFY(e.read_definition(path()).index(u"Zahl"));
        // A second index with the same name throws.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            e.add_index(path(), {QStringLiteral("Zahl"), QStringLiteral("Zahl"), false, false}));
        // A unique index on Zahl throws, because both records hold 1.
        QVERIFY_THROWS_EXCEPTION(
            DbError,
            e.add_index(path(), {QStringLiteral("U"), QStringLiteral("Zahl"), false, true}));
        e.delete_index(path(), QStringLiteral("Zahl"));
        QVERIFY(!e.read_definition(path()).index(u"Zahl"));
        // Bring the file to a wanted set: drops the changed one, creates the missing ones.
        QVector<IndexDef> want = sample_def().indexes;
        // The Datum index gets a new field list, and a Zeit index is added. ensure_indexes
        // replaces the changed one and creates the missing one, which gives four.
        want[2].fields = QStringLiteral("Datum;Zahl");
        want << IndexDef{QStringLiteral("Zeit"), QStringLiteral("Zeit"), false, false};
        e.ensure_indexes(path(), want);
        const TableDef d = e.read_definition(path());
        QCOMPARE(d.indexes.size(), 4);
        QCOMPARE(d.index(u"Datum")->fields, QStringLiteral("Datum;Zahl"));
        e.repair_indexes(path());
        // An empty list from check_table means it found nothing to report.
        QVERIFY(e.check_table(path()).isEmpty());
    }

    void rename_move_delete_act_on_exact_files() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}});
        // A file whose name starts with the table's file name must survive the rename and the
        // delete.
        QFile other(tmp.filePath(QStringLiteral("probe.db.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("keep");
        other.close();
        Cursor c(e);
        c.set_path(path());
        c.open();
        QVERIFY(e.is_in_use(path()));
        // A rename fails while a cursor holds the table open.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 e.rename_table(path(), tmp.filePath(QStringLiteral("x.db"))));
        c.close();
        QDir(tmp.path()).mkdir(QStringLiteral("sub"));
        // The target is in a subdirectory and its name starts with a tilde.
        const QString moved = tmp.filePath(QStringLiteral("sub/~probe.db"));
        e.rename_table(path(), moved);
        QVERIFY(!Engine::table_exists(path()));
        c.set_path(moved);
        c.open();
        QCOMPARE(c.record_count(), 1);
        c.close();
        e.delete_table(moved);
        QVERIFY(!QFile::exists(moved));
        // Only the table's own file was deleted.
        QVERIFY(QFile::exists(other.fileName()));
    }

    void a_file_that_is_not_a_table_is_refused_and_kept() {
        Engine e;
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 5000 bytes of text stand where the table file is expected.
        f.write(QByteArray(5000, 'x'));
        f.close();
        Cursor c(e);
        c.set_path(path());
        try {
            c.open();
            QFAIL("opened");
        } catch (const DbError& err) {
            // The error names the file, the cursor stays closed, and the file keeps its size.
            QVERIFY2(err.text().contains(path()), qPrintable(err.text()));
        }
        QVERIFY(!c.is_open());
        QCOMPARE(QFileInfo(path()).size(), 5000);
    }

    void transactions_span_tables_and_roll_back() {
        Engine e;
        e.create_table(path(), sample_def());
        const QString p2 = tmp.filePath(QStringLiteral("probe2.db"));
        QFile::remove(p2);
        e.create_table(p2, sample_def());
        Cursor a(e), b(e);
        a.set_path(path());
        b.set_path(p2);
        a.open();
        b.open();
        auto add = [](Cursor& c, const char* n) {
            c.append();
            c.set_value(u"Name", QString::fromLatin1(n));
            c.set_value(u"Pflicht", QStringLiteral("p"));
            QVERIFY(c.post());
        };
        {
            // One transaction spans both files, and an inner transaction is nested inside it.
            Transaction t(e);
            add(a, "eins");
            add(b, "zwei");
            {
                Transaction inner(e);
                add(a, "innen");
            } // inner rolled back
            // Only the inner append was undone, so the outer one is still visible.
            QCOMPARE(a.record_count(), 1);
        } // rolled back
        // The outer rollback undoes the appends in both files.
        QCOMPARE(a.record_count(), 0);
        QCOMPARE(b.record_count(), 0);
        {
            Transaction t(e);
            add(a, "eins");
            add(b, "zwei");
            t.commit();
        }
        // A table first opened inside a transaction (also by a scratch cursor, exclusively)
        // belongs to it.
        const QString p3 = tmp.filePath(QStringLiteral("probe3.db"));
        const QString p4 = tmp.filePath(QStringLiteral("probe4.db"));
        for (const QString& p : {p3, p4}) {
            QFile::remove(p);
            e.create_table(p, sample_def());
        }
        b.close();
        {
            Transaction t(e);
            add(a, "drei");
            // Tables first opened inside the transaction join it, including one opened
            // exclusively.
            Cursor late(e), scratch(e);
            late.set_path(p3);
            late.open();
            add(late, "spaet");
            scratch.set_path(p4);
            scratch.open_exclusive();
            add(scratch, "exklusiv");
            {
                Transaction inner(e);
                add(late, "innen");
                add(scratch, "innen");
            }
            // The inner rollback left one record in each of the tables opened late.
            QCOMPARE(late.record_count(), 1);
            QCOMPARE(scratch.record_count(), 1);
        } // rolled back
        // Only the record committed earlier is left, so both later appends were rolled back.
        QCOMPARE(a.record_count(), 1);
        a.close();
        // A new engine reads the files as they were stored, with no state carried over from e.
        Engine fresh;
        Cursor c(fresh);
        c.set_path(p2);
        c.open();
        QCOMPARE(c.record_count(), 1);
        for (const QString& p : {p3, p4}) {
            c.set_path(p);
            c.open(); // the exclusive lock ended with the transaction
            QCOMPARE(c.record_count(), 0);
        }
    }

    // A table kept inside another table file commits and rolls back with that file; the file
    // still opens as its own table, and the two sets of indexes do not meet.
    void guest_table_lives_in_its_host_file() {
        // guest_path names a table kept inside the host's file. exists() finds it; there is no
        // separate file on disk for it.
        const QString guest = Engine::guest_path(path(), QStringLiteral("gast"));
        TableDef gdef = sample_def();
        gdef.name = QStringLiteral("gast");
        {
            Engine e;
            e.create_table(path(), sample_def());
            QVERIFY(!e.exists(guest));
            e.create_table(guest, gdef);
            QVERIFY(e.exists(guest));
            // Creating the same guest twice throws.
            QVERIFY_THROWS_EXCEPTION(DbError, e.create_table(guest, gdef));
            Cursor host(e), g(e);
            host.set_path(path());
            g.set_path(guest);
            host.open();
            g.open();
            // Host and guest use one connection, which is why one transaction commits or rolls
            // back both.
            QVERIFY(e.shares_connection(path(), guest));
            auto add = [](Cursor& c, const char* n) {
                c.append();
                c.set_value(u"Name", QString::fromLatin1(n));
                c.set_value(u"Pflicht", QStringLiteral("p"));
                QVERIFY(c.post());
            };
            {
                Transaction t(e);
                add(host, "wirt");
                add(g, "gast");
            } // rolled back
            QCOMPARE(host.record_count(), 0);
            QCOMPARE(g.record_count(), 0);
            Transaction t(e);
            add(host, "wirt");
            add(g, "gast");
            add(g, "gast2");
            t.commit();
            // A guest table cannot be renamed like a file.
            QVERIFY_THROWS_EXCEPTION(DbError,
                                     e.rename_table(guest, tmp.filePath(QStringLiteral("x.db"))));
        }
        QVERIFY(!QFileInfo::exists(guest));
        Engine fresh;
        QCOMPARE(fresh.read_definition(path()).name, QStringLiteral("probe"));
        // Host and guest each keep their own three indexes; they have the same names but are
        // separate.
        QCOMPARE(fresh.indexes(path()).size(), 3);
        QCOMPARE(fresh.indexes(guest).size(), 3);
        QCOMPARE(fresh.indexes(guest).at(1).fields, QStringLiteral("Name;Zahl"));
        QVERIFY(fresh.check_table(path()).isEmpty());
        fresh.repair_indexes(guest);
        fresh.repair_indexes(path()); // the host's repair covers its guests too
        Cursor c(fresh);
        c.set_path(guest);
        c.open();
        // Under the Name index, "gast" sorts before "gast2", so last() gives the second.
        c.set_index_name(QStringLiteral("Name"));
        QCOMPARE(c.record_count(), 2);
        c.last();
        QCOMPARE(c.as_string(u"Name"), QStringLiteral("gast2"));
        c.close();
        // Deleting the guest removes only the guest; the host keeps its record and its definition.
        fresh.delete_table(guest);
        QVERIFY(!fresh.exists(guest));
        c.set_path(path());
        c.open();
        QCOMPARE(c.record_count(), 1);
        QCOMPARE(fresh.read_definition(path()).name, QStringLiteral("probe"));
    }

    // A file with several tables, none named as the file, is no table file of ours.
    void a_file_of_several_foreign_tables_is_refused() {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        // A file with two tables, neither of them named after the file, must not be read as a
        // table definition.
        QCOMPARE(
            sqlite3_exec(db, "CREATE TABLE a (x); CREATE TABLE b (y)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
        Engine e;
        try {
            e.read_definition(path());
            QFAIL("opened");
        } catch (const DbError& ex) {
            QVERIFY(ex.text().contains(QStringLiteral("ist keine Tabellendatei dieses Programms")));
        }
    }

    // Inside the transaction it was read in, a post does not write fields set to what the row
    // holds. A change since the edit, by another cursor or by another program between two
    // transactions, is overwritten as before: the value read is no longer what the row holds.
    void a_post_leaves_values_the_row_holds_only_while_nothing_changed_it() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}});
        Cursor c(e), other(e);
        for (Cursor* x : {&c, &other}) {
            x->set_path(path());
            x->open();
        }
        // Reads Zahl of the first stored record through the engine.
        auto stored = [&] { return read_columns(e, path(), {}, {"Zahl"}).front().front(); };
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        // Reads SQLite's data_version on a separate connection. The value changes when another
        // connection commits a write, so an unchanged value shows that the engine wrote nothing.
        auto data_version = [&] {
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &s, nullptr);
            sqlite3_step(s);
            const qint64 v = sqlite3_column_int64(s, 0);
            sqlite3_finalize(s);
            return v;
        };
        const qint64 before = data_version();
        {
            Transaction tx(e);
            // Both values set equal what the record holds, so the post needs no write.
            QVERIFY(c.edit());
            c.set_value(u"Zahl", 1);
            c.set_value(u"Name", QStringLiteral("Anna"));
            QVERIFY(c.post());
            tx.commit();
        }
        QCOMPARE(data_version(), before); // nothing was written
        {
            Transaction tx(e);
            QVERIFY(c.edit());
            // The other cursor changes Zahl to 5 after c has read the record, so c's value 1 now
            // differs from the row and is written.
            QVERIFY(other.edit());
            other.set_value(u"Zahl", 5);
            QVERIFY(other.post());
            c.set_value(u"Zahl", 1);
            QVERIFY(c.post());
            tx.commit();
        }
        QCOMPARE(stored(), QVariant(1));
        {
            Transaction tx(e);
            // c reads the record in one transaction, and a raw UPDATE then changes it to 7 before
            // c's post in the next transaction. The post still writes 1.
            QVERIFY(c.edit());
            tx.commit();
        }
        QCOMPARE(sqlite3_exec(db, "UPDATE probe SET Zahl = 7", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        {
            Transaction tx(e);
            c.set_value(u"Zahl", 1);
            QVERIFY(c.post());
            tx.commit();
        }
        QCOMPARE(stored(), QVariant(1));
        sqlite3_close(db);
    }

    void exclusive_open_keeps_other_programs_out() {
        Engine e;
        fill(e, {{"Anna", 1, {}, {}, {}}});
        Cursor c(e);
        c.set_path(path());
        c.open_exclusive();
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path()).constData(), &other,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // With a 50 ms busy timeout, the blocked read fails quickly with SQLITE_BUSY instead of
        // waiting.
        sqlite3_busy_timeout(other, 50);
        int rc = sqlite3_exec(other, "SELECT count(*) FROM probe", nullptr, nullptr, nullptr);
        QCOMPARE(rc, SQLITE_BUSY);
        c.close(); // the lock ends with the last cursor
        rc = sqlite3_exec(other, "SELECT count(*) FROM probe", nullptr, nullptr, nullptr);
        QCOMPARE(rc, SQLITE_OK);
        sqlite3_close(other);
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
