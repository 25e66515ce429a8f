#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace velunda {

// Lets one copy of the program run per user account. The first copy listens on a local socket in
// the account's private runtime folder; a later copy connects, asks the first one to come to the
// front, and ends. A socket there that another account owns is never asked and is replaced.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket path for the current account; empty when it has no private folder.
    static QString default_name();
    // $XDG_RUNTIME_DIR when it is private to the account, else ~/.cache/velunda (made private).
    static QString runtime_folder();

    // True when another copy holds the name; it has then been asked to come to the front.
    bool another_running() const { return another_; }

signals:
    void raise_requested();

private:
    QString name_;
    QLocalServer server_;
    bool another_ = false;
};

} // namespace velunda
