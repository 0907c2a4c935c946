// How a failed backend call is read: what was caught (a gRPC error, another exception, or a server
// message the caller already holds), the error code it carries, and whether its text is a raw
// transport text that must never reach a screen.
//
//   errorCodeOf(GrpcError(16, "user not found"))        -> "user_not_found" (the message wins)
//   errorCodeOf(GrpcError(16, "token expired"))         -> "unauthorized"
//   errorCodeOf(GrpcError(14, "connect failed"))        -> none
//   serverMessageToErrorCode("  Invalid Email ")        -> "invalid_email"
//
// Codes are lower-case snake_case texts. Nothing here throws or keeps state.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// What a caller caught, reduced to what the error texts need. Made implicitly from an exception
// pointer (a catch block's std::current_exception(), an Outcome's error()), from a caught exception,
// or from a plain text.
class Failure {
public:
    enum class Kind { grpcError, exception, text };

    Failure(const std::exception_ptr& error);  // NOLINT(google-explicit-constructor)
    Failure(const std::exception& error);      // NOLINT(google-explicit-constructor)
    Failure(std::string text);                 // NOLINT(google-explicit-constructor)
    Failure(const char* text);                 // NOLINT(google-explicit-constructor)

    Kind kind() const { return kind_; }
    bool isGrpcError() const { return kind_ == Kind::grpcError; }
    // A call that ran past its deadline: a transport failure whatever its text says.
    bool isTimeout() const { return timedOut_; }
    // The gRPC status code; 0 for the other kinds.
    int grpcCode() const { return grpcCode_; }
    // The gRPC error's message ("" when it has none); the text form for the other kinds.
    const std::string& message() const { return message_; }
    // The error's text form ("gRPC Error (code: 14, ...)", "Bad state: ...", the plain text itself).
    const std::string& textForm() const { return textForm_; }

private:
    Kind kind_ = Kind::text;
    int grpcCode_ = 0;
    bool timedOut_ = false;
    std::string message_;
    std::string textForm_;
};

// The three codes of the client-version policy.
inline constexpr std::string_view kClientUpdateRequired = "client_update_required";
inline constexpr std::string_view kClientVersionBlocked = "client_version_blocked";
inline constexpr std::string_view kClientCapabilityDisabled = "client_capability_disabled";

// The readable message of a failure: a gRPC error's message; for anything else its text form with the
// prefixes "FormatException: ", "Exception: " and "Bad state: " removed (each occurrence, in that
// order). Trimmed.
std::string errorMessageOf(const Failure& failure);

// The code of a known server message (compared whole, trimmed, lower-cased); none for an empty
// message, "ok" or an unknown message.
std::optional<std::string> serverMessageToErrorCode(std::string_view message);

// The first client-version policy code the message contains (blocked, capability disabled, update
// required, in this order), any letter case; none otherwise.
std::optional<std::string> policyCodeInMessage(std::string_view message);

// The code a failure carries: its message's server code, else a policy code in its message, else for
// a gRPC error its status (3 -> validation_failed; 7 and 16 -> unauthorized); else none.
std::optional<std::string> errorCodeOf(const Failure& failure);

// The trimmed code when it is not empty, else the failure's code, else "".
std::string errorCodeOrDerived(std::string_view code, const Failure& failure);

// Whether the code (or, without one, the failure) says the account has no subscription.
bool isSubscriptionMissingError(std::string_view code, const Failure& failure);

// Whether a code or a message is a client-version policy rejection.
bool isClientVersionRejection(std::string_view code, std::string_view message);

// Whether a text comes from the transport ("grpc", "socketexception", "status code 404", ...).
bool isTransportErrorText(std::string_view text);

// Whether a failure came from the transport: a gRPC error, or a failure whose readable message or raw
// text form is a transport text. The raw form counts too, because removing "Exception: " turns
// "SocketException: Connection refused" into "SocketConnection refused", which no longer looks like
// one.
bool isTransportFailure(const Failure& failure);

}  // namespace zelvo
