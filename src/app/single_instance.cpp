#include "single_instance.h"

#include "base.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace velunda {

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");

bool ask_running_copy(const QString& name) {
    QLocalSocket s;
    s.connectToServer(name);
    if (!s.waitForConnected(1000))
        return false;
    s.write(kRaise);
    s.waitForBytesWritten(1000);
    s.disconnectFromServer();
    return true;
}
} // namespace

QString SingleInstance::default_name() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QStringLiteral("unbekannt");
    // the name must be a plain file name; the user part is hashed
    const QByteArray h =
        QCryptographicHash::hash((kAppTitle + u'/' + user).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("velunda-") + QString::fromLatin1(h);
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    if (ask_running_copy(name_)) {
        another_ = true;
        return;
    }
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_)) {
        // a copy that crashed leaves its socket behind
        QLocalServer::removeServer(name_);
        server_.listen(name_);
    }
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_.nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("raise"))
                    emit raise_requested();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
}

} // namespace velunda
