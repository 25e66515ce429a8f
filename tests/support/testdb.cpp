#include "testdb.h"

#include <QtTest>

namespace velunda::test {

TestDb::TestDb(const QDateTime& now) {
    Clock::set_fixed(now);
    reopen(0);
}

TestDb::~TestDb() {
    dm_.reset();
    Clock::set_fixed({});
}

void TestDb::reopen(int mode) {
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
    p.waitForFinished(120000);
    CliResult r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

int count(DataModule& dm, Table t, const QString& filter) {
    Cursor c(dm.engine);
    c.set_path(dm.table_path(t));
    c.set_filter(filter);
    c.open();
    return c.record_count();
}

} // namespace velunda::test
