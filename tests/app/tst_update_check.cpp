// The update check against a local HTTPS server of the test (loopback only), with
// certificates made for the run.

#include "base.h"
#include "update_check.h"
#include "userport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace velunda;

namespace {

// Certificate and private key read back from the files openssl wrote; both are null when the tool
// failed.
struct Cert {
    QSslCertificate cert;
    QSslKey key;
};

// A self-signed certificate for 127.0.0.1.
Cert make_cert(const QString& dir, const QString& name) {
    const QString key = dir + u'/' + name + QStringLiteral(".key");
    const QString crt = dir + u'/' + name + QStringLiteral(".crt");
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
             QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), crt, QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return Cert{QSslCertificate(QByteArray()), QSslKey()};
    QFile kf(key), cf(crt);
    kf.open(QIODevice::ReadOnly);
    cf.open(QIODevice::ReadOnly);
    return {QSslCertificate(cf.readAll(), QSsl::Pem), QSslKey(kf.readAll(), QSsl::Ec, QSsl::Pem)};
}

// Answers every request with one fixed reply; an empty reply never answers.
class Server : public QObject {
public:
    // VerifyNone keeps the server from asking the client for a certificate.
    Server(const Cert& c, QByteArray reply) : reply_(std::move(reply)) {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(c.cert);
        conf.setPrivateKey(c.key);
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(conf);
        // Each new connection gets its own readyRead handler; the outer lambda runs in the
        // server's context, so it stops with the server.
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // request_ collects the bytes of every connection; a GET has no body, so the
                    // blank line ending the headers marks a complete request.
                    request_ += s->readAll();
                    if (request_.contains("\r\n\r\n") && !reply_.isEmpty()) {
                        s->write(reply_);
                        // Closing after the reply lets a client without Content-Length see the end
                        // of the body.
                        s->disconnectFromHost();
                    }
                });
            }
        });
        // No port is given, so the system picks a free one, which url() reads back.
        server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/version.txt").arg(server.serverPort()));
    }
    QSslServer server;

private:
    QByteArray reply_;
    QByteArray request_;
};

