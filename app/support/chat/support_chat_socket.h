// The support chat's websocket: where it is, how it is opened, and the stream of frames it gives.
//
//   supportChatUri        the "support_chat_url" setting when set, else wss://<api host>/user-manager/
//                         support/chat/ws on the default port
//   SupportChatConnector  opens a websocket with the bearer token in the "authorization" header. The
//                         token travels only over wss: a ws address is refused unless it names the
//                         loopback interface (tests and the local demo), before anything is sent
//   SupportChatEndpoint   open(): the stored session's access token (never refreshed here; none is a
//                         SupportChatNoSessionError), then the handshake,
//                         10 s at most (a socket that did not get ready is closed at once)
//   SupportChatSocket     frames(): every message decoded (a binary payload as strict UTF-8) and read
//                         as JSON; an object is a frame, any other JSON value is dropped, a decoding
//                         failure and a failure of the connection are error events, the end of the
//                         connection a done event (once). A message over kMaxChatFrameBytes is
//                         refused as it arrives and closes the connection: an error event, then done. send() writes one text message, close()
//                         ends it normally.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include "app/support/chat/support_chat_frames.h"
#include "engine/async/broadcast_stream.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"

class QWebSocket;

namespace zelvo {

class ApiClient;
class Scheduler;

// The websocket could not be opened or failed; the text form is the connection's own description.
class SupportChatConnectionError : public Error {
public:
    using Error::Error;
    std::string typeName() const override { return "WebSocketChannelException"; }
    std::string textForm() const override { return "WebSocketChannelException: " + message(); }
};

// No stored session to open the chat with: "Bad state: support chat requires an active session".
class SupportChatNoSessionError : public StateError {
public:
    SupportChatNoSessionError() : StateError("support chat requires an active session") {}
};

// "support_chat_url": the complete address of the chat, empty for the one derived from the API host.
// Checked at load: a wss address, or a ws one on the loopback interface.
const SettingDefinitions& supportChatSettingDefinitions();
// The chat's address from the settings (see above); `apiHost` is the API host setting.
QUrl supportChatUri(const RuntimeSettings& settings);
QUrl supportChatUri(const std::string& overrideUrl, const std::string& apiHost);
// True for wss, and for ws to 127.0.0.0/8, ::1 or localhost.
bool isAllowedSupportChatUri(const QUrl& uri);

struct SupportChatEvent {
    enum class Kind { frame, error, done };
    Kind kind = Kind::frame;
    ChatJson frame;           // kind frame: the object
    std::string description;  // kind error: the failure's description
};

class SupportChatSocket {
public:
    // Takes the open websocket.
    explicit SupportChatSocket(std::unique_ptr<QWebSocket> socket);
    ~SupportChatSocket();
    SupportChatSocket(const SupportChatSocket&) = delete;
    SupportChatSocket& operator=(const SupportChatSocket&) = delete;

    BroadcastStream<SupportChatEvent>& frames() { return frames_; }
    void send(const ChatJson& frame);
    // Ends the connection normally (no close code) and the frame stream; the socket is let go once
    // the other side has answered the close, or after a few seconds.
    void close();

private:
    void receive(const QByteArray& payload, bool binary);
    void finish();

    QPointer<QWebSocket> socket_;
    BroadcastStream<SupportChatEvent> frames_;
    bool finished_ = false;
};

class SupportChatConnector {
public:
    virtual ~SupportChatConnector() = default;
    // A websocket already opening to `uri` with "authorization: Bearer <token>", verified against
    // `trustRootsPem` (empty: the system's roots). StateError for an address isAllowedSupportChatUri
    // refuses; nothing is sent then.
    virtual std::unique_ptr<QWebSocket> connect(const QUrl& uri, const std::string& accessToken,
                                                const std::string& trustRootsPem) const;
};

class SupportChatEndpoint {
public:
    static constexpr std::chrono::seconds kReadyTimeout{10};

    SupportChatEndpoint(QUrl uri, std::shared_ptr<const SupportChatConnector> connector = nullptr);

    // A ready socket, or: SupportChatNoSessionError without a session, TimeoutError after kReadyTimeout,
    // SupportChatConnectionError for a refused handshake or a failed connection.
    QCoro::Task<std::unique_ptr<SupportChatSocket>> open(ApiClient& api, Scheduler& scheduler) const;

    const QUrl& uri() const { return uri_; }

private:
    QUrl uri_;
    std::shared_ptr<const SupportChatConnector> connector_;
};

}  // namespace zelvo
