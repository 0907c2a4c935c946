// The support chat's connection and dialog state, shared by nothing but its screen.
//
// join() asks for the dialog (page 1, 100 messages) and ends with the snapshot, an error frame, the
// end or a failure of the connection, or after 12 s ("support chat did not respond"). send() sends
// one message and yields whether the server accepted it: its answer is matched by the client message
// id, and after 15 s it gives up ("support chat did not acknowledge the message"). A send that got no
// answer (the time-out, the connection lost or failing) may still have reached the server: sending the
// same text again reuses its client message id, so the server can drop the repeat. Only join and send
// open a connection; a concurrent join and send share one attempt; nothing reconnects by itself.
//
// changed() is emitted after every change of loading, sending, errorText and messages, never after
// dispose(). messages() is a new list after every change: a list handed out never changes.
//
// The dialog held is bounded: the newest kMaxMessages messages at most, and the oldest are let go
// while the messages' texts together exceed kMaxDialogBytes (the newest one always stays); each short
// text of a message is cut when it is read (kMaxChatFieldBytes), the body only by the frame's size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/support/chat/support_chat_socket.h"
#include "engine/async/alive_guard.h"
#include "engine/async/shared_future.h"
#include "engine/async/subscription.h"

namespace zelvo {

class ApiClient;
class Clock;
class Scheduler;

using SupportChatMessages = std::shared_ptr<const std::vector<usermanager::SupportDialogMessageInfo>>;

struct SupportChatControllerDependencies {
    ApiClient* api = nullptr;
    std::shared_ptr<const SupportChatEndpoint> endpoint;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
};

class SupportChatController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kJoinTimeout{12};
    static constexpr std::chrono::seconds kSendTimeout{15};
    static constexpr const char* kNoResponse = "support chat did not respond";
    static constexpr const char* kNoAcknowledgement = "support chat did not acknowledge the message";
    static constexpr std::size_t kMaxMessages = 500;
    static constexpr std::size_t kMaxDialogBytes = 4 * 1024 * 1024;

    explicit SupportChatController(SupportChatControllerDependencies dependencies, QObject* parent = nullptr);
    ~SupportChatController() override;

    // Never fails: a failure ends in errorText().
    QCoro::Task<> join();
    // `locale`: the language code of the user's interface. False at once for an empty text or while
    // another send runs.
    QCoro::Task<bool> send(std::string text, std::string locale);
    void dispose();

    bool loading() const { return loading_; }
    bool sending() const { return sending_; }
    const std::optional<std::string>& errorText() const { return errorText_; }
    // The error is that there is no session to open the chat with: the screen says so in the user's
    // language instead of showing errorText().
    bool needsSession() const { return needsSession_; }
    SupportChatMessages messages() const { return messages_; }
    bool isConnected() const { return socket_ != nullptr; }
    bool isDisposed() const { return disposed_; }

signals:
    void changed();

private:
    QCoro::Task<> ensureConnected();
    QCoro::Task<> openAndAttach();
    void onEvent(const SupportChatEvent& event);
    void onFrame(const ChatJson& frame);
    void onSnapshotFrame(const ChatJson& frame);
    void onMessageFrame(const ChatJson& frame);
    void onErrorFrame(const ChatJson& frame);
    void onSocketDone();
    void onSocketError(const std::string& description);
    void upsertMessage(usermanager::SupportDialogMessageInfo message);
    void completePendingSend(const std::string& id, bool answer);
    void completeJoinWaiter();
    void failPendingSends();
    void setError(std::optional<std::string> text);
    // The failure's description, or `timeoutText` for a time-out.
    void setFailure(const std::exception_ptr& error, const char* timeoutText);
    void notify();

    SupportChatControllerDependencies deps_;
    std::unique_ptr<SupportChatSocket> socket_;
    Subscription frameSubscription_;
    std::optional<SharedFuture<void>> opening_;  // the connection attempt in flight, shared
    std::optional<Completer<void>> joinWaiter_;
    std::uint64_t joinWaiterId_ = 0;
    std::map<std::string, Completer<bool>> pendingSends_;
    // The last send that got no answer from the server: its trimmed text and client message id.
    struct Unanswered {
        std::string body;
        std::string id;
    };
    std::optional<Unanswered> unanswered_;
    // The client message id of the last send the server answered (accepted or refused).
    std::string lastAnsweredId_;
    bool disposed_ = false;
    bool loading_ = false;
    bool sending_ = false;
    std::optional<std::string> errorText_;
    bool needsSession_ = false;
    SupportChatMessages messages_ = std::make_shared<const std::vector<usermanager::SupportDialogMessageInfo>>();
    AliveGuard alive_;
};

}  // namespace zelvo
