/*
 * Follows a short link over HTTPS until it yields a Telegram proxy link, either as a redirect
 * target or inside a page. resolveFreeTelegramProxy owns the network manager and cleans up;
 * resolveWith runs the loop and decides which redirects may be followed; request performs one GET
 * and returns a Hop. Redirects are handled by hand so that each target is checked before anything
 * is sent to it. Time limits and a body limit bound each request, and a request limit bounds the
 * loop.
 */
#include "app/account/telegram/telegram_free_proxy_resolver.h"

#include <memory>
#include <optional>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include "engine/async/shared_future.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// A request that never got an HTTP answer: refused, reset, TLS refused. Its text form marks it as a
// transport failure, so screens show their own sentence instead of the raw text.
class HttpTransportError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "SocketException"; }
    std::string textForm() const override { return "SocketException: " + message(); }
};

// Frees a Qt object on a later event-loop turn: the coroutine resumes inside the reply's own
// finished signal, where deleting it outright is unsafe.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// What one request gave.
struct Hop {
    // Stays empty until response headers bring a status. request throws in that case, which is why
    // resolveWith can dereference it untested.
    std::optional<int> status;
    std::optional<std::string> location;
    QByteArray body;
    // An aborted reply reports only that it was cancelled, so these three flags keep the actual
    // reason for the checks after the wait.
    bool tooLarge = false;
    bool connectTimedOut = false;
    bool responseTimedOut = false;
};

// abort() emits `finished` synchronously. Queuing it lets the signal handler that found the body
// too large return first, and with the reply as context the call is dropped if the reply is
// destroyed before then.
void abortLater(QNetworkReply* reply) {
    QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
}

// Sends one GET and collects its answer through signal handlers that fill a shared Hop. `manager`
// and `resolver` are references, so both must outlive the task; resolveWith keeps them valid by
// awaiting it at once.
QCoro::Task<Hop> request(QNetworkAccessManager& manager, const QUrl& url, const TelegramFreeProxyResolver& resolver) {
    QNetworkRequest request(url);
    // Left to itself Qt may follow redirects, and the hop would then skip resolveWith's host
    // check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!resolver.trustRootsPem.empty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // This replaces the default certificate authorities for the request instead of adding to
        // them.
        ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(resolver.trustRootsPem)));
        request.setSslConfiguration(ssl);
    }

    auto hop = std::make_shared<Hop>();
    std::unique_ptr<QNetworkReply, DeleteLater> reply(manager.get(request));
    // Qt stops reading from the socket once this much waits unread, so a large body is never taken in
    // whole: it is read here piece by piece and abandoned at the limit.
    reply->setReadBufferSize(64 * 1024);
    QNetworkReply* raw = reply.get();

    auto connectTimer = std::make_unique<QTimer>();
    connectTimer->setSingleShot(true);
    auto responseTimer = std::make_unique<QTimer>();
    responseTimer->setSingleShot(true);
    QObject::connect(connectTimer.get(), &QTimer::timeout, raw, [hop, raw] {
        // The flag is set before abort(), which raises `finished` before it returns.
        hop->connectTimedOut = true;
        raw->abort();
    });
    QObject::connect(responseTimer.get(), &QTimer::timeout, raw, [hop, raw] {
        hop->responseTimedOut = true;
        raw->abort();
    });
    // The connect limit thus covers everything up to the request being sent. The response timer
    // starts at the same moment but is not stopped here, so its limit spans connecting, waiting
    // and reading the body.
    QObject::connect(raw, &QNetworkReply::requestSent, connectTimer.get(), &QTimer::stop);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [hop, raw] {
        const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) hop->status = status.toInt();
        if (raw->hasRawHeader("location")) hop->location = raw->rawHeader("location").toStdString();
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        // Rejects by the declared length before the body is read. An answer may declare none, so
        // readyRead counts the received bytes as well.
        if (length.isValid() && length.toLongLong() > TelegramFreeProxyResolver::kMaxBodyBytes) {
            hop->tooLarge = true;
            abortLater(raw);
        }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [hop, raw] {
        // The abort is only queued, so more data can still arrive after the limit was hit.
        if (hop->tooLarge) return;
        hop->body += raw->readAll();
        if (hop->body.size() > TelegramFreeProxyResolver::kMaxBodyBytes) {
            hop->tooLarge = true;
            hop->body.clear();
            abortLater(raw);
        }
    });
    Completer<void> finished;
    QObject::connect(raw, &QNetworkReply::finished, raw, [finished]() mutable {
        if (!finished.isDone()) finished.setValue();
    });
    connectTimer->start(resolver.connectTimeout);
    responseTimer->start(resolver.responseTimeout);

    auto waiting = finished.future().wait();
    co_await std::move(waiting);
    connectTimer->stop();
    responseTimer->stop();
    // Detaches the handlers, so neither the read nor the abort below can run them again.
    raw->disconnect();
    if (!hop->tooLarge && raw->bytesAvailable() > 0) {
        // Takes what was still buffered at the end, at most one byte past the limit. With 10 bytes
        // of room left it reads up to 11, and the eleventh is enough to prove the body too large.
        hop->body += raw->read(TelegramFreeProxyResolver::kMaxBodyBytes + 1 - hop->body.size());
        if (hop->body.size() > TelegramFreeProxyResolver::kMaxBodyBytes) hop->tooLarge = true;
    }
    const QNetworkReply::NetworkError error = raw->error();
    const QString errorText = raw->errorString();
    raw->abort();

    // The flags are tested before the network error: an abort also leaves an error code below 200,
    // and would otherwise be reported as a transport failure.
    if (hop->connectTimedOut) throw TimeoutError(resolver.connectTimeout, "Connecting for the free Telegram proxy");
    if (hop->responseTimedOut) throw TimeoutError(resolver.responseTimeout, "Waiting for the free Telegram proxy");
    if (hop->tooLarge) throw Error(kTelegramProxyNotFound);
    // Errors below 200 are the connection's (refused, reset, TLS, proxy); above, the HTTP answer's own.
    const bool transportFailed = error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
    // A 404 carries a status and an error code above the connection range, so it comes back as a
    // Hop and not as an exception.
    if (!hop->status || transportFailed) throw HttpTransportError(errorText.toStdString());
    co_return std::move(*hop);
}

