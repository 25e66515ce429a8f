// Table engine beside its floor, in alternating runs: a filtered cursor walk over every column
// of half the trips, and full trip rows appended in one transaction, each next to a plain
// prepared-statement loop on a file of the same table. Prints the median of each and the ratio.
//
//   bench_engine [PAIRS] [TRIPS]    defaults: 5 pairs, 110,000 trips (55,000 walked)
#include "cursor.h"
#include "raw_row.h"
#include "sqlite_util.h"
#include "table_definitions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using namespace velunda;

namespace {

// A value for every column of a trip, as a full record carries them.
QVariant sample(const FieldDef& f, int i) {
    // Each column type gets a value made from the row index i, so rows differ but repeat the same
    // on every run; for i = 5: Integer 6, Float 17.5, Logical false, Date 2020-01-06, Time 08:05.
    switch (f.type) {
    case FieldType::AutoInc:
        // AutoInc gets no value; both append loops skip these columns, so the table fills the key
        // itself.
        return {};
    case FieldType::Integer:
        // The "Mandant" column alternates 2 and 1 (i even gives 1), so the walk's filter Mandant =
        // 1 keeps half the rows: 55,000 of 110,000.
        return f.name == u"Mandant" ? 1 + i % 2 : i + 1;
    case FieldType::Float:
    case FieldType::Currency:
        // Cycles through 12.5 to 111.5, repeating every 100 rows.
        return 12.5 + i % 100;
    case FieldType::Logical:
        return i % 3 == 0;
    case FieldType::Date:
        // Dates cycle over 2000 days from 2020-01-01, so rows i and i + 2000 share a date.
        return QDate(2020, 1, 1).addDays(i % 2000);
    case FieldType::Time:
        // 08:00 plus i % 600 minutes, so times run from 08:00 to 17:59.
        return QTime(8, 0).addSecs(60 * (i % 600));
    case FieldType::DateTime:
        return QDateTime(QDate(2020, 1, 1).addDays(i % 2000), QTime(9, 30));
    case FieldType::String:
    case FieldType::Blob:
        // Text is "Text N" with N in 0..96, cut to the field size, or to 40 characters when the
        // size is 0 or less; a size of 6 turns "Text 42" into "Text 4".
        return QStringLiteral("Text %1").arg(i % 97).left(f.size > 0 ? f.size : 40);
    }
    // Reached only when the type holds a value the switch does not list.
    return {};
}

// Opens a cursor on the file, then times n rows, each appended, filled by column index and posted.
// Returns milliseconds. Opening is outside the timed span.
double cursor_append(Engine& e, const QString& path, int n) {
    Cursor c(e);
    c.set_path(path);
    c.open();
    // The column list comes from the opened cursor, so the loop sets the columns the cursor
    // reports.
    const TableDef& d = c.def();
    QElapsedTimer t;
    t.start();
    // One transaction around all n posts, as plain_append wraps its loop in BEGIN and COMMIT, so
    // each side pays one commit.
    Transaction tx(e);
    for (int i = 0; i < n; ++i) {
        c.append();
        for (int k = 0; k < d.fields.size(); ++k)
            if (d.fields[k].type != FieldType::AutoInc)
                c.set_value(k, sample(d.fields[k], i));
        c.post();
    }
    // The commit is inside the timed span, so the final write counts.
    tx.commit();
    return t.nsecsElapsed() / 1e6;
}

// The same rows through one prepared INSERT of every column.
double plain_append(const QString& path, int n) {
    // The floor takes its columns from the table definition, in the same order sample is asked for
    // them.
    const TableDef& d = table_def(Table::Reise);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // Makes the floor's commit wait on a full sync to disk.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QStringList cols, marks;
    for (const auto& f : d.fields)
        if (f.type != FieldType::AutoInc) {
            // Names are quoted so each is taken as an identifier exactly as written.
            cols << u'"' + f.name + u'"';
            marks << QStringLiteral("?");
        }
    const QByteArray sql = QStringLiteral("INSERT INTO reise (%1) VALUES (%2)")
                               .arg(cols.join(u','), marks.join(u','))
                               .toUtf8();
    QElapsedTimer t;
    // The timer covers BEGIN, prepare, the loop and COMMIT. Opening and building the SQL are
    // outside it.
    t.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    for (int i = 0; i < n; ++i) {
        // p is the 1-based parameter index. It advances only for columns that got a "?", matching
        // the order of marks above.
        int p = 1;
        for (const auto& f : d.fields) {
            if (f.type == FieldType::AutoInc)
                continue;
            const QVariant v = sample(f, i);
            // Numbers are bound as numbers and Logical as 0 or 1.
            switch (f.type) {
            case FieldType::Integer:
                sqlite3_bind_int(s, p, v.toInt());
                break;
            case FieldType::Float:
            case FieldType::Currency:
                sqlite3_bind_double(s, p, v.toDouble());
                break;
            case FieldType::Logical:
                sqlite3_bind_int(s, p, v.toBool());
                break;
            default: {
                // Date, Time, DateTime, String and Blob all go in as text: "2020-01-06",
                // "08:05:00", "2020-01-06 09:30:00".
                const QByteArray b =
                    (f.type == FieldType::Date   ? v.toDate().toString(Qt::ISODate)
                     : f.type == FieldType::Time ? v.toTime().toString(QStringLiteral("HH:mm:ss"))
                     : f.type == FieldType::DateTime
                         ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                         : v.toString())
                        .toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes. The copy is needed because b is
                // destroyed when this block ends, before the step.
                sqlite3_bind_text(s, p, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
            }
            ++p;
        }
        // Step, then reset, so the same statement runs again with the next row's bindings.
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read before closing, so closing the file is outside the measurement.
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

// The timer starts before the cursor opens, so opening, index choice and filter setup count, as
// plain_walk counts its open and prepare. sum gains one for each valid value. rows gets the number
// of rows visited.
double cursor_walk(Engine& e, const QString& path, double& sum, int& rows) {
    QElapsedTimer t;
    t.start();
    Cursor c(e);
    c.set_path(path);
    // The floor's ORDER BY Datum_von, Zeit_von, rowid gives its rows in a comparable order.
    c.set_index_name(QStringLiteral("Datum_von"));
    c.set_filter(QStringLiteral("Mandant = 1"));
    c.open();
    const int n = c.field_count();
    // rows is reset on each call, so after the loop in main it holds the last walk's count.
    rows = 0;
    for (c.first(); !c.eof(); c.next()) {
        for (int k = 0; k < n; ++k)
            sum += c.value(k).isValid() ? 1 : 0;
        ++rows;
    }
    return t.nsecsElapsed() / 1e6;
}

// Every column of each selected row into a value, as the cursor gives them.
double plain_walk(const QString& path, double& sum) {
    // The definition is used only for the number of columns handed to raw_row.
    const TableDef& d = table_def(Table::Reise);
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM reise WHERE Mandant = ? ORDER BY Datum_von, Zeit_von, rowid",
                       -1, &s, nullptr);
    // Binds 1 to the Mandant parameter, the same rows as the cursor's filter.
    sqlite3_bind_int(s, 1, 1);
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Each column of the current row becomes a QVariant, like the cursor's value().
        const QVector<QVariant> row = bench::raw_row(s, int(d.fields.size()));
        for (const QVariant& v : row)
            sum += v.isValid() ? 1 : 0;
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's order alone. With an even count it
// picks the upper middle: for 4 values, index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velunda::detail::configure_sqlite(); // the floors run with the program's SQLite settings
    // At least one pair. Trips is kept at 2 or more, so both Mandant values appear.
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int trips = argc > 2 ? std::max(2, atoi(argv[2])) : 110000;
    // The temporary folder and every file in it are removed when main returns.
    QTemporaryDir tmp;
    const QString walk_file = tmp.filePath(QStringLiteral("reise.db"));
    std::vector<double> ca, pa, cw, pw;
    {
        // The walk file is built once through the engine. Its Engine ends with the block, so each
        // timed walk opens with a fresh Engine.
        Engine e;
        e.create_table(walk_file, table_def(Table::Reise));
        cursor_append(e, walk_file, trips);
    }
    int rows = 0;
    double s1 = 0, s2 = 0;
    for (int i = 0; i < pairs; ++i) {
        // Appending into fresh files, program and floor in turn.
        const QString a = tmp.filePath(QStringLiteral("a%1/reise.db").arg(i));
        const QString b = tmp.filePath(QStringLiteral("b%1/reise.db").arg(i));
        QDir().mkpath(QFileInfo(a).path());
        QDir().mkpath(QFileInfo(b).path());
        {
            Engine e;
            e.create_table(a, table_def(Table::Reise));
            // Both files are created by the engine, so the floor inserts into the same schema the
            // program uses.
            e.create_table(b, table_def(Table::Reise));
            e.release_unused();
            ca.push_back(cursor_append(e, a, trips));
        }
        pa.push_back(plain_append(b, trips));
        // Removed after each pair, so disk use does not grow with the number of pairs.
        QFile::remove(a);
        QFile::remove(b);
        {
            Engine e;
            // Program walk first, then floor walk, in each pair. Both read the same file.
            cw.push_back(cursor_walk(e, walk_file, s1, rows));
        }
        pw.push_back(plain_walk(walk_file, s2));
    }
    // rows is the last walk's count. s1 and s2 are totals over all pairs.
    std::printf("%d pairs; %d of %d trips walked, %d columns (checks %.0f / %.0f)\n", pairs, rows,
                trips, int(table_def(Table::Reise).fields.size()), s1, s2);
    std::printf("walk, every column:  program %8.1f ms   floor %8.1f ms   ratio %.2f\n", median(cw),
                median(pw), median(cw) / median(pw));
    std::printf("append %d rows:  program %8.1f ms   floor %8.1f ms   ratio %.2f\n", trips,
                median(ca), median(pa), median(ca) / median(pa));
    return 0;
}
