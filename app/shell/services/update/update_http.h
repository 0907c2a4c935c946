// The HTTP client both update downloads use: one manager per request, the update sources' trust
// roots, redirects followed only to https addresses on an update host, and a reply freed on a later
// event-loop turn, so that nothing outlives the download.
#pragma once

#include <memory>
#include <string>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include "app/shell/services/update/update_sources.h"

namespace zelvo {

// What a failure of an update request may say about its address: the scheme and the host, never the
// path or the query (a pre-signed link carries its key there).
std::string updateHostOf(const QUrl& url);
// `text` with every address in it cut down to its scheme and host.
std::string withAddressesCutToHosts(const QString& text);

struct DeleteLaterObject {
    void operator()(QObject* object) const {
        if (object) object->deleteLater();
    }
};

class UpdateHttpGet {
public:
    // Starts a GET of `url`; read the reply through reply(). A redirect elsewhere than an update host
    // aborts the request (redirectRefused() then says so).
    UpdateHttpGet(const QUrl& url, const UpdateSources& sources, qint64 readBufferBytes = 0);
    ~UpdateHttpGet();
    UpdateHttpGet(const UpdateHttpGet&) = delete;
    UpdateHttpGet& operator=(const UpdateHttpGet&) = delete;

    QNetworkReply& reply() const { return *reply_; }
    bool redirectRefused() const { return *redirectRefused_; }
    // The status, or 0 when no answer arrived.
    int status() const;
    // The reply's error text, with its address (which Qt puts in some texts) cut down to the host.
    std::string errorText() const;

private:
    std::unique_ptr<QNetworkAccessManager, DeleteLaterObject> manager_;
    std::unique_ptr<QNetworkReply, DeleteLaterObject> reply_;
    std::shared_ptr<bool> redirectRefused_ = std::make_shared<bool>(false);
};

}  // namespace zelvo
