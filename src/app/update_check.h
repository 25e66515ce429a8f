#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velunda {

class UserPort;

// Where the newest version is published and where it is downloaded. The addresses can be
// changed in velunda.ini, section "UPDATE", keys "VERSIONURL" and "DOWNLOADURL".
struct UpdateSettings {
    QUrl version_url;
    QUrl download_url;
    QList<QSslCertificate> extra_ca; // trusted besides the system's certificates
    int timeout_ms = 10000;          // the whole fetch
    qint64 max_bytes = 4096;         // a version file is a few lines
};
UpdateSettings default_update_settings();
UpdateSettings read_update_settings(const QString& ini_path);

// The version text of a version file: key "ver" in the section named like the application
// title. Only "n.n.n Build n" is accepted; anything else is none.
std::optional<QString> version_from_file(const QByteArray& content);
bool is_version_text(const QString& text);

enum class UpdateOutcome { Newer, Current, Failed };

// Tells the user what the check found (`newest` is none when the fetch failed). Silent checks
// only speak about a newer version. Returns true when the user wants the download page.
bool report_update(UserPort& port, const std::optional<QString>& newest, bool silent,
                   const QString& own_version, UpdateOutcome* outcome = nullptr);

// Fetches the version file into memory over HTTPS with certificate checks, within the time
// and size limits; nothing is written to disk.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    UpdateCheck(UserPort& port, UpdateSettings settings, QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Opens the download page; the window passes the system browser.
    std::function<void(const QUrl&)> open_url;
    QString own_version; // the program's version text unless a test sets another

    // Starts a check; a check already running is left to finish.
    void run(bool silent);
    bool running() const { return reply_ != nullptr; }

signals:
    void finished(velunda::UpdateOutcome outcome);

private:
    void on_ready_read();
    void on_finished();
    void fail_and_abort();

    UserPort& port_;
    UpdateSettings settings_;
    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    QByteArray body_;
    bool silent_ = false;
    bool failed_ = false;
};

} // namespace velunda
