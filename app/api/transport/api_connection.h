// One TLS channel and its client, opened for one facade call and shut down after it: a repeated
// attempt runs on the same channel, nothing is pooled between calls.
//
//   auto connection = ApiConnection<usermanager::UserManager>::open(apiEndpoint(settings));
//   auto reply = co_await connection.call(&usermanager::UserManager::Stub::async::GetMe, request, options);
//   connection.shutdown();
#pragma once

#include <grpcpp/channel.h>

#include <memory>
#include <string>
#include <utility>

#include "app/api/transport/api_call_options.h"
#include "app/api/transport/grpc_unary_call.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"

namespace zelvo {

// The API's run-time settings: "api_host", "api_port" and "api_trust_roots_file" (the path of a PEM
// file with the API's trust roots; empty uses the system's roots).
const SettingDefinitions& apiSettingDefinitions();

// Host, port, authority (the host, given explicitly) and trust roots of the backend from the run-time
// settings. The trust roots are the system's unless a setting names others; verification stays on.
GrpcEndpoint apiEndpoint(const RuntimeSettings& settings);

template <class Service>
class ApiConnection {
public:
    // A new channel with its own connections; it connects on the first call.
    static ApiConnection open(const GrpcEndpoint& endpoint) {
        return ApiConnection(openGrpcChannel(endpoint), endpoint.host + ":" + std::to_string(endpoint.port));
    }

    // One attempt: the providers run now, then the call goes out with the options' deadline. Throws
    // GrpcError for a failed call, StateError after shutdown or for metadata gRPC would refuse.
    template <class Request, class Reply>
    QCoro::Task<Reply> call(void (AsyncStubOf<Service>::*method)(grpc::ClientContext*, const Request*, Reply*,
                                                                 std::function<void(grpc::Status)>),
                            Request request, ApiCallOptions options) {
        if (!channel_) throw StateError("call on a connection that was shut down");
        auto channel = channel_;  // the call keeps the channel even if shutdown() comes first
        const auto timeout = options.timeout;
        auto building = buildCallMetadata(std::move(options), address_);
        GrpcMetadata metadata = co_await std::move(building);
        auto calling = grpcUnaryCallOn<Service>(std::move(channel), method, std::move(request),
                                                GrpcCallOptions{timeout, std::move(metadata)});
        co_return co_await std::move(calling);
    }

    // Releases the channel; its connection closes once no call holds it.
    void shutdown() { channel_.reset(); }
    bool isOpen() const { return channel_ != nullptr; }
    const std::string& serviceAddress() const { return address_; }

private:
    ApiConnection(std::shared_ptr<grpc::Channel> channel, std::string address)
        : channel_(std::move(channel)), address_(std::move(address)) {}

    std::shared_ptr<grpc::Channel> channel_;
    std::string address_;
};

}  // namespace zelvo
