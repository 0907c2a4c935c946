// The conflict analysis on its own: the macOS route-table and resolver parsers, the short route forms,
// the overlap rule, the report and the classification of errors.
#include <gtest/gtest.h>

#include "app/connection/routes/ipv4_cidr.h"
#include "app/connection/conflict/vpn_conflict_analyser.h"
#include "app/connection/conflict/vpn_conflict_exception.h"
#include "tests/app/connection/xray_test_fakes.h"

namespace zelvo {
namespace {

using Strings = std::vector<std::string>;
using A = VpnConflictAnalyser;

// A line is split at spaces or tabs; the first column is the destination and the fourth the
// interface, and what follows is ignored, like the "!" after en0. Counting columns is not enough
// to drop the heading, which has five, so certain first words are refused as well.
TEST(ConflictParsing, RouteLines) {
    const struct {
        const char* line;
        std::optional<RouteEntry> entry;
    } cases[] = {
        {"default            link#22            UCSg                utun4", RouteEntry{"default", "utun4"}},
        {"  169.254   link#14   UCS   en0   !  ", RouteEntry{"169.254", "en0"}},
        {"10/8\tlink#23\tUCS\tutun5", RouteEntry{"10/8", "utun5"}},
        {"Routing tables", std::nullopt},
        {"Internet:", std::nullopt},
        {"Destination        Gateway            Flags               Netif Expire", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"default link#22 UCSg", std::nullopt},  // three columns
        {"(null)  link#1  UC  lo0", std::nullopt},
        {"Expire  x  y  z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(A::parseRouteLine(c.line), c.entry);
    }
}

TEST(ConflictParsing, ShortRouteDestinations) {
    const struct {
        const char* text;
        std::optional<std::string> cidr;
    } cases[] = {
        {"default", "0.0.0.0/0"},          {" default ", "0.0.0.0/0"},        {"10/8", "10.0.0.0/8"},
        {"169.254", "169.254.0.0/16"},     {"192.168.1.7", "192.168.1.7/32"}, {"127", "127.0.0.0/8"},
        {"100.64/10", "100.64.0.0/10"},    {"224.0.0/4", "224.0.0.0/4"},      {"0/1", "0.0.0.0/1"},
        {"256.1", std::nullopt},           {"10/33", std::nullopt},           {"1.2.3.4.5", std::nullopt},
        {"::/0", std::nullopt},            {"fe80::%utun0", std::nullopt},    {"link#14", std::nullopt},
        {"1.2.3.4/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(A::normalizeRouteDestination(c.text), c.cidr);
    }
}

TEST(ConflictParsing, StrictCidrs) {
    // The address is one number with the first octet in the highest byte: 203, 0, 113 and 10 are
    // CB, 00, 71 and 0A. Unlike the route forms above, this parser wants all four octets and a
    // prefix, and it accepts no spaces.
    EXPECT_EQ(Ipv4Cidr::parse("203.0.113.10/32"), (Ipv4Cidr{0xCB00710Au, 32}));
    EXPECT_EQ(Ipv4Cidr::parse("0.0.0.0/0"), (Ipv4Cidr{0, 0}));
    for (const char* bad : {"203.0.113.10", "1.2.3/8", "1.2.3.4/33", "1.2.3.4/8/8", "1.2.3.256/8", "a.b.c.d/8",
                            "1.2.3.4/-1", "1.2.3.4/ 8", " 1.2.3.4/8", "1..3.4/8", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Ipv4Cidr::parse(bad), std::nullopt);
    }
    const auto net = *Ipv4Cidr::parse("10.0.0.0/8");
    EXPECT_TRUE(net.overlaps(*Ipv4Cidr::parse("10.1.2.3/32")));
    EXPECT_TRUE(Ipv4Cidr::parse("10.1.2.3/32")->overlaps(net));  // either way round
    EXPECT_FALSE(net.overlaps(*Ipv4Cidr::parse("11.0.0.1/32")));
    EXPECT_TRUE(Ipv4Cidr::parse("0.0.0.0/0")->overlaps(*Ipv4Cidr::parse("203.0.113.10/32")));
    EXPECT_FALSE(Ipv4Cidr::parse("0.0.0.0/1")->overlaps(*Ipv4Cidr::parse("203.0.113.10/32")));
}

TEST(ConflictParsing, ScutilResolvers) {
    const auto resolvers = A::parseDnsResolvers(testing::readTestData("conflict/scutil_vpn_dns.txt"));
    // The resolver without if_index contributes nothing; the scoped section repeats en0.
    const std::vector<DnsResolverEntry> expected = {
        {"utun6", {"100.100.100.100", "100.100.100.101"}}, {"en0", {"192.168.1.1"}}, {"en0", {"192.168.1.1"}}};
    // Equal entries are kept and the order of the text is preserved, so a caller may see the same
    // interface twice.
    EXPECT_EQ(resolvers, expected);
    EXPECT_TRUE(A::parseDnsResolvers("resolver #1\n  nameserver[0] : 1.1.1.1\n\nresolver #2\n").empty());
    // Windows line ends are accepted, the interface is the name in brackets and not the index 7,
    // and the last resolver counts without a blank line or another resolver after it.
    EXPECT_EQ(A::parseDnsResolvers("resolver #1\r\n  nameserver[0] : 9.9.9.9\r\n  if_index : 7 (utun2)\r\n"),
              (std::vector<DnsResolverEntry>{{"utun2", {"9.9.9.9"}}}));
}

TEST(ConflictAnalysis, InterfaceWords) {
    // The words are found in any case and also in the middle of a name, as in "my-happ" or
    // "wg-WireGuard". An interface outside this list, such as ipsec0, is not treated as a VPN.
    for (const char* vpn : {"utun4", "Tailscale", "wg-WireGuard", "tap1", "sing-box0", "my-happ"})
        EXPECT_TRUE(A::isVpnLikeInterface(vpn)) << vpn;
    for (const char* other : {"en0", "lo0", "bridge100", "awdl0", "ipsec0"}) EXPECT_FALSE(A::isVpnLikeInterface(other)) << other;
}

// One run of the analysis. The results are compared as ordered lists, so a row fixes the order of
// the lines as well as their wording: routes come before DNS.
struct AnalysisCase {
    const char* name;
    std::vector<RouteEntry> routes;
    std::vector<DnsResolverEntry> resolvers;
    // Left empty for the pre-check, when there is no server to collide with yet; a route then
    // cannot become a conflict.
    Strings servers;
    Strings conflicts;
    Strings preserved;
};

TEST(ConflictAnalysis, Table) {
    const AnalysisCase cases[] = {
        {"default route through utun covers the server",
         {{"default", "utun4"}},
         {},
         {"203.0.113.10/32"},
         {"0.0.0.0/0 via utun4 overlaps Zelvo server route 203.0.113.10/32"},
         {}},
        {"the same table in the pre-check is only preserved", {{"default", "utun4"}}, {}, {}, {}, {"0.0.0.0/0 via utun4"}},
        {"a VPN route beside the server stays",
         {{"10/8", "utun5"}},
         {},
         {"203.0.113.10"},
         {},
         {"10.0.0.0/8 via utun5"}},
        {"shared range via en0 is logged but marks nothing, en0 DNS never examined",
         {{"100.64/10", "en0"}},
         {{"en0", {"100.100.100.100"}}},
         {"203.0.113.10/32"},
         {},
         {"100.64.0.0/10 via en0"}},
        {"DNS on a VPN interface without routes is a conflict",
         {},
         {{"utun6", {" 100.100.100.100 ", "", "100.100.100.101"}}},
         {},
         {"DNS 100.100.100.100, 100.100.100.101 via utun6"},
         {}},
        {"DNS on a preserved VPN interface is preserved",
         {{"100.64/10", "utun6"}},
         {{"utun6", {"100.100.100.100"}}},
         {},
         {},
         {"100.64.0.0/10 via utun6", "DNS 100.100.100.100 via utun6"}},
        {"DNS on an interface both preserved and conflicting is a conflict",
         {{"default", "utun4"}, {"10/8", "utun4"}},
         {{"UTUN4", {"10.0.0.53"}}},
         {"203.0.113.10/32"},
         {"0.0.0.0/0 via utun4 overlaps Zelvo server route 203.0.113.10/32", "DNS 10.0.0.53 via UTUN4"},
         {"10.0.0.0/8 via utun4"}},
        {"own interfaces never appear",
         {{"default", "zelvo_vpn-tun0"}, {"default", "FVPN1"}, {"default", "Zelvo VPN"}},
         {{"fvpn2", {"1.1.1.1"}}},
         {"203.0.113.10/32"},
         {},
         {}},
        {"IPv6 split default on a VPN is preserved, non-VPN routes ignored",
         {{"::/1", "utun2"}, {"default", "en0"}, {"link#4", "utun2"}},
         {},
         {"203.0.113.10/32", "not-a-route"},
         {},
         {"::/1 via utun2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = A::analyse(c.routes, c.resolvers, c.servers);
        EXPECT_EQ(report.conflicts, c.conflicts);
        EXPECT_EQ(report.preserved, c.preserved);
    }
}

TEST(ConflictAnalysis, ReportText) {
    // Preserved routes alone give an empty text, so a caller can take an empty report to mean that
    // there is no conflict.
    EXPECT_EQ(A::reportText({{}, {"10.0.0.0/8 via utun5"}}), "");
    EXPECT_EQ(A::reportText({{"a", "b"}, {}}),
              "Обнаружен активный VPN или системный маршрут, который конфликтует с Zelvo VPN:\n\na\nb\n\n"
              "Исправьте конфликтующий маршрут или отключите VPN, который им владеет.");
}

TEST(ConflictClassification, WordsMatchWhereAWordBegins) {
    // The place of a match matters as much as the word: "noutun4" contains utun4 but does not
    // begin with it. "happ" must also end its word, which the apostrophe in "Happ's" does and the
    // "ened" in "happened" does not. " via tun" counts only together with "dns", which may stand
    // before or after it.
    const struct {
        std::string text;
        bool conflict;
    } cases[] = {
        {"Bad state: route 0.0.0.0/0 via utun4 overlaps", true},
        {"Exception: WireGuard tunnel is up", true},
        {"another VPN owns the default route", true},
        {"Tailscale is running", true},
        {"Happ is connected", true},
        {"Happ's tunnel holds the route", true},
        {"DNS 1.1.1.1 via tun0", true},
        // The word may go on: plurals, compounds, longer interface names.
        {"Another VPNs are active", true},
        {"WireGuardKit failed", true},
        {"sing-boxes", true},
        {"DNS via tunnel0", true},
        {"system routes changed", true},
        {"tunnel via tunnel dns", true},
        // It must begin a word, and "happ" must end one.
        {"route via tun0", false},  // " via tun" without "dns"
        {"Exception: An error happened", false},
        {"Unhappy path: HAPPENED twice", false},
        {"reroute: subsystem routes", false},
        {"GrpcError: UNAVAILABLE: network unreachable", false},
        {"noutun4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isVpnConflictText(c.text), c.conflict);
    }
    // The type alone is enough here, since "anything" contains none of the words. Errors of
    // another type are judged by their text, as the two StateError checks show.
    EXPECT_TRUE(isVpnConflictError(std::make_exception_ptr(VpnConflictException("anything"))));
    EXPECT_FALSE(isVpnConflictError(std::make_exception_ptr(StateError("An error happened"))));
    EXPECT_TRUE(isVpnConflictError(std::make_exception_ptr(StateError("Hiddify holds the route"))));
    // The text form is the bare report without a type name in front, so it can be shown as it is.
    EXPECT_EQ(VpnConflictException("report").textForm(), "report");
}

}  // namespace
}  // namespace zelvo
