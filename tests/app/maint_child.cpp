// Child process of tst_backup: runs one database operation and kills itself at the named point,
// as a power cut would end it.
//   maint_child PROGRAM_DIR DB_DIR restore|move|upgrade TARGET POINT

#include "backup.h"
#include "session.h"

#include <QCoreApplication>
#include <csignal>
#include <cstring>

using namespace velunda;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QByteArray point = a.value(5).toUtf8();
    set_file_operation_probe([point](const char* at) {
        if (point == at)
            std::raise(SIGKILL);
    });
    ScriptedPort port(true);
    DataModule dm(port);
    start_database(dm, {a.value(1), a.value(2)}); // upgrades an older layout on its way
    if (a.value(3) == QLatin1String("upgrade"))
        return 0;
    const DbOperation op =
        a.value(3) == QLatin1String("move") ? DbOperation::Move : DbOperation::Restore;
    const DbOperationResult r = DBSichernRuecksichern(dm, op, a.value(4));
    return r.done ? 0 : 1;
}
