#include "single_instance.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace velunda;

// Only one copy per user: a second start brings the first to the front and ends.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void second_guard_raises_first();
    void second_program_start_ends_at_once();
    void name_is_per_user();
};

void SingleInstanceTest::second_guard_raises_first() {
    const QString name = QStringLiteral("velunda-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance first(name);
    QVERIFY(!first.another_running());
    QSignalSpy raised(&first, &SingleInstance::raise_requested);
    SingleInstance second(name);
    QVERIFY(second.another_running());
    QVERIFY(raised.wait(2000));
}

void SingleInstanceTest::second_program_start_ends_at_once() {
    // this test holds the name the program uses for the current user; a user name of its own
    // keeps it clear of a copy the person running the tests may have open
    const QByteArray keep_user = qgetenv("USER");
    qputenv("USER",
            QByteArray("velunda-test-") + QByteArray::number(QCoreApplication::applicationPid()));
    SingleInstance running(SingleInstance::default_name());
    QVERIFY2(!running.another_running(), "a copy of the program is running on this account");
    QSignalSpy raised(&running, &SingleInstance::raise_requested);
    QTemporaryDir tmp;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
    QVERIFY(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    qputenv("USER", keep_user);
}

void SingleInstanceTest::name_is_per_user() {
    const QByteArray keep = qgetenv("USER");
    qputenv("USER", "anna");
    const QString a = SingleInstance::default_name();
    qputenv("USER", "bernd");
    const QString b = SingleInstance::default_name();
    qputenv("USER", keep);
    QVERIFY(a != b);
    QVERIFY(a.startsWith(QStringLiteral("velunda-")));
}

QTEST_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
