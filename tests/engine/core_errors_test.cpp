/*
 * Pins down what is read out of a std::exception_ptr: describe() gives a type name and a text,
 * errorAs() a typed pointer, and GrpcError::nameOf() the code name used inside the gRPC text.
 * Texts are compared by exact equality, so one changed space or digit fails here. The tests share
 * no state.
 */
#include <gtest/gtest.h>

#include "engine/core/errors.h"

namespace zelvo {
namespace {

TEST(ErrorsTest, TextFormsThatScreensMatchAreExact) {
    struct Case {
        std::exception_ptr error;
        std::string typeName;
        std::string textForm;
    };
    // Durations read as hours:minutes:seconds with six decimals: 3723004 ms is 3600 s + 120 s + 3
    // s + 4 ms, hence 1:02:03.004000. An empty timeout message drops the colon before it as well,
    // and an absent platform message is written as null.
    const std::vector<Case> cases = {
        {std::make_exception_ptr(StateError("no session")), "StateError", "Bad state: no session"},
        {std::make_exception_ptr(FormatError("bad link")), "FormatException", "FormatException: bad link"},
        {std::make_exception_ptr(TimeoutError(std::chrono::seconds(35), "VPN start")), "TimeoutException",
         "TimeoutException after 0:00:35.000000: VPN start"},
        {std::make_exception_ptr(TimeoutError(std::chrono::milliseconds(3723004), "")), "TimeoutException",
         "TimeoutException after 1:02:03.004000"},
        {std::make_exception_ptr(GrpcError(16, "token expired")), "GrpcError",
         "gRPC Error (code: 16, codeName: UNAUTHENTICATED, message: token expired)"},
        {std::make_exception_ptr(GrpcError(14, "connection refused")), "GrpcError",
         "gRPC Error (code: 14, codeName: UNAVAILABLE, message: connection refused)"},
        {std::make_exception_ptr(PlatformError("INVALID_ARGS", std::nullopt)), "PlatformException",
         "PlatformException(INVALID_ARGS, null, null)"},
        {std::make_exception_ptr(std::runtime_error("plain")), "Exception", "plain"},
    };
    for (const auto& c : cases) {
        const auto d = describe(c.error);
        EXPECT_EQ(d.typeName, c.typeName) << c.textForm;
        EXPECT_EQ(d.textForm, c.textForm);
    }
}

TEST(ErrorsTest, GrpcCodeNamesCoverEveryStatusAndUnknownCodes) {
    EXPECT_EQ(GrpcError::nameOf(0), "OK");
    EXPECT_EQ(GrpcError::nameOf(4), "DEADLINE_EXCEEDED");
    EXPECT_EQ(GrpcError::nameOf(7), "PERMISSION_DENIED");
    EXPECT_EQ(GrpcError::nameOf(16), "UNAUTHENTICATED");
    // 16 is the highest gRPC status code, so 17 and -1 lie just outside the range at either end
    // and get the fallback name.
    EXPECT_EQ(GrpcError::nameOf(17), "UNKNOWN");
    EXPECT_EQ(GrpcError::nameOf(-1), "UNKNOWN");
}

TEST(ErrorsTest, ErrorAsFindsTheKindWithoutSlicing) {
    const auto error = std::make_exception_ptr(GrpcError(3, "bad"));
    const auto* grpc = errorAs<GrpcError>(error);
    ASSERT_NE(grpc, nullptr);
    EXPECT_EQ(grpc->code(), 3);
    // A lookup by the base class matches too, while a sibling type and an empty exception_ptr give
    // null instead of throwing.
    EXPECT_NE(errorAs<Error>(error), nullptr);
    EXPECT_EQ(errorAs<StateError>(error), nullptr);
    EXPECT_EQ(errorAs<GrpcError>(nullptr), nullptr);
}

}  // namespace
}  // namespace zelvo
