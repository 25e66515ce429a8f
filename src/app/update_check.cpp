/*
 * Checks for a newer program version and asks the user about it. run sends an HTTPS GET for the
 * version file, on_ready_read collects at most max_bytes of the body, and on_finished parses it
 * with version_from_file and hands the result to report_update, which speaks through the UserPort.
 * A non-https address, the deadline, an oversized body, a network error, a status other than 200
 * or a malformed file all leave newest empty and end as Failed. reply_ being set marks a running
 * check, and on_finished clears it before emitting finished.
 */
#include "update_check.h"

#include "base.h"
#include "userport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QSslConfiguration>

namespace velunda {

UpdateSettings default_update_settings() {
    UpdateSettings s;
    s.version_url = QUrl(QStringLiteral("https://www.velunda.de/update/version.txt"));
    s.download_url = QUrl(QStringLiteral("https://www.velunda.de/download/"));
    return s;
}

// Each ini value replaces its default only when it parses to a valid, non-empty URL; a missing key
// reads as an empty string, so the default stays.
UpdateSettings read_update_settings(const QString& ini_path) {
    UpdateSettings s = default_update_settings();
    QSettings ini(ini_path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("UPDATE"));
    const QUrl version(ini.value(QStringLiteral("VERSIONURL")).toString());
    const QUrl download(ini.value(QStringLiteral("DOWNLOADURL")).toString());
    if (version.isValid() && !version.isEmpty())
        s.version_url = version;
    if (download.isValid() && !download.isEmpty())
        s.download_url = download;
    return s;
}

bool is_version_text(const QString& text) {
    // Static, so it is compiled once; the anchors demand the whole text, so "1.2.3 Build 45"
    // matches but "1.2.3" or "1.2.3 Build 45 beta" do not.
    static const QRegularExpression re(
        QStringLiteral("^[0-9]{1,5}\\.[0-9]{1,5}\\.[0-9]{1,5} Build [0-9]{1,9}$"));
    return re.match(text).hasMatch();
}

std::optional<QString> version_from_file(const QByteArray& content) {
    const QString header = u'[' + kAppTitle + u']';
    bool in_section = false;
    // A bracketed line switches in_section on or off by comparing it case-insensitively with the
    // title header; trimming also strips a trailing carriage return from CRLF files.
    for (QByteArray raw : content.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[')) {
            in_section = line.compare(header, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!in_section || eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(QLatin1String("ver"), Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (is_version_text(value))
            return value;
        // The first "ver" key in the section decides: a malformed value yields none instead of a
        // search for a later key.
        return std::nullopt;
    }
    return std::nullopt;
}

bool report_update(UserPort& port, const std::optional<QString>& newest, bool silent,
                   const QString& own_version, UpdateOutcome* outcome) {
    const QString info = kAppTitle + QStringLiteral(" - Info");
    UpdateOutcome result = UpdateOutcome::Failed;
    bool wants_download = false;
    if (!newest) {
        if (!silent)
            port.message(kAppTitle + QStringLiteral(" - Fehlermeldung"),
                         QStringLiteral("Update-Prüfung fehlgeschlagen"), Buttons::Ok);
    } else if (newest->compare(own_version) > 0) { // plain textual order of the version texts
        // A newer version is offered even on a silent check; only this branch can return true.
        result = UpdateOutcome::Newer;
        wants_download =
            port.message(info,
                         QStringLiteral("Es liegt ein Update für die Software vor (diese Version: "
                                        "%1  -- neue Version: %2)\r\nMöchten Sie die "
                                        "Download-Webseite besuchen?")
                             .arg(own_version, *newest),
                         Buttons::YesNo) == Answer::Yes;
    } else {
        result = UpdateOutcome::Current;
        if (!silent)
            port.message(info,
                         QStringLiteral("Diese Softwareversion ist auf dem aktuellen Stand. Es ist "
                                        "kein Update notwendig."),
                         Buttons::Ok);
    }
    if (outcome)
        *outcome = result;
    return wants_download;
}

UpdateCheck::UpdateCheck(UserPort& port, UpdateSettings settings, QObject* parent)
    : QObject(parent), own_version(version_text()), port_(port), settings_(std::move(settings)),
      net_(new QNetworkAccessManager(this)) {
    // The single-shot deadline bounds the whole fetch, while the transfer timeout only fires when
    // no data arrives for that long.
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &UpdateCheck::fail_and_abort);
}

UpdateCheck::~UpdateCheck() {
    if (reply_) {
        // Disconnecting first keeps the abort's finished signal from reaching on_finished on an
        // object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateCheck::run(bool silent) {
    if (reply_)
        return;
    silent_ = silent;
    failed_ = false;
    body_.clear();
    if (settings_.version_url.scheme() != QLatin1String("https")) {
        // only an authenticated source may tell the user to download something
        failed_ = true;
        // Queued rather than called directly, so finished is always emitted after run has
        // returned, even on this immediate failure.
        QTimer::singleShot(0, this, &UpdateCheck::on_finished);
        return;
    }
    QNetworkRequest req(settings_.version_url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!settings_.extra_ca.isEmpty())
        ssl.addCaCertificates(settings_.extra_ca);
    req.setSslConfiguration(ssl);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::SameOriginRedirectPolicy);
    req.setMaximumRedirectsAllowed(3);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setTransferTimeout(settings_.timeout_ms);
    reply_ = net_->get(req);
    // One byte beyond the limit is buffered so an oversized body can be told apart from one of
    // exactly max_bytes.
    reply_->setReadBufferSize(settings_.max_bytes + 1);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateCheck::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &UpdateCheck::on_finished);
    deadline_.start(settings_.timeout_ms);
}

void UpdateCheck::on_ready_read() {
    if (!reply_ || failed_)
        return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A declared Content-Length over the limit aborts before any byte is read.
    if (length.isValid() && length.toLongLong() > settings_.max_bytes)
        return fail_and_abort();
    // Reads just enough to reach max_bytes + 1: with 4096 as the limit and 4000 bytes held, at
    // most 97 more are taken, and reaching 4097 means the body is too large.
    body_ += reply_->read(settings_.max_bytes + 1 - body_.size());
    if (body_.size() > settings_.max_bytes)
        fail_and_abort();
}

void UpdateCheck::fail_and_abort() {
    failed_ = true;
    if (reply_)
        reply_->abort(); // finished follows
}

void UpdateCheck::on_finished() {
    // Stopped first so the deadline cannot fire fail_and_abort after the check has ended.
    deadline_.stop();
    std::optional<QString> newest;
    if (reply_) {
        if (!failed_ && reply_->error() == QNetworkReply::NoError) {
            // Drains data still buffered that no readyRead delivered, applying the same size
            // limit.
            on_ready_read();
            const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!failed_ && status == 200)
                newest = version_from_file(body_);
        }
        // deleteLater, since this usually runs inside the reply's own finished signal.
        reply_->deleteLater();
        reply_ = nullptr;
    }
    body_.clear();
    UpdateOutcome outcome = UpdateOutcome::Failed;
    // The download page opens only when the user said yes and a handler is set.
    if (report_update(port_, newest, silent_, own_version, &outcome) && open_url)
        open_url(settings_.download_url);
    emit finished(outcome);
}

} // namespace velunda
