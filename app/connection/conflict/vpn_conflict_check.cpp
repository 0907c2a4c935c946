/*
 * Gathers the evidence for the conflict analysis and stops the VPN start by throwing when a
 * conflict is found. The route table, the DNS configuration and the server addresses are collected
 * one after another, then analysed together. A program that cannot start, times out or exits with
 * an error contributes an empty list, so the check goes on with what remains. The two "missing
 * said" flags outlive a single check and keep a missing program from being logged each time.
 */
#include "app/connection/conflict/vpn_conflict_check.h"

#include <algorithm>
#include <sstream>

#include "app/connection/routes/bypass_host_resolver.h"
#include "app/connection/conflict/vpn_conflict_exception.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"
#include "engine/platform/process_runner.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "XrayService";

// Why a program gave no usable output, or empty when it ran to its end.
std::string runFailure(const std::string& program, const ProcessResult& result) {
    // Tested before the time-out, since a program that never started has no run to judge. The exit
    // code is left to the callers, which treat a non-zero one as no data without logging it.
    if (!result.started) return program + " could not be started";
    if (result.timedOut) return program + " did not finish in time";
    return {};
}

// Whether to log the failure: a program that cannot be started (a system without it) is said once,
// until it runs again; a time-out every time.
bool worthSaying(const ProcessResult& result, bool& missingSaid) {
    // The caller's flag is changed here, so this is to be called once per failed run. For the
    // sequence missing, missing, timed out, missing, the answers are true, false, true, true: the
    // time-out proves that the program started and re-arms the message.
    if (result.started) {
        missingSaid = false;
        return result.timedOut;
    }
    if (missingSaid) return false;
    missingSaid = true;
    return true;
}

std::string onceNote(const ProcessResult& result) {
    return result.started ? std::string() : " (not said again while it cannot be started)";
}

}  // namespace

QCoro::Task<std::vector<RouteEntry>> VpnConflictCheck::readRouteTable() {
    std::vector<RouteEntry> routes;
    auto run = processes_.run(kNetstatPath, {"-rn", "-f", "inet"}, kCommandTimeout);
    const ProcessResult result = co_await std::move(run);
    if (const std::string failure = runFailure(kNetstatPath, result); !failure.empty()) {
        if (worthSaying(result, netstatMissingSaid_))
            Log::warning(kTag, "⚠️ Could not inspect macOS routes for VPN conflicts: " + failure + onceNote(result));
        co_return routes;
    }
    // A run without failure does not pass through worthSaying, so the flag is re-armed here,
    // before the exit code is looked at: even a run that ends in an error shows that the program
    // exists.
    netstatMissingSaid_ = false;
    if (result.exitCode != 0) co_return routes;
    std::istringstream lines(result.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        // Headers and short lines give no entry and are skipped.
        if (auto entry = VpnConflictAnalyser::parseRouteLine(line)) routes.push_back(std::move(*entry));
    }
    co_return routes;
}

QCoro::Task<std::vector<DnsResolverEntry>> VpnConflictCheck::readDnsResolvers() {
    std::vector<DnsResolverEntry> resolvers;
    auto run = processes_.run(kScutilPath, {"--dns"}, kCommandTimeout);
    const ProcessResult result = co_await std::move(run);
    if (const std::string failure = runFailure(kScutilPath, result); !failure.empty()) {
        if (worthSaying(result, scutilMissingSaid_))
            Log::warning(kTag, "⚠️ Could not inspect macOS DNS for VPN conflicts: " + failure + onceNote(result));
        co_return resolvers;
    }
    // As for netstat, any finished run re-arms the message about a missing program.
    scutilMissingSaid_ = false;
    if (result.exitCode != 0) co_return resolvers;
    resolvers = VpnConflictAnalyser::parseDnsResolvers(result.standardOutput);
    co_return resolvers;
}

// The configuration is taken by value because the loops hold references and iterators into it
// across each wait for the resolver. Parts of an unexpected shape are skipped rather than
// reported, so a malformed outbound does not hide the servers of the others.
QCoro::Task<std::vector<std::string>> VpnConflictCheck::serverRoutesOf(TunnelConfig config) {
    std::vector<std::string> routes;
    int addresses = 0;
    int unresolved = 0;
    const auto outbounds = config.find("outbounds");
    if (!config.is_object() || outbounds == config.end() || !outbounds->is_array()) co_return routes;
    for (const auto& outbound : *outbounds) {
        if (!outbound.is_object()) continue;
        const auto settings = outbound.find("settings");
        if (settings == outbound.end() || !settings->is_object()) continue;
        // An outbound may keep its servers under either key; both are read in the same way, each
        // entry giving its "address".
        for (const char* listKey : {"vnext", "servers"}) {
            const auto list = settings->find(listKey);
            if (list == settings->end() || !list->is_array()) continue;
            for (const auto& server : *list) {
                if (!server.is_object()) continue;
                const auto address = server.find("address");
                if (address == server.end() || !address->is_string()) continue;
                // The servers come from the share link: their names and addresses stay out of the log.
                auto resolve = resolver_.resolveWithoutLogging(address->get<std::string>());
                std::vector<std::string> resolved = co_await std::move(resolve);
                // Counts entries, not distinct addresses: two entries that resolve to the same
                // route count as 2 here but add one route.
                ++addresses;
                if (resolved.empty()) ++unresolved;
                for (auto& route : resolved) {
                    // Keeps the order of first appearance, which decides the server named when a
                    // route overlaps several.
                    if (std::find(routes.begin(), routes.end(), route) == routes.end()) routes.push_back(std::move(route));
                }
            }
        }
    }
    // Gives only the counts, so the log shows that the comparison was partial without naming a
    // server.
    if (unresolved > 0)
        Log::warning(kTag, "⚠️ VPN conflict check: " + std::to_string(unresolved) + " of " + std::to_string(addresses) +
                               " server addresses gave no IPv4 address");
    co_return routes;
}

QCoro::Task<> VpnConflictCheck::check(std::optional<TunnelConfig> config) {
    auto readRoutes = readRouteTable();
    const std::vector<RouteEntry> routes = co_await std::move(readRoutes);
    auto readResolvers = readDnsResolvers();
    const std::vector<DnsResolverEntry> resolvers = co_await std::move(readResolvers);
    std::vector<std::string> serverRoutes;
    // Without a configuration there are no server routes to overlap, so only DNS entries can still
    // become conflicts.
    if (config) {
        auto collect = serverRoutesOf(std::move(*config));
        serverRoutes = co_await std::move(collect);
    }
    const VpnConflictReport report = VpnConflictAnalyser::analyse(routes, resolvers, serverRoutes);
    // Logged before the conflict test, so preserved routes appear in the log even when the start
    // is then blocked.
    if (!report.preserved.empty())
        Log::info(kTag, "🛡️ Preserving existing VPN/private routes: " + join(report.preserved, ", "));
    if (report.conflicts.empty()) co_return;
    Log::warning(kTag, "⚠️ Blocking VPN start because another VPN route is active.");
    // The exception carries the text for the user and the separate conflict lines; a normal return
    // means that no conflict was found.
    throw VpnConflictException(VpnConflictAnalyser::reportText(report), report.conflicts);
}

}  // namespace zelvo
