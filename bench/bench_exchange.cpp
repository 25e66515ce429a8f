// Export and import of a large database: 10,000 trips, 30,000 stations, 100,000 receipts.
//
//   bench_exchange prepare DIR      builds the database in DIR/db3
//   bench_exchange export DIR FILE  writes the export file of every trip (timed)
//   bench_exchange import DIR FILE  imports FILE into a new database in DIR/db3 (timed)
//   bench_exchange floor DIR SRC    the floor: the rows of SRC/db3 inserted into DIR/db3 with
//                                   plain prepared INSERTs in one transaction (timed)
//   bench_exchange pairs DIR [N]    N pairs (default 5) of import and floor, alternating, each a
//                                   process of its own on a fresh copy of a new database; prints
//                                   medians, the ratio, peak memory and the load average
//
// BENCH_TRIPS makes every step smaller (for a profile).

#include "base.h"
#include "bench_run.h"
#include "calc.h"
#include "datamodule.h"
#include "selection.h"
#include "sqlite_util.h"
#include "trip_export.h"
#include "trip_import.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <cstdio>
#include <sqlite3.h>

using namespace velunda;

namespace {

// BENCH_TRIPS makes it smaller for a profile (receipts ten per trip, as in the full size).
int kTrips = 10000, kReceipts = 100000;
// With 10,000 trips this gives 30,000 stations, numbered 1 to 30,000.
constexpr int kStationsPerTrip = 3;

// Prints every message's caption and text to stderr and answers Ok, and drops status text, so no
// step waits on a user.
class QuietPort : public UserPort {
public:
    Answer message(const QString& caption, const QString& text, Buttons) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return Answer::Ok;
    }
    void status(const QString&) override {}
};

// The database must be open before choose_last_user and the calc rules are installed. The database
// and backup live in db3 and backup3 under dir.
std::unique_ptr<DataModule> open(QuietPort& port, const QString& dir) {
    auto dm = std::make_unique<DataModule>(port);
    dm->folders = default_folders(dir);
    dm->folders.database = dir + QStringLiteral("/db3");
    dm->folders.backup = dir + QStringLiteral("/backup3");
    dm->open_database(0);
    dm->choose_last_user();
    install_calc_rules(*dm);
    return dm;
}

// Appends one rate set for "D". Every flat-rate field and its _EU twin get 14.0, and the
// conversion fields get 1.0. Both prepare and run_import call it, so the source and the imported
// database have the same rates.
void add_rate_set(DataModule& dm) {
    Cursor& c = dm.T_Spesen1;
    EventsOff off(c);
    c.append();
    c.set_value(u"Land_kurz", QStringLiteral("D"));
    c.set_value(u"Land", QStringLiteral("Deutschland"));
    c.set_value(u"Gueltig_von", QDate(2000, 1, 1));
    c.set_value(u"Waehrung", QStringLiteral("EUR"));
    c.set_value(u"MwSt", 19.0);
    c.set_value(u"MwStHotel", 7.0);
    // Each of the 12 names sets two columns, the name and name + "_EU": 24 values.
    for (const char* f : {"bis_10", "bis_12", "bis_14", "bis_24", "ab_24", "Ue_Pauschale",
                          "km_Pauschale1", "km_Pauschale2", "km_Pauschale11", "km_Pauschale21",
                          "Mitfahrer_Pauschale1", "Mitfahrer_Pauschale2"}) {
        c.set_value(QString::fromLatin1(f), 14.0);
        c.set_value(QString::fromLatin1(f) + QStringLiteral("_EU"), 14.0);
    }
    for (const char* f : {"Umrech_kurs", "Umrech_kurs_EU", "km_Pauschalex1_Limit"})
        c.set_value(QString::fromLatin1(f), 1.0);
    c.post();
}

