#include "app/api/transport/grpc_unary_call.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>
#include <grpcpp/support/client_interceptor.h>

namespace zelvo {
namespace {

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// The key as it can be shown in an error: anything outside printable ASCII escaped.
std::string printable(const std::string& key) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : key) {
        if (c >= 0x20 && c <= 0x7e && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return out;
}

// gRPC's callback API ignores a failed decoding of the answer: the call completes with the server's
// OK status and a message filled up to where the bytes stopped making sense. This interceptor sees
// the answer missing after decoding and turns such an OK into the decoding error.
class AnswerDecodingCheck : public grpc::experimental::Interceptor {
public:
    explicit AnswerDecodingCheck(std::string method) : method_(std::move(method)) {}

    void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
        using Hook = grpc::experimental::InterceptionHookPoints;
        if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_MESSAGE) && methods->GetRecvMessage() == nullptr)
            answerMissing_ = true;
        if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_STATUS) && answerMissing_) {
            grpc::Status* status = methods->GetRecvStatus();
            if (status && status->ok())
                *status = grpc::Status(grpc::StatusCode::INTERNAL,
                                       "the answer of " + method_ + " could not be decoded as its answer type");
        }
        methods->Proceed();
    }

private:
    std::string method_;
    bool answerMissing_ = false;
};

class AnswerDecodingCheckFactory : public grpc::experimental::ClientInterceptorFactoryInterface {
public:
    grpc::experimental::Interceptor* CreateClientInterceptor(grpc::experimental::ClientRpcInfo* info) override {
        return new AnswerDecodingCheck(info->method() ? info->method() : "");
    }
};

}  // namespace

void validateMetadata(const GrpcMetadata& metadata) {
    for (const auto& [key, value] : metadata) {
        if (key.empty()) throw StateError("gRPC metadata key is empty");
        for (char c : key)
            if (!isKeyChar(c)) throw StateError("gRPC metadata key \"" + printable(key) + "\" is not lower-case [a-z0-9-_.]");
        if (!isSendableMetadataValue(value))
            throw StateError("gRPC metadata value of \"" + key + "\" has a character outside printable ASCII");
    }
}

bool isSendableMetadataValue(std::string_view value) {
    for (unsigned char c : value)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

void holdGrpcCore() {
    // gRPC starts its core with the first object that needs it and stops it when the last one is
    // released, and a channel's completion queue is released on one of gRPC's own threads. With a
    // channel per call, the core would start and stop with every call, the stop sometimes running on
    // a gRPC thread while the next call starts it again. This reference is never given back.
    static const bool held = [] {
        grpc_init();
        return true;
    }();
    (void)held;
}

std::shared_ptr<grpc::Channel> openGrpcChannel(const GrpcEndpoint& endpoint) {
    holdGrpcCore();
    if (endpoint.host.empty()) throw StateError("gRPC endpoint has no host");
    if (endpoint.port < 1 || endpoint.port > 65535)
        throw StateError("gRPC endpoint port " + std::to_string(endpoint.port) + " is out of range");
    const bool ipv6 = endpoint.host.find(':') != std::string::npos && endpoint.host.front() != '[';
    const std::string target =
        (ipv6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);

    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = endpoint.trustRootsPem;
    grpc::ChannelArguments args;
    args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
    args.SetString(GRPC_ARG_DEFAULT_AUTHORITY, endpoint.authority.empty() ? endpoint.host : endpoint.authority);
    std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> interceptors;
    interceptors.push_back(std::make_unique<AnswerDecodingCheckFactory>());
    return grpc::experimental::CreateCustomChannelWithInterceptors(target, grpc::SslCredentials(tls), args,
                                                                   std::move(interceptors));
}

}  // namespace zelvo
