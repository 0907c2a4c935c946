// The backend's four services on the fake gRPC server, reached by service and call name. Names are
// checked against the compiled schema, with the message types a handler is written for, so a typo or
// a wrong type fails the test at set-up instead of leaving a call "unimplemented". Until a test
// scripts it, every call is answered UNIMPLEMENTED; every call is recorded with its request, metadata
// and deadline (FakeGrpcServer::calls).
//
//   FakeBackend backend;
//   backend.on<usermanager::GetMeRequest, usermanager::GetMeResponse>("usermanager.UserManager", "GetMe",
//       [](const auto&, const auto&) { usermanager::GetMeResponse r; r.set_success(true); return r; });
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/api/transport/grpc_unary_call.h"
#include "testing/fake_grpc_server.h"

namespace google::protobuf {
class Descriptor;
}

namespace zelvo::testing {

inline constexpr const char* kUserManager = "usermanager.UserManager";
inline constexpr const char* kPaymentGateway = "paymentgateway.PaymentGateway";
inline constexpr const char* kXrayManager = "XrayManager";
inline constexpr const char* kXrayServer = "XrayServer";

// "/<service>/<call>", after checking that the schema has that call. With types given, also that
// they are the call's request and answer types. StateError otherwise.
std::string backendMethodPath(std::string_view service, std::string_view call,
                              const google::protobuf::Descriptor* request = nullptr,
                              const google::protobuf::Descriptor* reply = nullptr);

class FakeBackend {
public:
    explicit FakeBackend(int port = 0, const TestCertificateAuthority& ca = TestCertificateAuthority::shared());

    FakeGrpcServer& server() { return server_; }
    int port() const { return server_.port(); }
    // 127.0.0.1 with the test authority and the CA as the only trust root.
    GrpcEndpoint endpoint() const;

    template <class Request, class Reply>
    void on(std::string_view service, std::string_view call, FakeGrpcServer::Handler<Request, Reply> handler) {
        server_.on<Request, Reply>(
            backendMethodPath(service, call, Request::descriptor(), Reply::descriptor()), std::move(handler));
    }
    template <class Reply>
    void enqueue(std::string_view service, std::string_view call, FakeReply<Reply> reply) {
        server_.enqueue(backendMethodPath(service, call, nullptr, Reply::descriptor()), std::move(reply));
    }
    void enqueueError(std::string_view service, std::string_view call, grpc::StatusCode code, std::string message,
                      std::chrono::milliseconds delay = {});
    std::vector<FakeGrpcCall> callsTo(std::string_view service, std::string_view call) const;

private:
    const TestCertificateAuthority& ca_;
    FakeGrpcServer server_;
};

}  // namespace zelvo::testing
