/*
 * Runs the support chat over one socket that join() and send() open on demand. Each of them sends
 * a frame and then waits on a completer; the socket's events come in through onEvent(), update the
 * dialog or the error, and complete the waiter they belong to. The end or failure of the
 * connection and dispose() complete all waiters, so nobody is left waiting. Since the controller
 * can be destroyed during a wait, the coroutines take an alive token first and test it before they
 * touch a member again.
 */
#include "app/support/chat/support_chat_controller.h"
#include <algorithm>

#include "app/api/session/api_client.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/with_timeout.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// The bytes a message holds: its texts and its three times.
std::size_t keptBytes(const usermanager::SupportDialogMessageInfo& m) {
    return m.message_id().size() + m.ticket_id().size() + m.author_type().size() + m.body().size() + m.source().size() +
           m.delivery_state().size() + 3 * sizeof(std::int64_t);
}

// Lets the oldest messages go until the list is within the dialog's bounds; the newest one stays.
void keepNewest(std::vector<usermanager::SupportDialogMessageInfo>& list) {
    std::size_t bytes = 0;
    std::size_t kept = 0;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        bytes += keptBytes(*it);
        // Tested before the message is counted, so the one that breaks a bound is dropped with
        // everything older. With three messages of 2 MiB each, the sums are 2, 4 and 6 MiB: two
        // stay, the oldest goes. The test of kept lets a single oversized message stay.
        if (kept > 0 && (kept == SupportChatController::kMaxMessages || bytes > SupportChatController::kMaxDialogBytes)) break;
        ++kept;
    }
    list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(kept));
}

std::string describeFailure(const std::exception_ptr& error, const char* timeoutText) {
    if (errorAs<TimeoutError>(error)) return timeoutText;
    return describe(error).textForm;
}

}  // namespace

