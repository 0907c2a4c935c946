/*
 * Sends one HTTPS GET to a configured host and accepts an HTTP status from 200 to 499 as success;
 * a failed lookup, a time-out, a missing status or another code ends in an exception. Settings
 * become an endpoint first, with optional root certificates read into memory, so later requests
 * need no file access. The probe then resolves the name, sends the request and waits on one
 * completer that the reply and a timer compete to finish.
 */
#include "app/connection/ip_echo_probe.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "app/connection/host_resolver.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/async/with_timeout.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"

namespace zelvo {

IpEchoProbe::Endpoint IpEchoProbe::endpointFrom(const RuntimeSettings& settings) {
    Endpoint endpoint;
    endpoint.host = settings.value("ip_echo_host");
    endpoint.port = settings.intValue("ip_echo_port");
    if (const std::string path = settings.value("ip_echo_trust_roots_file"); !path.empty()) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) throw FormatError("cannot read trust roots file: " + path);
        endpoint.trustRootsPem = file.readAll().toStdString();
    }
    return endpoint;
}

QCoro::Task<> IpEchoProbe::probe(std::chrono::milliseconds budget) {
    // The lookup and the request each get the full budget, so with 5000 ms the call can take about
    // 10 seconds. The addresses only show that the name resolves; the request goes by host name.
    auto lookup = withTimeout(resolver_->lookupIpv4(endpoint_.host), budget, *scheduler_, "IP echo lookup");
    const std::vector<std::uint32_t> addresses = co_await std::move(lookup);
    if (addresses.empty()) throw StateError("No IPv4 address for the IP echo host");

    QNetworkAccessManager manager;
    QUrl url;
    url.setScheme("https");
    url.setHost(QString::fromStdString(endpoint_.host));
    url.setPort(endpoint_.port);
    url.setPath("/");
    QNetworkRequest request(url);
    // A redirect is not followed: its 3xx code becomes the final status and passes the range check
    // below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The budget is enforced by the timer below; the transfer time-out is only a backstop, a little
    // longer, so a stalled request always ends as the budget's TimeoutError.
    request.setTransferTimeout(static_cast<int>(budget.count()) + 1000);
    if (!endpoint_.trustRootsPem.empty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the default root certificates for the request instead of adding to them.
        ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(endpoint_.trustRootsPem)));
        request.setSslConfiguration(ssl);
    }

    // The reply is owned here: aborted and freed on every path, the time limit included.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    Completer<void> finished;
    // Reply and timer share this completer; the isDone() tests let the first one win and make the
    // later one a no-op.
    QObject::connect(reply.get(), &QNetworkReply::finished, [finished]() mutable {
        if (!finished.isDone()) finished.setValue();
    });
    const TimerId timer = scheduler_->schedule(budget, [finished, budget]() mutable {
        if (!finished.isDone())
            finished.setError(std::make_exception_ptr(TimeoutError(budget, "IP echo request")));
    });
    std::exception_ptr failure;
    try {
        co_await finished.future();
    } catch (...) {
        failure = std::current_exception();
    }
    scheduler_->cancel(timer);
    // abort() can emit finished, so the handler is detached first.
    reply->disconnect();
    if (failure) {
        reply->abort();
        std::rethrow_exception(failure);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString errorText = reply->errorString();
    reply->abort();
    // No status means no HTTP response arrived, for example after a TLS or connection failure. A
    // 404 also sets an error text, but it has a status and passes; 503 throws below.
    if (!status.isValid()) throw StateError("IP echo request failed: " + errorText.toStdString());
    const int code = status.toInt();
    if (code < 200 || code > 499) throw StateError("HTTP " + std::to_string(code));
}

}  // namespace zelvo
