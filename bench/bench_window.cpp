// Main window with 5,000 trips: time from start to a usable window, beside its floor (a plain Qt
// window with the first trip's fields, its stations and receipts read by plain SQLite) in
// alternating pairs, and time to move from one trip to the next with its stations and receipts
// shown. Prints its figures.
#include "base.h"
#include "datamodule.h"
#include "expense_area.h"
#include "main_window.h"
#include "raw_row.h"
#include "userport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

using namespace velunda;

namespace {

// Fills a new database with trips numbered 1 to trips, two stations each and five receipts per
// station. For 5,000 trips that gives 10,000 stations and 50,000 receipts, the figures main
// prints.
void make_database(const QString& program_dir, const QString& db_dir, int trips) {
    ScriptedPort port;
    DataModule dm(port);
    dm.folders = default_folders(program_dir);
    dm.folders.database = db_dir;
    dm.open_database(0);
    dm.choose_last_user();
    // The user record is posted before the transaction begins, so it is not part of it.
    Cursor& u = dm.T_Stamm1;
    u.edit();
    u.set_value(u"Name", QStringLiteral("Muster"));
    u.set_value(u"Vorname", QStringLiteral("Erika"));
    u.set_value(u"PKW", QStringLiteral("Golf"));
    u.set_value(u"PKW_KZ", QStringLiteral("M-EM 42"));
    u.post();
    Cursor& r = dm.T_Reise2;
    Cursor& s = dm.T_ReiseStation2;
    Cursor& a = dm.T_Ausgaben2;
    EventsOff o1(r), o2(s), o3(a);
    Transaction t(dm.engine);
    int station = 0;
    const QDate base(2010, 1, 4);
    for (int i = 1; i <= trips; ++i) {
        // Trip i starts on base plus i days and ends two days later. Station 0 covers the start
        // day and the next one; station 1 lies only on the end day.
        const QDate von = base.addDays(i), bis = von.addDays(2);
        r.append();
        r.set_value(u"Reise_ID", i);
        r.set_value(u"Mandant", 1);
        r.set_value(u"Datum_von", von);
        r.set_value(u"Datum_bis", bis);
        r.set_value(u"Zeit_von", QTime(8, 0));
        r.set_value(u"Zeit_bis", QTime(17, 0));
        r.set_value(u"PKW", QStringLiteral("Golf M-EM 42"));
        r.set_value(u"Startort", QStringLiteral("München"));
        r.set_value(u"Auszahlungssumme_EU", 123.45);
        r.set_value(u"Summe_EU_Hotel_bar", 89.0);
        r.post();
        for (int k = 0; k < 2; ++k) {
            ++station;
            s.append();
            s.set_value(u"Reise_ID", i);
            s.set_value(u"ReiseStation_ID", station);
            s.set_value(u"Datum_von", k == 0 ? von : bis);
            s.set_value(u"Datum_bis", k == 0 ? von.addDays(1) : bis);
            s.set_value(u"Kunde", QStringLiteral("Kunde %1").arg(i % 50));
            s.set_value(u"Reiseziel", QStringLiteral("Ort %1").arg(i % 30));
            s.set_value(u"Land", QStringLiteral("D"));
            s.set_value(u"Reiseanlass", QStringLiteral("Kundenbesuch"));
            s.set_value(u"Entfernung", 120);
            s.set_value(u"km_Pauschalex1_Limit", 20.0);
            s.post();
            // Type 60 appears twice, so each station gets two receipts of that type. Amounts are
            // 10 + typ: 20, 30, 40, 70 and 70.
            for (int typ : {10, 20, 30, 60, 60}) {
                a.append();
                a.set_value(u"Reise_ID", i);
                a.set_value(u"ReiseStation_ID", station);
                a.set_value(u"Typ", typ);
                a.set_value(u"Name", QStringLiteral("Beleg"));
                a.set_value(u"Datum", von);
                a.set_value(u"Betrag_bar", 10.0 + typ);
                a.set_value(u"BetragEU_bar", 10.0 + typ);
                a.post();
            }
        }
    }
    t.commit();
    dm.repair_counters();
}

// Start to a usable main window, its deferred pass included; in ms.
double program_start(const QString& program_dir, const QString& db) {
    ScriptedPort port;
    QElapsedTimer t;
    // The timer starts before the DataModule is constructed, so building the data module and the
    // window is part of the figure. Destroying them afterwards is not.
    t.start();
    auto dm = std::make_unique<DataModule>(port);
    auto w = std::make_unique<MainWindow>(*dm, port, program_dir, db);
    w->synchronous_start();
    // startup_finished is set by the deferred pass. The loop waits up to 50 ms per call for events
    // until it is set, and one more processEvents then handles what is still queued.
    while (!dm->startup_finished)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    w.reset();
    dm.reset();
    return ms;
}

// The floor: a plain window filled from SQLite with what the main window shows first (the trip
// count, the first trip's fields, its stations and its receipts), shown and painted; in ms.
double floor_start(const QString& db) {
    QElapsedTimer t;
    t.start();
    // Opened read-only. With the database built here, the count is 5,000 and the first trip by
    // Reise_ID is trip 1.
    sqlite3* c = bench::open_trip_files(db, SQLITE_OPEN_READONLY);
    auto text = bench::column_text;
    QMainWindow w;
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(c, "SELECT count(*) FROM reise WHERE Mandant = 1", -1, &s, nullptr);
    sqlite3_step(s);
    form->addRow(QStringLiteral("Reisen"), new QLabel(QString::number(sqlite3_column_int(s, 0))));
    sqlite3_finalize(s);
    sqlite3_prepare_v2(c, "SELECT * FROM reise WHERE Mandant = 1 ORDER BY Reise_ID LIMIT 1", -1, &s,
                       nullptr);
    // If no trip row comes back, trip stays 0 and the station and receipt queries are bound to 0.
    int trip = 0;
    if (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            form->addRow(QString::fromUtf8(sqlite3_column_name(s, i)), new QLineEdit(text(s, i)));
            if (qstrcmp(sqlite3_column_name(s, i), "Reise_ID") == 0)
                trip = sqlite3_column_int(s, i);
        }
    sqlite3_finalize(s);
    for (const char* sql : {"SELECT * FROM reisestation WHERE Reise_ID = ?",
                            "SELECT * FROM ausgaben WHERE Reise_ID = ?"}) {
        sqlite3_prepare_v2(c, sql, -1, &s, nullptr);
        sqlite3_bind_int(s, 1, trip);
        // The column count of a prepared statement is known before stepping, so the grid gets its
        // columns before any row is read.
        auto* grid = new QTableWidget(0, sqlite3_column_count(s));
        while (sqlite3_step(s) == SQLITE_ROW) {
            const int row = grid->rowCount();
            grid->insertRow(row);
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                grid->setItem(row, i, new QTableWidgetItem(text(s, i)));
        }
        sqlite3_finalize(s);
        layout->addWidget(grid);
    }
    sqlite3_close(c);
    w.setCentralWidget(central);
    w.resize(1366, 768);
    w.show();
    // repaint() paints right away, and processEvents then handles what showing the window queued,
    // so the painting falls inside the timed interval.
    w.repaint();
    QApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

// Upper middle for even counts; the vector must not be empty. The callers pass 5 or 500 figures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(de());
    QTemporaryDir tmp;
    // Points ALLUSERSPROFILE into the temporary folder for this process and everything it runs.
    qputenv("ALLUSERSPROFILE", (tmp.path() + QStringLiteral("/all")).toUtf8());
    const QString db = tmp.path() + QStringLiteral("/db3");
    const int trips = 5000;
    QElapsedTimer build;
    build.start();
    make_database(tmp.path(), db, trips);
    std::printf("database with %d trips, %d stations, %d receipts built in %lld ms\n", trips,
                2 * trips, 10 * trips, build.elapsed());

    // Start and floor alternately: the machine's load changes slowly, the pairs compare fairly.
    std::vector<double> starts, floors, ratios;
    // Five pairs, each a program start followed by a floor. The ratio is taken within each pair,
    // and its median is printed beside the medians of both series.
    for (int i = 0; i < 5; ++i) {
        starts.push_back(program_start(tmp.path(), db));
        floors.push_back(floor_start(db));
        ratios.push_back(starts.back() / floors.back());
    }
    double load[3] = {0, 0, 0};
    // Only the first figure, the load average over the last minute, is printed.
    getloadavg(load, 3);
    std::printf("start to usable window, 5 pairs: median %.1f ms; floor (plain Qt window filled "
                "from SQLite) median %.1f ms; median ratio %.2f; load %.2f\n",
                median(starts), median(floors), median(ratios), load[0]);

    // A separate start, apart from the pairs, splitting the time until the window is shown from
    // the time until it is usable. This window stays open for the trip moves below.
    ScriptedPort port;
    QElapsedTimer t;
    t.start();
    auto dm = std::make_unique<DataModule>(port);
    MainWindow w(*dm, port, tmp.path(), db);
    w.synchronous_start(); // shows the window and arms the deferred pass (500 ms)
    const qint64 shown = t.elapsed();
    while (!dm->startup_finished)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QApplication::processEvents();
    const qint64 usable = t.elapsed();
    std::printf("start: window shown after %lld ms, usable after %lld ms (deferred pass "
                "included)\n",
                shown, usable);
    std::printf("trip count: %s\n",
                qPrintable(w.findChild<QLabel*>(QStringLiteral("tripCount"))->text()));

    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        Controller& c = w.ctl();
        auto part = [](const char* name, auto f) {
            QElapsedTimer e;
            e.start();
            // Each part runs 100 times. nsecsElapsed() / 1e8 is the total divided by 100 and by
            // 1e6, the mean in ms per call; for example, 250,000,000 ns in total prints 2.50 ms.
            for (int i = 0; i < 100; ++i)
                f();
            std::printf("  %s: %.2f ms\n", name, e.nsecsElapsed() / 1e8);
        };
        part("stations filter", [&] { c.filter_stations_to_trip(); });
        part("refresh display", [&] { c.refresh_display(); });
        part("tab change", [&] { c.tab_changed(false); });
        part("receipt reload", [&] { w.findChild<ExpenseArea*>()->reload_receipts(); });
        // With scroll reactions off, only the cursor move is timed; they are switched back on
        // afterwards. The 100 bare moves shift the current trip, which trip_nav(First) resets
        // below.
        c.set_scroll_reactions(false);
        part("bare next", [&] { dm->T_Reise1.next(); });
        c.set_scroll_reactions(true);
    }
    // moving from one trip to the next, stations and receipts shown
    w.findChild<QTabBar*>(QStringLiteral("tabs"))->setCurrentIndex(1); // hotel receipts in the grid
    w.ctl().trip_nav(Navigator::First);
    std::vector<double> ms, logic;
    QElapsedTimer step;
    // Starting from the first trip, 500 moves end on trip 501 of 5,000. logic stops before
    // painting; ms adds repaint() and the queued events.
    for (int i = 0; i < 500; ++i) {
        step.start();
        w.ctl().trip_nav(Navigator::Next);
        logic.push_back(step.nsecsElapsed() / 1e6);
        w.repaint();
        QApplication::processEvents();
        ms.push_back(step.nsecsElapsed() / 1e6);
    }
    std::sort(logic.begin(), logic.end());
    std::printf("next trip without painting: median %.2f ms\n", logic[logic.size() / 2]);
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms)
        sum += v;
    // With 500 moves the 95th percentile is index 475, the 476th smallest time. The mean is taken
    // over all 500.
    std::printf("next trip (500 moves): mean %.2f ms, median %.2f ms, 95th percentile %.2f ms, max "
                "%.2f ms\n",
                sum / ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    std::printf("receipts shown on the last move: %d\n", w.findChild<ExpenseArea*>()->row_count());
    return 0;
}
