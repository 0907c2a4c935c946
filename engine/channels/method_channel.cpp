/*
 * Carries named method calls over a binary messenger in both directions. An outgoing call is
 * encoded and sent, its coroutine sleeps until the reply arrives, and the decoded reply becomes a
 * return value or an exception. For incoming calls, the registered handler is wrapped in one that
 * decodes the message and passes on a MethodResult, which lets a single answer through.
 * Asynchronous handlers run on top of the synchronous path, and exceptions from either kind are
 * turned into replies if no answer was given yet.
 */
#include "engine/channels/method_channel.h"

#include <coroutine>
#include <utility>

#include "engine/async/outcome.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "MethodChannel";

// Suspends the calling coroutine until the messenger delivers the reply to one message.
class ReplyAwaiter {
public:
    ReplyAwaiter(std::shared_ptr<BinaryMessenger> messenger, std::string channel, ByteBuffer message)
        : messenger_(std::move(messenger)), channel_(std::move(channel)), message_(std::move(message)) {}
    ReplyAwaiter(ReplyAwaiter&&) noexcept = default;
    ReplyAwaiter& operator=(ReplyAwaiter&&) = delete;
    // The callback given to the messenger holds State through its own shared_ptr and can outlive
    // this awaiter. A null handle tells a late reply that there is nothing left to resume. A
    // moved-from awaiter has no state and leaves the handle alone.
    ~ReplyAwaiter() {
        // The coroutine frame (which holds this awaiter) is going: never resume it afterwards.
        if (state_) state_->handle = nullptr;
    }

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle) {
        // The handle and the flag are set before send(), because the callback may run during that
        // call and reads both.
        state_->handle = handle;
        state_->sending = true;
        messenger_->send(channel_, std::move(message_), [state = state_](ByteBuffer reply) {
            // A repeated reply is ignored; otherwise it would overwrite bytes that may already be
            // in use.
            if (state->done) return;
            // The reply is stored and marked done before resuming, since resume() runs the
            // coroutine straight into await_resume(). The handle is cleared first because the
            // coroutine may finish and destroy this awaiter before resume() returns; the callback
            // then touches only its own copy of the state pointer.
            state->reply = std::move(reply);
            state->done = true;
            // A messenger that answers inside send() must not resume us from within await_suspend.
            if (!state->sending && state->handle) std::exchange(state->handle, nullptr).resume();
        });
        state_->sending = false;
        if (state_->done) {
            state_->handle = nullptr;
            return false;  // answered already: carry on without suspending
        }
        return true;
    }

    ByteBuffer await_resume() { return std::move(state_->reply); }

private:
    // Replies arrive on the main thread, like the awaiting coroutine runs: no lock needed.
    struct State {
        std::coroutine_handle<> handle;
        ByteBuffer reply;
        bool done = false;
        // True while send() is still on the stack, which separates an immediate reply from a later
        // one.
        bool sending = false;
    };

    std::shared_ptr<BinaryMessenger> messenger_;
    std::string channel_;
    ByteBuffer message_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Answers `result` from an exception thrown by a handler.
void answerWithException(MethodResult& result, const std::exception_ptr& error, const std::string& channel,
                         const std::string& method) {
    // The caller already has its answer, so the exception can only be logged.
    if (result.answered()) {
        Log::failure(kTag, "The handler of " + method + " on channel " + channel + " threw after answering", error);
        return;
    }
    // The code, message and details pass through unchanged, so a handler can choose the exact
    // error its caller receives.
    if (const auto* e = errorAs<MethodChannelError>(error)) {
        result.error(e->code(), e->optionalMessage(), e->details());
    } else if (errorAs<MissingPluginError>(error)) {
        result.notImplemented();
    } else {
        Log::failure(kTag, "The handler of " + method + " on channel " + channel + " failed", error);
        result.error("error", describe(error).textForm);
    }
}

// The parameters are taken by value so that they live in the coroutine frame. References would
// dangle once the caller returns at the first suspension.
QCoro::Task<> runAsyncHandler(MethodChannel::AsyncHandler handler, MethodCall call, std::shared_ptr<MethodResult> result,
                              std::string channel) {
    // Copied before the call is moved into the handler, because a failure still has to name the
    // method.
    const std::string method = call.method;
    // The lambda borrows handler and call from this frame, which stays alive across the co_await.
    auto handling = settle([&handler, &call] { return handler(std::move(call)); });
    const auto answer = co_await std::move(handling);
    if (answer.ok()) {
        result->success(answer.value());
    } else {
        answerWithException(*result, answer.error(), channel, method);
    }
}

}  // namespace

// ---- MethodChannelError ----

MethodChannelError::MethodChannelError(std::string code, std::optional<std::string> message, EncodableValue details)
    : PlatformError(std::move(code), std::move(message), details.debugText()), details_(std::move(details)) {}

