// Table engine speed: walking a filtered cursor over 100,000 trips and appending 10,000 records
// in one bulk operation, each next to a plain prepared-statement loop on the same SQLite file.
// Usage: bench_store [folder]   (default: a temporary folder)

#include "cursor.h"
#include "raw_row.h"
#include "sqlite_util.h"
#include "table_definitions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using namespace velunda;

namespace {

// Both files first get kTrips rows, untimed. Only the later kAppend rows and the walk are timed.
constexpr int kTrips = 100000;
constexpr int kAppend = 10000;

// Ids run from first_id to first_id + n - 1. Mandant alternates 1, 2, 1, 2, so half of each batch
// has Mandant 1, and Datum_von cycles through 2,000 days from 2020-01-01.
void fill(Cursor& c, int n, int first_id) {
    for (int i = 0; i < n; ++i) {
        c.append();
        c.set_value(u"Reise_ID", first_id + i);
        c.set_value(u"Mandant", 1 + i % 2);
        c.set_value(u"Datum_von", QDate(2020, 1, 1).addDays(i % 2000));
        c.set_value(u"Zeit_von", QTime(8, 0));
        c.set_value(u"Startort", QStringLiteral("Köln"));
        c.set_value(u"Spesen", 28.0);
        c.set_value(u"Auszahlungssumme", 123.45);
        c.set_value(u"Privat", false);
        c.post();
    }
}

// Inserts the same values as fill, with dates and times as text and Privat as 0, inside one
// BEGIN/COMMIT.
double raw_append(sqlite3* db, int n, int first_id) {
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO reise (Reise_ID, Mandant, Datum_von, Zeit_von, Startort, Spesen, "
        "Auszahlungssumme, Privat) VALUES (?,?,?,?,?,?,?,?)",
        -1, &s, nullptr);
    for (int i = 0; i < n; ++i) {
        // The date buffer is rebuilt on each pass, so it is bound with SQLITE_TRANSIENT. The
        // string literals live for the whole program and are bound as SQLITE_STATIC.
        const QByteArray date = QDate(2020, 1, 1).addDays(i % 2000).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_int(s, 1, first_id + i);
        sqlite3_bind_int(s, 2, 1 + i % 2);
        sqlite3_bind_text(s, 3, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, "08:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 5, "Köln", -1, SQLITE_STATIC);
        sqlite3_bind_double(s, 6, 28.0);
        sqlite3_bind_double(s, 7, 123.45);
        sqlite3_bind_int(s, 8, 0);
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return t.nsecsElapsed() / 1e6;
}

// Reads every column of each selected row, as the cursor does.
double raw_walk(sqlite3* db, double& sum) {
    // Uses the same filter (Mandant = 1) as the cursor walk, in the order Datum_von, Zeit_von,
    // rowid. raw_row reads as many columns as the Reise table definition has fields. The sum is
    // printed beside the cursor's sum so the two walks can be set side by side.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM reise WHERE Mandant = ? ORDER BY Datum_von, Zeit_von, rowid",
                       -1, &s, nullptr);
    sqlite3_bind_int(s, 1, 1);
    const TableDef& d = table_def(Table::Reise);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QVector<QVariant> row = bench::raw_row(s, int(d.fields.size()));
        sum += row[47 - 1].toDouble();
    }
    sqlite3_finalize(s);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velunda::detail::configure_sqlite(); // the floors run with the program's SQLite settings
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    const QString path = dir + QStringLiteral("/reise.db");
    const QString raw_path = dir + QStringLiteral("/reise_raw.db");
    QFile::remove(path);
    QFile::remove(raw_path);

    // Two files from the same table definition: the engine and cursor work on reise.db, while the
    // plain statements get reise_raw.db to themselves.
    Engine e;
    e.create_table(path, table_def(Table::Reise));
    e.create_table(raw_path, table_def(Table::Reise));
    Cursor c(e);
    c.set_path(path);
    c.open();
    {
        Transaction tx(e);
        fill(c, kTrips, 1);
        tx.commit();
    }

    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(raw_path).constData(), &db);
    raw_append(db, kTrips, 1);

    // Appending 10,000 records in one bulk operation.
    QElapsedTimer t;
    // The timed interval includes creating the Transaction and its commit.
    t.start();
    {
        Transaction tx(e);
        fill(c, kAppend, kTrips + 1);
        tx.commit();
    }
    const double cursor_append = t.nsecsElapsed() / 1e6;
    // Adds the same ids, kTrips + 1 to kTrips + kAppend, to the plain file.
    const double plain_append = raw_append(db, kAppend, kTrips + 1);

    // Walking a filtered cursor (half of the trips) in date order.
    c.set_index_name(QStringLiteral("Datum_von"));
    // The timer starts after set_index_name, so switching the index is not timed, but setting the
    // filter is.
    t.restart();
    c.set_filter(QStringLiteral("Mandant = 1"));
    double sum = 0;
    int rows = 0;
    for (c.first(); !c.eof(); c.next()) {
        sum += c.as_float(u"Auszahlungssumme");
        ++rows;
    }
    const double cursor_walk = t.nsecsElapsed() / 1e6;
    double raw_sum = 0;
    const double plain_walk = raw_walk(db, raw_sum);
    sqlite3_close(db);

    // The 100,000 rows plus the 10,000 appended ones each hold half Mandant 1, so both walks
    // should count 50,000 + 5,000 = 55,000 rows.
    std::printf("rows walked: %d (sums %.2f / %.2f)\n", rows, sum, raw_sum);
    // A ratio above 1 means the cursor took longer than the plain loop.
    std::printf("walk filtered cursor:   %8.1f ms   plain statement loop: %8.1f ms   ratio %.2f\n",
                cursor_walk, plain_walk, cursor_walk / plain_walk);
    std::printf("append 10,000 (bulk):   %8.1f ms   plain statement loop: %8.1f ms   ratio %.2f\n",
                cursor_append, plain_append, cursor_append / plain_append);
    return 0;
}
