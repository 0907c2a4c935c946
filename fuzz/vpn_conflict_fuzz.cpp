// The conflict check reads `netstat -rn -f inet` and `scutil --dns` output: any text must parse without a
// crash, and what the parsers return must hold the shapes the analysis relies on.
// Input: route table, NUL, resolver output, NUL, the own server routes one per line (missing parts are empty).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/connection/routes/ipv4_cidr.h"
#include "app/connection/conflict/vpn_conflict_analyser.h"

namespace {

using zelvo::Ipv4Cidr;
using A = zelvo::VpnConflictAnalyser;

void require(bool condition) {
    if (!condition) std::abort();  // libFuzzer keeps the input as a crash
}

std::string_view nextPart(std::string_view& rest, char separator) {
    const auto end = rest.find(separator);
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

bool hasBlank(std::string_view text) { return text.find_first_of(" \t\r\n\v\f") != std::string_view::npos; }

// A CIDR that parses must print back to itself, and overlap must not depend on the order.
void checkCidr(std::string_view text, std::vector<Ipv4Cidr>& seen) {
    const auto cidr = Ipv4Cidr::parse(text);
    if (!cidr) return;
    require(cidr->prefixLength >= 0 && cidr->prefixLength <= 32);
    require(Ipv4Cidr::parse(cidr->text()) == cidr);
    for (const auto& other : seen) require(cidr->overlaps(other) == other.overlaps(*cidr));
    if (seen.size() < 16) seen.push_back(*cidr);
}

// Every short form the route table prints becomes a strict CIDR in its own canonical text.
void checkDestination(std::string_view text, std::vector<Ipv4Cidr>& seen) {
    checkCidr(text, seen);
    const auto normalized = A::normalizeRouteDestination(text);
    if (!normalized) return;
    const auto cidr = Ipv4Cidr::parse(*normalized);
    require(cidr && cidr->text() == *normalized);
    checkCidr(*normalized, seen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view routeTable = nextPart(rest, '\0');
    const std::string_view dnsOutput = nextPart(rest, '\0');
    const std::string_view serverText = rest;
    std::vector<Ipv4Cidr> seen;

    // Split as the check splits netstat output (getline, so a trailing "\r" stays on the line).
    std::vector<zelvo::RouteEntry> routes;
    for (std::string_view lines = routeTable; !lines.empty();) {
        const std::string_view line = nextPart(lines, '\n');
        const auto entry = A::parseRouteLine(line);
        if (!entry) continue;
        require(!entry->destination.empty() && !entry->interfaceName.empty());
        require(!hasBlank(entry->destination) && !hasBlank(entry->interfaceName));
        checkDestination(entry->destination, seen);
        routes.push_back(*entry);
    }

    const auto resolvers = A::parseDnsResolvers(dnsOutput);
    for (const auto& resolver : resolvers) {
        require(!resolver.interfaceName.empty() && !resolver.nameservers.empty());
        for (const auto& server : resolver.nameservers) require(!server.empty());
    }

    std::vector<std::string> serverRoutes;
    for (std::string_view lines = serverText; !lines.empty();) {
        const std::string_view line = nextPart(lines, '\n');
        checkDestination(line, seen);
        serverRoutes.emplace_back(line);
    }

    const auto report = A::analyse(routes, resolvers, serverRoutes);
    require(A::reportText(report).empty() == report.conflicts.empty());
    return 0;
}
