// The conflict check before a VPN start: reads the route table and the DNS resolvers of the system
// (macOS `netstat -rn -f inet` and `scutil --dns`, by absolute path with a time-out), resolves the
// addresses of the configuration's own servers and analyses them (VpnConflictAnalyser).
//
// Failures of the programs are logged and read as empty input, so they never block a start: without
// scutil there are no resolvers and the route table is still analysed. A program that cannot be
// started (a system without it) is logged once, not at every start, until it runs again.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/connection/tunnel/tunnel_config.h"
#include "app/connection/conflict/vpn_conflict_analyser.h"

namespace zelvo {

class BypassHostResolver;
class ProcessRunner;

class VpnConflictCheck {
public:
    static constexpr const char* kNetstatPath = "/usr/sbin/netstat";
    static constexpr const char* kScutilPath = "/usr/sbin/scutil";
    static constexpr std::chrono::milliseconds kCommandTimeout{5000};

    // Both must outlive this object.
    VpnConflictCheck(ProcessRunner& processes, BypassHostResolver& resolver) : processes_(processes), resolver_(resolver) {}

    // Completes when there is no conflict; else fails with VpnConflictException (the report text).
    // Never fails for any other reason.
    QCoro::Task<> check(std::optional<TunnelConfig> config);

    QCoro::Task<std::vector<RouteEntry>> readRouteTable();
    QCoro::Task<std::vector<DnsResolverEntry>> readDnsResolvers();
    // The /32 routes of every "vnext" and "servers" address of the outbounds, unique, first met first.
    // Logs no server name or address, only how many gave no route.
    QCoro::Task<std::vector<std::string>> serverRoutesOf(TunnelConfig config);

private:
    ProcessRunner& processes_;
    BypassHostResolver& resolver_;
    bool netstatMissingSaid_ = false;
    bool scutilMissingSaid_ = false;
};

}  // namespace zelvo
