// A gRPC server over TLS on 127.0.0.1 that answers any method without compiled services: tests register
// answers per full method name ("/zelvo.harness.Echo/Say"), typed or as raw bytes, queue one-off
// answers, script errors and delays, and read back every call with its metadata and authority.
//
// Handlers run on gRPC's threads, not on the Qt main thread: keep what they touch thread-safe.
// A method with no queued answer and no handler is answered UNIMPLEMENTED.
#pragma once

#include <grpcpp/support/status_code_enum.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "testing/test_certificate_authority.h"

namespace grpc {
class CallbackGenericService;
class Server;
}  // namespace grpc

namespace zelvo::testing {

// One call as the server received it.
struct FakeGrpcCall {
    std::string method;     // "/package.Service/Method"
    std::string authority;  // the :authority the call arrived with
    std::string peer;       // the client's address, "ipv4:127.0.0.1:<port>": one per connection
    std::map<std::string, std::vector<std::string>> metadata;  // client metadata; keys are lower case
    std::string requestBytes;                                   // the serialized request
    std::chrono::steady_clock::time_point arrivedAt;
    // The deadline the client set, if any (system clock: it crosses the wire as a time left).
    std::optional<std::chrono::system_clock::time_point> deadline;

    // The first value of a metadata key, if the client sent it.
    std::optional<std::string> header(const std::string& key) const;

    // The request parsed as Message; StateError when the bytes are not a complete Message.
    template <class Message>
    Message requestAs() const {
        Message message;
        if (!message.ParseFromString(requestBytes))
            throw StateError("the request to " + method + " is not a " + message.GetTypeName());
        return message;
    }
};

// An answer in bytes: the serialized reply when `code` is OK, else a status with `message`.
// It is sent `delay` after the call arrived (or the call is cancelled first, by its deadline).
struct FakeRawReply {
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::string message;
    std::string body;
    std::chrono::milliseconds delay{0};
};

// A typed answer: a reply, or a status. A handler may return a Reply directly.
template <class Reply>
struct FakeReply {
    FakeReply(Reply r) : reply(std::move(r)) {}  // NOLINT: implicit on purpose

    static FakeReply error(grpc::StatusCode code, std::string message) {
        FakeReply answer;
        answer.code = code;
        answer.message = std::move(message);
        return answer;
    }
    FakeReply withDelay(std::chrono::milliseconds d) && {
        delay = d;
        return std::move(*this);
    }

    FakeRawReply toRaw() const {
        // Partial serialization lets a test send a reply that lacks required fields on purpose.
        return {code, message, reply ? reply->SerializePartialAsString() : std::string(), delay};
    }

    std::optional<Reply> reply;
    grpc::StatusCode code = grpc::StatusCode::OK;
    std::string message;
    std::chrono::milliseconds delay{0};

private:
    FakeReply() = default;
};

class FakeGrpcServer {
public:
    using RawHandler = std::function<FakeRawReply(const FakeGrpcCall&)>;
    template <class Request, class Reply>
    using Handler = std::function<FakeReply<Reply>(const Request&, const FakeGrpcCall&)>;

    // Starts listening on 127.0.0.1:`port` (0: a free port) with the authority's server certificate.
    // Throws StateError when the port cannot be bound.
    explicit FakeGrpcServer(int port = 0, const TestCertificateAuthority& ca = TestCertificateAuthority::shared());
    // Finishes calls still waiting out a delay (UNAVAILABLE) and shuts the server down.
    ~FakeGrpcServer();
    FakeGrpcServer(const FakeGrpcServer&) = delete;
    FakeGrpcServer& operator=(const FakeGrpcServer&) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // The answer for every call of `method` that finds no queued answer; replaces an earlier one.
    void onRaw(const std::string& method, RawHandler handler);
    // Typed form: a request that does not parse as Request is answered INVALID_ARGUMENT.
    template <class Request, class Reply>
    void on(const std::string& method, Handler<Request, Reply> handler) {
        onRaw(method, [handler = std::move(handler)](const FakeGrpcCall& call) -> FakeRawReply {
            Request request;
            if (!request.ParseFromString(call.requestBytes))
                return {grpc::StatusCode::INVALID_ARGUMENT,
                        "fake server: request is not a " + request.GetTypeName(), {}, {}};
            return handler(request, call).toRaw();
        });
    }

    // Answers queued for the next calls of `method`, used in order before the handler.
    void enqueueRaw(const std::string& method, FakeRawReply reply);
    template <class Reply>
    void enqueue(const std::string& method, FakeReply<Reply> reply) {
        enqueueRaw(method, reply.toRaw());
    }
    void enqueueError(const std::string& method, grpc::StatusCode code, std::string message,
                      std::chrono::milliseconds delay = {});

    // Every call received so far, in order of arrival. Thread-safe.
    std::vector<FakeGrpcCall> calls() const;
    std::vector<FakeGrpcCall> callsTo(const std::string& method) const;
    std::size_t callCount() const;
    // Waits until at least `count` calls arrived; keeps the Qt event loop running when called on the
    // application's thread, so that clients driven by it make progress.
    bool waitForCalls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    void clearCalls();

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<grpc::CallbackGenericService> service_;  // outlives the server that calls it
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

}  // namespace zelvo::testing
