// IPv4 addresses and routes as texts: reading (leniently, as the rule checks do), and writing in the
// canonical form the native side and the tunnel core accept ("a.b.c.d", "a.b.c.d/n").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

// Four parts, each an integer 0..255 read like the rule checks read it ("010", "+1" and "0x0A" pass).
std::optional<std::uint32_t> parseIpv4Address(std::string_view text);
std::string formatIpv4Address(std::uint32_t address);
// "a.b.c.d/n" with the host bits cleared; a bare address gets /32. None for anything else.
std::optional<std::string> normalizeIpv4Cidr(std::string_view text);
// Needs an explicit prefix: "a.b.c.d/n".
bool cidrContainsAddress(std::string_view route, std::uint32_t address);
// A plain host name to resolve ("domain:" and "*." dropped, lower-cased), or "" for any other rule.
std::string normalizeBypassHost(std::string_view text);
// An accepted IP rule in the form the tunnel core reads: the address in dotted decimal and the prefix
// in plain decimal ("010.0.0.1/08" gives "10.0.0.1/8"); "geoip:" rules and texts that are not IPv4
// rules come back trimmed and otherwise unchanged.
std::string canonicalBypassIpRule(std::string_view rule);

}  // namespace zelvo
