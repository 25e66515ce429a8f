#pragma once

#include "base.h"
#include "datamodule.h"
#include "userport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace velunda::test {

// A fresh database in a temporary folder, opened as a normal start does (mode 0), with a
// scripted user port and the clock fixed to `now`.
class TestDb {
public:
    explicit TestDb(const QDateTime& now = QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    ~TestDb();

    QString dir() const { return tmp_.path(); }
    QString db_dir() const { return tmp_.path() + QStringLiteral("/db3"); }
    DataModule& dm() { return *dm_; }
    ScriptedPort& port() { return port_; }

    // Opens (again) on the same folder with a new data module.
    void reopen(int mode = 0);

private:
    QTemporaryDir tmp_;
    ScriptedPort port_;
    std::unique_ptr<DataModule> dm_;
};

// The records of a table that match the filter, counted on a cursor of its own.
int count(DataModule& dm, Table t, const QString& filter = {});

// Runs SQL on a table file with the plain SQLite C API, past the program, as someone outside it
// would; the engine's error text, empty on success.
QString plain_sql(const QString& file, const QString& sql);

// Runs velunda-cli with the given arguments; returns exit code, stdout and stderr.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
};
CliResult run_cli(const QStringList& args, const QByteArray& stdin_data = {});

// The options every command of a test names: its database and program folders and the clock.
inline QStringList cli_options(const QString& db, const QString& program_dir, const QString& now) {
    return {QStringLiteral("--db"),  db, QStringLiteral("--program-dir"), program_dir,
            QStringLiteral("--now"), now};
}

} // namespace velunda::test
