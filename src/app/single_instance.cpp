#include "single_instance.h"

#include "base.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <unistd.h>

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

QString SingleInstance::runtime_folder() {
    // a folder that only this account can write to, so no other account can put a socket there
    const auto is_private = [](const QString& path) {
        const QFileInfo fi(path);
        return fi.isDir() && fi.ownerId() == ::getuid() &&
               !(fi.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup |
                                     QFile::ExeOther | QFile::ReadGroup | QFile::ReadOther));
    };
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && is_private(xdg))
        return QDir(xdg).absolutePath();
    const QString own = QDir::homePath() + QStringLiteral("/.cache/velunda");
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return is_private(own) ? own : QString();
}

QString SingleInstance::default_name() {
    const QString folder = runtime_folder();
    // without a private folder the guard stays off rather than trusting a shared one
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/velunda-instance");
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {
    if (name_.isEmpty())
        return;
    // a socket of another account is never asked: it could keep this account from starting
    const QFileInfo socket(name_);
    const bool foreign = socket.exists() && socket.ownerId() != ::getuid();
    if (!foreign && ask_running_copy(name_)) {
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