// Builds the source database: the user's names, then every trip, station and receipt in one timed
// transaction, then the user's counters.
int prepare(const QString& dir) {
    QuietPort port;
    auto dm = open(port, dir);
    add_rate_set(*dm);
    Cursor& u = dm->T_Stamm1;
    u.edit();
    u.set_value(u"Vorname", QStringLiteral("Anna"));
    u.set_value(u"Name", QStringLiteral("Bench"));
    u.post();
    QElapsedTimer t;
    t.start();
    // One transaction around all inserts. It is committed only after the counters are written.
    Transaction tx(dm->engine);
    Cursor& r = dm->T_Reise2;
    Cursor& s = dm->T_ReiseStation2;
    Cursor& a = dm->T_Ausgaben2;
    int receipts = 0;
    const QDate start(2025, 1, 1);
    for (int i = 0; i < kTrips; ++i) {
        // Days cycle over 700 days from 2025-01-01. Each trip runs from day to day + 2.
        const QDate day = start.addDays(i % 700);
        r.append();
        r.set_value(u"Reise_ID", i + 1);
        r.set_value(u"Mandant", 1);
        r.set_value(u"Datum_von", day);
        r.set_value(u"Zeit_von", QTime(8, 0));
        r.set_value(u"Datum_bis", day.addDays(2));
        r.set_value(u"Zeit_bis", QTime(18, 30));
        r.set_value(u"Startort", QStringLiteral("Büro"));
        // Bemerkung holds a "|" and a CR LF line break, so these characters are in the exported
        // data.
        r.set_value(u"Bemerkung", QStringLiteral("Messe | Halle %1\r\nzweite Zeile").arg(i));
        r.set_value(u"Spesen_EU", 28.0);
        r.set_value(u"Auszahlungssumme_EU", 123.45);
        r.post();
        for (int k = 0; k < kStationsPerTrip; ++k) {
            // Trip i, stop k gets id i * 3 + k + 1: trip 0 gets 1, 2, 3 and trip 1 gets 4, 5, 6.
            const int station = i * kStationsPerTrip + k + 1;
            s.append();
            s.set_value(u"Reise_ID", i + 1);
            s.set_value(u"ReiseStation_ID", station);
            s.set_value(u"Kunde", QStringLiteral("Kunde %1").arg(station % 50));
            s.set_value(u"Reiseziel", QStringLiteral("München"));
            s.set_value(u"Land", QStringLiteral("D"));
            s.set_value(u"Reiseanlass", QStringLiteral("Montage"));
            s.set_value(u"Datum_von", day.addDays(k));
            s.set_value(u"Datum_bis", day.addDays(k));
            s.set_value(u"km_Pauschalex1_Limit", 0.0);
            s.post();
            // 100,000 receipts over 30,000 stations: three or four each.
            const int here = kReceipts / (kTrips * kStationsPerTrip) +
                             (station % 3 == 0 && receipts < kReceipts ? 1 : 0);
            // The receipts < kReceipts test caps the total even if the per-station counts would
            // overshoot.
            for (int n = 0; n < here && receipts < kReceipts; ++n, ++receipts) {
                a.append();
                a.set_value(u"Reise_ID", i + 1);
                a.set_value(u"ReiseStation_ID", station);
                // With at most four receipts per station, only the types 10, 20, 30 and 40 occur.
                a.set_value(u"Typ", 10 * (1 + n % 6));
                a.set_value(u"Datum", day.addDays(k));
                a.set_value(u"Name", QStringLiteral("Beleg %1").arg(receipts));
                a.set_value(u"Waehrung", QStringLiteral("EUR"));
                a.set_value(u"Betrag_bar", 10.0 + receipts % 90);
                a.set_value(u"MwSt", 19.0);
                a.set_value(u"BetragEU_bar", 10.0 + receipts % 90);
                a.set_value(u"BetragDM_bar", 10.0 + receipts % 90);
                a.set_value(u"Umrech_kurs", 1.0);
                a.set_value(u"Umrech_kurs_EU", 1.0);
                a.post();
            }
        }
    }
    // Counters as the program keeps them.
    u.edit();
    // Counters are set to the highest trip and station ids written above.
    u.set_value(u"Reise_ID", kTrips);
    u.set_value(u"ReiseStation_ID", kTrips * kStationsPerTrip);
    u.post();
    tx.commit();
    std::printf("prepared %d trips, %d stations, %d receipts in %.2f s\n", kTrips,
                kTrips * kStationsPerTrip, receipts, t.elapsed() / 1000.0);
    return 0;
}

// The selection runs from 2020 to 2030, which covers every prepared trip (2025-01-01 plus at most
// 701 days). Building the filter is inside the timed span.
int run_export(const QString& dir, const QString& file) {
    QuietPort port;
    auto dm = open(port, dir);
    QElapsedTimer t;
    t.start();
    Selection s;
    s.from = QDate(2020, 1, 1);
    s.to = QDate(2030, 12, 31);
    const SelectionFilter f = build_selection_filter(*dm, dm->current_user, s);
    const bool ok =
        exportiere_reisen(*dm, file, {f.filter, format_date(s.from), format_date(s.to)});
    std::printf("export: %.2f s\n", t.elapsed() / 1000.0);
    // Exit code 1 tells run_pairs, or a script, that the export failed.
    return ok ? 0 : 1;
}

