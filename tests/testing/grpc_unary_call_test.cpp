// The bridge App uses for unary gRPC calls, against the fake backend over real TLS on loopback.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "app/api/transport/grpc_unary_call.h"
#include "testing/fake_grpc_server.h"
#include "testing/proto/harness_echo.grpc.pb.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using harness::Echo;
using harness::SayReply;
using harness::SayRequest;
using testing::FakeGrpcServer;
using testing::FakeReply;
using testing::TestCertificateAuthority;

// Runs unary calls through the client bridge and checks results on both sides: the reply or
// GrpcError the caller sees, and the calls the fake server recorded. A test scripts the server for
// this method path, starts a call with say() or sayTo(), and drives the returned task with
// runTask(), which blocks the test until it ends. Failures that must happen before a request gets
// through are confirmed by a call count of zero. The last test opens a channel directly and needs
// no server.
constexpr const char* kSay = "/zelvo.harness.Echo/Say";

class GrpcUnaryCallTest : public ::testing::Test {
protected:
    GrpcEndpoint endpoint() const {
        return {"127.0.0.1", server.port(), testing::kTestApiAuthority,
                TestCertificateAuthority::shared().caCertificatePem()};
    }

    QCoro::Task<SayReply> say(const std::string& text, GrpcCallOptions options = {}) {
        return sayTo(endpoint(), text, std::move(options));
    }

    // Takes the endpoint as an argument so that a test can pass a wrong one. This is not a
    // coroutine itself, so its locals are moved into the call and nothing refers to them after the
    // return.
    static QCoro::Task<SayReply> sayTo(GrpcEndpoint endpoint, const std::string& text, GrpcCallOptions options = {}) {
        SayRequest request;
        request.set_text(text);
        return grpcUnaryCall<Echo>(std::move(endpoint), &Echo::Stub::async::Say, std::move(request), std::move(options));
    }

    // Runs the call and returns the GrpcError it must fail with.
    GrpcError failure(QCoro::Task<SayReply> call) {
        // Only GrpcError is caught. Another exception type leaves this function and fails the test
        // by itself, while a call that succeeds is reported below and gives code 0.
        try {
            testing::runTask(std::move(call));
        } catch (const GrpcError& e) {
            return e;
        }
        ADD_FAILURE() << "the call did not fail with a GrpcError";
        return GrpcError(0, "");
    }

    FakeGrpcServer server;
};

TEST_F(GrpcUnaryCallTest, ReachesTheServerWithMetadataAndAuthorityAndResumesOnTheMainThread) {
    server.on<SayRequest, SayReply>(kSay, [](const SayRequest& request, const testing::FakeGrpcCall&) {
        SayReply reply;
        reply.set_text("echo: " + request.text());
        return FakeReply<SayReply>(reply);
    });
    GrpcCallOptions options;
    options.metadata = {{"authorization", "Bearer abc.def"}, {"x-client-version", "1.4.0"}};

    bool resumedOnMainThread = false;
    // The coroutine reaches its captures through this lambda object, so the lambda must be kept in
    // a variable until the task ends.
    auto call = [&]() -> QCoro::Task<SayReply> {
        SayReply reply = co_await say("hello", options);
        // Checked inside the coroutine, right after co_await: once runTask() has returned, the
        // test is back on its own thread whichever thread resumed the call.
        resumedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        co_return reply;
    };
    const SayReply reply = testing::runTask(call());

    EXPECT_EQ(reply.text(), "echo: hello");
    EXPECT_TRUE(resumedOnMainThread);
    const auto calls = server.callsTo(kSay);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].authority, "api.zelvo.test");
    EXPECT_EQ(calls[0].header("authorization"), "Bearer abc.def");
    EXPECT_EQ(calls[0].header("x-client-version"), "1.4.0");
    EXPECT_EQ(calls[0].requestAs<SayRequest>().text(), "hello");
}

TEST_F(GrpcUnaryCallTest, CallsInFlightTogetherDoNotShareAConnection) {
    // The delay keeps both calls open at once; a shared subchannel would show one peer for both.
    server.enqueue(kSay, FakeReply<SayReply>(SayReply()).withDelay(100ms));
    server.enqueue(kSay, FakeReply<SayReply>(SayReply()).withDelay(100ms));
    auto both = [&]() -> QCoro::Task<> {
        // A QCoro task starts running when it is created, so both calls are under way before the
        // first co_await.
        auto first = say("one");
        auto second = say("two");
        co_await std::move(first);
        co_await std::move(second);
    };
    testing::runTask(both());
    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 2u);
    // The peer includes the client's port, which differs between two connections open at the same
    // time.
    EXPECT_NE(calls[0].peer, calls[1].peer);
}

