// The fake gRPC backend's scripting and record, seen from a plain generic gRPC client (no bridge), so
// a fault here is the harness's own.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <grpcpp/create_channel.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/security/credentials.h>

#include <future>

#include "testing/fake_grpc_server.h"
#include "testing/proto/harness_echo.pb.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;
using harness::SayReply;
using harness::SayRequest;

// The generic client has no generated stub to supply the path, so it is written out as package,
// service and method.
constexpr const char* kSay = "/zelvo.harness.Echo/Say";

// What the client saw of one call. The body is filled only when the status is OK; after an error
// it stays empty and the message tells why.
struct RawResult {
    grpc::StatusCode code;
    std::string message;
    std::string body;
};

// A blocking unary call with raw bytes; the server answers on its own threads.
RawResult rawCall(const FakeGrpcServer& server, const std::string& method, const std::string& body,
                  const std::vector<std::pair<std::string, std::string>>& metadata = {},
                  std::chrono::milliseconds timeout = 5s) {
    grpc::SslCredentialsOptions tls;
    // The server's certificate comes from the test authority, so that authority's certificate is
    // given as the root to trust.
    tls.pem_root_certs = TestCertificateAuthority::shared().caCertificatePem();
    grpc::ChannelArguments args;
    // The server sees this name as the call's authority, and the metadata test reads it back from
    // the record.
    args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, "localhost");
    // By default gRPC shares connections between channels with the same target and settings. A
    // pool of its own gives each call a fresh connection, so nothing carries over from an earlier
    // server on the same port.
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    grpc::GenericStub stub(grpc::CreateCustomChannel(server.address(), grpc::SslCredentials(tls), args));
    grpc::ClientContext context;
    // The deadline is a point in time, not a duration. It also makes sure that a call nobody
    // answers ends with an error instead of blocking the test.
    context.set_deadline(std::chrono::system_clock::now() + timeout);
    for (const auto& [key, value] : metadata) context.AddMetadata(key, value);
    grpc::Slice slice(body);
    grpc::ByteBuffer request(&slice, 1);
    grpc::ByteBuffer reply;
    // The callback runs on one of gRPC's threads while this one blocks on the future. That also
    // keeps the context, the request and the reply alive until the call is over, as gRPC requires.
    std::promise<grpc::Status> done;
    stub.UnaryCall(&context, method, grpc::StubOptions(), &request, &reply,
                   [&done](grpc::Status status) { done.set_value(std::move(status)); });
    const grpc::Status status = done.get_future().get();
    std::string bytes;
    std::vector<grpc::Slice> slices;
    // The reply may be split over several slices, so they are joined in order. They are read only
    // after a successful call.
    if (status.ok() && reply.Dump(&slices).ok())
        for (const grpc::Slice& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
    return {status.error_code(), status.error_message(), bytes};
}

std::string sayRequest(const std::string& text) {
    SayRequest request;
    request.set_text(text);
    return request.SerializeAsString();
}

// An empty body is a valid message with empty text, so a failed call gives "" here and the
// comparison in the test catches it.
std::string replyText(const RawResult& result) {
    SayReply reply;
    EXPECT_TRUE(reply.ParseFromString(result.body));
    return reply.text();
}

TEST(FakeGrpcServerTest, QueuedAnswersGoFirstInOrderThenTheHandler) {
    FakeGrpcServer server;
    SayReply first;
    first.set_text("first");
    server.enqueue(kSay, FakeReply<SayReply>(first));
    server.enqueueError(kSay, grpc::StatusCode::UNAVAILABLE, "down for a moment");
    // The handler is registered after both answers were queued and still has to wait for them: "a"
    // and "b" use up the queue, "c" and "d" reach the handler.
    server.on<SayRequest, SayReply>(kSay, [](const SayRequest& request, const FakeGrpcCall&) {
        SayReply reply;
        reply.set_text("handler: " + request.text());
        return FakeReply<SayReply>(reply);
    });

    EXPECT_EQ(replyText(rawCall(server, kSay, sayRequest("a"))), "first");
    const RawResult second = rawCall(server, kSay, sayRequest("b"));
    EXPECT_EQ(second.code, grpc::StatusCode::UNAVAILABLE);
    EXPECT_EQ(second.message, "down for a moment");
    EXPECT_EQ(replyText(rawCall(server, kSay, sayRequest("c"))), "handler: c");
    EXPECT_EQ(replyText(rawCall(server, kSay, sayRequest("d"))), "handler: d");

    const auto calls = server.calls();
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].method, kSay);
        // The requests were sent as "a" to "d", so index 2 must hold "c". This shows that the
        // record keeps the order of arrival and includes the call that got an error.
        EXPECT_EQ(calls[i].requestAs<SayRequest>().text(), std::string(1, static_cast<char>('a' + i)));
        if (i > 0) {
            EXPECT_LE(calls[i - 1].arrivedAt, calls[i].arrivedAt);
        }
    }
}

