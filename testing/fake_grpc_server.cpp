/*
 * Answers gRPC calls of any method name from scripts that a test sets. gRPC asks the generic
 * service for a reactor per call; the reactor reads one message, records the call in the shared
 * State and asks State for a queued reply or a handler's. A reply without a delay goes out at
 * once; a delayed one waits in a list until the timer thread, a cancellation or the shutdown takes
 * it out, and whoever takes it out sends the answer. One mutex covers scripts and records, another
 * the waiting list, and both are released before an answer is sent.
 */
#include "testing/fake_grpc_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zelvo::testing {

// The lookup is exact, so ask in lower case: "Authorization" finds nothing even when
// "authorization" was sent. Further values of a repeated key are reached through the metadata map.
std::optional<std::string> FakeGrpcCall::header(const std::string& key) const {
    auto it = metadata.find(key);
    if (it == metadata.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
}

namespace {

class UnaryReactor;

// A message may arrive split over several slices, which are joined here in order. A buffer that
// cannot be dumped gives an empty string, the same as an empty message.
std::string toString(const grpc::ByteBuffer& buffer) {
    std::vector<grpc::Slice> slices;
    std::string out;
    if (!buffer.Dump(&slices).ok()) return out;
    for (const grpc::Slice& slice : slices) out.append(reinterpret_cast<const char*>(slice.begin()), slice.size());
    return out;
}

}  // namespace

// Reactors hold this through a shared_ptr, so it lives as long as the last of them. No code path
// takes both mutexes at once, which leaves no lock order to respect; keep it that way.
struct FakeGrpcServer::State {
    // The scripting and the record, shared by the server's threads and the test.
    mutable std::mutex mutex;
    mutable std::condition_variable callArrived;
    std::map<std::string, std::deque<FakeRawReply>> queued;
    std::map<std::string, RawHandler> handlers;
    std::vector<FakeGrpcCall> calls;

    // Calls waiting out a scripted delay, answered by the timer thread. A reactor in this list has not
    // been finished, so it is alive; whoever takes it out finishes it.
    struct Pending {
        std::chrono::steady_clock::time_point due;
        UnaryReactor* reactor;
        FakeRawReply reply;
    };
    std::mutex timerMutex;
    std::condition_variable timerWake;
    std::vector<Pending> pending;
    // Guarded by timerMutex and not reset: once it is set, schedule() turns new delayed replies
    // away.
    bool stopping = false;
    std::thread timer;

    FakeRawReply answer(const FakeGrpcCall& call);
    void schedule(UnaryReactor* reactor, FakeRawReply reply);
    bool unschedule(UnaryReactor* reactor);
    void runTimer();
    void stop();
};

namespace {

// Serves one call of any method: reads the single request, records it, answers it (now or after the
// scripted delay). The generic service is bidirectional streaming; a unary client sends one message.
class UnaryReactor final : public grpc::ServerGenericBidiReactor {
public:
    // The arrival time is taken here, before the request has been read, so a slow upload does not
    // shift it.
    UnaryReactor(std::shared_ptr<FakeGrpcServer::State> state, grpc::GenericCallbackServerContext* context)
        : state_(std::move(state)), context_(context), arrivedAt_(std::chrono::steady_clock::now()) {
        // gRPC fills the buffer after this returns, so it has to be a member and not a local.
        StartRead(&request_);
    }

    void OnReadDone(bool ok) override {
        // The client closed its side without sending a message. Such a call is answered but does
        // not appear in the record.
        if (!ok) {
            send({grpc::StatusCode::CANCELLED, "fake server: no request received", {}, {}});
            return;
        }
        FakeGrpcCall call;
        call.method = context_->method();
        call.authority = context_->host();
        call.peer = context_->peer();
        for (const auto& [key, value] : context_->client_metadata())
            call.metadata[std::string(key.data(), key.size())].emplace_back(value.data(), value.size());
        call.requestBytes = toString(request_);
        call.arrivedAt = arrivedAt_;
        // gRPC reports a call without a deadline as the largest time point; that becomes an empty
        // optional.
        if (const auto deadline = context_->deadline(); deadline != std::chrono::system_clock::time_point::max())
            call.deadline = deadline;
        {
            // Recording comes before answering, so a test that has received its reply also finds
            // the call in calls(), and a handler can see the call it is serving.
            std::lock_guard lock(state_->mutex);
            state_->calls.push_back(call);
        }
        state_->callArrived.notify_all();

        FakeRawReply reply = state_->answer(call);
        // A negative delay counts as none and does not reach the timer.
        if (reply.delay <= std::chrono::milliseconds::zero()) {
            send(reply);
            return;
        }
        state_->schedule(this, std::move(reply));
        // A call cancelled before it was scheduled gets no OnCancel after it: answer it now.
        if (context_->IsCancelled() && state_->unschedule(this))
            send({grpc::StatusCode::CANCELLED, "fake server: call cancelled", {}, {}});
    }

    void OnCancel() override {
        // The client gave up (deadline, disconnect): do not hold the call until its delay ends.
        if (state_->unschedule(this)) send({grpc::StatusCode::CANCELLED, "fake server: call cancelled", {}, {}});
    }

    // gRPC makes this its last callback on the reactor, which CreateReactor allocated with new;
    // nothing else deletes it.
    void OnDone() override { delete this; }

    // Answers once; later attempts are ignored.
    void send(const FakeRawReply& reply) {
        // A reactor may be finished only once. The exchange lets the first caller through,
        // whichever thread it is on.
        if (finished_.exchange(true)) return;
        if (reply.code == grpc::StatusCode::OK) {
            grpc::Slice slice(reply.body);
            // The write goes on after send() returns, so the buffer is a member. The slice has its
            // own copy of the body, so the reply passed in may go away.
            reply_ = grpc::ByteBuffer(&slice, 1);
            StartWriteAndFinish(&reply_, grpc::WriteOptions(), grpc::Status::OK);
        } else {
            Finish(grpc::Status(reply.code, reply.message));
        }
    }

private:
    std::shared_ptr<FakeGrpcServer::State> state_;
    grpc::GenericCallbackServerContext* context_;
    std::chrono::steady_clock::time_point arrivedAt_;
    grpc::ByteBuffer request_;
    grpc::ByteBuffer reply_;
    std::atomic<bool> finished_{false};
};

class AnyMethodService final : public grpc::CallbackGenericService {
public:
    explicit AnyMethodService(std::shared_ptr<FakeGrpcServer::State> state) : state_(std::move(state)) {}
    grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* context) override {
        return new UnaryReactor(state_, context);
    }

private:
    std::shared_ptr<FakeGrpcServer::State> state_;
};

}  // namespace

