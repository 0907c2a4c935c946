// Finds another VPN that would capture the tunnel's traffic, from the IPv4 route table and the DNS
// resolver configuration as macOS prints them (`netstat -rn -f inet`, `scutil --dns`). Reads text
// only; it changes nothing on the system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

struct RouteEntry {
    std::string destination;  // as printed by the route table
    std::string interfaceName;
    bool operator==(const RouteEntry&) const = default;
};

struct DnsResolverEntry {
    std::string interfaceName;
    std::vector<std::string> nameservers;  // in the order printed
    bool operator==(const DnsResolverEntry&) const = default;
};

struct VpnConflictReport {
    std::vector<std::string> conflicts;  // one line each
    std::vector<std::string> preserved;
};

class VpnConflictAnalyser {
public:
    // Interfaces of our own tunnel (lower-cased name starts with one of these) are never examined.
    static const std::vector<std::string>& ownInterfacePrefixes();
    // An interface whose lower-cased name contains one of these counts as a VPN (every utun does).
    static const std::vector<std::string>& vpnInterfaceWords();

    // The own servers' routes (any text; those that are not IPv4 CIDRs after normalising are dropped)
    // against the routes and resolvers of other VPN interfaces.
    static VpnConflictReport analyse(const std::vector<RouteEntry>& routes, const std::vector<DnsResolverEntry>& resolvers,
                                     const std::vector<std::string>& serverRoutes);
    // The text shown to the user; empty when there is no conflict.
    static std::string reportText(const VpnConflictReport& report);

    // One line of the route table: destination (first column) and interface (fourth); none for
    // headers, short lines and the expire rows.
    static std::optional<RouteEntry> parseRouteLine(std::string_view line);
    // Resolvers with both an interface and at least one name server, in output order.
    static std::vector<DnsResolverEntry> parseDnsResolvers(std::string_view output);
    // The route table's short forms as a CIDR ("default" → 0.0.0.0/0, "10/8" → 10.0.0.0/8,
    // "169.254" → 169.254.0.0/16); none when the text is no such form or out of range.
    static std::optional<std::string> normalizeRouteDestination(std::string_view text);
    static bool isVpnLikeInterface(std::string_view name);
    static bool hasOwnPrefix(std::string_view name);
};

}  // namespace zelvo
