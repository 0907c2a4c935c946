/*
 * Finds the chat's address, opens a websocket to it with the stored access token and turns what
 * arrives into a stream of frame, error and done events. The address comes from a setting or from
 * the API host, and the connector applies the allowed-address rule before it opens anything. The
 * endpoint waits for the handshake under a time limit, then passes the connected websocket to
 * SupportChatSocket, which attaches its own handlers. Receiving, failures and closing share
 * finished_: once it is set, no event follows the done event.
 */
#include "app/support/chat/support_chat_socket.h"

#include <QHostAddress>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QWebSocket>

#include "app/api/session/api_client.h"
#include "engine/async/outcome.h"
#include "engine/async/shared_future.h"
#include "engine/async/with_timeout.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kChatPath = "/user-manager/support/chat/ws";
constexpr int kCloseGraceMs = 5000;

// QHostAddress parses literal addresses and looks nothing up, so a host name other than localhost
// stays null here and is refused even if it would resolve to 127.0.0.1.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void checkChatAddress(const std::string& value) {
    // A blank value means that the address is derived from the API host, so it has to pass.
    if (trim(value).empty()) return;
    const QUrl uri(QString::fromStdString(trimmed(value)), QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty() || !isAllowedSupportChatUri(uri))
        throw FormatError("not a wss address (ws only to the loopback interface): " + value);
}

}  // namespace

// ---- address -------------------------------------------------------------------------------------

const SettingDefinitions& supportChatSettingDefinitions() {
    static const SettingDefinitions definitions = {
        {"support_chat_url", BuildSettings::current().supportChatUrlOverride, SettingKind::text, false, checkChatAddress},
    };
    return definitions;
}

QUrl supportChatUri(const RuntimeSettings& settings) {
    // Settings that do not define the key fall back to the build's override; a blank result of
    // either kind leads to the derived address.
    const std::string override = settings.isDefined("support_chat_url") ? settings.value("support_chat_url")
                                                                         : BuildSettings::current().supportChatUrlOverride;
    return supportChatUri(override, settings.value("api_host"));
}

QUrl supportChatUri(const std::string& overrideUrl, const std::string& apiHost) {
    // The override replaces the whole address, path included. It is not judged here; the connector
    // does that before it connects.
    if (!trim(overrideUrl).empty()) return QUrl(QString::fromStdString(trimmed(overrideUrl)), QUrl::StrictMode);
    QUrl uri;
    uri.setScheme(QStringLiteral("wss"));
    uri.setHost(QString::fromStdString(apiHost));
    uri.setPath(QString::fromLatin1(kChatPath));
    return uri;
}

bool isAllowedSupportChatUri(const QUrl& uri) {
    if (!uri.isValid() || uri.host().isEmpty()) return false;
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("wss")) return true;
    return scheme == QLatin1String("ws") && isLoopbackHost(uri.host());
}

// ---- socket --------------------------------------------------------------------------------------

SupportChatSocket::SupportChatSocket(std::unique_ptr<QWebSocket> socket) : socket_(socket.release()) {
    // socket_ does not own the websocket, it only becomes null when the websocket is deleted. The
    // destructor or close() has to arrange the deletion.
    QWebSocket* ws = socket_;
    // A larger message is refused by the socket as it arrives (the connection closes with "too
    // big"), before it is held in memory.
    ws->setMaxAllowedIncomingFrameSize(kMaxChatFrameBytes);
    ws->setMaxAllowedIncomingMessageSize(kMaxChatFrameBytes);
    // The handlers capture this but live as long as ws, so the destructor and close() must
    // disconnect them before this object goes away.
    QObject::connect(ws, &QWebSocket::textMessageReceived, ws,
                     [this](const QString& text) { receive(text.toUtf8(), false); });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, ws,
                     [this](const QByteArray& payload) { receive(payload, true); });
    QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), ws, [this, ws](QAbstractSocket::SocketError) {
        if (!finished_) frames_.add({SupportChatEvent::Kind::error, {}, SupportChatConnectionError(ws->errorString().toStdString()).textForm()});
    });
    QObject::connect(ws, &QWebSocket::disconnected, ws, [this, ws] {
        // A message over the limit closes the connection from this side ("Maximum framesize
        // exceeded."), with no error of the socket: it is a failure of the connection all the same.
        if (!finished_ && ws->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData)
            frames_.add({SupportChatEvent::Kind::error, {}, SupportChatConnectionError(ws->closeReason().toStdString()).textForm()});
        // Comes after the error event above, because nothing may be added once finished_ is set.
        finish();
    });
}

SupportChatSocket::~SupportChatSocket() {
    if (!socket_) return;
    QWebSocket* ws = socket_;
    // Disconnected first, so that the signals abort() emits cannot reach handlers of an object
    // being destroyed. No done event is sent on this path.
    QObject::disconnect(ws, nullptr, nullptr, nullptr);
    if (ws->state() != QAbstractSocket::UnconnectedState) ws->abort();
    ws->deleteLater();
}

void SupportChatSocket::send(const ChatJson& frame) {
    if (!socket_) throw StateError("support chat socket is closed");
    // dump() throws nlohmann's type_error when a string in the frame is not valid UTF-8.
    socket_->sendTextMessage(QString::fromStdString(frame.dump()));
}

