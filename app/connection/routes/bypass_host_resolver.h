// Resolves one bypass host (a user domain or one of the service's own hosts) to "a.b.c.d/32" routes.
// Each lookup has a time limit, so an unanswered lookup inside the serialised VPN start cannot hold a
// later Disconnect for ever.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

class HostResolver;
class Scheduler;

class BypassHostResolver {
public:
    static constexpr std::chrono::milliseconds defaultLimit{3000};

    // Both must outlive this object.
    BypassHostResolver(HostResolver& resolver, Scheduler& scheduler, std::chrono::milliseconds limit = defaultLimit)
        : resolver_(resolver), scheduler_(scheduler), limit_(limit) {}

    // An IPv4 literal gives itself (canonical) as a /32; a name gives one /32 per IPv4 answer, in the
    // resolver's order. Empty on any failure, the time limit included; never fails. Logs the name with
    // its routes, or with the failure.
    QCoro::Task<std::vector<std::string>> resolve(std::string text);
    // The same, logging nothing: for the VPN servers' own addresses, which come from the share link
    // and must not reach the log.
    QCoro::Task<std::vector<std::string>> resolveWithoutLogging(std::string text);

private:
    QCoro::Task<std::vector<std::string>> lookup(std::string text, bool logNames);

    HostResolver& resolver_;
    Scheduler& scheduler_;
    std::chrono::milliseconds limit_;
};

}  // namespace zelvo
