/*
 * Parses the printed route table and DNS configuration, then sorts what other VPN interfaces own
 * into conflicts and preserved entries. Routes are judged first, because the verdict on a DNS
 * resolver depends on what was decided for the routes of its interface. The two are matched by
 * interfaceKey, and destinations are normalised before they are compared, since the route table
 * shortens them. The functions keep no state between calls apart from constant tables and compiled
 * patterns.
 */
#include "app/connection/conflict/vpn_conflict_analyser.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <set>

#include "app/connection/routes/ipv4_cidr.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr std::string_view kWhitespace = " \t\r\n\v\f";

// Used for the sets in analyse, so that a route and a resolver meet on the same key despite
// differences in case or surrounding blanks. The report lines keep the interface name's own case.
std::string interfaceKey(std::string_view name) { return toLowerAscii(trim(name)); }

bool isDefaultOrSplitDefault(std::string_view destination) {
    static const std::set<std::string_view> routes = {"0.0.0.0/0", "::/0", "0.0.0.0/1", "128.0.0.0/1", "::/1", "8000::/1"};
    return routes.contains(destination);
}

constexpr std::string_view kSharedRange = "100.64.0.0/10";

}  // namespace

const std::vector<std::string>& VpnConflictAnalyser::ownInterfacePrefixes() {
    static const std::vector<std::string> prefixes = {"fvpn", "zelvo vpn", "zelvo_vpn-tun"};
    return prefixes;
}

const std::vector<std::string>& VpnConflictAnalyser::vpnInterfaceWords() {
    static const std::vector<std::string> words = {"vpn",       "happ",     "hiddify",   "tun",     "tap",
                                                   "wintun",    "wireguard", "tailscale", "zerotier", "openvpn",
                                                   "mullvad",   "nordvpn",  "protonvpn", "clash",   "sing-box"};
    return words;
}

bool VpnConflictAnalyser::hasOwnPrefix(std::string_view name) {
    // The name is not trimmed here, so a leading blank would hide the prefix; analyse trims before
    // it asks.
    const std::string key = toLowerAscii(name);
    return std::any_of(ownInterfacePrefixes().begin(), ownInterfacePrefixes().end(),
                       [&](const std::string& prefix) { return key.starts_with(prefix); });
}

bool VpnConflictAnalyser::isVpnLikeInterface(std::string_view name) {
    const std::string key = toLowerAscii(name);
    // A match anywhere in the name is enough: "utun3" counts because it contains "tun".
    return std::any_of(vpnInterfaceWords().begin(), vpnInterfaceWords().end(),
                       [&](const std::string& word) { return key.find(word) != std::string::npos; });
}

std::optional<RouteEntry> VpnConflictAnalyser::parseRouteLine(std::string_view line) {
    line = trim(line);
    if (line.empty() || line == "Routing tables" || line == "Internet:" || line.starts_with("Destination "))
        return std::nullopt;
    std::vector<std::string_view> parts;
    // Splits on runs of whitespace, so column widths do not matter. The views point into the
    // caller's text, and the two columns that are kept are copied into the entry at the end.
    while (!line.empty()) {
        const auto end = line.find_first_of(kWhitespace);
        parts.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end);
        const auto next = line.find_first_not_of(kWhitespace);
        if (next == std::string_view::npos) break;
        line.remove_prefix(next);
    }
    if (parts.size() < 4) return std::nullopt;
    if (parts[0].starts_with("(") || parts[0].starts_with("Expire")) return std::nullopt;
    return RouteEntry{std::string(parts[0]), std::string(parts[3])};
}

std::vector<DnsResolverEntry> VpnConflictAnalyser::parseDnsResolvers(std::string_view output) {
    static const QRegularExpression resolverLine(R"(^\s*resolver\s+#\d+)");
    static const QRegularExpression nameserverLine(R"(^\s*nameserver\[\d+\]\s*:\s*(\S+)\s*$)");
    static const QRegularExpression interfaceLine(R"(^\s*if_index\s*:\s*\d+\s+\(([^)]+)\)\s*$)");

    std::vector<DnsResolverEntry> resolvers;
    std::string currentInterface;
    std::vector<std::string> currentServers;
    // Ends the current resolver block. Both values are cleared even when the block was incomplete,
    // so that an interface or server cannot leak into the next block.
    auto close = [&] {
        if (!currentInterface.empty() && !currentServers.empty())
            resolvers.push_back({currentInterface, currentServers});
        currentInterface.clear();
        currentServers.clear();
    };
    const QStringList lines = QString::fromUtf8(output.data(), static_cast<qsizetype>(output.size())).split('\n');
    for (const QString& line : lines) {
        if (resolverLine.match(line).hasMatch()) {
            // A new header is what ends the block before it; lines inside a block may come in
            // either order.
            close();
        } else if (const auto m = nameserverLine.match(line); m.hasMatch()) {
            const std::string address = m.captured(1).trimmed().toStdString();
            if (!address.empty()) currentServers.push_back(address);
        } else if (const auto m2 = interfaceLine.match(line); m2.hasMatch()) {
            currentInterface = m2.captured(1).trimmed().toStdString();
        }
    }
    // No header follows the last block, so without this call it would be lost.
    close();
    return resolvers;
}

