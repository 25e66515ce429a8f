#pragma once

#include "base.h"
#include "datamodule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace velunda::test {

inline const QString kDelivered = QStringLiteral(VELUNDA_BUILD_DIR "/ini/spesen.db");

// A program folder that may deliver rate sets, and a database folder opened by it.
struct Install {
    QTemporaryDir dir;
    ScriptedPort port;
    std::unique_ptr<DataModule> dm;

    QString program() const { return dir.path() + QStringLiteral("/prog"); }
    QString db_dir() const { return dir.path() + QStringLiteral("/db3"); }
    // The build's delivered table, or a file of the given content.
    void deliver(const QByteArray& content = {}) {
        QDir().mkpath(program() + QStringLiteral("/ini"));
        const QString to = program() + QStringLiteral("/ini/spesen.db");
        QFile::remove(to);
        if (content.isNull()) {
            QVERIFY(QFile::copy(kDelivered, to));
        } else {
            QFile f(to);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
    }
    void open(int mode) {
        dm.reset();
        dm = std::make_unique<DataModule>(port);
        dm->folders = default_folders(program());
        dm->folders.database = db_dir();
        dm->folders.backup = dir.path() + QStringLiteral("/backup3");
        dm->open_database(mode);
    }
    int rate_sets() {
        dm->T_Spesen1.set_filter({});
        return dm->T_Spesen1.record_count();
    }
};

} // namespace velunda::test