// Keeps a missing message distinct from an empty one when the error is sent on.
std::optional<std::string> MethodChannelError::optionalMessage() const {
    if (!hasMessage()) return std::nullopt;
    return message();
}

// ---- MethodResult ----

MethodResult::MethodResult(std::string channel, std::string method, BinaryReply reply)
    : channel_(std::move(channel)), method_(std::move(method)), reply_(std::move(reply)) {}

void MethodResult::success(const EncodableValue& result) {
    send(StandardMessageCodec::encodeSuccessEnvelope(result), "success");
}

void MethodResult::error(const std::string& code, const std::optional<std::string>& message,
                         const EncodableValue& details) {
    send(StandardMessageCodec::encodeErrorEnvelope(code, message, details), "error");
}

// Sends no bytes at all instead of an envelope. EngineMessenger also answers empty for a channel
// without a handler, so the caller sees the same reply in both cases.
void MethodResult::notImplemented() { send({}, "not-implemented"); }

void MethodResult::send(ByteBuffer envelope, const char* kind) {
    // The exchange sets the flag and reads its old value in one step, so of two threads answering
    // at once exactly one continues.
    if (answered_.exchange(true)) {
        Log::warning(kTag, std::string("A second answer (") + kind + ") to " + method_ + " on channel " + channel_ +
                               " was refused");
        return;
    }
    // Only this thread gets past the exchange, so reply_ is no longer shared.
    BinaryReply reply = std::move(reply_);
    // A moved-from callable need not be empty; clearing it releases whatever the callback captured
    // even if this object is kept for longer.
    reply_ = nullptr;
    if (reply) reply(std::move(envelope));
}

// ---- MethodChannel ----

MethodChannel::MethodChannel(std::string name, std::shared_ptr<BinaryMessenger> messenger)
    : name_(std::move(name)), messenger_(std::move(messenger)) {}

void MethodChannel::setMethodCallHandler(Handler handler) {
    if (!handler) {
        messenger_->setMessageHandler(name_, nullptr);
        return;
    }
    // The lambda captures the name and handler by value and not the channel object, so it keeps
    // working if the MethodChannel is destroyed while the handler stays registered.
    messenger_->setMessageHandler(
        name_, [channel = name_, handler = std::move(handler)](const ByteBuffer& message, BinaryReply reply) {
            MethodCall call;
            try {
                call = StandardMessageCodec::decodeMethodCall(message);
            } catch (const FormatError& e) {
                Log::warning(kTag, "An undecodable call on channel " + channel + " was refused: " + e.textForm());
                // Without a decoded call there is no method name to build a MethodResult from, so
                // the reply function is used directly.
                reply(StandardMessageCodec::encodeErrorEnvelope("bad_message", e.message()));
                return;
            }
            // Shared so that a handler can keep it and answer after returning.
            auto result = std::make_shared<MethodResult>(channel, call.method, std::move(reply));
            try {
                handler(call, result);
            } catch (...) {
                answerWithException(*result, std::current_exception(), channel, call.method);
            }
        });
}

void MethodChannel::setAsyncMethodCallHandler(AsyncHandler handler) {
    if (!handler) {
        setMethodCallHandler(nullptr);
        return;
    }
    setMethodCallHandler([handler = std::move(handler), channel = name_](const MethodCall& call,
                                                                          std::shared_ptr<MethodResult> result) {
        // Runs to its first suspension now; the dropped task finishes on its own and answers `result`.
        runAsyncHandler(handler, call, std::move(result), channel);
    });
}

QCoro::Task<EncodableValue> MethodChannel::invokeMethod(std::string method, EncodableValue arguments) const {
    // Copies first: the channel object may be gone by the time the reply comes.
    const std::shared_ptr<BinaryMessenger> messenger = messenger_;
    const std::string channel = name_;
    // The method name is copied because the error text at the end still needs it; the arguments
    // are moved.
    ByteBuffer message = StandardMessageCodec::encodeMethodCall(MethodCall{method, std::move(arguments)});

    // The temporary awaiter lives in the coroutine frame until the reply is taken, so destroying
    // the suspended frame runs its destructor and detaches the pending callback.
    const ByteBuffer replyBytes = co_await ReplyAwaiter(messenger, channel, std::move(message));

    MethodReply reply = StandardMessageCodec::decodeEnvelope(replyBytes);
    switch (reply.kind) {
        case MethodReply::Kind::Success: co_return std::move(reply.result);
        case MethodReply::Kind::Error:
            throw MethodChannelError(std::move(reply.errorCode), std::move(reply.errorMessage),
                                     std::move(reply.errorDetails));
        case MethodReply::Kind::NotImplemented: break;
    }
    throw MissingPluginError("No implementation found for method " + method + " on channel " + channel);
}

}  // namespace zelvo
