// The HTTP client both update downloads use: one manager per request, the update sources' trust
// roots, redirects followed only to https addresses on an update host, a transfer that ends with a
// time-out error once nothing has moved for the transfer time-out, and a reply freed on a later
// event-loop turn, so that nothing outlives the download.
#pragma once

#include <chrono>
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
    // A host that sends nothing for kTransferTimeout (connecting, the answer, any part of the body)
    // ends the request with QNetworkReply::OperationCanceledError.
    static constexpr std::chrono::milliseconds kTransferTimeout{30'000};

    UpdateHttpGet(const QUrl& url, const UpdateSources& sources, qint64 readBufferBytes = 0,
                  std::chrono::milliseconds transferTimeout = kTransferTimeout);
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