// Gets the same rate set as prepare before timing starts, then times only the import of FILE.
int run_import(const QString& dir, const QString& file) {
    QuietPort port;
    auto dm = open(port, dir);
    add_rate_set(*dm);
    QElapsedTimer t;
    t.start();
    ImportView view;
    view.assign_to_current_user = true;
    const ImportResult r = importiere_reisen(*dm, file, ImportPass::Import, view);
    // Prints "import: N trips in X s", the form seconds() reads back in the parent.
    std::printf("import: %d trips in %.3f s\n", r.imported, t.nsecsElapsed() / 1e9);
    return r.outcome == ImportResult::Outcome::Imported ? 0 : 1;
}

// The trip, station and receipt rows of a database, every column but the record key.
struct Rows {
    // insert names every column but column 0. rows holds one value per named column, copied with
    // sqlite3_value_dup, so the values outlive the source statement and connection.
    QByteArray insert;
    std::vector<std::vector<sqlite3_value*>> rows;
};

// Reads the three tables in order: trips, then stations, then receipts. Each table's rows come out
// by rowid and are paired with an INSERT for the target schema of the same name.
std::vector<Rows> read_rows(sqlite3* src) {
    std::vector<Rows> out;
    for (const char* t : {"reise", "reisestation", "ausgaben"}) {
        Rows r;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(src, QByteArray("SELECT * FROM ") + t + " ORDER BY rowid", -1, &s,
                           nullptr);
        QStringList cols, marks;
        for (int i = 1; i < sqlite3_column_count(s); ++i) { // 0 is auton
            cols << QStringLiteral("\"%1\"").arg(QString::fromUtf8(sqlite3_column_name(s, i)));
            marks << QStringLiteral("?");
        }
        // Schema and table share the name (for example reise.reise), matching the ATTACH aliases
        // of open_trip_files.
        r.insert = QStringLiteral("INSERT INTO %1.%1 (%2) VALUES (%3)")
                       .arg(QString::fromLatin1(t), cols.join(u','), marks.join(u','))
                       .toUtf8();
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<sqlite3_value*> row;
            for (int i = 1; i < sqlite3_column_count(s); ++i)
                row.push_back(sqlite3_value_dup(sqlite3_column_value(s, i)));
            r.rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        out.push_back(std::move(r));
    }
    return out;
}

sqlite3* open_trip_files(const QString& folder) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    for (const char* t : {"reise", "reisestation", "ausgaben"}) {
        const QByteArray sql =
            QStringLiteral("ATTACH '%1/%2.db' AS %2").arg(folder, QString::fromLatin1(t)).toUtf8();
        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, QByteArray("PRAGMA ") + t + ".synchronous=FULL", nullptr, nullptr,
                     nullptr);
    }
    return db;
}

// All source rows are read and the source closed before the timer starts, so only the inserts and
// commit are timed.
int run_floor(const QString& dir, const QString& src_dir) {
    sqlite3* src = open_trip_files(src_dir + QStringLiteral("/db3"));
    const std::vector<Rows> tables = read_rows(src);
    sqlite3_close(src);
    sqlite3* db = open_trip_files(dir + QStringLiteral("/db3"));
    QElapsedTimer t;
    t.start();
    // BEGIN IMMEDIATE takes the write lock at once, so no insert has to wait for it later.
    bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    size_t n = 0;
    for (const Rows& r : tables) {
        sqlite3_stmt* s = nullptr;
        // ok turns false at the first failure. After that, no statement is prepared or stepped and
        // COMMIT is not run. The error message is printed after the timing.
        ok = ok && sqlite3_prepare_v2(db, r.insert.constData(), -1, &s, nullptr) == SQLITE_OK;
        for (const auto& row : r.rows) {
            for (size_t i = 0; ok && i < row.size(); ++i)
                sqlite3_bind_value(s, int(i + 1), row[i]);
            ok = ok && sqlite3_step(s) == SQLITE_DONE;
            // Reset lets the statement run again. Each row rebinds every parameter.
            sqlite3_reset(s);
            ++n;
        }
        sqlite3_finalize(s);
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Prints "floor: N rows in X s", the form seconds() reads back.
    std::printf("floor: %zu rows in %.3f s\n", n, t.nsecsElapsed() / 1e9);
    if (!ok)
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok ? 0 : 1;
}

// Removes the target first, so no file from an earlier run survives. Only the top-level files are
// copied.
void copy_folder(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), to + u'/' + f.fileName());
}

