// One user action, one charge. A purchase of an item runs once at a time: asking again while it runs
// sends nothing and gives the running purchase's answer (or failure). Each purchase carries an
// idempotency key; when it ends without knowing whether the server took it (the call timed out, the
// connection broke), the next purchase of the same item carries the same key, so the server can tell a
// retry from a second purchase. Any answer, or a refusal that says what happened, lets the key go.
// Keys and running purchases belong to one account generation: after a sign-out or a new sign-in
// nothing is shared or reused.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <QCoro/QCoroTask>

#include "app/billing/payments/billing_predicates.h"
#include "engine/async/alive_guard.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/async/shared_future.h"
#include "engine/core/errors.h"

namespace zelvo {

// A failure after which the server may or may not have taken the request: a call cancelled, timed out,
// cut off or failed inside the server, or no gRPC status at all.
bool purchaseOutcomeUnknown(const std::exception_ptr& failure);

template <class Answer>
class PurchaseGuard {
public:
    // `prefix` of the keys, e.g. "subscription-balance".
    explicit PurchaseGuard(std::string prefix) : prefix_(std::move(prefix)) {}

    using Purchase = std::function<QCoro::Task<Answer>(std::string idempotencyKey)>;

    // Runs `purchase` for `item` with its key, or joins the purchase of `item` already running.
    QCoro::Task<Answer> run(std::uint64_t generation, std::string item, const Clock& clock, Purchase purchase) {
        if (auto running = inFlight_.find(item); running != inFlight_.end() &&
                                                 running->second.generation == generation &&
                                                 !running->second.done.isDone()) {
            const SharedFuture<Answer> joined = running->second.done;
            co_return co_await joined;
        }
        std::string key;
        if (auto pending = pendingKeys_.find(item);
            pending != pendingKeys_.end() && pending->second.generation == generation) {
            key = pending->second.key;
        } else {
            key = idempotencyKey(prefix_, clock);
        }
        const SharedFuture<Answer> done(attempt(generation, item, key, std::move(purchase)));
        if (!done.isDone()) inFlight_.insert_or_assign(item, Running{generation, done});
        co_return co_await done;
    }

private:
    QCoro::Task<Answer> attempt(std::uint64_t generation, std::string item, std::string key, Purchase purchase) {
        const auto alive = alive_.token();
        auto buying = purchase(key);
        auto outcome = co_await settle(std::move(buying));
        if (alive) {
            if (!outcome.ok() && purchaseOutcomeUnknown(outcome.error()))
                pendingKeys_.insert_or_assign(item, Pending{generation, key});
            else
                pendingKeys_.erase(item);
        }
        co_return std::move(outcome).value();
    }

    struct Running {
        std::uint64_t generation;
        SharedFuture<Answer> done;
    };
    struct Pending {
        std::uint64_t generation;
        std::string key;
    };

    std::string prefix_;
    std::map<std::string, Running> inFlight_;
    std::map<std::string, Pending> pendingKeys_;
    AliveGuard alive_;
};

}  // namespace zelvo
