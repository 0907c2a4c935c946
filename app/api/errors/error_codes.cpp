/*
 * Reduces whatever a caller caught to a Failure holding its kind, status, message and text form,
 * then reads an error code or a transport verdict out of it. The constructors do all the exception
 * inspection, so the later functions work on plain text and numbers. errorMessageOf cleans the
 * text, errorCodeOf tries it against the server messages, then the policy codes, then the gRPC
 * status, and the is... functions build on these. The tables are constant, and their lower-case
 * entries rely on each reader lowering the message before it compares.
 */
#include "app/api/errors/error_codes.h"

#include <array>
#include <utility>

#include "engine/core/errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// Known server messages, lower-case, tried top to bottom against the whole message.
constexpr std::array<std::pair<std::string_view, std::string_view>, 48> kServerMessages{{
    {"invalid email", "invalid_email"},
    {"too many requests, try again in 2 minutes", "rate_limited"},
    {"failed to send email code", "email_send_failed"},
    {"credentials are invalid", "invalid_credentials"},
    {"bad creds", "invalid_credentials"},
    {"sso token is invalid", "invalid_sso_token"},
    {"user not found", "user_not_found"},
    {"request is required", "request_required"},
    {"challenge not found", "telegram_challenge_not_found"},
    {"challenge expired", "telegram_challenge_expired"},
    {"challenge already used", "telegram_challenge_used"},
    {"challenge is not confirmed yet", "telegram_challenge_pending"},
    {"challenge confirmation is incomplete", "telegram_challenge_incomplete"},
    {"identity already linked to another user", "telegram_linked_elsewhere"},
    {"telegram account is already linked to another user", "telegram_linked_elsewhere"},
    {"fresh session required", "fresh_session_required"},
    {"email is already linked to another user", "email_already_linked"},
    {"confirmation code not found or expired", "email_code_not_found"},
    {"invalid confirmation code", "email_code_invalid"},
    {"login is already taken", "login_already_taken"},
    {"invalid login", "invalid_login"},
    {"password must be at least 8 characters long and contain letters and digits", "invalid_password"},
    {"device limit exceeded", "device_limit_exceeded"},
    {"device limit ticket is invalid", "device_limit_ticket_invalid"},
    {"device_id is required", "account_device_required"},
    {"remove_device_id is required", "account_device_required"},
    {"device not found", "account_device_not_found"},
    {"account_device_revoked", "account_device_revoked"},
    {"insufficient funds", "insufficient_funds"},
    {"invalid amount_rub", "invalid_amount"},
    {"promo code is required", "promo_code_required"},
    {"promo code is invalid", "promo_code_invalid"},
    {"promo code is not available", "promo_code_invalid"},
    {"promo code already redeemed", "promo_code_invalid"},
    {"provider flow disabled", "provider_disabled"},
    {"unsupported network", "unsupported_network"},
    {"deposit not found", "deposit_not_found"},
    {"service is not initialized", "service_uninitialized"},
    {"unauthorized", "unauthorized"},
    {"client_update_required", "client_update_required"},
    {"client_version_blocked", "client_version_blocked"},
    {"client_capability_disabled", "client_capability_disabled"},
    {"subscription not found", "subscription_not_found"},
    {"subscription_id is required", "subscription_required"},
    {"active subscription required", "subscription_required"},
    {"free subscription is available only for new users", "free_subscription_only_new_users"},
    {"server_id is required", "xray_server_id_required"},
    {"server not found", "xray_server_not_found"},
}};

// Searched for in policy order: the first one a message contains is its code.
constexpr std::array<std::string_view, 3> kPolicyCodesInSearchOrder{kClientVersionBlocked, kClientCapabilityDisabled,
                                                                    kClientUpdateRequired};

// Matched as plain substrings of lowered text, so an entry with a capital letter could never
// match. One marker anywhere is enough: "Request failed with 500" counts because of "request
// failed".
constexpr std::array<std::string_view, 12> kTransportMarkers{
    "grpc",           "http exception",   "httpexception",    "socketexception",
    "statuscode",     "status code",      "request failed",   "connection error",
    "connection closed", "failed with 404", "status 404",     "404 not found",
};

// Makes one pass from left to right and does not rescan the result, so a part that forms only when
// the leftovers join stays in. The part must not be empty, since the search would then never
// advance.
void removeAll(std::string& text, std::string_view part) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, from)) {
        out.append(text, from, at - from);
        // Marks the start of the text not copied yet. The next search begins here too, so matches
        // never overlap.
        from = at + part.size();
    }
    // Copies the tail after the last match, or the whole text when nothing matched.
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// A null pointer gives an exception with empty texts: it yields no code and is no transport
// failure, so describeError ends at its fallback.
Failure::Failure(const std::exception_ptr& error) : kind_(Kind::exception) {
    if (!error) return;  // nothing was caught: no text at all
    // Tested first because a gRPC error keeps its message apart from its text form, while the
    // other kinds use one text for both.
    if (const auto* grpc = errorAs<GrpcError>(error)) {
        kind_ = Kind::grpcError;
        grpcCode_ = grpc->code();
        message_ = grpc->message();
        textForm_ = grpc->textForm();
        return;
    }
    // Set only for errors that are not gRPC errors. A gRPC call that ran out of time leaves this
    // false, yet isTransportFailure still counts it through its kind.
    timedOut_ = errorAs<TimeoutError>(error) != nullptr;
    textForm_ = describe(error).textForm;
    message_ = textForm_;
}

