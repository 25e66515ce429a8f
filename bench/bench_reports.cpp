// The accounting with its itemised listing for 250 trips (two stations and eight receipts
// each): computed and written to a PDF file (goal under 1 s), and computed with its first page
// drawn as the preview shows it (goal under 0.3 s). Prints min, median and max of the runs.
//
//   bench_reports [RUNS]
#include "datamodule.h"
#include "print_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>

using namespace velunda;
using namespace velunda::reports;

namespace {

const int kTrips = 250;

// Writes the user record and then 250 trips, with two stations per trip and four receipts per
// station, so 500 stations and 2,000 receipts. Each Cursor gets an EventsOff for the rest of the
// function. All rows go into the one transaction that ends with tx.commit().
void build(DataModule& dm) {
    Transaction tx(dm.engine);
    EventsOff u(dm.T_Stamm1);
    // Edits whichever T_Stamm1 row is current, the one main chose with choose_last_user before
    // calling build.
    dm.T_Stamm1.edit();
    dm.T_Stamm1.set_value(u"Name", QStringLiteral("Muster"));
    dm.T_Stamm1.set_value(u"Vorname", QStringLiteral("Max"));
    dm.T_Stamm1.set_value(u"PKW", QStringLiteral("VW Passat"));
    dm.T_Stamm1.set_value(u"PKW_KZ", QStringLiteral("M-VL 123"));
    dm.T_Stamm1.set_value(u"Euro", true);
    dm.T_Stamm1.post();
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    Cursor& a = dm.T_Ausgaben2;
    EventsOff r_off(r), s_off(s), a_off(a);
    int station_id = 0;
    // Trip i starts on first plus i days and ends a day later. The last trip (i = 249) starts on
    // day 251 of 2025, 8 September, and ends on 9 September, so every trip falls inside the
    // selection from 1 January to 31 December that main sets.
    const QDate first(2025, 1, 2);
    for (int i = 0; i < kTrips; ++i) {
        const QDate von = first.addDays(i);
        r.append();
        r.set_value(u"Reise_ID", i + 1);
        r.set_value(u"Mandant", 1);
        r.set_value(u"Datum_von", von);
        r.set_value(u"Zeit_von", QTime(7, 30));
        r.set_value(u"Datum_bis", von.addDays(1));
        r.set_value(u"Zeit_bis", QTime(18, 45));
        r.set_value(u"Entfernung", 240);
        r.set_value(u"Spesen_Prozent", 100);
        r.set_value(u"Bemerkung", QStringLiteral("Kundentermine und Messe"));
        // The five totals are stored as given, 50 + i % 7. That keeps them between 50 and 56; for
        // example, trip i = 10 gets 53 in each of them. Nothing here computes them.
        for (const char* f : {"Spesen_EU", "km-Geld_EU", "Summe_EU_Hotel_bar",
                              "Summe_EU_Parken_bar", "Auszahlungssumme_EU"})
            r.set_value(QString::fromLatin1(f), 50.0 + i % 7);
        r.post();
        // station_id keeps counting across trips, 1 to 500. Station k = 0 lies on the start day
        // and k = 1 on the day after.
        for (int k = 0; k < 2; ++k) {
            s.append();
            s.set_value(u"Reise_ID", i + 1);
            s.set_value(u"ReiseStation_ID", ++station_id);
            s.set_value(u"Kunde", QStringLiteral("Kunde %1").arg(i % 50));
            s.set_value(u"Reiseziel", QStringLiteral("Ziel"));
            s.set_value(u"Land", QStringLiteral("D"));
            s.set_value(u"Reiseanlass", QStringLiteral("Besuch"));
            s.set_value(u"km_Pauschalex1_Limit", 0.0);
            s.set_value(u"Datum_von", von.addDays(k));
            s.set_value(u"Datum_bis", von.addDays(k));
            s.set_value(u"Entfernung", 120);
            s.set_value(u"km_Pauschale_EU", 0.3);
            s.post();
            // Typ runs 10, 20, 30 and 40 with amounts 10 to 13 and BelegNr 1 to 4, the same for
            // every station.
            for (int n = 0; n < 4; ++n) {
                a.append();
                a.set_value(u"Reise_ID", i + 1);
                a.set_value(u"ReiseStation_ID", station_id);
                a.set_value(u"Typ", 10 * (n + 1));
                a.set_value(u"Datum", von.addDays(k));
                a.set_value(u"Name", QStringLiteral("Beleg %1").arg(n));
                a.set_value(u"Betrag_bar", 10.0 + n);
                a.set_value(u"Waehrung", QStringLiteral("EUR"));
                a.set_value(u"BetragEU_bar", 10.0 + n);
                a.set_value(u"MwStEU", 1.6);
                a.set_value(u"BelegNr", n + 1);
                a.post();
            }
        }
    }
    tx.commit();
}

// Takes the vector by value and sorts the copy. With an even count the median is the upper middle:
// with 4 runs it is index 2, the third smallest. The vector must not be empty; main clamps runs to
// at least 1.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    QTextStream(stdout) << what << ": min " << ms.front() << " ms, median " << ms[ms.size() / 2]
                        << " ms, max " << ms.back() << " ms\n";
}

