// Reading a failure: its readable message, the code it carries (from the server message, a policy
// marker or the gRPC status) and whether it is a transport failure.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/api/errors/error_codes.h"
#include "app/api/errors/payment_errors.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Code = std::optional<std::string>;

// Takes the error by value, so E is deduced as the concrete type and the pointer holds a whole
// GrpcError or StateError, not a slice of a base class. This gives the tables a caught-looking
// failure without a try/catch in each row.
template <class E>
std::exception_ptr thrown(E error) {
    return std::make_exception_ptr(std::move(error));
}

// Rows are brace-initialised in member order, so reordering the fields breaks the tables. A row
// may give a bare std::exception_ptr for the failure because Failure converts from it implicitly;
// making that constructor explicit would stop these rows compiling.
struct FailureCase {
    const char* name;
    Failure failure;
    std::string message;  // errorMessageOf
    // std::nullopt means that no code may be found, which is a different result from an empty
    // string.
    Code code;            // errorCodeOf
};

// Pins the order in which a code is looked for. Status 16 with "user not found" gives
// user_not_found from the message, while 16 with "token expired" matches no message and falls back
// to unauthorized. Status 14 has no code of its own, so an unknown message there yields nothing.
TEST(ErrorCodesTest, MessageAndCodeOfEachKindOfFailure) {
    // The message comes back trimmed but with its case kept: "  Invalid Email \n" reads "Invalid
    // Email", yet still maps to invalid_email. Prefixes are removed repeatedly for ordinary
    // exceptions, so "Bad state: FormatException: device not found" loses both, whereas a gRPC
    // message keeps "Exception: " and therefore misses the table. The second argument of
    // PaymentError does not surface through errorCodeOf.
    const std::vector<FailureCase> cases = {
        // gRPC errors: the message is examined before the status.
        {"16 with a known message", thrown(GrpcError(16, "user not found")), "user not found", "user_not_found"},
        {"16 with another message", thrown(GrpcError(16, "token expired")), "token expired", "unauthorized"},
        {"7 without a message", thrown(GrpcError(7, "")), "", "unauthorized"},
        {"3 gives validation_failed", thrown(GrpcError(3, "field x")), "field x", "validation_failed"},
        {"14 with an unknown message", thrown(GrpcError(14, "failed to connect to all addresses")),
         "failed to connect to all addresses", std::nullopt},
        {"known message with blanks and capitals", thrown(GrpcError(14, "  Invalid Email \n")), "Invalid Email",
         "invalid_email"},
        {"policy marker before the status", thrown(GrpcError(16, "rejected: client_update_required (1.2.0)")),
         "rejected: client_update_required (1.2.0)", "client_update_required"},
        {"a gRPC message keeps its prefixes", thrown(GrpcError(2, "Exception: user not found")),
         "Exception: user not found", std::nullopt},
        // Other exceptions: the text form with the prefixes removed.
        {"state error", thrown(StateError("user not found")), "user not found", "user_not_found"},
        {"plain exception", thrown(Error("challenge expired")), "challenge expired", "telegram_challenge_expired"},
        {"format error", thrown(FormatError(" Bad Creds ")), "Bad Creds", "invalid_credentials"},
        {"nested prefixes", thrown(Error("Bad state: FormatException: device not found")), "device not found",
         "account_device_not_found"},
        {"not our hierarchy", thrown(std::runtime_error("deposit not found")), "deposit not found",
         "deposit_not_found"},
        {"a caught reference", Failure(GrpcError(16, "")), "", "unauthorized"},
        {"blocked wins over update", thrown(Error("client_update_required; CLIENT_VERSION_BLOCKED")),
         "client_update_required; CLIENT_VERSION_BLOCKED", "client_version_blocked"},
        {"capability marker inside a sentence", thrown(StateError("feature is client_capability_disabled now")),
         "feature is client_capability_disabled now", "client_capability_disabled"},
        {"time-out", thrown(TimeoutError(5s, "no answer")), "TimeoutException after 0:00:05.000000: no answer",
         std::nullopt},
        {"payment error: its message", thrown(PaymentError("Enter a promo code.", "promo_code_required")),
         "Enter a promo code.", std::nullopt},
        // Plain texts.
        {"whole message only", Failure("invalid email address"), "invalid email address", std::nullopt},
        {"ok is no code", Failure(" OK "), "OK", std::nullopt},
        {"empty", Failure(""), "", std::nullopt},
        {"nothing caught", Failure(std::exception_ptr()), "", std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the row in a failure report, since EXPECT_EQ carries on with the remaining rows
        // after a mismatch.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorMessageOf(c.failure), c.message);
        EXPECT_EQ(errorCodeOf(c.failure), c.code);
    }
}

TEST(ErrorCodesTest, FailureKeepsKindStatusAndTextForm) {
    const Failure grpc(thrown(GrpcError(14, "unavailable")));
    EXPECT_EQ(grpc.kind(), Failure::Kind::grpcError);
    EXPECT_EQ(grpc.grpcCode(), 14);
    // The text form wraps the message with the status number and its name, unlike errorMessageOf,
    // which returns the message alone.
    EXPECT_EQ(grpc.textForm(), "gRPC Error (code: 14, codeName: UNAVAILABLE, message: unavailable)");

    const Failure state(thrown(StateError("no session")));
    EXPECT_EQ(state.kind(), Failure::Kind::exception);
    // Failures that are not gRPC errors report 0, which is also the number of gRPC's OK status, so
    // kind() has to tell the two apart.
    EXPECT_EQ(state.grpcCode(), 0);
    // The "Bad state: " prefix survives here, although errorMessageOf strips it.
    EXPECT_EQ(state.textForm(), "Bad state: no session");

    // Built straight from the exception object instead of a pointer; the kind is still exception,
    // and the text form is the bare sentence with no prefix.
    const Failure payment(PaymentError("Not enough balance on the account.", "insufficient_funds"));
    EXPECT_EQ(payment.kind(), Failure::Kind::exception);
    EXPECT_EQ(payment.textForm(), "Not enough balance on the account.");

    EXPECT_EQ(Failure("a server message").kind(), Failure::Kind::text);
}

// A message must match as a whole, after trimming and ignoring case: "user not found." fails
// because of its final full stop, and "invalid email address" is not accepted for "invalid email".
// Trimming also has to cover the no-break space, which takes two bytes in UTF-8 and would escape a
// bytewise check for ASCII blanks.
TEST(ErrorCodesTest, ServerMessageTable) {
    const std::vector<std::pair<std::string, Code>> cases = {
        {"invalid email", "invalid_email"},
        {"\u00A0Invalid Email\t", "invalid_email"},
        {"TOO MANY REQUESTS, TRY AGAIN IN 2 MINUTES", "rate_limited"},
        {"credentials are invalid", "invalid_credentials"},
        {"bad creds", "invalid_credentials"},
        {"telegram account is already linked to another user", "telegram_linked_elsewhere"},
        {"password must be at least 8 characters long and contain letters and digits", "invalid_password"},
        {"remove_device_id is required", "account_device_required"},
        {"promo code already redeemed", "promo_code_invalid"},
        {"service is not initialized", "service_uninitialized"},
        {"active subscription required", "subscription_required"},
        {"server not found", "xray_server_not_found"},
        {"invalid email address", std::nullopt},
        {"user not found.", std::nullopt},
        {"ok", std::nullopt},
        {"Ok", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [message, code] : cases) {
        SCOPED_TRACE(message);
        EXPECT_EQ(serverMessageToErrorCode(message), code);
    }
}

// Policy markers, unlike table messages, are found anywhere in the text and in any case, and are
// returned in lower case. The underscores are required.
TEST(ErrorCodesTest, PolicyCodesAndRejections) {
    EXPECT_EQ(policyCodeInMessage("x Client_Update_Required y"), "client_update_required");
    // Rank decides, not position: the capability marker wins although the update marker comes
    // first in the text.
    EXPECT_EQ(policyCodeInMessage("client_update_required client_capability_disabled"), "client_capability_disabled");
    EXPECT_EQ(policyCodeInMessage("client update required"), std::nullopt);

    struct Case {
        std::string code, message;
        bool rejection;
    };
    // Either input is enough. The code is trimmed but must match in case, while the message is
    // searched ignoring case, so "unauthorized" with "client_version_blocked" still counts as a
    // rejection.
    const std::vector<Case> cases = {
        {" client_version_blocked ", "", true},
        {"client_capability_disabled", "whatever", true},
        {"CLIENT_UPDATE_REQUIRED", "", false},  // codes compare exactly
        {"", "denied: CLIENT_UPDATE_REQUIRED", true},
        {"unauthorized", "client_version_blocked", true},
        {"unauthorized", "sign in", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " / " + c.message);
        EXPECT_EQ(isClientVersionRejection(c.code, c.message), c.rejection);
    }
}

// An explicit code, once trimmed, beats whatever the failure says; only a blank one lets the code
// be derived from the failure.
TEST(ErrorCodesTest, CodeOrDerivedAndMissingSubscription) {
    struct Case {
        std::string code;
        Failure failure;
        // A plain string: when nothing can be derived, as for status 14 with "unavailable", the
        // result is empty instead of std::nullopt.
        std::string derived;
        bool subscriptionMissing;
    };
    const std::vector<Case> cases = {
        {" subscription_required ", Failure(""), "subscription_required", true},
        {"", Failure("subscription not found"), "subscription_not_found", true},
        {"", thrown(GrpcError(9, "active subscription required")), "subscription_required", true},
        {"insufficient_funds", Failure("subscription not found"), "insufficient_funds", false},  // the code wins
        {"  ", thrown(GrpcError(16, "")), "unauthorized", false},
        {"", thrown(GrpcError(14, "unavailable")), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code + " / " + c.failure.textForm());
        EXPECT_EQ(errorCodeOrDerived(c.code, c.failure), c.derived);
        // Follows the resolved code, not the raw message: insufficient_funds gives false even
        // though the failure text reads "subscription not found".
        EXPECT_EQ(isSubscriptionMissingError(c.code, c.failure), c.subscriptionMissing);
    }
}

// Texts are recognised by markers in any case. A bare "status 500" is not enough, while "status
// code 500" and "status 404" are.
TEST(ErrorCodesTest, TransportTextsAndFailures) {
    const std::vector<std::pair<std::string, bool>> texts = {
        {"gRPC Error (code: 14)", true},
        {"HTTP Exception while loading", true},
        {"HttpException: Connection reset", true},
        {"SocketException: Connection refused", true},
        {"Unexpected StatusCode 500", true},
        {"Request failed with status code 502", true},
        {"Connection error", true},
        {"connection closed before full header was received", true},
        {"Upload failed with 404", true},
        {"server answered status 404", true},
        {"404 Not Found", true},
        {"Your device clock is wrong.", false},
        {"status 500", false},
        {"", false},
    };
    for (const auto& [text, transport] : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(isTransportErrorText(text), transport);
    }

    // Removing "Exception: " must not hide where a failure came from.
    const std::vector<std::pair<Failure, bool>> failures = {
        {Failure("SocketException: Connection refused"), true},
        {thrown(std::runtime_error("HttpException: Internal Server Error, uri = https://api.example/")), true},
        {thrown(Error("request failed")), true},
        {thrown(GrpcError(2, "Human readable sentence.")), true},
        {thrown(StateError("no session")), false},
        // A time-out's text ("TimeoutException after 0:00:08.000000: GetMe") names no transport marker.
        {thrown(TimeoutError(std::chrono::seconds(8), "GetMe")), true},
        {Failure("Exception: Your device clock is wrong."), false},
    };
    for (const auto& [failure, transport] : failures) {
        SCOPED_TRACE(failure.textForm());
        // A gRPC error counts even when its message is an ordinary sentence, and a time-out counts
        // although its text has no marker. The "Exception: " prefix alone does not make a text a
        // transport failure.
        EXPECT_EQ(isTransportFailure(failure), transport);
    }
}

}  // namespace
}  // namespace zelvo
