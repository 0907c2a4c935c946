#include "app/connection/engine/ip_echo_probe.h"

#include <algorithm>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#include "app/connection/routes/host_resolver.h"
#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/async/with_timeout.h"
#include "engine/core/errors.h"

namespace zelvo {

const SettingDefinitions& IpEchoProbe::settingDefinitions() {
    static const SettingDefinitions definitions = {
        {"ip_echo_host", "api.ipify.org"},
        {"ip_echo_port", "443", SettingKind::port},
        {"ip_echo_trust_roots_file", "", SettingKind::filePath},
    };
    return definitions;
}

IpEchoProbe::Endpoint IpEchoProbe::endpointFrom(const RuntimeSettings& settings) {
    Endpoint endpoint;
    endpoint.host = settings.value("ip_echo_host");
    endpoint.port = settings.intValue("ip_echo_port");
    endpoint.trustRootsPem = settings.fileTextOf("ip_echo_trust_roots_file");
    return endpoint;
}

namespace {

// Frees a Qt object on a later event-loop turn: the reply is released from inside the handling of its
// own finished signal (the completer resumes the probe inline), where deleting it outright is unsafe.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<> IpEchoProbe::probe(std::chrono::milliseconds budget) {
    using namespace std::chrono;
    const auto started = steady_clock::now();
    // One deadline on the scheduler for both steps, set before the lookup: the request only gets what
    // the lookup left of the budget.
    Completer<void> finished;
    const TimerId timer = scheduler_->schedule(budget, [finished, budget]() mutable {
        if (!finished.isDone())
            finished.setError(std::make_exception_ptr(TimeoutError(budget, "IP echo request")));
    });
    auto lookup = settle(withTimeout(resolver_->lookupIpv4(endpoint_.host), budget, *scheduler_, "IP echo lookup"));
    const auto looked = co_await std::move(lookup);
    if (!looked.ok()) {
        scheduler_->cancel(timer);
        looked.rethrow();
    }
    if (looked.value().empty()) {
        scheduler_->cancel(timer);
        throw StateError("No IPv4 address for the IP echo host");
    }
    // The lookup answered just as the budget ran out: it took all of it.
    if (finished.isDone()) throw TimeoutError(budget, "IP echo lookup");

    QUrl url;
    url.setScheme("https");
    url.setHost(QString::fromStdString(endpoint_.host));
    url.setPort(endpoint_.port);
    url.setPath("/");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The budget is enforced by the deadline above; the transfer time-out is only a backstop, a little
    // longer than what is left (on the steady clock, like the Qt timer behind it), so a stalled request
    // always ends as the budget's TimeoutError.
    const auto left = std::max(milliseconds(0), budget - duration_cast<milliseconds>(steady_clock::now() - started));
    request.setTransferTimeout(static_cast<int>(left.count()) + 1000);
    if (!endpoint_.trustRootsPem.empty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(endpoint_.trustRootsPem)));
        request.setSslConfiguration(ssl);
    }

    // Owned here: aborted on every path, the time limit included, and freed on a later turn. The reply
    // goes first, then its manager.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->get(request));
    QObject::connect(reply.get(), &QNetworkReply::finished, [finished]() mutable {
        if (!finished.isDone()) finished.setValue();
    });
    auto done = settle(finished.future().wait());
    const auto answered = co_await std::move(done);
    scheduler_->cancel(timer);
    reply->disconnect();
    if (!answered.ok()) {
        reply->abort();
        answered.rethrow();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString errorText = reply->errorString();
    reply->abort();
    if (!status.isValid()) throw StateError("IP echo request failed: " + errorText.toStdString());
    const int code = status.toInt();
    if (code < 200 || code > 499) throw StateError("HTTP " + std::to_string(code));
}

}  // namespace zelvo