// Builds a complete 200 reply whose Content-Length matches the body size and which asks the client
// to close afterwards.
QByteArray http_ok(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // trusted_ is handed to the check as extra CA; stranger_ is another self-signed certificate,
    // so a server using it fails verification.
    Cert trusted_, stranger_;

    // Runs one check against the server and returns the outcome carried by the first finished
    // signal, or Failed when none comes within 30 seconds; a chosen download address is written to
    // *opened instead of being opened.
    UpdateOutcome check(const Server& server, ScriptedPort& port, bool silent, int timeout_ms,
                        QUrl* opened) {
        UpdateSettings s;
        s.version_url = server.url();
        s.download_url = QUrl(QStringLiteral("https://127.0.0.1/download/"));
        s.extra_ca = {trusted_.cert};
        s.timeout_ms = timeout_ms;
        UpdateCheck c(port, s);
        // With this own version, 1.0.1 Build 2 from the server counts as newer.
        c.own_version = QStringLiteral("1.0.0 Build 5");
        c.open_url = [opened](const QUrl& u) { *opened = u; };
        QSignalSpy done(&c, &UpdateCheck::finished);
        c.run(silent);
        if (!done.wait(30000))
            return UpdateOutcome::Failed;
        return done.at(0).at(0).value<UpdateOutcome>();
    }

private slots:
    // no_proxy and the removed proxy variables keep the loopback request away from any proxy; the
    // registration lets QSignalSpy store UpdateOutcome arguments.
    void initTestCase() {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qunsetenv("https_proxy");
        qunsetenv("HTTPS_PROXY");
        qRegisterMetaType<UpdateOutcome>();
        QVERIFY(QSslSocket::supportsSsl());
        trusted_ = make_cert(dir_.path(), QStringLiteral("trusted"));
        stranger_ = make_cert(dir_.path(), QStringLiteral("stranger"));
        QVERIFY2(!trusted_.cert.isNull() && !trusted_.key.isNull(), "openssl req failed");
        QVERIFY(!stranger_.cert.isNull());
    }

    // The ver key is found in the Velunda Reisekosten section whatever its case and spaces; other
    // sections, extra characters and other number forms give no version.
    void version_file_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("version");
        QTest::newRow("good") << QByteArray("[Velunda Reisekosten]\r\nver=1.0.1 Build 7\r\n")
                              << "1.0.1 Build 7";
        QTest::newRow("spaces and case")
            << QByteArray("[other]\nver=9.9.9 Build 9\n"
                          "[velunda reisekosten]\n VER = 2.0.0 Build 1 ")
            << "2.0.0 Build 1";
        QTest::newRow("other section only") << QByteArray("[Tramo]\nver=1.0.1 Build 7\n") << "";
        QTest::newRow("html page") << QByteArray("<html><body>Not found</body></html>") << "";
        QTest::newRow("script in value")
            << QByteArray("[Velunda Reisekosten]\nver=1.0.1 Build 7<script>\n") << "";
        QTest::newRow("four numbers") << QByteArray("[Velunda Reisekosten]\nver=1.0.1.7\n") << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void version_file() {
        QFETCH(QByteArray, content);
        QFETCH(QString, version);
        const std::optional<QString> v = version_from_file(content);
        QCOMPARE(v.value_or(QString()), version);
    }

    // The texts are compared character by character, so "1.0.10" counts as older than "1.0.9".
    void report_data() {
        QTest::addColumn<QString>("newest"); // empty: the fetch failed
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("shown");
        // The offer and the up-to-date text share the info prefix; %1 takes the newest version.
        const QString info = QStringLiteral("Velunda Reisekosten - Info: ");
        const QString offer = info + QStringLiteral("Es liegt ein Update für die Software vor "
                                                    "(diese Version: 1.0.9 Build 5  -- neue "
                                                    "Version: %1)\r\nMöchten Sie die "
                                                    "Download-Webseite besuchen?");
        const QString current = info + QStringLiteral("Diese Softwareversion ist auf dem "
                                                      "aktuellen Stand. Es ist kein Update "
                                                      "notwendig.");
        QTest::newRow("newer") << "1.1.0 Build 1" << false << offer.arg("1.1.0 Build 1");
        // An offer is shown even in silent mode.
        QTest::newRow("newer silent") << "1.1.0 Build 1" << true << offer.arg("1.1.0 Build 1");
        QTest::newRow("same") << "1.0.9 Build 5" << false << current;
        // In silent mode an up-to-date version shows nothing.
        QTest::newRow("same silent") << "1.0.9 Build 5" << true << "";
        // At the fifth character '1' is compared with '9', so 1.0.10 sorts below 1.0.9 and counts
        // as current.
        QTest::newRow("textually lower") << "1.0.10 Build 1" << false << current;
        QTest::newRow("failed") << "" << false
                                << "Velunda Reisekosten - Fehlermeldung: Update-Prüfung "
                                   "fehlgeschlagen";
        QTest::newRow("failed silent") << "" << true << "";
    }
    void report() {
        QFETCH(QString, newest);
        QFETCH(bool, silent);
        QFETCH(QString, shown);
        ScriptedPort port;
        // A queued Yes answers the offer; rows without an offer never read it.
        port.answer_next(Answer::Yes);
        std::optional<QString> n;
        if (!newest.isEmpty())
            n = newest;
        const bool wants = report_update(port, n, silent, QStringLiteral("1.0.9 Build 5"));
        QCOMPARE(port.texts().join(u'|'), shown);
        // The result is true just where the offer was shown and answered with the queued Yes.
        QCOMPARE(wants, shown.contains(QStringLiteral("Download-Webseite")));
    }

    // outcome is the UpdateOutcome as int; shown is every text shown, joined by '|'.
    void fetch_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("stranger_cert");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("shown");
        const QByteArray good("[Velunda Reisekosten]\r\nver=1.0.1 Build 2\r\n");
        const QString failed =
            QStringLiteral("Velunda Reisekosten - Fehlermeldung: Update-Prüfung fehlgeschlagen");
        QTest::newRow("good version")
            << http_ok(good) << false << int(UpdateOutcome::Newer)
            << "Velunda Reisekosten - Info: Es liegt ein Update für die Software vor (diese "
               "Version: 1.0.0 Build 5  -- neue Version: 1.0.1 Build 2)\r\nMöchten Sie die "
               "Download-Webseite besuchen?";
        QTest::newRow("malformed") << http_ok("[Velunda Reisekosten]\r\nver=neueste\r\n") << false
                                   << int(UpdateOutcome::Failed) << failed;
        // A reply some 5000 bytes long fails whether its length is announced or it only ends with
        // the closed connection.
        QTest::newRow("too long, declared") << http_ok(good + QByteArray(5000, ' ')) << false
                                            << int(UpdateOutcome::Failed) << failed;
        QTest::newRow("too long, undeclared")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") + good +
                   QByteArray(5000, ' ')
            << false << int(UpdateOutcome::Failed) << failed;
        // A non-200 status fails even with a short body.
        QTest::newRow("not found")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n[]") << false
            << int(UpdateOutcome::Failed) << failed;
        // An empty reply makes the server stay silent, so only the timeout ends the check.
        QTest::newRow("timeout") << QByteArray() << false << int(UpdateOutcome::Failed) << failed;
        QTest::newRow("bad certificate")
            << http_ok(good) << true << int(UpdateOutcome::Failed) << failed;
    }
    void fetch() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, stranger_cert);
        QFETCH(int, outcome);
        QFETCH(QString, shown);
        Server server(stranger_cert ? stranger_ : trusted_, reply);
        QVERIFY(server.server.isListening());
        ScriptedPort port;
        port.answer_next(Answer::Yes);
        QUrl opened;
        // The silent-server row gets 1500 ms so the test does not wait long; the others get 20
        // seconds to stay clear of slow handshakes.
        QCOMPARE(int(check(server, port, false, reply.isEmpty() ? 1500 : 20000, &opened)), outcome);
        QCOMPARE(port.texts().join(u'|'), shown);
        // A download address is opened only for a newer version, here after the queued Yes.
        QCOMPARE(opened.isEmpty(), outcome != int(UpdateOutcome::Newer));
    }

    // Started by the timer: a failure and an up-to-date version say nothing.
    void silent_fetch_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("same version") << http_ok("[Velunda Reisekosten]\r\nver=1.0.0 Build 5\r\n");
        QTest::newRow("timeout") << QByteArray();
    }
    // Whatever the outcome, a silent check must show nothing.
    void silent_fetch() {
        QFETCH(QByteArray, reply);
        Server server(trusted_, reply);
        ScriptedPort port;
        QUrl opened;
        check(server, port, true, 1500, &opened);
        QVERIFY(port.shown.empty());
    }

    // Nothing listens on port 1; over plain HTTP the check must still end with Failed within five
    // seconds.
    void plain_http_is_refused() {
        ScriptedPort port;
        UpdateSettings s;
        s.version_url = QUrl(QStringLiteral("http://127.0.0.1:1/version.txt"));
        UpdateCheck c(port, s);
        QSignalSpy done(&c, &UpdateCheck::finished);
        c.run(false);
        QVERIFY(done.wait(5000));
        QCOMPARE(done.at(0).at(0).value<UpdateOutcome>(), UpdateOutcome::Failed);
    }

    // A missing file gives the default settings; setting only UPDATE/VERSIONURL changes the
    // version address and leaves the download address at its default. The inner scope destroys the
    // QSettings so the value is written before it is read.
    void addresses_from_settings_file() {
        const QString ini = dir_.filePath(QStringLiteral("velunda.ini"));
        QCOMPARE(read_update_settings(ini).version_url, default_update_settings().version_url);
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue(QStringLiteral("UPDATE/VERSIONURL"),
                       QStringLiteral("https://example.org/v.txt"));
        }
        const UpdateSettings s = read_update_settings(ini);
        QCOMPARE(s.version_url, QUrl(QStringLiteral("https://example.org/v.txt")));
        QCOMPARE(s.download_url, default_update_settings().download_url);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
