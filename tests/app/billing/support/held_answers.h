// Answers of the fake backend that wait for the test: the n-th call of a method is answered only once
// the test has released n calls, so a test decides when an answer arrives instead of racing a delay.
// The waiting happens on the server's thread (at most 10 s, so a failed test cannot hang the run).
//
//   auto held = holdAnswers<Request, Reply>(backend, service, "Call", {first, second});
//   auto task = store.load();  held->waitForArrivals(1);  ...  held->releaseOne();  runTask(std::move(task));
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "testing/backend/fake_backend.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {

class HeldCalls {
public:
    // Lets the next held call be answered.
    void releaseOne() {
        {
            std::lock_guard lock(mutex_);
            ++released_;
        }
        changed_.notify_all();
    }
    // Runs the event loop until `count` calls have arrived.
    bool waitForArrivals(int count) {
        return spinUntil([this, count] {
            std::lock_guard lock(mutex_);
            return arrived_ >= count;
        });
    }

    // On the server's thread: this call's turn (0 for the first), once it has been released.
    int awaitTurn() {
        std::unique_lock lock(mutex_);
        const int turn = arrived_++;
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_ > turn; });
        return turn;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    int released_ = 0;
};

// The answers in the order the calls arrive; a call beyond them gets the last one.
template <class Request, class Reply>
std::shared_ptr<HeldCalls> holdAnswers(FakeBackend& backend, const char* service, const char* call,
                                       std::vector<FakeReply<Reply>> answers) {
    auto held = std::make_shared<HeldCalls>();
    backend.on<Request, Reply>(service, call,
                               [held, answers = std::move(answers)](const Request&, const FakeGrpcCall&) {
                                   const auto turn = static_cast<std::size_t>(held->awaitTurn());
                                   return answers.at(std::min(turn, answers.size() - 1));
                               });
    return held;
}

}  // namespace zelvo::testing
