// Host-name lookup for the excluded routes: IPv4 answers only. The system resolver works off the main
// thread and delivers on it; tests put a fake behind this interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

class HostResolver {
public:
    virtual ~HostResolver() = default;
    // The IPv4 addresses of `name` in the resolver's order; fails when the lookup fails. Resumes on
    // the main thread. Has no time limit of its own.
    virtual QCoro::Task<std::vector<std::uint32_t>> lookupIpv4(std::string name) = 0;
};

// QHostInfo: the lookup runs on Qt's resolver threads; the answer is posted back to the main thread.
class SystemHostResolver : public HostResolver {
public:
    QCoro::Task<std::vector<std::uint32_t>> lookupIpv4(std::string name) override;
};

}  // namespace zelvo
