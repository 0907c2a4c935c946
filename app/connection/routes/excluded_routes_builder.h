// Merges, filters and sorts the IPv4 routes that bypass the native VPN (`excludedIpv4Routes`).
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

class BypassHostResolver;

class ExcludedRoutesBuilder {
public:
    // The two IPv4 protected DNS resolvers: no route may cover them.
    explicit ExcludedRoutesBuilder(std::vector<std::string> protectedIpv4Resolvers)
        : protectedIpv4Resolvers_(std::move(protectedIpv4Resolvers)) {}

    // The canonical routes of `routes` and `ipRules`, then of each domain rule's resolved addresses
    // (one host after another); de-duplicated, without routes over a protected resolver, sorted.
    // Entries that are not IPv4 (IPv6, "geoip:", "geosite:", garbage) add nothing.
    QCoro::Task<std::vector<std::string>> merge(std::vector<std::string> routes, std::vector<std::string> domainRules,
                                               std::vector<std::string> ipRules, BypassHostResolver& resolver) const;

    // By network address (unsigned), then prefix length; an unreadable part counts as 0.
    static std::strong_ordering compare(std::string_view a, std::string_view b);
    // False when the route contains a protected resolver.
    bool keepsProtectedDns(std::string_view route) const;

private:
    std::vector<std::string> protectedIpv4Resolvers_;
};

}  // namespace zelvo
