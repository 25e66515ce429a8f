#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace velunda {

// Lets one copy of the program run per user account. The first copy listens on a local server
// whose name carries the user and which only that user may reach; a later copy connects, asks
// the first one to come to the front, and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The server name for the current user.
    static QString default_name();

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
