// Recalculation of 1,000 trips (three days, two stations, ten receipts each) through
// `velunda-cli recalc --all`, as a user would run it. Builds the database once in a fresh
// folder (the delivered rate sets included), then times whole runs of the command and prints
// min, median and max wall time and the largest peak memory of a run.
//
//   bench_recalc [RUNS] [FOLDER]   FOLDER keeps the database for runs by other tools
#include "datamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <sys/resource.h>

using namespace velunda;

namespace {

const int kTrips = 1000;

void build(const QString& folder) {
    ScriptedPort port;
    DataModule dm(port);
    dm.folders = default_folders(QStringLiteral(VELUNDA_BUILD_DIR));
    dm.folders.database = folder;
    dm.folders.backup = folder + QStringLiteral("/../backup3");
    dm.open_database(0);
    dm.choose_last_user();
    Transaction tx(dm.engine);
    Cursor& r = dm.T_Reise1;
    Cursor& s = dm.T_ReiseStation1;
    Cursor& a = dm.T_Ausgaben2;
    int station_id = 0;
    const QDate first(2023, 1, 2);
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir tmp;
    const QString folder =
        argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : tmp.filePath("db3");
    QTextStream out(stdout);
    QElapsedTimer t;
    t.start();
    build(folder);
    out << "database of " << kTrips << " trips built in " << t.elapsed() << " ms: " << folder
        << Qt::endl;
    const QString cli = QStringLiteral(VELUNDA_BUILD_DIR) + QStringLiteral("/velunda-cli");
    const QStringList args{"--db", folder, "--now", "02.03.2026 10:00", "recalc", "--all"};
    std::vector<double> ms;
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
    }
    std::sort(ms.begin(), ms.end());
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    out << "velunda-cli recalc --all, " << runs << " runs: min " << ms.front() << " ms, median "
        << ms[ms.size() / 2] << " ms, max " << ms.back() << " ms; peak memory "
        << usage.ru_maxrss / 1024 << " MiB" << Qt::endl;
    return 0;
}
