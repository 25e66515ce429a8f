// Recalculation of 1,000 trips (three days, two stations, ten receipts each) through
// `velunda-cli recalc --all`, as a user would run it. Builds the database once in a fresh
// folder (the delivered rate sets included), then times whole runs of the command, each followed
// by its floor (reading every row of the trips, their stations and receipts and writing each
// trip row back, in one transaction), and prints min, median and max wall time, the time per
// trip, the floor's median and the largest peak memory of a run. Then the same run inside this
// process, the database opened beforehand (the recalculation alone, without starting the program
// and opening its files), each followed by the floor again.
//
//   bench_recalc [RUNS] [FOLDER] [TRIPS]   FOLDER (new or empty) keeps the database for other tools
//   VELUNDA_CLI=path/velunda-cli            the program to measure (default: this build's)
#include "base.h"
#include "bench_db.h"
#include "raw_row.h"
#include "recalc.h"
#include "sqlite_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace velunda;

namespace {

int kTrips = 1000;
const QDate kFirst(2023, 1, 2); // trip i starts on day i after this

void build(const QString& folder) {
    ScriptedPort port;
    DataModule dm(port);
    bench::open_database(dm, folder);
    dm.choose_last_user();
    Transaction tx(dm.engine);
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    Cursor& a = dm.T_Ausgaben2;
    int station_id = 0;
    const QDate first = kFirst;
    for (int i = 0; i < kTrips; ++i) {
        const QDate von = first.addDays(i);
        r.append();
        r.set_value(u"Reise_ID", i + 1);
        r.set_value(u"Mandant", 1);
        r.set_value(u"Datum_von", von);
        r.set_value(u"Zeit_von", QTime(7, 30));
        r.set_value(u"Datum_bis", von.addDays(2));
        r.set_value(u"Zeit_bis", QTime(18, 45));
        r.set_value(u"Fahrzeug_Typ", 1);
        r.set_value(u"Firmen_PKW", i % 3 == 0);
        r.set_value(u"Spesen_Prozent", 100);
        r.set_value(u"km_Prozent", 100.0);
        r.set_value(u"Vorschuss_EU", 50.0);
        r.post();
        for (int k = 0; k < 2; ++k) {
            s.append();
            s.set_value(u"Reise_ID", i + 1);
            s.set_value(u"ReiseStation_ID", ++station_id);
            s.set_value(u"Kunde", QStringLiteral("Kunde %1").arg(i % 50));
            s.set_value(u"Reiseziel", QStringLiteral("Ziel"));
            s.set_value(u"Land", k == 1 && i % 2 ? QStringLiteral("F") : QStringLiteral("D"));
            s.set_value(u"Reiseanlass", QStringLiteral("Besuch"));
            s.set_value(u"Datum_von", von.addDays(k == 0 ? 0 : 2));
            s.set_value(u"Datum_bis", von.addDays(k == 0 ? 1 : 2));
            s.set_value(u"Entfernung", 120 + k * 35);
            s.set_value(u"Mitfahrer_Zahl", k);
            s.set_value(u"Ue_Pauschale", k == 0 && i % 4 == 0);
            s.set_value(u"Anz_Frueh_Pausch", k);
            s.set_value(u"km_Pauschalex1_Limit", 0.0);
            s.post();
            for (int n = 0; n < 5; ++n) {
                const int typ = 10 * (1 + (n + k) % 6);
                const double amount = 10.5 + n * 7.25 + i % 13;
                a.append();
                a.set_value(u"Reise_ID", i + 1);
                a.set_value(u"ReiseStation_ID", station_id);
                a.set_value(u"Typ", typ);
                a.set_value(u"Datum", von.addDays(k * 2));
                a.set_value(u"Name", QStringLiteral("Beleg %1").arg(n));
                a.set_value(u"Waehrung", QStringLiteral("EUR"));
                a.set_value(u"Betrag_bar", n % 2 ? QVariant() : QVariant(amount));
                a.set_value(u"Betrag_Rech", n % 2 ? QVariant(amount) : QVariant());
                a.set_value(n % 2 ? u"BetragDM_Rech" : u"BetragDM_bar", amount);
                a.set_value(n % 2 ? u"BetragEU_Rech" : u"BetragEU_bar", amount);
                a.set_value(u"MwSt", 19.0);
                a.set_value(u"Anz_Ue_Frueh_Pausch", typ == 20 ? 1 : 0);
                a.set_value(u"EssenBetrag", typ == 20 ? 5.6 : 0.0);
                a.set_value(u"EssenBetrag_EU", typ == 20 ? 5.6 : 0.0);
                a.post();
            }
        }
    }
    tx.commit();
}

// Reads every column of every trip, station and receipt row and writes each trip row back.
double floor_run(const QString& folder) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = bench::open_trip_files(folder);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt *trips = nullptr, *stations = nullptr, *receipts = nullptr, *write = nullptr;
    sqlite3_prepare_v2(db, "SELECT rowid, Reise_ID, * FROM reise ORDER BY rowid", -1, &trips,
                       nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM reisestation WHERE Reise_ID = ?", -1, &stations, nullptr);
    sqlite3_prepare_v2(db, "SELECT * FROM ausgaben WHERE Reise_ID = ?", -1, &receipts, nullptr);
    sqlite3_prepare_v2(db, "UPDATE reise SET Spesen = ?, Auszahlungssumme = ? WHERE rowid = ?", -1,
                       &write, nullptr);
    double sum = 0;
    auto read_all = [&](sqlite3_stmt* s) {
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            if (sqlite3_column_type(s, i) == SQLITE_TEXT)
                sum += bench::column_text(s, i).size();
            else
                sum += sqlite3_column_double(s, i);
    };
    while (sqlite3_step(trips) == SQLITE_ROW) {
        read_all(trips);
        const int id = sqlite3_column_int(trips, 1);
        for (sqlite3_stmt* s : {stations, receipts}) {
            sqlite3_bind_int(s, 1, id);
            while (sqlite3_step(s) == SQLITE_ROW)
                read_all(s);
            sqlite3_reset(s);
        }
        sqlite3_bind_double(write, 1, sum);
        sqlite3_bind_double(write, 2, sum);
        sqlite3_bind_int64(write, 3, sqlite3_column_int64(trips, 0));
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    for (sqlite3_stmt* s : {trips, stations, receipts, write})
        sqlite3_finalize(s);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); // the program's run writes
    sqlite3_close(db);
    return t.nsecsElapsed() / 1e6;
}

// `recalc --all` inside this process on a database opened beforehand; the run alone is timed.
double in_process_run(const QString& folder, const QDateTime& now) {
    ScriptedPort port;
    DataModule dm(port);
    bench::open_database(dm, folder);
    dm.choose_last_user();
    Clock::set_fixed(now);
    QVector<int> trips;
    for (const QVariant& id : dm.T_Reise1.selection_values(u"Reise_ID"))
        trips << id.toInt();
    QElapsedTimer t;
    t.start();
    const int refused = recalc_trips(dm, dm.T_Reise1, trips);
    const double ms = t.nsecsElapsed() / 1e6;
    Clock::set_fixed({});
    if (refused != 0)
        QTextStream(stderr) << "bench_recalc: " << refused << " trips refused" << Qt::endl;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    velunda::detail::configure_sqlite(); // the floors run with the program's SQLite settings
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (argc > 3)
        kTrips = std::max(1, atoi(argv[3]));
    QTemporaryDir tmp;
    const QString folder =
        argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : tmp.filePath("db3");
    QTextStream out(stdout);
    if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // its trips would collide with the ones built now
        QTextStream(stderr) << "bench_recalc: " << folder << " is not empty; give a new folder."
                            << Qt::endl;
        return 2;
    }
    QElapsedTimer t;
    t.start();
    build(folder);
    out << "database of " << kTrips << " trips built in " << t.elapsed() << " ms: " << folder
        << Qt::endl;
    // VELUNDA_CLI measures another build (an earlier one, for the figures before a change).
    const QString cli = qEnvironmentVariableIsSet("VELUNDA_CLI")
                            ? qEnvironmentVariable("VELUNDA_CLI")
                            : QStringLiteral(VELUNDA_BUILD_DIR) + QStringLiteral("/velunda-cli");
    // "Now" a week after the last trip: no trip lies in the future, whatever their number.
    const QDate today = kFirst.addDays(std::max(kTrips + 7, 1155));
    const QString now = today.toString(u"dd.MM.yyyy") + QStringLiteral(" 10:00");
    const QStringList args{"--db", folder, "--now", now, "recalc", "--all"};
    std::vector<double> ms, floor_ms;
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        t.restart();
        p.start(cli, args);
        p.waitForFinished(-1);
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (p.exitCode() != 0) {
            out << "velunda-cli failed: " << p.readAllStandardError() << Qt::endl;
            return 1;
        }
        floor_ms.push_back(floor_run(folder));
    }
    std::vector<double> ratio;
    for (size_t i = 0; i < ms.size(); ++i)
        ratio.push_back(ms[i] / floor_ms[i]);
    std::sort(ms.begin(), ms.end());
    std::sort(floor_ms.begin(), floor_ms.end());
    std::sort(ratio.begin(), ratio.end());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    out << "velunda-cli recalc --all, " << runs << " runs: min " << ms.front() << " ms, median "
        << ms[ms.size() / 2] << " ms, max " << ms.back() << " ms; peak memory "
        << usage.ru_maxrss / 1024 << " MiB" << Qt::endl;
    out << "per trip " << ms[ms.size() / 2] / kTrips << " ms; floor (read all, write trips) median "
        << floor_ms[floor_ms.size() / 2] << " ms; median ratio of the pairs "
        << ratio[ratio.size() / 2] << "; load " << load[0] << Qt::endl;
    std::vector<double> inside, inside_floor, inside_ratio;
    for (int i = 0; i < runs; ++i) {
        inside.push_back(in_process_run(folder, QDateTime(today, QTime(10, 0))));
        inside_floor.push_back(floor_run(folder));
        inside_ratio.push_back(inside.back() / inside_floor.back());
    }
    for (auto* v : {&inside, &inside_floor, &inside_ratio})
        std::sort(v->begin(), v->end());
    getloadavg(load, 3);
    out << "in this process, the database open: median " << inside[inside.size() / 2] << " ms (min "
        << inside.front() << ", max " << inside.back() << "); floor median "
        << inside_floor[inside_floor.size() / 2] << " ms; median ratio of the pairs "
        << inside_ratio[inside_ratio.size() / 2] << "; load " << load[0] << Qt::endl;
    return 0;
}