// Queued replies are used up first, then the handler serves the rest: with A and B queued and a
// handler H, four calls get A, B, H, H.
FakeRawReply FakeGrpcServer::State::answer(const FakeGrpcCall& call) {
    RawHandler handler;
    {
        std::lock_guard lock(mutex);
        auto queue = queued.find(call.method);
        if (queue != queued.end() && !queue->second.empty()) {
            FakeRawReply next = std::move(queue->second.front());
            queue->second.pop_front();
            return next;
        }
        auto found = handlers.find(call.method);
        if (found == handlers.end())
            return {grpc::StatusCode::UNIMPLEMENTED, "fake server: no answer for " + call.method, {}, {}};
        handler = found->second;  // a copy: the handler runs unlocked and may be replaced meanwhile
    }
    // An exception must not escape into gRPC's thread, so it becomes an INTERNAL status that the
    // test can read on the client side.
    try {
        return handler(call);
    } catch (const std::exception& e) {
        return {grpc::StatusCode::INTERNAL, std::string("fake server: handler failed: ") + e.what(), {}, {}};
    } catch (...) {
        return {grpc::StatusCode::INTERNAL, "fake server: handler failed", {}, {}};
    }
}

void FakeGrpcServer::State::schedule(UnaryReactor* reactor, FakeRawReply reply) {
    {
        std::lock_guard lock(timerMutex);
        if (!stopping) {
            // The delay counts from here, after a handler has returned. The braces evaluate left
            // to right, so the delay is read before the reply is moved from.
            pending.push_back({std::chrono::steady_clock::now() + reply.delay, reactor, std::move(reply)});
            // The new entry may be due before the one the timer sleeps for: with a wait of 500 ms
            // running, a 20 ms reply has to wake it.
            timerWake.notify_all();
            return;
        }
    }
    reactor->send({grpc::StatusCode::UNAVAILABLE, "fake server: shutting down", {}, {}});
}

// True hands the caller the duty to answer the reactor. False means that it was not waiting or
// that another thread took it first, and the caller must leave it alone.
bool FakeGrpcServer::State::unschedule(UnaryReactor* reactor) {
    std::lock_guard lock(timerMutex);
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->reactor == reactor) {
            pending.erase(it);
            return true;
        }
    }
    return false;
}

