/*
 * Helpers shared by the tests. TestDb opens a data module on a temporary folder with the clock
 * fixed. count counts the filtered records of one table on a cursor of its own. plain_sql runs SQL
 * on a file through SQLite alone. run_cli runs the command-line program as a child process.
 */
#include "testdb.h"

#include <sqlite3.h>

#include <QtTest>

namespace velunda::test {

TestDb::TestDb(const QDateTime& now) {
    // The clock is fixed before the first open, so everything the open does already sees the fixed
    // time.
    Clock::set_fixed(now);
    reopen(0);
}

TestDb::~TestDb() {
    // The data module is released before the clock is unfixed.
    dm_.reset();
    Clock::set_fixed({});
}

void TestDb::reopen(int mode) {
    // The old module is destroyed before the new one is made, so two never exist at once on the
    // same folder.
    dm_.reset();
    dm_ = std::make_unique<DataModule>(port_);
    dm_->folders = default_folders(tmp_.path());
    dm_->folders.database = db_dir();
    dm_->folders.backup = tmp_.path() + QStringLiteral("/backup3");
    dm_->open_database(mode);
    dm_->choose_last_user();
}

CliResult run_cli(const QStringList& args, const QByteArray& stdin_data) {
    QProcess p;
    p.setProgram(QStringLiteral(VELUNDA_CLI_PATH));
    p.setArguments(args);
    p.start();
    p.waitForStarted();
    if (!stdin_data.isEmpty())
        p.write(stdin_data);
    p.closeWriteChannel();
    // Waits at most 120000 ms, and a run that did not end normally reports code -1.
    p.waitForFinished(120000);
    CliResult r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString plain_sql(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) {
        const QString text = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return text;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    // An error without message text is reported as "?", so only success gives an empty result.
    const QString text = rc == SQLITE_OK ? QString() : QString::fromUtf8(error ? error : "?");
    sqlite3_free(error);
    sqlite3_close(db);
    return text;
}

int count(DataModule& dm, Table t, const QString& filter) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(t));
    c.set_filter(filter);
    c.open();
    return c.record_count();
}

} // namespace velunda::test
