/*
 * Tests the one-copy-per-account guard. Guards are created with either a test-only name or
 * SingleInstance::default_name(). A guard reports another_running() when an earlier guard holds
 * the same name, and the earlier one then emits raise_requested. Each test that changes
 * XDG_RUNTIME_DIR or HOME restores it, either through OwnRuntime or by hand before its checks.
 * This matters because a failing QCOMPARE returns at once and would otherwise leave the changed
 * environment to the following tests.
 */
#include "single_instance.h"

#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace velunda;

// Only one copy per user: a second start brings the first to the front and ends.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void second_guard_raises_first();
    void second_program_start_ends_at_once();
    void name_is_per_user();
    void name_lives_in_a_private_runtime_folder_data();
    void name_lives_in_a_private_runtime_folder();
    void socket_of_another_account_is_ignored();
};

namespace {
// Points the guard at a runtime folder of the test's own for the lifetime of the object.
struct OwnRuntime {
    // The folder is created before `keep` is read, and `keep` is read before the constructor body.
    // So `keep` holds the caller's value before qputenv replaces it.
    QTemporaryDir dir;
    QByteArray keep = qgetenv("XDG_RUNTIME_DIR");
    OwnRuntime() {
        // The folder is made owner-only, which default_name() takes as a usable runtime folder in
        // name_lives_in_a_private_runtime_folder.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    }
    ~OwnRuntime() { qputenv("XDG_RUNTIME_DIR", keep); }
};
} // namespace

void SingleInstanceTest::second_guard_raises_first() {
    // The process id in the name keeps this guard apart from other test runs on the same account.
    const QString name = QStringLiteral("velunda-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(!first.another_running());
    QSignalSpy raised(&first, &SingleInstance::raise_requested);
    SingleInstance second(name);
    QVERIFY(second.another_running());
    // The first guard must hear the second within 2 s.
    QVERIFY(raised.wait(2000));
}

void SingleInstanceTest::second_program_start_ends_at_once() {
    // a runtime folder of its own keeps this test clear of a copy the person running the tests
    // may have open
    OwnRuntime runtime;
    // The guard is named exactly as the program names its own, so the started program finds it.
    SingleInstance running(SingleInstance::default_name());
    QVERIFY2(!running.another_running(), "a copy of the program is running on this account");
    QSignalSpy raised(&running, &SingleInstance::raise_requested);
    QTemporaryDir tmp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display. ALLUSERSPROFILE and the
    // working directory point at an empty temporary folder.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ALLUSERSPROFILE"), tmp.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(tmp.path());
    p.start(QStringLiteral(VELUNDA_BUILD_DIR "/velunda"), {});
    QVERIFY(p.waitForStarted());
    QVERIFY(raised.wait(10000));
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // The folder is still empty afterwards: the second copy raised the first and ended with code 0
    // without writing any file.
    QVERIFY(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

void SingleInstanceTest::name_is_per_user() {
    // each account has its own runtime folder
    const QByteArray keep = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir anna, bernd;
    for (const QTemporaryDir* d : {&anna, &bernd})
        QFile::setPermissions(d->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", anna.path().toUtf8());
    const QString a = SingleInstance::default_name();
    qputenv("XDG_RUNTIME_DIR", bernd.path().toUtf8());
    const QString b = SingleInstance::default_name();
    // The environment is restored before the checks, so a failure cannot leave it changed.
    qputenv("XDG_RUNTIME_DIR", keep);
    QVERIFY(a != b);
    // The name is the runtime folder plus "/velunda-instance".
    QCOMPARE(a, anna.path() + QStringLiteral("/velunda-instance"));
}

void SingleInstanceTest::name_lives_in_a_private_runtime_folder_data() {
    QTest::addColumn<QString>("xdg"); // "private", "open" (others may write), "missing", ""
    QTest::addColumn<bool>("in_xdg");
    QTest::newRow("private runtime folder") << QStringLiteral("private") << true;
    // Owner rwx plus write and search for others, which makes the folder unfit for the socket.
    QTest::newRow("runtime folder others may write") << QStringLiteral("open") << false;
    QTest::newRow("runtime folder missing") << QStringLiteral("missing") << false;
    QTest::newRow("no runtime folder set") << QString() << false;
}

void SingleInstanceTest::name_lives_in_a_private_runtime_folder() {
    QFETCH(QString, xdg);
    QFETCH(bool, in_xdg);
    const QByteArray keep_xdg = qgetenv("XDG_RUNTIME_DIR"), keep_home = qgetenv("HOME");
    QTemporaryDir home, runtime;
    // HOME is redirected so that the fallback folder lands under the temporary home, at
    // .cache/velunda.
    qputenv("HOME", home.path().toUtf8());
    QString folder = runtime.path();
    if (xdg == QStringLiteral("private"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    else if (xdg == QStringLiteral("open"))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::WriteOther | QFile::ExeOther);
    else if (xdg == QStringLiteral("missing"))
        folder += QStringLiteral("/gibtsnicht");
    // The empty row unsets the variable rather than setting it to an empty value.
    if (xdg.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", folder.toUtf8());
    const QString name = SingleInstance::default_name();
    qputenv("XDG_RUNTIME_DIR", keep_xdg);
    qputenv("HOME", keep_home);
    const QString own = home.path() + QStringLiteral("/.cache/velunda");
    QCOMPARE(name, (in_xdg ? folder : own) + QStringLiteral("/velunda-instance"));
    // When the runtime folder is rejected, the fallback folder must give group and others neither
    // read nor write rights.
    if (!in_xdg)
        QCOMPARE(QFileInfo(own).permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
                 QFile::Permissions());
}

void SingleInstanceTest::socket_of_another_account_is_ignored() {
    // Only root can chown a socket file to another account.
    if (::getuid() != 0)
        QSKIP("handing a socket to another account needs root");
    OwnRuntime runtime;
    const QString name = SingleInstance::default_name();
    // another account's program listens at the place of this account's socket
    QLocalServer stranger;
    QVERIFY(stranger.listen(name));
    // The socket file is handed to another uid and gid, so it no longer belongs to the account
    // running the test.
    QVERIFY(::chown(QFile::encodeName(name).constData(), 65534, 65534) == 0);
    SingleInstance own(name);
    QVERIFY(!own.another_running());
    // The guard must neither take the stranger's socket as a running copy nor connect to it within
    // 200 ms.
    QVERIFY(!stranger.waitForNewConnection(200));
    // the place is this account's own now: a second start finds the first
    QSignalSpy raised(&own, &SingleInstance::raise_requested);
    // Once the guard has taken the place over, a second guard of the same name finds the first as
    // usual.
    SingleInstance second(name);
    QVERIFY(second.another_running());
    QVERIFY(raised.wait(2000));
}

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
