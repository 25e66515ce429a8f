// Child process of tst_crash: appends trips and their stations in transactions of 50 pairs and
// reports each commit on standard output, until it is killed. With "--orphan" it destroys an
// engine while a cursor still uses it.

#include "cursor.h"
#include "table_definitions.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

using namespace velunda;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir = app.arguments().value(1);
    if (app.arguments().value(2) == QStringLiteral("--orphan")) {
        auto owner = std::make_unique<Engine>();
        owner->create_table(dir + QStringLiteral("/reise.db"), table_def(Table::Reise));
        Cursor orphan(*owner);
        orphan.set_path(dir + QStringLiteral("/reise.db"));
        orphan.open();
        owner.reset();
        return 0; // not reached
    }
    Engine e;
    for (Table t : {Table::Reise, Table::ReiseStation})
        if (!Engine::table_exists(dir + u'/' + table_file(t)))
            e.create_table(dir + u'/' + table_file(t), table_def(t));
    Cursor trips(e), stations(e);
    trips.set_path(dir + QStringLiteral("/reise.db"));
    stations.set_path(dir + QStringLiteral("/reisestation.db"));
    trips.open();
    stations.open();
    int n = trips.record_count();
    for (;;) {
        Transaction tx(e);
        for (int i = 0; i < 50; ++i, ++n) {
            trips.append();
            trips.set_value(u"Reise_ID", n + 1);
            trips.set_value(u"Bemerkung", QString(200, u'x'));
            trips.post();
            stations.append();
            stations.set_value(u"Reise_ID", n + 1);
            stations.set_value(u"ReiseStation_ID", n + 1);
            for (const char* f : {"Kunde", "Reiseziel", "Land", "Reiseanlass"})
                stations.set_value(QString::fromLatin1(f), QStringLiteral("x"));
            stations.set_value(u"km_Pauschalex1_Limit", 0.0);
            stations.post();
        }
        tx.commit();
        std::printf("committed %d\n", n);
        std::fflush(stdout);
    }
}
