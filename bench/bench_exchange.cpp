// Export and import of a large database: 10,000 trips, 30,000 stations, 100,000 receipts.
//
//   bench_exchange prepare DIR      builds the database in DIR/db3
//   bench_exchange export DIR FILE  writes the export file of every trip (timed)
//   bench_exchange import DIR FILE  imports FILE into a new database in DIR/db3 (timed)
//
// Run each step under /usr/bin/time -v for its peak memory.

#include "base.h"
#include "calc.h"
#include "datamodule.h"
#include "selection.h"
#include "trip_export.h"
#include "trip_import.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace velunda;

namespace {

// BENCH_TRIPS makes it smaller for a profile (receipts ten per trip, as in the full size).
int kTrips = 10000, kReceipts = 100000;
constexpr int kStationsPerTrip = 3;

class QuietPort : public UserPort {
public:
    Answer message(const QString& caption, const QString& text, Buttons) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        return Answer::Ok;
    }
    void status(const QString&) override {}
};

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
    Transaction tx(dm->engine);
    Cursor& r = dm->T_Reise2;
    Cursor& s = dm->T_ReiseStation2;
    Cursor& a = dm->T_Ausgaben2;
    int receipts = 0;
    const QDate start(2025, 1, 1);
    for (int i = 0; i < kTrips; ++i) {
        const QDate day = start.addDays(i % 700);
        r.append();
        r.set_value(u"Reise_ID", i + 1);
        r.set_value(u"Mandant", 1);
        r.set_value(u"Datum_von", day);
        r.set_value(u"Zeit_von", QTime(8, 0));
        r.set_value(u"Datum_bis", day.addDays(2));
        r.set_value(u"Zeit_bis", QTime(18, 30));
        r.set_value(u"Startort", QStringLiteral("Büro"));
        r.set_value(u"Bemerkung", QStringLiteral("Messe | Halle %1\r\nzweite Zeile").arg(i));
        r.set_value(u"Spesen_EU", 28.0);
        r.set_value(u"Auszahlungssumme_EU", 123.45);
        r.post();
        for (int k = 0; k < kStationsPerTrip; ++k) {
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
            for (int n = 0; n < here && receipts < kReceipts; ++n, ++receipts) {
                a.append();
                a.set_value(u"Reise_ID", i + 1);
                a.set_value(u"ReiseStation_ID", station);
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
    u.set_value(u"Reise_ID", kTrips);
    u.set_value(u"ReiseStation_ID", kTrips * kStationsPerTrip);
    u.post();
    tx.commit();
    std::printf("prepared %d trips, %d stations, %d receipts in %.2f s\n", kTrips,
                kTrips * kStationsPerTrip, receipts, t.elapsed() / 1000.0);
    return 0;
}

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
    return ok ? 0 : 1;
}

int run_import(const QString& dir, const QString& file) {
    QuietPort port;
    auto dm = open(port, dir);
    add_rate_set(*dm);
    QElapsedTimer t;
    t.start();
    ImportView view;
    view.assign_to_current_user = true;
    const ImportResult r = importiere_reisen(*dm, file, ImportPass::Import, view);
    std::printf("import: %d trips in %.2f s\n", r.imported, t.elapsed() / 1000.0);
    return r.outcome == ImportResult::Outcome::Imported ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("BENCH_TRIPS")) {
        kTrips = std::max(1, qEnvironmentVariableIntValue("BENCH_TRIPS"));
        kReceipts = 10 * kTrips;
    }
    Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == u"prepare")
        return prepare(args[1]);
    if (args.size() == 3 && args[0] == u"export")
        return run_export(args[1], args[2]);
    if (args.size() == 3 && args[0] == u"import")
        return run_import(args[1], args[2]);
    std::fprintf(stderr, "usage: bench_exchange prepare DIR | export DIR FILE | import DIR FILE\n");
    return 2;
}