std::optional<std::string> VpnConflictAnalyser::normalizeRouteDestination(std::string_view text) {
    // The first octet is required, the other three and the prefix length are optional.
    static const QRegularExpression shortForm(R"(^(\d{1,3})(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?(?:\.(\d{1,3}))?(?:/(\d{1,2}))?$)");
    const std::string_view value = trim(text);
    if (value == "default") return std::string("0.0.0.0/0");
    const auto m = shortForm.match(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    if (!m.hasMatch()) return std::nullopt;
    std::string address;
    int written = 0;
    for (int i = 1; i <= 4; ++i) {
        int octet = 0;
        if (m.hasCaptured(i)) {
            octet = m.captured(i).toInt();
            ++written;
        }
        // The pattern admits up to 999, so the range is checked here.
        if (octet > 255) return std::nullopt;
        address += (i > 1 ? "." : "") + std::to_string(octet);
    }
    // Without a prefix length, each written octet counts for 8 bits: "169.254" has two and gets
    // /16, a full address has four and gets /32.
    const int prefix = m.hasCaptured(5) ? m.captured(5).toInt() : 8 * written;
    if (prefix > 32) return std::nullopt;
    return address + "/" + std::to_string(prefix);
}

VpnConflictReport VpnConflictAnalyser::analyse(const std::vector<RouteEntry>& routes,
                                               const std::vector<DnsResolverEntry>& resolvers,
                                               const std::vector<std::string>& serverRoutes) {
    std::vector<Ipv4Cidr> servers;
    for (const auto& route : serverRoutes) {
        // Text that cannot be normalised is still offered to the parser as it stands, and dropped
        // if that fails too. A bare address becomes a /32.
        const std::string normalized = normalizeRouteDestination(route).value_or(route);
        if (auto cidr = Ipv4Cidr::parse(normalized)) servers.push_back(*cidr);
    }

    VpnConflictReport report;
    std::set<std::string> conflicting;
    std::set<std::string> preserved;
    for (const auto& route : routes) {
        const std::string destination = normalizeRouteDestination(route.destination).value_or(route.destination);
        const std::string interface(trim(route.interfaceName));
        if (destination.empty() || interface.empty() || hasOwnPrefix(interface)) continue;
        const bool vpnLike = isVpnLikeInterface(interface);
        const auto cidr = Ipv4Cidr::parse(destination);
        if (vpnLike && cidr) {
            // Overlap in either direction is a conflict, and the first matching server is the one
            // named in the report. With no server routes nothing can match, and the route goes on
            // to the checks below.
            const auto server = std::find_if(servers.begin(), servers.end(), [&](const Ipv4Cidr& s) { return cidr->overlaps(s); });
            if (server != servers.end()) {
                report.conflicts.push_back(destination + " via " + interface + " overlaps Zelvo server route " + server->text());
                conflicting.insert(interfaceKey(interface));
                // A conflicting route must not be listed as preserved as well, even when it is the
                // shared range.
                continue;
            }
        }
        if (destination == kSharedRange) {
            report.preserved.push_back(destination + " via " + interface);
            // The shared range is reported for an ordinary interface too, but only a VPN-like one
            // is remembered, as only those are looked up for DNS.
            if (vpnLike) preserved.insert(interfaceKey(interface));
        } else if (vpnLike && (isDefaultOrSplitDefault(destination) || cidr)) {
            report.preserved.push_back(destination + " via " + interface);
            preserved.insert(interfaceKey(interface));
        }
    }

    for (const auto& resolver : resolvers) {
        const std::string interface(trim(resolver.interfaceName));
        if (interface.empty() || hasOwnPrefix(interface) || !isVpnLikeInterface(interface)) continue;
        std::vector<std::string> servers;
        for (const auto& server : resolver.nameservers) {
            const std::string_view s = trim(server);
            if (!s.empty()) servers.emplace_back(s);
        }
        if (servers.empty()) continue;
        const std::string line = "DNS " + join(servers, ", ") + " via " + interface;
        const std::string key = interfaceKey(interface);
        if (!preserved.contains(key) || conflicting.contains(key)) {
            report.conflicts.push_back(line);
        } else {
            report.preserved.push_back(line);
        }
    }
    return report;
}

std::string VpnConflictAnalyser::reportText(const VpnConflictReport& report) {
    if (report.conflicts.empty()) return {};
    return "Обнаружен активный VPN или системный маршрут, который конфликтует с Zelvo VPN:\n\n" +
           join(report.conflicts, "\n") +
           "\n\nИсправьте конфликтующий маршрут или отключите VPN, который им владеет.";
}

}  // namespace zelvo