void SupportChatSocket::close() {
    // The done event goes out now, without waiting for the other side. A second close() adds no
    // event and returns at the null socket_.
    finish();
    if (!socket_) return;
    QWebSocket* ws = socket_;
    socket_.clear();
    QObject::disconnect(ws, nullptr, nullptr, nullptr);
    // Connected after the general disconnect, which would remove it, and before close(). Whichever
    // comes first deletes the websocket: its disconnected signal or the timer, which dies with ws.
    QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
    QTimer::singleShot(kCloseGraceMs, ws, &QObject::deleteLater);
    ws->close();
}

void SupportChatSocket::finish() {
    if (finished_) return;
    finished_ = true;
    frames_.add({SupportChatEvent::Kind::done, {}, {}});
}

// A message that cannot be read gives an error event but does not end the stream; the next one is
// read as usual.
void SupportChatSocket::receive(const QByteArray& payload, bool binary) {
    if (finished_) return;
    QByteArray text = payload;
    if (binary) {
        // Stateless makes a sequence cut off at the end of the payload an error instead of a
        // remainder kept for a later call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(payload);
        if (decoder.hasError()) {
            frames_.add({SupportChatEvent::Kind::error, {}, FormatError("a chat frame is not valid UTF-8").textForm()});
            return;
        }
        text = decoded.toUtf8();
    }
    std::optional<ChatJson> frame;
    try {
        frame = parseChatFrame(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const FormatError& error) {
        frames_.add({SupportChatEvent::Kind::error, {}, error.textForm()});
        return;
    }
    if (frame) frames_.add({SupportChatEvent::Kind::frame, std::move(*frame), {}});
}

// ---- connector and endpoint ----------------------------------------------------------------------

std::unique_ptr<QWebSocket> SupportChatConnector::connect(const QUrl& uri, const std::string& accessToken,
                                                          const std::string& trustRootsPem) const {
    if (!isAllowedSupportChatUri(uri)) throw StateError("support chat needs a wss address");
    auto socket = std::make_unique<QWebSocket>();
    if (uri.scheme().toLower() == QLatin1String("wss")) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // These certificates replace the system's roots, they are not added to them.
        if (!trustRootsPem.empty())
            ssl.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(trustRootsPem), QSsl::Pem));
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(ssl);
    }
    QNetworkRequest request(uri);
    request.setRawHeader("authorization", QByteArray("Bearer ") + QByteArray::fromStdString(accessToken));
    // open() returns before the handshake is done; its result arrives later through the
    // websocket's signals.
    socket->open(request);
    return socket;
}

SupportChatEndpoint::SupportChatEndpoint(QUrl uri, std::shared_ptr<const SupportChatConnector> connector)
    : uri_(std::move(uri)),
      connector_(connector ? std::move(connector) : std::make_shared<const SupportChatConnector>()) {}

QCoro::Task<std::unique_ptr<SupportChatSocket>> SupportChatEndpoint::open(ApiClient& api, Scheduler& scheduler) const {
    auto loading = api.loadStoredTokens();
    co_await std::move(loading);
    const std::string token = trimmed(api.cachedAccessToken().value_or(std::string()));
    if (token.empty()) throw SupportChatNoSessionError();

    // Nothing is awaited between this call and the connections below, so signals delivered from
    // the event loop find their handlers in place.
    std::unique_ptr<QWebSocket> socket = connector_->connect(uri_, token, api.endpoint().trustRootsPem);
    QWebSocket* ws = socket.get();
    Completer<void> ready;
    auto fail = [ready](const std::string& description) mutable {
        // A failure can raise both error and disconnected. The first signal settles the wait, and
        // isDone() keeps the second from settling it again.
        if (!ready.isDone()) ready.setError(std::make_exception_ptr(SupportChatConnectionError(description)));
    };
    const QMetaObject::Connection onConnected = QObject::connect(ws, &QWebSocket::connected, ws, [ready]() mutable {
        if (!ready.isDone()) ready.setValue();
    });
    const QMetaObject::Connection onError =
        QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), ws,
                         [fail, ws](QAbstractSocket::SocketError) mutable { fail(ws->errorString().toStdString()); });
    const QMetaObject::Connection onClosed = QObject::connect(ws, &QWebSocket::disconnected, ws, [fail, ws]() mutable {
        fail(ws->closeReason().isEmpty() ? std::string("the connection closed during the handshake")
                                         : ws->closeReason().toStdString());
    });

    auto waiting = withTimeout(ready.future().wait(), kReadyTimeout, scheduler, "support chat handshake");
    // settle() holds a failure or timeout as a value, so the three handlers are disconnected on
    // both paths before anything is rethrown.
    auto outcome = co_await settle(std::move(waiting));
    QObject::disconnect(onConnected);
    QObject::disconnect(onError);
    QObject::disconnect(onClosed);
    if (!outcome.ok()) {
        // Possibly inside one of the socket's own signals: let it go from the event loop.
        QWebSocket* dropped = socket.release();
        QObject::disconnect(dropped, nullptr, nullptr, nullptr);
        dropped->abort();
        dropped->deleteLater();
        outcome.rethrow();
    }
    co_return std::make_unique<SupportChatSocket>(std::move(socket));
}

}  // namespace zelvo
