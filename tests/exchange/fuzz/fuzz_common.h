#pragma once

// One database for the whole fuzzing run, on a memory file system where there is one; every
// input runs inside a transaction that is rolled back, so the database stays as it was.

#include "base.h"
#include "calc.h"
#include "datamodule.h"
#include "userport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace velunda::fuzz {

struct Fixture {
    QTemporaryDir dir{QDir("/dev/shm").exists()
                          ? QStringLiteral("/dev/shm/velunda-fuzz-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/velunda-fuzz-XXXXXX")};
    ScriptedPort port{true};
    std::unique_ptr<DataModule> dm;
    QString input;

    Fixture() {
        Clock::set_fixed(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
        dm = std::make_unique<DataModule>(port);
        dm->folders = default_folders(dir.path());
        dm->folders.database = dir.path() + QStringLiteral("/db3");
        dm->folders.backup = dir.path() + QStringLiteral("/backup3");
        dm->open_database(0);
        dm->choose_last_user();
        install_calc_rules(*dm);
        input = dir.path() + QStringLiteral("/input");
    }

    void write_input(const uint8_t* data, size_t size) {
        QFile f(input);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
};

inline Fixture& fixture() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Fixture f;
    return f;
}

} // namespace velunda::fuzz
