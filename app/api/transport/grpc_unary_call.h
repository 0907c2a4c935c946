// One unary gRPC call as a coroutine. Each call opens its own TLS channel (nothing is shared with other
// calls), sends the caller's metadata with a deadline, and resumes the awaiting coroutine on the Qt main
// thread, where all of App's state lives. A non-OK status is thrown as GrpcError.
//
//   auto reply = co_await grpcUnaryCall<Echo>(endpoint, &Echo::Stub::async::Say, request, options);
//
// Metadata values carry tokens: nothing here logs them, and errors name only the key.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <QCoro/QCoroTask>

#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "engine/async/main_thread.h"
#include "engine/core/errors.h"

namespace zelvo {

struct GrpcEndpoint {
    std::string host;
    int port = 443;
    // Sent as :authority and checked against the server's certificate; empty means `host`.
    std::string authority;
    // PEM trust roots; empty means the system's roots. Verification is never turned off.
    std::string trustRootsPem;
};

// Starts gRPC's core once for the life of the process (openGrpcChannel does): channels come and go
// with their calls, the core and its threads stay.
void holdGrpcCore();

// A fresh TLS channel to the endpoint with its own connections (local subchannel pool), so that a
// call never rides on a connection another call opened. StateError for an empty host or a bad port.
// An OK answer whose bytes do not decode as the answer type fails its call with INTERNAL.
std::shared_ptr<grpc::Channel> openGrpcChannel(const GrpcEndpoint& endpoint);

using GrpcMetadata = std::vector<std::pair<std::string, std::string>>;

// gRPC aborts the process on a key outside [a-z0-9-_.] or a value outside printable ASCII; this
// throws StateError naming the key (never the value) instead.
void validateMetadata(const GrpcMetadata& metadata);
// True when every byte of `value` is printable ASCII (space to tilde): what a metadata value may hold.
bool isSendableMetadataValue(std::string_view value);

struct GrpcCallOptions {
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    GrpcMetadata metadata;
};

namespace detail {

// What the call needs until its completion has run: gRPC holds pointers into it.
template <class Service, class Request, class Reply>
struct GrpcUnaryCallState {
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<typename Service::Stub> stub;
    grpc::ClientContext context;
    Request request;
    Reply reply;
    grpc::Status status;
    std::coroutine_handle<> waiter;
};

template <class State, class Start>
struct GrpcCallAwaiter {
    std::shared_ptr<State> state;
    Start start;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        state->waiter = waiter;
        start(*state, [state = state](grpc::Status status) mutable {
            // On a gRPC thread. Move this reference into the posted call, so gRPC's copy of the
            // callback holds none and the context, stub and channel are released on the main thread
            // (the posted call is destroyed there). A completion that arrives while the program ends
            // is kept unrun: its waiter never resumes and its gRPC objects are never released.
            state->status = std::move(status);
            postToMainThreadWhileAlive([state = std::move(state)] { state->waiter.resume(); });
        });
    }
    void await_resume() const noexcept {}
};

}  // namespace detail

// A stub's callback interface. The stub also has a member function named async(), so the class is
// named with its class key (clang will not take `typename` for it).
template <class Service>
using AsyncStubOf = class Service::Stub::async;

// Calls `method` (a callback-API method of Service's stub, e.g. &Echo::Stub::async::Say) on `channel`.
// Throws StateError for invalid metadata (before anything is sent) and GrpcError(code, message) for a
// non-OK status, including a deadline (4), an unreachable or untrusted server (14) and, on a channel
// from openGrpcChannel, an answer that does not decode as Reply (13).
template <class Service, class Request, class Reply>
QCoro::Task<Reply> grpcUnaryCallOn(
    std::shared_ptr<grpc::Channel> channel,
    void (AsyncStubOf<Service>::*method)(grpc::ClientContext*, const Request*, Reply*,
                                          std::function<void(grpc::Status)>),
    Request request, GrpcCallOptions options) {
    using State = detail::GrpcUnaryCallState<Service, Request, Reply>;
    validateMetadata(options.metadata);
    if (!QCoreApplication::instance()) throw StateError("gRPC call made without an application object");
    detail::trackApplicationEnd();
    if (!channel) throw StateError("gRPC call made on a closed channel");

    auto state = std::make_shared<State>();
    state->channel = std::move(channel);
    state->stub = Service::NewStub(state->channel);
    state->request = std::move(request);
    state->context.set_deadline(std::chrono::system_clock::now() + options.timeout);
    for (const auto& [key, value] : options.metadata) state->context.AddMetadata(key, value);

    auto start = [method](State& s, std::function<void(grpc::Status)> done) {
        (s.stub->async()->*method)(&s.context, &s.request, &s.reply, std::move(done));
    };
    // A named awaiter: g++ 12 mishandles the lifetime of temporaries inside co_await expressions.
    detail::GrpcCallAwaiter<State, decltype(start)> completion{state, std::move(start)};
    co_await completion;

    if (!state->status.ok()) throw GrpcError(state->status.error_code(), state->status.error_message());
    co_return std::move(state->reply);
}

// The same on a new channel to `endpoint`, released when the call is over.
template <class Service, class Request, class Reply>
QCoro::Task<Reply> grpcUnaryCall(
    GrpcEndpoint endpoint,
    void (AsyncStubOf<Service>::*method)(grpc::ClientContext*, const Request*, Reply*,
                                          std::function<void(grpc::Status)>),
    Request request, GrpcCallOptions options) {
    validateMetadata(options.metadata);  // before a channel is opened for nothing
    auto channel = openGrpcChannel(endpoint);
    auto call = grpcUnaryCallOn<Service>(std::move(channel), method, std::move(request), std::move(options));
    co_return co_await std::move(call);
}

}  // namespace zelvo