// Reads a caught reference the same way as the pointer constructor. The casts are on pointers, so
// a type that does not match gives null instead of throwing.
Failure::Failure(const std::exception& error) : kind_(Kind::exception) {
    if (const auto* grpc = dynamic_cast<const GrpcError*>(&error)) {
        kind_ = Kind::grpcError;
        grpcCode_ = grpc->code();
        message_ = grpc->message();
        textForm_ = grpc->textForm();
        return;
    }
    timedOut_ = dynamic_cast<const TimeoutError*>(&error) != nullptr;
    // The project's own errors carry a text form; any other exception has just what().
    const auto* own = dynamic_cast<const Error*>(&error);
    textForm_ = own ? own->textForm() : std::string(error.what());
    message_ = textForm_;
}

// The copy into message_ must come before the move into textForm_. Members are initialised in the
// order of their declaration, so swapping the two fields in the class would copy from a string
// already moved from.
Failure::Failure(std::string text) : kind_(Kind::text), message_(text), textForm_(std::move(text)) {}

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
Failure::Failure(const char* text) : Failure(std::string(text ? text : "")) {}

std::string errorMessageOf(const Failure& failure) {
    if (failure.isGrpcError()) return trimmed(failure.message());
    std::string text = failure.textForm();
    // Must run before the shorter "Exception: " is removed, otherwise "FormatException: bad port"
    // would become "Formatbad port" instead of "bad port".
    removeAll(text, "FormatException: ");
    removeAll(text, "Exception: ");
    removeAll(text, "Bad state: ");
    return trimmed(text);
}

// The whole message has to match: " User not found " gives user_not_found, but "user not found: 7"
// gives none.
std::optional<std::string> serverMessageToErrorCode(std::string_view message) {
    const std::string key = toLowerAscii(trim(message));
    if (key.empty() || key == "ok") return std::nullopt;
    for (const auto& [text, code] : kServerMessages) {
        if (key == text) return std::string(code);
    }
    return std::nullopt;
}

// The order of the array decides, not the position in the message: "client_update_required,
// client_version_blocked" gives client_version_blocked.
std::optional<std::string> policyCodeInMessage(std::string_view message) {
    const std::string lower = toLowerAscii(message);
    for (std::string_view code : kPolicyCodesInSearchOrder) {
        if (contains(lower, code)) return std::string(code);
    }
    return std::nullopt;
}

// Goes from the most specific source to the coarsest. Status 3 with "Invalid login" gives
// invalid_login, and status 7 with a policy code in its message gives that policy code; asking the
// status first would hide both.
std::optional<std::string> errorCodeOf(const Failure& failure) {
    const std::string message = errorMessageOf(failure);
    if (auto code = serverMessageToErrorCode(message)) return code;
    if (auto code = policyCodeInMessage(message)) return code;
    if (failure.isGrpcError()) {
        switch (failure.grpcCode()) {
            case 3: return std::string("validation_failed");  // INVALID_ARGUMENT
            case 7:                                            // PERMISSION_DENIED
            case 16: return std::string("unauthorized");       // UNAUTHENTICATED
            // Other statuses, such as 14, say nothing a user could act on by code, so the result
            // is none.
            default: break;
        }
    }
    return std::nullopt;
}

// A given code is returned as it stands, without a check against the known codes or a change of
// letter case. The failure is read only when the code is blank.
std::string errorCodeOrDerived(std::string_view code, const Failure& failure) {
    const std::string_view given = trim(code);
    if (!given.empty()) return std::string(given);
    return errorCodeOf(failure).value_or("");
}

// A given code decides alone: "unauthorized" with the failure text "subscription not found" is
// false, while a blank code with the same text is true.
bool isSubscriptionMissingError(std::string_view code, const Failure& failure) {
    const std::string derived = errorCodeOrDerived(code, failure);
    return derived == "subscription_required" || derived == "subscription_not_found";
}

bool isClientVersionRejection(std::string_view code, std::string_view message) {
    const std::string_view given = trim(code);
    const std::string lower = toLowerAscii(message);
    for (std::string_view policy : kPolicyCodesInSearchOrder) {
        // The code must equal a policy code exactly, letter case included, while the message may
        // contain one anywhere in any case. A blank code matches none, which leaves the decision
        // to the message.
        if (given == policy || contains(lower, policy)) return true;
    }
    return false;
}

bool isTransportErrorText(std::string_view text) {
    const std::string lower = toLowerAscii(text);
    for (std::string_view marker : kTransportMarkers) {
        if (contains(lower, marker)) return true;
    }
    return false;
}

// A gRPC error counts even when its message is a known server message, so a caller that wants the
// code must ask errorCodeOf before this, as describeError does.
bool isTransportFailure(const Failure& failure) {
    return failure.isGrpcError() || failure.isTimeout() || isTransportErrorText(errorMessageOf(failure)) ||
           isTransportErrorText(failure.textForm());
}

}  // namespace zelvo
