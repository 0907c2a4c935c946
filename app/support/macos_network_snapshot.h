// The system's network state for a debug report: three read-only commands (the resolver
// configuration, the default route, the network services), of which only counts, flags and interface
// names are kept, and two fixed statements about what the client owns. It never changes the system.
//
// The commands run by absolute path (never through the search path, so nothing placed early in it can
// stand in for them), one after another, each bounded by 3 s and killed when it runs longer. On a
// system without them (this client's Linux stand-in has none of the three) each command's object says
// so with its error class, and the other members are still filled. Whether the system has them is
// read from scutil, which only macOS has: when it cannot be started, route and networksetup are not
// run either (Linux has a route of its own, which does not take macOS's arguments) and are reported
// as not available.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

namespace zelvo {

class ProcessRunner;

class MacosNetworkSnapshot {
public:
    using Reader = std::function<nlohmann::ordered_json(const std::string& standardOutput)>;

    static constexpr const char* kScutilPath = "/usr/sbin/scutil";
    static constexpr const char* kRoutePath = "/sbin/route";
    static constexpr const char* kNetworksetupPath = "/usr/sbin/networksetup";
    static constexpr std::chrono::milliseconds kCommandTimeout{3000};

    // `toolPrefix` goes before each absolute path (tests point it at a folder of stand-in programs);
    // `protectedDnsResolvers` are the IPv4 resolvers of the tunnel's protected DNS.
    MacosNetworkSnapshot(ProcessRunner& processes, std::vector<std::string> protectedDnsResolvers,
                         std::string toolPrefix = {})
        : processes_(processes), protectedDnsResolvers_(std::move(protectedDnsResolvers)),
          toolPrefix_(std::move(toolPrefix)) {}

    // supported, vpnStatus, dns, defaultRoute, systemProxy, localXrayPorts, zelvoCleanupState, redacted.
    // Never fails.
    QCoro::Task<nlohmann::ordered_json> buildSection();

    // {ok, exitCode, <the reader's members>} for a program that ran to its end (whatever its exit
    // code), else {ok: false, errorClass}.
    QCoro::Task<nlohmann::ordered_json> runCommand(std::string program, std::vector<std::string> arguments, Reader reader);

    // The live status is not read here: always "unknown".
    QCoro::Task<std::string> queryVpnStatus();

    // nameserverCount (distinct addresses), usesProtectedDns, scopedInterfaces (sorted).
    nlohmann::ordered_json readDns(const std::string& output) const;
    // gatewayPresent, interface (null when no such line).
    static nlohmann::ordered_json readDefaultRoute(const std::string& output);
    // serviceCount (enabled services), servicesSample (the first eight, in order).
    static nlohmann::ordered_json readNetworkServices(const std::string& output);

private:
    ProcessRunner& processes_;
    std::vector<std::string> protectedDnsResolvers_;
    std::string toolPrefix_;
};

}  // namespace zelvo