void FakeGrpcServer::State::runTimer() {
    std::unique_lock lock(timerMutex);
    while (!stopping) {
        if (pending.empty()) {
            timerWake.wait(lock);
            continue;
        }
        auto earliest = pending.front().due;
        for (const Pending& p : pending) earliest = std::min(earliest, p.due);
        // Every wake-up goes back through the loop, because the wait can end early and the list or
        // the stop flag may have changed.
        if (std::chrono::steady_clock::now() < earliest) {
            timerWake.wait_until(lock, earliest);
            continue;
        }
        std::vector<Pending> due;
        // All entries due by one clock reading leave together: with entries due at 10, 12 and 50
        // ms and a reading of 12, the first two go and the third stays.
        const auto now = std::chrono::steady_clock::now();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        // These entries are out of the list, so no other thread will answer them. Unlocking lets
        // schedule() and unschedule() proceed while they are sent.
        lock.unlock();
        for (Pending& p : due) p.reactor->send(p.reply);
        lock.lock();
    }
}

void FakeGrpcServer::State::stop() {
    std::vector<Pending> left;
    {
        // Setting the flag and emptying the list under one lock leaves no gap: a delayed call is
        // either in the list taken here or refused by schedule().
        std::lock_guard lock(timerMutex);
        stopping = true;
        left.swap(pending);
    }
    timerWake.notify_all();
    if (timer.joinable()) timer.join();
    for (Pending& p : left) p.reactor->send({grpc::StatusCode::UNAVAILABLE, "fake server: shutting down", {}, {}});
}

FakeGrpcServer::FakeGrpcServer(int port, const TestCertificateAuthority& ca) : state_(std::make_shared<State>()) {
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE);
    tls.pem_key_cert_pairs.push_back({ca.serverKeyPem(), ca.serverCertificatePem()});

    service_ = std::make_unique<AnyMethodService>(state_);
    grpc::ServerBuilder builder;
    // Without this a second server could share a fixed port with the first (SO_REUSEPORT).
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // gRPC writes the port it bound to port_ during BuildAndStart, and 0 if binding failed; that
    // is what the check below relies on.
    builder.AddListeningPort("127.0.0.1:" + std::to_string(port), grpc::SslServerCredentials(tls), &port_);
    builder.RegisterCallbackGenericService(service_.get());
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0) throw StateError("fake gRPC server: cannot listen on 127.0.0.1:" + std::to_string(port));
    // Started last, because destroying a running std::thread after a throw would end the process.
    // A call that is scheduled before this waits in the list, which the timer checks before it
    // sleeps. The raw pointer holds because the destructor joins the thread while state_ still
    // exists.
    state_->timer = std::thread([state = state_.get()] { state->runTimer(); });
}

FakeGrpcServer::~FakeGrpcServer() {
    // Delayed calls are answered first; otherwise a long delay would use up the grace period
    // below.
    state_->stop();
    if (server_) {
        // Calls still in a handler get a moment to finish; then gRPC cancels them.
        server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
        server_->Wait();
    }
}

// A call whose handler is already running keeps its copy of the old one; the new handler serves
// later calls.
void FakeGrpcServer::onRaw(const std::string& method, RawHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handlers[method] = std::move(handler);
}

void FakeGrpcServer::enqueueRaw(const std::string& method, FakeRawReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->queued[method].push_back(std::move(reply));
}

void FakeGrpcServer::enqueueError(const std::string& method, grpc::StatusCode code, std::string message,
                                  std::chrono::milliseconds delay) {
    enqueueRaw(method, {code, std::move(message), {}, delay});
}

std::vector<FakeGrpcCall> FakeGrpcServer::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

// Matches the full method name exactly and keeps the order of the record.
std::vector<FakeGrpcCall> FakeGrpcServer::callsTo(const std::string& method) const {
    std::lock_guard lock(state_->mutex);
    std::vector<FakeGrpcCall> out;
    for (const FakeGrpcCall& call : state_->calls)
        if (call.method == method) out.push_back(call);
    return out;
}

std::size_t FakeGrpcServer::callCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls.size();
}

bool FakeGrpcServer::waitForCalls(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QCoreApplication* app = QCoreApplication::instance();
    // Only the application's own thread pumps events; any other thread simply sleeps on the
    // condition.
    const bool pumpEvents = app && QThread::currentThread() == app->thread();
    std::unique_lock lock(state_->mutex);
    // The count is tested before the time, so a count of 0, or one reached right at the deadline,
    // still returns true.
    while (state_->calls.size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (pumpEvents) {
            // Slots that run here may call back into this server, and gRPC's threads need the
            // mutex to record calls. Holding it would block both.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            lock.lock();
            // Short slices: events for the client may arrive while we wait for the server.
            state_->callArrived.wait_for(lock, std::chrono::milliseconds(2));
        } else {
            state_->callArrived.wait_until(lock, deadline);
        }
    }
    return true;
}

// Counting starts again from zero, so a later waitForCalls(1) waits for a new call. Queued replies
// and handlers stay.
void FakeGrpcServer::clearCalls() {
    std::lock_guard lock(state_->mutex);
    state_->calls.clear();
}

}  // namespace zelvo::testing