// Times each call to f on its own, including everything f does, and returns the figures in run
// order, unsorted.
std::vector<double> time_runs(int runs, const std::function<void()>& f) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and std::max raises it to one run. The default
    // is 5.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir tmp;
    ScriptedPort port;
    DataModule dm(port);
    dm.folders = default_folders(QStringLiteral(VELUNDA_BUILD_DIR));
    // Database and backup go into the temporary folder, which QTemporaryDir removes together with
    // the PDF when main returns.
    dm.folders.database = tmp.path() + QStringLiteral("/db3");
    dm.folders.backup = tmp.path() + QStringLiteral("/backup3");
    QDir().mkpath(dm.folders.database);
    dm.open_database(0);
    dm.choose_last_user();
    build(dm);
    PrintOptions o;
    o.selection.from = QDate(2025, 1, 1);
    o.selection.to = QDate(2025, 12, 31);
    o.listing = o.cash = o.invoice = o.allowances = true;
    const QString pdf = tmp.path() + QStringLiteral("/a.pdf");
    int pages = 0;
    // Each run computes the job again and overwrites the same PDF file. Counting the pages by
    // paginating every layout happens inside the timed lambda. pages is reset on each run, so it
    // ends up holding the count of the last run.
    report("accounting with listing, 250 trips, to PDF", time_runs(runs, [&] {
               const PrintJob job = compute_print_job(dm, ReportKind::Accounting, o);
               write_pdf(job.pages(), pdf, nullptr);
               pages = 0;
               for (const Layout* l : job.pages())
                   pages += int(paginate(*l).size());
           }));
    // Printed once after all runs, from the last run's page count and the size of the last written
    // PDF in whole KiB.
    QTextStream(stdout) << "  " << pages << " pages, " << QFileInfo(pdf).size() / 1024 << " KiB\n";
    report("accounting, 250 trips, first page as previewed", time_runs(runs, [&] {
               // A copy of the options with the listing turned off. Only the first page of the
               // first document is paginated and drawn, into an image that is then discarded.
               PrintOptions p = o;
               p.listing = false;
               const PrintJob job = compute_print_job(dm, ReportKind::Accounting, p);
               const Layout& l = job.documents.front();
               const std::vector<Page> pg = paginate(l);
               QImage img(827, 1169, QImage::Format_RGB32); // A4 at 100 dpi
               img.fill(Qt::white);
               QPainter painter(&img);
               // 100 / 25.4 is about 3.94 pixels per millimetre, matching the 100 dpi of the
               // image. The page is drawn as page number 1.
               draw_page(painter, l, pg.front(), 1, 100 / 25.4);
           }));
    return 0;
}