SupportChatController::SupportChatController(SupportChatControllerDependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {
    if (!deps_.api || !deps_.endpoint || !deps_.scheduler || !deps_.clock)
        throw StateError("the support chat needs an API client, an endpoint, a scheduler and a clock");
}

SupportChatController::~SupportChatController() { dispose(); }

QCoro::Task<> SupportChatController::join() {
    const auto alive = alive_.token();
    if (disposed_) co_return;
    // A second join waits for the first one's end. With loading_ set but no waiter, the answer has
    // already come and the first join has yet to resume, so there is nothing to wait for.
    if (loading_) {
        if (joinWaiter_) {
            auto current = joinWaiter_->future();
            co_await current;
        }
        co_return;
    }
    loading_ = true;
    setError(std::nullopt);
    joinWaiter_.emplace();
    const std::uint64_t id = ++joinWaiterId_;
    // A copy that shares its result with the member: an event may empty joinWaiter_ while the
    // connection is still opening, and the wait below then ends at once.
    const Completer<void> waiter = *joinWaiter_;
    notify();

    // The captures live in the closure, not in the coroutine's frame, so the closure stays a named
    // local until its coroutine has ended.
    auto steps = [this, waiter]() -> QCoro::Task<> {
        const auto stillAlive = alive_.token();
        auto connecting = ensureConnected();
        co_await std::move(connecting);
        if (!stillAlive) co_return;
        // ensureConnected() can return without a socket, for instance when dispose() came while it
        // was opening.
        if (!socket_) throw StateError("support chat is not connected");
        socket_->send(joinFrame());
        // The limit counts from here; the time spent opening the connection is not part of it.
        auto waiting = withTimeout(waiter.future().wait(), kJoinTimeout, *deps_.scheduler, "support chat join");
        co_await std::move(waiting);
    };
    auto running = steps();
    const auto outcome = co_await settle(std::move(running));
    if (!alive) co_return;
    if (!outcome.ok()) setFailure(outcome.error(), kNoResponse);
    // An event that ends the join takes the waiter away, so one still here means a time-out or a
    // failure before any answer.
    if (joinWaiter_ && joinWaiterId_ == id) {
        // Completed as well, so that a join that waits on this one ends with it.
        auto ended = std::move(*joinWaiter_);
        joinWaiter_.reset();
        if (!ended.isDone()) ended.setValue();
    }
    loading_ = false;
    notify();
}

QCoro::Task<bool> SupportChatController::send(std::string text, std::string locale) {
    const auto alive = alive_.token();
    const std::string body = trimmed(text);
    // Refused without touching errorText() or emitting changed().
    if (body.empty() || sending_ || disposed_) co_return false;
    sending_ = true;
    setError(std::nullopt);
    // The same text again after a send without an answer is that message again: the server knows the
    // id if the first one reached it.
    std::string id;
    if (unanswered_ && unanswered_->body == body) {
        id = unanswered_->id;
    } else {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(deps_.clock->now().time_since_epoch()).count();
        // Microseconds since the clock's epoch: 1.5 s gives "app-1500000".
        id = "app-" + std::to_string(micros);
    }
    // This send takes the remembered one over and stores it again if it gets no answer either. A
    // different text makes the older one forgotten.
    unanswered_.reset();
    Completer<bool> answer;
    // Registered before the frame goes out, so that the answer finds its completer.
    pendingSends_.insert_or_assign(id, answer);
    notify();

    auto steps = [this, answer, body, id, locale]() -> QCoro::Task<bool> {
        const auto stillAlive = alive_.token();
        auto connecting = ensureConnected();
        co_await std::move(connecting);
        if (!stillAlive) co_return false;
        if (!socket_) throw StateError("support chat is not connected");
        socket_->send(messageFrame(body, id, locale));
        auto waiting = withTimeout(answer.future().wait(), kSendTimeout, *deps_.scheduler, "support chat send");
        const bool accepted = co_await std::move(waiting);
        co_return accepted;
    };
    auto running = steps();
    auto outcome = co_await settle(std::move(running));
    if (!alive) co_return false;
    if (outcome.ok()) {
        // A refusal passes through completePendingSend(), which records the id in lastAnsweredId_;
        // failPendingSends() does not. That tells a refused message, which gets a new id next
        // time, from one whose fate is unknown.
        const bool accepted = outcome.value();
        // False without the server's answer: the connection ended before it came.
        if (!accepted && lastAnsweredId_ != id) unanswered_ = Unanswered{body, id};
        sending_ = false;
        notify();
        co_return accepted;
    }
    unanswered_ = Unanswered{body, id};
    // An answer after the time-out completes nothing now, though onMessageFrame() still adds its
    // message to the list.
    pendingSends_.erase(id);
    setFailure(outcome.error(), kNoAcknowledgement);
    sending_ = false;
    notify();
    co_return false;
}

void SupportChatController::dispose() {
    if (disposed_) return;
    // Set first, so that notify() stays silent while the waiters are completed.
    disposed_ = true;
    completeJoinWaiter();
    failPendingSends();
    // Cancelled before the close, so that closing brings no event back into onEvent().
    frameSubscription_.cancel();
    if (socket_) {
        socket_->close();
        socket_.reset();
    }
    QObject::disconnect(this, &SupportChatController::changed, nullptr, nullptr);
}

QCoro::Task<> SupportChatController::ensureConnected() {
    if (socket_) co_return;
    // An attempt in flight is shared; a finished one is replaced, so a later call can open again
    // after a failure or a lost connection.
    if (!opening_ || opening_->isDone()) opening_.emplace(openAndAttach());
    const SharedFuture<void> opening = *opening_;
    co_await opening;
}

QCoro::Task<> SupportChatController::openAndAttach() {
    const auto alive = alive_.token();
    auto opening = deps_.endpoint->open(*deps_.api, *deps_.scheduler);
    std::unique_ptr<SupportChatSocket> socket = co_await std::move(opening);
    if (!alive) co_return;
    // Disposed while opening: dispose() had no socket to close yet, so it is closed here.
    if (disposed_) {
        socket->close();
        co_return;
    }
    socket_ = std::move(socket);
    frameSubscription_ = socket_->frames().listen(alive_.guard([this](const SupportChatEvent& event) { onEvent(event); }));
}

void SupportChatController::onEvent(const SupportChatEvent& event) {
    switch (event.kind) {
    case SupportChatEvent::Kind::frame:
        onFrame(event.frame);
        break;
    case SupportChatEvent::Kind::error:
        onSocketError(event.description);
        break;
    case SupportChatEvent::Kind::done:
        onSocketDone();
        break;
    }
}

void SupportChatController::onFrame(const ChatJson& frame) {
    const std::string type = toLowerAscii(chatFrameText(frame, "type"));
    if (type == "snapshot") onSnapshotFrame(frame);
    else if (type == "message") onMessageFrame(frame);
    else if (type == "error") onErrorFrame(frame);
}

// A snapshot replaces the whole list, and one without a "messages" array empties it. A failed
// snapshot keeps the old list; the join ends either way.
void SupportChatController::onSnapshotFrame(const ChatJson& frame) {
    if (chatFrameSucceeded(frame)) {
        auto list = std::make_shared<std::vector<usermanager::SupportDialogMessageInfo>>();
        const auto it = frame.find("messages");
        if (it != frame.end() && it->is_array())
            for (const auto& value : *it)
                if (auto message = readSupportMessage(value)) list->push_back(std::move(*message));
        keepNewest(*list);
        messages_ = std::move(list);
        setError(std::nullopt);
    } else {
        setError(chatFrameFailureText(frame));
    }
    completeJoinWaiter();
    notify();
}

void SupportChatController::onMessageFrame(const ChatJson& frame) {
    // Empty when the frame answers no send; the message is then only added to the list.
    const std::string id = chatFrameText(frame, "client_message_id");
    bool answer = false;
    if (chatFrameSucceeded(frame)) {
        const auto it = frame.find("support_message");
        if (it != frame.end())
            if (auto message = readSupportMessage(*it)) upsertMessage(std::move(*message));
        setError(std::nullopt);
        answer = true;
    } else {
        setError(chatFrameFailureText(frame));
    }
    completePendingSend(id, answer);
    notify();
}

void SupportChatController::onErrorFrame(const ChatJson& frame) {
    const std::string id = chatFrameText(frame, "client_message_id");
    setError(chatFrameFailureText(frame));
    // Without a client message id this ends no send, which goes on waiting for its own answer.
    completePendingSend(id, false);
    completeJoinWaiter();
    notify();
}

// Leaves errorText_ as it is, so a description from an earlier error event stays visible.
void SupportChatController::onSocketDone() {
    frameSubscription_.cancel();
    socket_.reset();
    completeJoinWaiter();
    failPendingSends();
    notify();
}

// Ends the waits but keeps socket_, which is dropped by the done event or dispose().
void SupportChatController::onSocketError(const std::string& description) {
    setError(description);
    completeJoinWaiter();
    failPendingSends();
    notify();
}

void SupportChatController::upsertMessage(usermanager::SupportDialogMessageInfo message) {
    const std::string key = trimmed(message.message_id());
    // Changes a copy, because lists already handed out must stay as they are. A known id is
    // replaced in place; a new message goes last, where keepNewest() takes it for the newest.
    auto list = std::make_shared<std::vector<usermanager::SupportDialogMessageInfo>>(*messages_);
    auto found = list->end();
    if (!key.empty())
        found = std::find_if(list->begin(), list->end(),
                             [&key](const usermanager::SupportDialogMessageInfo& m) { return m.message_id() == key; });
    if (found != list->end()) *found = std::move(message);
    else list->push_back(std::move(message));
    keepNewest(*list);
    messages_ = std::move(list);
}

void SupportChatController::completePendingSend(const std::string& id, bool answer) {
    if (id.empty()) return;
    const auto it = pendingSends_.find(id);
    if (it == pendingSends_.end()) return;
    Completer<bool> pending = it->second;
    // Removed before it is completed, so code resumed by the completion finds the map already up
    // to date.
    pendingSends_.erase(it);
    lastAnsweredId_ = id;
    if (!pending.isDone()) pending.setValue(answer);
}

void SupportChatController::completeJoinWaiter() {
    if (!joinWaiter_) return;
    Completer<void> waiter = std::move(*joinWaiter_);
    joinWaiter_.reset();
    if (!waiter.isDone()) waiter.setValue();
}

void SupportChatController::failPendingSends() {
    // The map is emptied first, so a send started during the loop is not failed with the old ones.
    auto pending = std::exchange(pendingSends_, {});
    for (auto& [id, completer] : pending)
        if (!completer.isDone()) completer.setValue(false);
}

void SupportChatController::setError(std::optional<std::string> text) {
    errorText_ = std::move(text);
    needsSession_ = false;
}

void SupportChatController::setFailure(const std::exception_ptr& error, const char* timeoutText) {
    setError(describeFailure(error, timeoutText));
    // Must follow setError(), which clears the flag.
    needsSession_ = errorAs<SupportChatNoSessionError>(error) != nullptr;
}

void SupportChatController::notify() {
    if (!disposed_) emit changed();
}

}  // namespace zelvo
