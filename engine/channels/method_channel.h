// Method calls over a BinaryMessenger, encoded with the standard message codec.
//
// Serving: setMethodCallHandler() installs a handler that gets each call and a MethodResult to answer,
// once, from any thread. setAsyncMethodCallHandler() takes a coroutine instead: its value is the success
// answer, a thrown MethodChannelError becomes an error answer with its code, message and details, a thrown
// MissingPluginError becomes not-implemented, and any other exception becomes an error answer with the
// code "error" and the exception's text form as message. A plain handler that throws before answering is
// answered the same way. A call that cannot be decoded is answered with the error code "bad_message".
//
// Calling: invokeMethod() sends a call and resumes on the main thread with the answer; an error answer
// throws MethodChannelError, not-implemented (or no handler on the other side) throws MissingPluginError,
// and an answer that cannot be decoded throws FormatError.
//
// A channel object is only a name on a messenger: destroying it leaves its handler installed (set an empty
// handler to remove it), and calls in flight still complete.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/encodable_value.h"
#include "engine/channels/standard_message_codec.h"
#include "engine/core/errors.h"

namespace zelvo {

// An error answered by the other side of a method channel, with its details as a typed value. Its text
// form is PlatformError's, with the details' debug text.
class MethodChannelError : public PlatformError {
public:
    MethodChannelError(std::string code, std::optional<std::string> message = std::nullopt, EncodableValue details = {});

    std::optional<std::string> optionalMessage() const;
    const EncodableValue& details() const { return details_; }

private:
    EncodableValue details_;
};

// The answer to one incoming call. Exactly one of success / error / notImplemented takes effect; a later
// one is refused and logged. Thread-safe; the caller receives the answer on the main thread. Dropping
// every reference unanswered answers empty (not implemented) and logs a warning.
class MethodResult {
public:
    MethodResult(std::string channel, std::string method, BinaryReply reply);
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    // Throws FormatError (and stays unanswered) when the value cannot be encoded.
    void success(const EncodableValue& result = {});
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const EncodableValue& details = {});
    void notImplemented();

    bool answered() const { return answered_.load(); }

private:
    void send(ByteBuffer envelope, const char* kind);

    std::string channel_;
    std::string method_;
    BinaryReply reply_;
    std::atomic<bool> answered_{false};
};

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, std::shared_ptr<MethodResult> result)>;
    using AsyncHandler = std::function<QCoro::Task<EncodableValue>(MethodCall call)>;

    MethodChannel(std::string name, std::shared_ptr<BinaryMessenger> messenger);

    const std::string& name() const { return name_; }
    const std::shared_ptr<BinaryMessenger>& messenger() const { return messenger_; }

    // Replaces any earlier handler of this channel name on the messenger; an empty handler removes it.
    void setMethodCallHandler(Handler handler);
    void setAsyncMethodCallHandler(AsyncHandler handler);

    QCoro::Task<EncodableValue> invokeMethod(std::string method, EncodableValue arguments = {}) const;

private:
    std::string name_;
    std::shared_ptr<BinaryMessenger> messenger_;
};

}  // namespace zelvo
