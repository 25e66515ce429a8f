// Opening the database as every command and every start does (`velunda-cli init`) on databases of
// 1,000, 10,000 and 40,000 trips (two stations and four receipts each), in alternating runs.
// Prints per size the median wall time and the peak memory of a run, and beside them the floor:
// the same program started to print its version, alternately.
//
//   bench_open [RUNS] [SIZES…]    defaults: 5 runs, 1000 10000 40000
//   VELUNDA_CLI=path/velunda-cli  the program to measure (default: this build's)
#include "bench_db.h"
#include "bench_run.h"
#include "raw_row.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

using namespace velunda;
using bench::run;
using bench::Run;

namespace {

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err);
        std::exit(1);
    }
}

// A database as a start creates it, then the trips written straight into its files.
void build(const QString& folder, int trips) {
    {
        ScriptedPort port;
        DataModule dm(port);
        bench::open_database(dm, folder);
    }
    sqlite3* db = bench::open_trip_files(folder);
    exec(db, "BEGIN");
    sqlite3_stmt *r = nullptr, *s = nullptr, *a = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO reise (Reise_ID, Mandant, Datum_von, Zeit_von, Datum_bis, "
                       "Zeit_bis, Startort, Bemerkung) VALUES (?,1,?,'07:30:00',?,'18:00:00',"
                       "'Köln','Besuch beim Kunden')",
                       -1, &r, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO reisestation (Reise_ID, ReiseStation_ID, Kunde, Reiseziel, "
                       "Land, Reiseanlass, Datum_von, Datum_bis, Entfernung) "
                       "VALUES (?,?,'Kunde','Ziel','D','Besuch',?,?,120)",
                       -1, &s, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ausgaben (Reise_ID, ReiseStation_ID, Typ, Datum, Name, "
                       "Betrag_bar, BetragEU_bar) VALUES (?,?,?,?,'Beleg',12.5,12.5)",
                       -1, &a, nullptr);
    int station = 0;
    for (int i = 0; i < trips; ++i) {
        const QByteArray von = QDate(2015, 1, 1).addDays(i % 3000).toString(Qt::ISODate).toUtf8();
        const QByteArray bis =
            QDate(2015, 1, 1).addDays(i % 3000 + 1).toString(Qt::ISODate).toUtf8();
        sqlite3_bind_int(r, 1, i + 1);
        sqlite3_bind_text(r, 2, von.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(r, 3, bis.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(r);
        sqlite3_reset(r);
        for (int k = 0; k < 2; ++k) {
            sqlite3_bind_int(s, 1, i + 1);
            sqlite3_bind_int(s, 2, ++station);
            sqlite3_bind_text(s, 3, (k ? bis : von).constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(s, 4, (k ? bis : von).constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
            for (int n = 0; n < 2; ++n) {
                sqlite3_bind_int(a, 1, i + 1);
                sqlite3_bind_int(a, 2, station);
                sqlite3_bind_int(a, 3, 10 * (1 + n));
                sqlite3_bind_text(a, 4, von.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_step(a);
                sqlite3_reset(a);
            }
        }
    }
    sqlite3_finalize(r);
    sqlite3_finalize(s);
    sqlite3_finalize(a);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 40000};
    QTemporaryDir tmp;
    // VELUNDA_CLI measures another build (an earlier one, for the figures before a change).
    const QString cli = qEnvironmentVariableIsSet("VELUNDA_CLI")
                            ? qEnvironmentVariable("VELUNDA_CLI")
                            : QStringLiteral(VELUNDA_BUILD_DIR) + QStringLiteral("/velunda-cli");
    std::vector<QString> folders;
    for (int n : sizes) {
        folders.push_back(tmp.filePath(QStringLiteral("db%1/db3").arg(n)));
        build(folders.back(), n);
        run({cli, QStringLiteral("--db"), folders.back(), QStringLiteral("init")}); // settled
    }
    // The floor: the same program started without opening anything (`version`), in turn.
    std::vector<std::vector<double>> ms(sizes.size());
    std::vector<double> floor_ms;
    std::vector<long> peak(sizes.size());
    long floor_peak = 0;
    const double load_before = bench::load_average();
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < sizes.size(); ++k) {
            const Run r = run({cli, QStringLiteral("--db"), folders[k], QStringLiteral("init")});
            ms[k].push_back(r.ms);
            peak[k] = std::max(peak[k], r.peak_kib);
            const Run f = run({cli, QStringLiteral("version")}, tmp.filePath("version.txt"));
            floor_ms.push_back(f.ms);
            floor_peak = std::max(floor_peak, f.peak_kib);
        }
    for (size_t k = 0; k < sizes.size(); ++k) {
        std::sort(ms[k].begin(), ms[k].end());
        std::printf("open %6d trips: median %7.1f ms (min %7.1f, max %7.1f), peak %5ld MiB\n",
                    sizes[k], ms[k][ms[k].size() / 2], ms[k].front(), ms[k].back(), peak[k] / 1024);
    }
    std::printf("floor (velunda-cli version): median %7.1f ms, peak %5ld MiB; load %.2f / %.2f\n",
                bench::median(floor_ms), floor_peak / 1024, load_before, bench::load_average());
    return 0;
}
