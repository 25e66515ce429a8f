// velunda-cli as installed by the package: the executable in usr/bin, the delivered files in
// usr/share/velunda, the user's files in the XDG folders and nothing beside the executable.

#include "testdb.h"

#include <QtTest>

// Installs velunda-cli in a temporary tree the way the package lays it out and runs it as a child
// process, with HOME and the XDG folders pointed at a second temporary directory. initTestCase
// must run first: it copies the executable to usr/bin and the delivered rate database to
// usr/share/velunda/ini. Each test calls run, which returns the exit code and both output streams.
// The tests check the help and usage texts, that init creates the user's database and settings in
// the XDG folders, and that the rate commands work against the installed table.
class TestCliInstall : public QObject {
    Q_OBJECT

    struct Result {
        int code = -1;
        QString out, err;
    };

    // Two separate temporary directories keep the installed files apart from the user's, so a file
    // written into the wrong one shows up.
    QTemporaryDir root, home;
    QString bin() const { return root.filePath(QStringLiteral("usr/bin")); }

    Result run(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.remove(QStringLiteral("ALLUSERSPROFILE"));
        p.setProcessEnvironment(env);
        p.start(bin() + QStringLiteral("/velunda-cli"), args);
        p.waitForFinished(120000);
        Result r;
        // A crash yields -1, so it can never pass as exit code 0.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(bin()));
        QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("usr/share/velunda/ini"))));
        QVERIFY(
            QFile::copy(QStringLiteral(VELUNDA_CLI_PATH), bin() + QStringLiteral("/velunda-cli")));
        // Only the executable and spesen.db are copied, so init and rates-replace can only find
        // the delivered rates in usr/share/velunda/ini.
        QVERIFY(QFile::copy(QStringLiteral(VELUNDA_BUILD_DIR "/ini/spesen.db"),
                            root.filePath(QStringLiteral("usr/share/velunda/ini/spesen.db"))));
    }

    void help_lists_every_command() {
        const Result r = run({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        QVERIFY(r.out.startsWith(QStringLiteral("Aufruf: velunda-cli [--db VERZEICHNIS]")));
        for (const char* c :
             {"  dump TABELLE", "  init\n", "  rate-get LAND DATUM", "  rates-replace [DATEI.db]",
              "  user-set ", "  version\n", "  --help "})
            QVERIFY2(r.out.contains(QString::fromUtf8(c)), c);
        // Wrong usage shows the same text on standard error.
        const Result wrong = run({});
        // A call without a command exits with 2 and prints the error line followed by the full
        // help text, which is r.out from the --help run.
        QCOMPARE(wrong.code, 2);
        QCOMPARE(wrong.err, QStringLiteral("Kein Befehl angegeben.\n") + r.out);
    }

    void new_database_in_the_user_folders_with_the_delivered_rates() {
        Result r = run({QStringLiteral("init")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        // init writes under XDG_DATA_HOME, which run sets to home/data.
        const QString base = home.filePath(QStringLiteral("data/Velunda Reisekosten/"));
        QVERIFY(QFileInfo::exists(base + QStringLiteral("db3/stamm.db")));
        QVERIFY(QFileInfo(base + QStringLiteral("backup3")).isDir());
        QVERIFY(QFileInfo::exists(
            home.filePath(QStringLiteral("config/Velunda Reisekosten/velunda.ini"))));

        r = run({QStringLiteral("rate-get"), QStringLiteral("D"), QStringLiteral("01.03.2026")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral(",D,Deutschland,")), qPrintable(r.out));

        // Replacing the rate table uses the installed table without consuming it.
        r = run({QStringLiteral("rates-replace")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, QStringLiteral("STATUS: Die neuen Spesen wurden übernommen\n"));
        QVERIFY(
            QFileInfo::exists(root.filePath(QStringLiteral("usr/share/velunda/ini/spesen.db"))));

        // Checked after every call, so any file that init, rate-get or rates-replace wrote next to
        // the executable makes this fail.
        QCOMPARE(QDir(bin()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"velunda-cli"});
    }
};

QTEST_GUILESS_MAIN(TestCliInstall)
#include "tst_cli_install.moc"
