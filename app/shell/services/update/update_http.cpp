/*
 * Sends a single GET in which a redirect waits until its target has passed the host check, and
 * cuts addresses in failure texts to scheme and host. The constructor starts the request at once
 * and connects the redirect decision; a flag shared with that handler tells a refused redirect
 * from other aborts. Redirect targets are the addresses checked here, while the starting url is
 * taken as given.
 */
#include "app/shell/services/update/update_http.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "engine/core/logger.h"

namespace zelvo {

std::string updateHostOf(const QUrl& url) {
    const QString host = url.host().isEmpty() ? QStringLiteral("(no host)") : url.host();
    return (url.scheme().isEmpty() ? host : url.scheme() + "://" + host).toStdString();
}

std::string withAddressesCutToHosts(const QString& text) {
    // A scheme, "://" and everything up to the next blank or quote.
    static const QRegularExpression address(QStringLiteral(R"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]*)"));
    // Copies the text between matches as it is and replaces each match. With an address at
    // positions 4 to 30, characters 0 to 3 are copied, the host form is added and copying resumes
    // at 30.
    QString out;
    qsizetype from = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        out += QString::fromStdString(updateHostOf(QUrl(match.captured())));
        from = match.capturedEnd();
    }
    out += text.mid(from);
    return out.toStdString();
}

UpdateHttpGet::UpdateHttpGet(const QUrl& url, const UpdateSources& sources, qint64 readBufferBytes,
                             std::chrono::milliseconds transferTimeout)
    : manager_(new QNetworkAccessManager) {
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(transferTimeout.count()));
    // Under this policy Qt holds each redirect until redirectAllowed is emitted, which gives the
    // handler below its say.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    if (!sources.trustRootsPem.empty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the default list, so the system's roots no longer count once roots are
        // given.
        ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(sources.trustRootsPem)));
        request.setSslConfiguration(ssl);
    }
    reply_.reset(manager_->get(request));
    if (readBufferBytes > 0) reply_->setReadBufferSize(readBufferBytes);
    QNetworkReply* reply = reply_.get();
    // The handler holds its own copy of the sources and a share of the flag, so it depends on
    // neither the constructor's arguments nor this object.
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, sources, refused = redirectRefused_](const QUrl& target) {
                         if (sources.allows(target)) {
                             emit reply->redirectAllowed();
                             return;
                         }
                         Log::warning("DesktopUpdater", "⚠️ Refused an update redirect away from the update hosts");
                         *refused = true;
                         reply->abort();
                     });
}

UpdateHttpGet::~UpdateHttpGet() {
    if (reply_) {
        // Disconnected first, so that the finished signal from abort() reaches no listener while
        // the owner is being torn down.
        reply_->disconnect();
        if (reply_->isRunning()) reply_->abort();
    }
}

std::string UpdateHttpGet::errorText() const { return withAddressesCutToHosts(reply_->errorString()); }

int UpdateHttpGet::status() const {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

}  // namespace zelvo