// `resolverHost` must already be lower case. Hosts are compared whole, so a subdomain of an
// allowed host is refused.
bool isAllowedHop(const QUrl& target, const QString& resolverHost) {
    if (target.scheme().compare("https", Qt::CaseInsensitive) != 0) return false;
    const QString host = target.host().toLower();
    return host == resolverHost ||
           host == QString::fromUtf8(kTelegramWebHost.data(), static_cast<qsizetype>(kTelegramWebHost.size()));
}

QCoro::Task<std::string> resolveWith(QNetworkAccessManager& manager, TelegramFreeProxyResolver resolver) {
    QUrl url(QString::fromStdString(trimmed(resolver.shortLink)), QUrl::TolerantMode);
    if (!url.isValid()) throw FormatError("Invalid free proxy link");
    // Taken once from the short link, so later hops are measured against the starting host and not
    // the previous one. For the first address the check below can therefore fail only on the
    // scheme.
    const QString resolverHost = url.host().toLower();
    if (!isAllowedHop(url, resolverHost)) throw Error(kTelegramProxyNotFound);

    for (int sent = 0; sent < TelegramFreeProxyResolver::kMaxRequests; ++sent) {
        auto requesting = request(manager, url, resolver);
        const Hop hop = co_await std::move(requesting);
        const std::optional<QUrl> target = redirectTarget(url, *hop.status, hop.location);
        if (!target) {
            // Stateless treats a multi-byte character cut off at the end as an error instead of
            // waiting for more input. hasError is meaningful only after the conversion to QString,
            // which does the decoding.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
            const QString page = decoder.decode(hop.body);
            if (decoder.hasError()) throw FormatError("Unexpected extension byte");
            auto proxy = findTelegramProxyLink(page.toStdString());
            if (!proxy) throw Error(kTelegramProxyNotFound);
            co_return *proxy;
        }
        const std::string targetText = target->toString(QUrl::FullyEncoded).toStdString();
        // Tested before the host rule because a proxy link is the result and is never fetched. It
        // also counts when the last permitted request returned it.
        if (isTelegramProxyLink(targetText)) co_return targetText;
        if (!isAllowedHop(*target, resolverHost)) throw Error(kTelegramProxyNotFound);
        url = *target;
    }
    throw Error(kTelegramProxyTooManyRedirects);
}

}  // namespace

// settle holds a failure as an outcome, so the connection cache is cleared on both paths before
// the result is unpacked.
QCoro::Task<std::string> resolveFreeTelegramProxy(TelegramFreeProxyResolver resolver) {
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    // The unique_ptr in request owns each reply, so the manager must not schedule its deletion
    // too.
    manager->setAutoDeleteReplies(false);
    auto resolving = resolveWith(*manager, std::move(resolver));
    auto outcome = co_await settle(std::move(resolving));
    // Drops any connection still open before the result is given.
    manager->clearConnectionCache();
    co_return std::move(outcome).value();
}

}  // namespace zelvo
