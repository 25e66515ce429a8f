// The logbook's hash chain: storing 10,000 entries through the record rules (each appends its
// link), then checking the chain against the entries, and sealing 10,000 entries at once.
// Usage: bench_logbook [entries]

#include "datamodule.h"
#include "logbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <ctime>

using namespace velunda;

namespace {

// The program folder is the temporary folder with a trailing slash. The database and backup live
// inside it.
void open(DataModule& dm, const QTemporaryDir& dir) {
    dm.folders.program = dir.path() + u'/';
    dm.folders.database = dir.filePath(QStringLiteral("db3"));
    dm.folders.backup = dir.filePath(QStringLiteral("backup3"));
    dm.open_database(0);
}

// Every tenth entry (i % 10 == 0) is the "Golf" and the rest the "Passat". Five entries share each
// day. The odometer rises 40 per entry: for i = 3 it runs from 1120 to 1160, matching Entfernung
// 40.
void fill(Cursor& c, int n) {
    for (int i = 0; i < n; ++i) {
        c.append();
        c.set_value(u"Fahrzeug", i % 10 ? QStringLiteral("Passat B-XY 1") : QStringLiteral("Golf"));
        c.set_value(u"Fahrzeugbenutzer", QStringLiteral("Erika Muster"));
        c.set_value(u"Datum_von", QDate(2020, 1, 1).addDays(i / 5));
        c.set_value(u"km-Stand", 1000 + 40 * i);
        c.set_value(u"km-Stand_Ende", 1040 + 40 * i);
        c.set_value(u"Entfernung", 40);
        c.set_value(u"Startort", QStringLiteral("München"));
        c.set_value(u"Reiseziel", QStringLiteral("Augsburg, Werk 2"));
        c.set_value(u"Reiseanlass", QStringLiteral("Wartung der Anlage"));
        c.set_value(u"Kunde", QStringLiteral("Kunde A"));
        c.post();
    }
}

double ms(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

// Processor time of this process in ms: the figure that holds on a machine others share.
double cpu_ms() {
    // std::clock counts the processor time of this process, not wall time.
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTextStream out(stdout);
    QTemporaryDir dir;
    ScriptedPort port;
    DataModule dm(port);
    open(dm, dir);
    QElapsedTimer t;
    t.start();
    {
        // One transaction around the fill, with the cursor's rules active, so the time includes
        // the link each entry appends.
        Transaction tx(dm.engine);
        fill(dm.T_Fahrtenbuch2, n);
        tx.commit();
    }
    out << n << " entries stored through the rules: " << ms(t) << " ms" << Qt::endl;
    // Three checks in a row. A broken chain ends the program with exit code 1.
    for (int run = 0; run < 3; ++run) {
        t.restart();
        const double cpu = cpu_ms();
        const ChainReport r = check_logbook(dm);
        out << "check of " << n << " entries: " << ms(t) << " ms (processor " << cpu_ms() - cpu
            << " ms), " << (r.ok() ? "sound" : "BROKEN") << Qt::endl;
        if (!r.ok())
            return 1;
    }

    QTemporaryDir dir2;
    DataModule old(port);
    open(old, dir2);
    {
        // The entries go in with the cursor's events off, so seal_logbook then has n entries to
        // seal in one call.
        EventsOff off(old.T_Fahrtenbuch2);
        Transaction tx(old.engine);
        fill(old.T_Fahrtenbuch2, n);
        tx.commit();
    }
    t.restart();
    const int sealed = seal_logbook(old);
    out << "sealing " << sealed << " entries: " << ms(t) << " ms" << Qt::endl;
    return 0;
}
