// Host-name lookups at the network edge, for tests of the excluded routes, the conflict check and the
// probes. Header-only: App's resolver interface is only needed where App is linked.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/connection/routes/host_resolver.h"
#include "engine/async/shared_future.h"
#include "engine/async/scheduler.h"
#include "engine/core/errors.h"

namespace zelvo::testing {

// Names to IPv4 addresses; an unknown name fails like a failed lookup.
class FixedHostResolver : public HostResolver {
public:
    QCoro::Task<std::vector<std::uint32_t>> lookupIpv4(std::string name) override {
        lookups.push_back(name);
        auto it = table.find(name);
        if (it == table.end()) throw StateError("Failed host lookup: " + name);
        co_return it->second;
    }

    std::map<std::string, std::vector<std::uint32_t>> table;
    std::vector<std::string> lookups;
};

// The network edge: answers from a table, fails for unknown names, never answers for "hang." names.
class FakeHostResolver : public HostResolver {
public:
    std::map<std::string, std::vector<std::uint32_t>> answers;
    std::vector<std::string> asked;
    std::vector<Completer<std::vector<std::uint32_t>>> hanging;

    QCoro::Task<std::vector<std::uint32_t>> lookupIpv4(std::string name) override {
        asked.push_back(name);
        if (name.rfind("hang.", 0) == 0) {
            hanging.emplace_back();
            co_return co_await hanging.back().future();
        }
        const auto it = answers.find(name);
        if (it == answers.end()) throw Error("Host not found");
        // A copy: QCoro's co_return moves even from an lvalue.
        co_return std::vector<std::uint32_t>(it->second);
    }
};

// Answers after a delay on the scheduler, as a slow system resolver would.
class SlowHostResolver : public HostResolver {
public:
    SlowHostResolver(Scheduler& scheduler, std::chrono::milliseconds delay) : scheduler_(scheduler), delay_(delay) {}
    QCoro::Task<std::vector<std::uint32_t>> lookupIpv4(std::string) override {
        auto wait = scheduler_.sleep(delay_);
        co_await std::move(wait);
        co_return std::vector<std::uint32_t>{0x7F000001u};
    }

private:
    Scheduler& scheduler_;
    std::chrono::milliseconds delay_;
};

}  // namespace zelvo::testing
