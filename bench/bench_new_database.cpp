// Time to create a new database, the delivered rate sets included (the first start of a new
// installation). Prints min, median and max over several runs in fresh folders.
#include "datamodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace velunda;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    std::vector<double> ms;
    int sets = 0;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir dir;
        ScriptedPort port;
        QElapsedTimer t;
        t.start();
        {
            DataModule dm(port);
            dm.folders = default_folders(QStringLiteral(VELUNDA_BUILD_DIR));
            dm.folders.database = dir.filePath(QStringLiteral("db3"));
            dm.folders.backup = dir.filePath(QStringLiteral("backup3"));
            dm.open_database(0);
            sets = dm.T_Spesen1.record_count();
        }
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    QTextStream(stdout) << "new database with " << sets << " rate sets, " << runs << " runs: min "
                        << ms.front() << " ms, median " << ms[ms.size() / 2] << " ms, max "
                        << ms.back() << " ms" << Qt::endl;
    return sets > 0 ? 0 : 1;
}