TEST(FakeGrpcServerTest, RecordsMetadataAuthorityAndRawBytes) {
    FakeGrpcServer server;
    // The raw handler works on bytes alone, so the path needs no matching service in any schema.
    server.onRaw("/any.Service/Raw", [](const FakeGrpcCall& call) {
        return FakeRawReply{grpc::StatusCode::OK, {}, "got " + call.requestBytes, {}};
    });
    // The length has to be given because the text begins with a zero byte; without it the string
    // would end there and be empty. The expected reply has 4 bytes from "got " and these 5, which
    // makes 9.
    const RawResult result =
        rawCall(server, "/any.Service/Raw", std::string("\x00\x01raw", 5), {{"x-tag", "one"}, {"x-tag", "two"}});

    EXPECT_EQ(result.code, grpc::StatusCode::OK);
    EXPECT_EQ(result.body, std::string("got \x00\x01raw", 9));
    const auto calls = server.callsTo("/any.Service/Raw");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].authority, "localhost");
    // A key sent twice keeps both values in the order they were sent.
    EXPECT_EQ(calls[0].metadata.at("x-tag"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(calls[0].requestBytes, std::string("\x00\x01raw", 5));
    // The bytes are recorded as they came, and decoding happens only on request. A protobuf
    // message cannot start with a zero tag, so it has to fail here.
    EXPECT_THROW(calls[0].requestAs<SayRequest>(), StateError);
    EXPECT_TRUE(server.callsTo(kSay).empty());
}

TEST(FakeGrpcServerTest, CallsItCannotAnswerGetAClearStatus) {
    FakeGrpcServer server;
    // The return type is spelled out because the body only throws, and the compiler would
    // otherwise take it as void.
    server.on<SayRequest, SayReply>(kSay, [](const SayRequest& request, const FakeGrpcCall&) -> FakeReply<SayReply> {
        throw std::runtime_error("handler broke on " + request.text());
    });
    struct Case {
        const char* what;
        std::string method;
        std::string body;
        grpc::StatusCode code;
        const char* messagePart;
    };
    // Each case fails at a different stage: no handler for the path, a handler that throws, and
    // bytes that cannot be decoded, since three 0xff bytes begin a number that never ends. The
    // message has to name the cause, so a failing test elsewhere can be understood.
    for (const Case& c : {
             Case{"unknown method", "/zelvo.harness.Echo/Shout", sayRequest("x"), grpc::StatusCode::UNIMPLEMENTED,
                  "/zelvo.harness.Echo/Shout"},
             Case{"handler throws", kSay, sayRequest("boom"), grpc::StatusCode::INTERNAL, "handler broke on boom"},
             Case{"request does not parse", kSay, std::string("\xff\xff\xff", 3), grpc::StatusCode::INVALID_ARGUMENT,
                  "zelvo.harness.SayRequest"},
         }) {
        SCOPED_TRACE(c.what);
        const RawResult result = rawCall(server, c.method, c.body);
        EXPECT_EQ(result.code, c.code);
        EXPECT_NE(result.message.find(c.messagePart), std::string::npos) << result.message;
    }
    EXPECT_EQ(server.callCount(), 3u);  // answered or not, every call is recorded
}

TEST(FakeGrpcServerTest, ShutdownDoesNotWaitForADelayedAnswer) {
    auto server = std::make_unique<FakeGrpcServer>();
    // The answer is due after 60 seconds and the client gives up after 30. Neither can end the
    // call within the three seconds allowed below, so only the shutdown can.
    server->enqueue(kSay, FakeReply<SayReply>(SayReply()).withDelay(60s));
    auto pending = std::async(std::launch::async, [&server] { return rawCall(*server, kSay, sayRequest("x"), {}, 30s); });
    // The other thread reads the server through the pointer that is reset below. Waiting until the
    // call has arrived makes sure that it has done so, and that there is a pending answer to cut
    // short.
    ASSERT_TRUE(server->waitForCalls(1));

    QElapsedTimer elapsed;
    elapsed.start();
    server.reset();
    const RawResult result = pending.get();
    EXPECT_LT(elapsed.elapsed(), 3000);
    // UNAVAILABLE shows that the server ended the call; the client's own deadline would give
    // DEADLINE_EXCEEDED.
    EXPECT_EQ(result.code, grpc::StatusCode::UNAVAILABLE);
}

TEST(FakeGrpcServerTest, ADelayedAnswerArrivesAfterItsDelay) {
    FakeGrpcServer server;
    SayReply reply;
    reply.set_text("late");
    server.enqueue(kSay, FakeReply<SayReply>(reply).withDelay(200ms));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(replyText(rawCall(server, kSay, sayRequest("x"))), "late");
    // The bound is 10 ms under the delay, which leaves room for timers that round differently.
    EXPECT_GE(elapsed.elapsed(), 190);
}

TEST(FakeGrpcServerTest, AFixedPortInUseIsRefused) {
    FakeGrpcServer first;
    // The port is taken from a server that is still running, so it is certain to be in use. The
    // second one has to fail in its constructor and not carry on with another port.
    EXPECT_THROW(FakeGrpcServer second(first.port()), StateError);
}

}  // namespace
}  // namespace zelvo::testing
