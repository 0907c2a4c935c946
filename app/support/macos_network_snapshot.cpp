/*
 * Builds the network section of a debug report by running system commands in turn and reducing
 * their output to counts, flags and names. runCommand deals with starting, timeouts and exit
 * codes, then gives the output text to a reader that returns the members to add. buildSection
 * chains the runs, lets the first decide whether the other two are worth starting, and passes the
 * finished section through the redactor.
 */
#include "app/support/macos_network_snapshot.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <set>

#include "app/support/debug_report_redactor.h"
#include "engine/core/text.h"
#include "engine/platform/process_runner.h"

namespace zelvo {
namespace {

// The output's lines, each trimmed.
std::vector<std::string> trimmedLines(const std::string& output) {
    std::vector<std::string> lines;
    for (const auto line : split(output, '\n')) lines.push_back(trimmed(line));
    return lines;
}

// Searching backwards from position 0 can match only at the start, so a long line is not scanned
// for a prefix it lacks.
bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// A command that could not be run.
nlohmann::ordered_json notRun(const char* errorClass) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = false;
    out["errorClass"] = errorClass;
    return out;
}

}  // namespace

QCoro::Task<std::string> MacosNetworkSnapshot::queryVpnStatus() { co_return std::string("unknown"); }

QCoro::Task<nlohmann::ordered_json> MacosNetworkSnapshot::runCommand(std::string program,
                                                                     std::vector<std::string> arguments, Reader reader) {
    auto running = processes_.run(toolPrefix_ + program, std::move(arguments), kCommandTimeout);
    const ProcessResult result = co_await std::move(running);
    if (!result.started || result.timedOut) co_return notRun(result.timedOut ? "TimeoutException" : "ProcessException");
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = result.exitCode == 0;
    out["exitCode"] = result.exitCode;
    // The tool writes in the system's local encoding; going through QString gives the readers
    // UTF-8, which the JSON library needs when it writes strings out.
    const std::string text = QString::fromLocal8Bit(result.standardOutput.data(),
                                                    static_cast<qsizetype>(result.standardOutput.size()))
                                 .toStdString();
    // The reader runs even after a nonzero exit code, so it must cope with empty or partial
    // output. Its members follow ok and exitCode, and one with either name would replace that
    // value.
    const nlohmann::ordered_json members = reader(text);
    for (const auto& [key, value] : members.items()) out[key] = value;
    co_return out;
}

nlohmann::ordered_json MacosNetworkSnapshot::readDns(const std::string& output) const {
    static const QRegularExpression nameserver(R"(^nameserver\[[0-9]+\]\s*:\s*(\S+)$)");
    // The anchors in both patterns rely on lines already trimmed, since scutil indents them.
    // "if_index : 14 (en0)" yields "en0".
    static const QRegularExpression scoped(R"(^if_index\s*:\s*\d+\s*\(([^)]+)\))");
    // scutil can list the same resolver or interface under several entries; the sets count each
    // once and give the names a stable, sorted order.
    std::set<std::string> resolvers;
    std::set<std::string> interfaces;
    for (const auto& line : trimmedLines(output)) {
        const QString text = QString::fromStdString(line);
        if (const auto match = nameserver.match(text); match.hasMatch()) resolvers.insert(match.captured(1).toStdString());
        if (const auto match = scoped.match(text); match.hasMatch()) interfaces.insert(match.captured(1).toStdString());
    }
    // One protected resolver among those found is enough, and the comparison is by exact text, so
    // a different spelling of the same address does not match.
    const bool protectedDns = std::any_of(protectedDnsResolvers_.begin(), protectedDnsResolvers_.end(),
                                          [&](const std::string& address) { return resolvers.count(address) > 0; });
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["nameserverCount"] = resolvers.size();
    out["usesProtectedDns"] = protectedDns;
    out["scopedInterfaces"] = std::vector<std::string>(interfaces.begin(), interfaces.end());
    return out;
}

nlohmann::ordered_json MacosNetworkSnapshot::readDefaultRoute(const std::string& output) {
    std::string gateway;
    std::optional<std::string> interfaceName;
    for (const auto& line : trimmedLines(output)) {
        // The offsets 8 and 10 are the lengths of "gateway:" and "interface:" and must change
        // together with those prefixes. When a line repeats, the last one wins.
        if (startsWith(line, "gateway:"))
            gateway = trimmed(std::string_view(line).substr(8));
        else if (startsWith(line, "interface:"))
            interfaceName = trimmed(std::string_view(line).substr(10));
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["gatewayPresent"] = !gateway.empty();
    out["interface"] = interfaceName ? nlohmann::ordered_json(*interfaceName) : nlohmann::ordered_json();
    return out;
}

nlohmann::ordered_json MacosNetworkSnapshot::readNetworkServices(const std::string& output) {
    std::vector<std::string> services;
    for (auto& line : trimmedLines(output)) {
        // networksetup opens its list with a sentence explaining that an asterisk marks a disabled
        // service. That sentence and the marked services are left out of the count.
        if (line.empty() || startsWith(line, "An ") || startsWith(line, "*")) continue;
        services.push_back(std::move(line));
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["serviceCount"] = services.size();
    // The end of the sample is capped by the list's size, so three services give three names and
    // twelve give eight.
    out["servicesSample"] =
        std::vector<std::string>(services.begin(), services.begin() + std::min<std::size_t>(services.size(), 8));
    return out;
}

QCoro::Task<nlohmann::ordered_json> MacosNetworkSnapshot::buildSection() {
    auto querying = queryVpnStatus();
    const std::string vpnStatus = co_await std::move(querying);
    auto dnsRun = runCommand(kScutilPath, {"--dns"}, [this](const std::string& out) { return readDns(out); });
    nlohmann::ordered_json dns = co_await std::move(dnsRun);
    // scutil is macOS's own: a system that cannot start it is not macOS, and has none of the other two
    // either. A program of the same name there (Linux's own route) takes other arguments, so neither
    // is run: each is reported as a command that is not available here.
    const bool macosTools = dns.value("errorClass", std::string()) != "ProcessException";
    // Both begin as not run, so their members have the same shape when the commands are passed
    // over.
    nlohmann::ordered_json route = notRun("ProcessException");
    nlohmann::ordered_json services = notRun("ProcessException");
    if (macosTools) {
        auto routeRun = runCommand(kRoutePath, {"-n", "get", "default"}, &MacosNetworkSnapshot::readDefaultRoute);
        route = co_await std::move(routeRun);
        auto servicesRun =
            runCommand(kNetworksetupPath, {"-listallnetworkservices"}, &MacosNetworkSnapshot::readNetworkServices);
        services = co_await std::move(servicesRun);
    }

    nlohmann::ordered_json section = nlohmann::ordered_json::object();
    section["supported"] = true;
    section["vpnStatus"] = vpnStatus;
    section["dns"] = std::move(dns);
    section["defaultRoute"] = std::move(route);
    section["systemProxy"] = std::move(services);
    section["localXrayPorts"] = nlohmann::ordered_json{
        {"status", "not_applicable"},
        {"reason", "macOS uses a Network Extension; Xray listener is private to the extension."}};
    section["zelvoCleanupState"] = nlohmann::ordered_json{
        {"ownedSystemProxy", false}, {"ownedRouteMutations", false}, {"cleanupMethod", "stop Network Extension tunnel"}};
    // Redaction comes last so that it covers the whole section, including names taken from the
    // commands.
    co_return DebugReportRedactor::redactValue(section);
}

}  // namespace zelvo