// The seconds a child printed after "LABEL: … in".
double seconds(const QByteArray& out) {
    // Takes the last " in " and parses the word after it: "import: 10000 trips in 1.234 s" gives
    // 1.234. With no " in " it gives -1.
    const int at = out.lastIndexOf(" in ");
    return at < 0 ? -1 : out.mid(at + 4).split(' ').value(0).toDouble();
}

int run_pairs(const QString& dir, int pairs) {
    // Each step runs as a child process of this same program, so every timing and peak covers one
    // process.
    const QString self = QCoreApplication::applicationFilePath();
    const QString src = dir + QStringLiteral("/src"), file = dir + QStringLiteral("/all.rdt");
    // Prepare and export run only when all.rdt is missing, so later calls reuse the source and its
    // export file.
    if (!QFile::exists(file)) {
        bench::run({self, QStringLiteral("prepare"), src});
        bench::run({self, QStringLiteral("export"), src, file});
    }
    // A new database as the first start leaves it, copied afresh for every run.
    const QString empty = dir + QStringLiteral("/empty");
    // The module is opened once in a cleared folder and destroyed at the end of the block, leaving
    // the files of a new database in empty/db3.
    QDir(empty).removeRecursively();
    {
        QuietPort port;
        open(port, empty);
    }
    const QString log = dir + QStringLiteral("/out.txt");
    // The load average is printed before and after, so a busy machine shows in the figures.
    const double load_before = bench::load_average();
    std::vector<double> imp, flo, imp_wall, flo_wall;
    long imp_peak = 0, flo_peak = 0;
    for (int i = 0; i < pairs; ++i) {
        const QString a = dir + QStringLiteral("/a");
        // Copied afresh before each child, so import and floor both start from the same new
        // database.
        copy_folder(empty + QStringLiteral("/db3"), a + QStringLiteral("/db3"));
        const bench::Run ri = bench::run({self, QStringLiteral("import"), a, file}, log);
        // The child's own figure leaves out process start. ri.ms is the wall time of the whole
        // process.
        imp.push_back(seconds(ri.out));
        imp_wall.push_back(ri.ms / 1000);
        imp_peak = std::max(imp_peak, ri.peak_kib);
        copy_folder(empty + QStringLiteral("/db3"), a + QStringLiteral("/db3"));
        const bench::Run rf = bench::run({self, QStringLiteral("floor"), a, src}, log);
        flo.push_back(seconds(rf.out));
        flo_wall.push_back(rf.ms / 1000);
        flo_peak = std::max(flo_peak, rf.peak_kib);
        std::printf("pair %d: import %.3f s, floor %.3f s\n", i + 1, imp.back(), flo.back());
    }
    std::vector<double> ratio;
    for (int i = 0; i < pairs; ++i)
        ratio.push_back(imp[i] / flo[i]);
    std::printf("import of %d trips, %d pairs: median %.3f s (process %.3f s, peak %ld MiB); "
                "floor median %.3f s (process %.3f s, peak %ld MiB); median ratio %.2f; "
                "load %.2f / %.2f\n",
                kTrips, pairs, bench::median(imp), bench::median(imp_wall), imp_peak / 1024,
                bench::median(flo), bench::median(flo_wall), flo_peak / 1024, bench::median(ratio),
                load_before, bench::load_average());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velunda::detail::configure_sqlite(); // the floors run with the program's SQLite settings
    if (qEnvironmentVariableIsSet("BENCH_TRIPS")) {
        // BENCH_TRIPS is at least 1. Receipts stay at ten per trip.
        kTrips = std::max(1, qEnvironmentVariableIntValue("BENCH_TRIPS"));
        kReceipts = 10 * kTrips;
    }
    // Fixes the program's clock at one instant in every process, so results do not depend on the
    // day of the run.
    Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    const QStringList args = app.arguments().mid(1);
    // Each command is chosen by its name and an exact argument count. Anything else falls through
    // to the usage text.
    if (args.size() == 2 && args[0] == u"prepare")
        return prepare(args[1]);
    if (args.size() == 3 && args[0] == u"export")
        return run_export(args[1], args[2]);
    if (args.size() == 3 && args[0] == u"import")
        return run_import(args[1], args[2]);
    if (args.size() == 3 && args[0] == u"floor")
        return run_floor(args[1], args[2]);
    if (args.size() >= 2 && args[0] == u"pairs")
        return run_pairs(args[1], args.size() > 2 ? std::max(1, args[2].toInt()) : 5);
    std::fprintf(stderr, "usage: bench_exchange prepare DIR | export DIR FILE | import DIR FILE | "
                         "floor DIR SRC | pairs DIR [N]\n");
    // Exit code 2 marks wrong arguments, apart from the 1 of a failed step.
    return 2;
}