TEST_F(GrpcUnaryCallTest, NonOkStatusesBecomeGrpcErrors) {
    struct Case {
        grpc::StatusCode code;
        const char* message;
        const char* name;
    };
    for (const Case& c : {Case{grpc::StatusCode::UNAUTHENTICATED, "token expired", "UNAUTHENTICATED"},
                          Case{grpc::StatusCode::NOT_FOUND, "no such user", "NOT_FOUND"},
                          Case{grpc::StatusCode::RESOURCE_EXHAUSTED, "slow down", "RESOURCE_EXHAUSTED"}}) {
        SCOPED_TRACE(c.name);
        // Each error is queued for one call and used up by it, so the call after the loop finds
        // nothing scripted.
        server.enqueueError(kSay, c.code, c.message);
        const GrpcError error = failure(say("hi"));
        EXPECT_EQ(error.code(), static_cast<int>(c.code));
        EXPECT_EQ(error.codeName(), c.name);
        EXPECT_EQ(error.message(), c.message);
    }
    // Nothing scripted for the method at all.
    EXPECT_EQ(failure(say("hi")).code(), 12);
}

TEST_F(GrpcUnaryCallTest, ADelayBeyondTheDeadlineGivesDeadlineExceededOnTime) {
    server.enqueue(kSay, FakeReply<SayReply>(SayReply()).withDelay(10s));
    GrpcCallOptions options;
    options.timeout = 300ms;
    QElapsedTimer elapsed;
    elapsed.start();
    const GrpcError error = failure(say("slow", options));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(error.codeName(), "DEADLINE_EXCEEDED");
    // The bound lies well above the 300 ms deadline, to allow for a slow machine, and well below
    // the server's 10 s delay, so passing shows that the deadline ended the call.
    EXPECT_LT(elapsed.elapsed(), 3000);
}

TEST_F(GrpcUnaryCallTest, AServerThatIsNotTrustedIsNeverReached) {
    const TestCertificateAuthority otherCa({"api.zelvo.test"});
    struct Case {
        const char* what;
        GrpcEndpoint endpoint;
    };
    // Each endpoint differs from the working one in a single field, so each failure has one cause.
    GrpcEndpoint wrongRoots = endpoint();
    wrongRoots.trustRootsPem = otherCa.caCertificatePem();
    GrpcEndpoint wrongName = endpoint();
    wrongName.authority = "api.example.org";
    for (const Case& c : {Case{"trust root of another CA", wrongRoots}, Case{"name not in the certificate", wrongName}}) {
        SCOPED_TRACE(c.what);
        // 14 is UNAVAILABLE: the TLS handshake fails, so no connection is ever ready to carry the
        // call.
        EXPECT_EQ(failure(sayTo(c.endpoint, "hi")).code(), 14);
    }
    EXPECT_EQ(server.callCount(), 0u);
}

TEST_F(GrpcUnaryCallTest, InvalidMetadataFailsBeforeAnythingIsSent) {
    // In order: an upper-case key, a line break in a value, bytes outside ASCII, an empty key and
    // a key with a space. In the third the valid entry comes first, so checking only the first
    // entry would miss the bad one.
    const GrpcMetadata cases[] = {
        {{"Authorization", "Bearer secret-token"}},
        {{"authorization", "Bearer secret\ntoken"}},
        {{"x-ok", "fine"}, {"x-device", "caf\xc3\xa9 secret"}},
        {{"", "secret"}},
        {{"bad key", "secret"}},
    };
    for (const GrpcMetadata& metadata : cases) {
        // The bad entry is last in each case, so back() names the key at fault.
        SCOPED_TRACE(metadata.back().first);
        GrpcCallOptions options;
        options.metadata = metadata;
        try {
            testing::runTask(say("hi", options));
            ADD_FAILURE() << "the call went through";
        } catch (const StateError& e) {
            const std::string text = e.textForm();
            EXPECT_NE(text.find("metadata"), std::string::npos) << text;
            // Each bad value contains "secret", so one search shows whether the error text repeats
            // it. Values can be tokens, and error text may end up in logs.
            EXPECT_EQ(text.find("secret"), std::string::npos) << "the value leaked: " << text;
        }
    }
    EXPECT_EQ(server.callCount(), 0u);
    // The accepted side of the rule: keys with digits, "-", "." and "_", and values that are empty
    // or contain a space, "!" or "~".
    EXPECT_NO_THROW(validateMetadata({{"x-request-id", "a1 ~!"}, {"trace.id_2", ""}}));
}

TEST(OpenGrpcChannelTest, RefusesAnEndpointWithoutHostOrValidPort) {
    // 0 and 65536 lie just outside the valid ports, 1 to 65535.
    for (const GrpcEndpoint& endpoint : {GrpcEndpoint{"", 443, "", ""}, GrpcEndpoint{"127.0.0.1", 0, "", ""},
                                         GrpcEndpoint{"127.0.0.1", 65536, "", ""}}) {
        EXPECT_THROW(openGrpcChannel(endpoint), StateError) << endpoint.host << ":" << endpoint.port;
    }
}

}  // namespace
}  // namespace zelvo
