// Excluded routes: IPv4 texts, host resolution with its time limit, and the merged, sorted list.
#include <gtest/gtest.h>

#include <map>

#include "app/connection/routes/bypass_host_resolver.h"
#include "app/connection/routes/excluded_ipv4_routes.h"
#include "app/connection/routes/excluded_routes_builder.h"
#include "app/connection/routes/host_resolver.h"
#include "app/connection/routes/ipv4_route.h"
#include "engine/async/qt_scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "testing/system_fakes/host_resolvers.h"
#include "tests/support/event_loop.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

using Strings = std::vector<std::string>;
using testing::FakeHostResolver;

// Takes the parsed value without a check, so the text must be a valid address.
std::uint32_t ip(const char* text) { return *parseIpv4Address(text); }

TEST(TunnelRoutes, Ipv4Texts) {
    // Bits after the prefix are cleared, so 255 at the end becomes 254 with /31, and an address
    // without a prefix gets /32. A leading zero does not mean octal: 010 is ten. Hexadecimal works
    // in the prefix too, where 0x18 is 24.
    const std::pair<const char*, std::optional<std::string>> cidrs[] = {
        {"10.1.2.3/8", "10.0.0.0/8"},     {"1.2.3.4", "1.2.3.4/32"},         {" 1.2.3.4/0 ", "0.0.0.0/0"},
        {"010.0.0.1", "10.0.0.1/32"},     {"0x0A.0.0.1/0x18", "10.0.0.0/24"}, {"+1.2.3.4", "1.2.3.4/32"},
        {"192.168.1.255/31", "192.168.1.254/31"},
        {"1.2.3.4/33", std::nullopt},     {"1.2.3", std::nullopt},           {"geoip:ru", std::nullopt},
        {"::1/128", std::nullopt},        {"1.2.3.4/", std::nullopt},        {"1.2.3.4/8/8", std::nullopt},
        {"", std::nullopt},               {"256.1.1.1", std::nullopt},
    };
    for (const auto& [text, expected] : cidrs) EXPECT_EQ(normalizeIpv4Cidr(text), expected) << text;

    // The first part of the address is the highest byte of the number: 0xC0 is 192, 0xA8 is 168,
    // then 0 and 1.
    EXPECT_EQ(formatIpv4Address(0xC0A80001u), "192.168.0.1");
    EXPECT_EQ(parseIpv4Address("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_TRUE(cidrContainsAddress("0.0.0.0/0", ip("9.9.9.9")));
    EXPECT_TRUE(cidrContainsAddress("9.9.0.0/16", ip("9.9.9.9")));
    EXPECT_FALSE(cidrContainsAddress("9.8.0.0/16", ip("9.9.9.9")));
    EXPECT_FALSE(cidrContainsAddress("9.9.9.9", ip("9.9.9.9")));  // a prefix is required

    // Outer spaces, a "domain:" prefix in any case, a leading "*." and the last dot are removed.
    // An empty result means that the text is no host to look up: another kind of rule, a name
    // without a dot, an underscore or an empty part.
    const std::pair<const char*, const char*> hosts[] = {
        {" Domain:*.Example.COM. ", "example.com"}, {"*.a.example.org", "a.example.org"}, {"full:a.example", ""},
        {"geosite:ru", ""},  {"regexp:.*", ""},  {"localhost", ""},  {"a_b.example", ""},  {"a..example", ""},
    };
    for (const auto& [text, expected] : hosts) EXPECT_EQ(normalizeBypassHost(text), expected) << text;

    // Unlike normalizeIpv4Cidr this only tidies the spelling: the bits after the prefix stay, no
    // /32 is added, and a text that is no IPv4 rule comes back as it was.
    EXPECT_EQ(canonicalBypassIpRule(" 010.000.0.01/08 "), "10.0.0.1/8");
    EXPECT_EQ(canonicalBypassIpRule("0x0A.0.0.1"), "10.0.0.1");
    EXPECT_EQ(canonicalBypassIpRule("geoip:ru"), "geoip:ru");
}

TEST(TunnelRoutes, ResolveBypassHost) {
    FakeHostResolver fake;
    fake.answers["two.example.com"] = {ip("192.0.2.2"), ip("192.0.2.1")};
    // An empty answer is not the same as a name missing here: the missing one makes the lookup
    // fail, as "gone" does below. Both must end in an empty list.
    fake.answers["none.example.com"] = {};
    VirtualScheduler scheduler;
    BypassHostResolver resolver(fake, scheduler);
    LogCapture log;

    EXPECT_EQ(testing::runTask(resolver.resolve(" 010.0.0.1 ")), (Strings{"10.0.0.1/32"}));
    EXPECT_EQ(testing::runTask(resolver.resolve("  ")), Strings{});
    EXPECT_TRUE(fake.asked.empty());  // literals and blanks never reach the resolver
    // The order of the answer is kept, with 2 before 1. Sorting happens later, in the merge.
    EXPECT_EQ(testing::runTask(resolver.resolve("two.example.com")), (Strings{"192.0.2.2/32", "192.0.2.1/32"}));
    EXPECT_TRUE(log.contains("🔍 Resolved two.example.com → 192.0.2.2/32, 192.0.2.1/32 (bypass routes)"));
    EXPECT_EQ(testing::runTask(resolver.resolve("none.example.com")), Strings{});
    EXPECT_EQ(testing::runTask(resolver.resolve("gone.example.com")), Strings{});
    EXPECT_TRUE(log.contains("⚠️ Could not resolve gone.example.com for bypass routing: Exception: Host not found"));
}

// The fake leaves this lookup open in its hanging list, so only the time limit of three seconds
// can end it.
TEST(TunnelRoutes, UnansweredLookupGivesUpAfterItsLimit) {
    FakeHostResolver fake;
    VirtualScheduler scheduler;
    BypassHostResolver resolver(fake, scheduler, std::chrono::seconds(3));
    LogCapture log;
    std::optional<Strings> result;
    // The lambda is named: a coroutine's captures live in the closure object, which must outlive it.
    auto body = [&]() -> QCoro::Task<> { result = co_await resolver.resolve("hang.example.com"); };
    auto task = body();
    // One millisecond before the limit there must be no result yet; the next step reaches it
    // exactly.
    scheduler.advance(std::chrono::milliseconds(2999));
    EXPECT_FALSE(result);
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(result);
    // A timeout gives an empty list and not an exception, so one slow host does not stop the
    // others.
    EXPECT_TRUE(result->empty());
    EXPECT_TRUE(log.contains("⚠️ Could not resolve hang.example.com for bypass routing: TimeoutException after"));
    // A late answer is dropped quietly.
    fake.hanging.front().setValue({ip("192.0.2.9")});
    EXPECT_FALSE(log.contains("192.0.2.9"));
}

TEST(TunnelRoutes, ResolveWithoutLoggingGivesTheSameRoutesSilently) {
    FakeHostResolver fake;
    fake.answers["two.example.com"] = {ip("192.0.2.2"), ip("192.0.2.1")};
    VirtualScheduler scheduler;
    BypassHostResolver resolver(fake, scheduler, std::chrono::seconds(3));
    LogCapture log;

    const std::pair<const char*, Strings> cases[] = {
        {" 010.0.0.1 ", {"10.0.0.1/32"}}, {"two.example.com", {"192.0.2.2/32", "192.0.2.1/32"}}, {"gone.example.com", {}}};
    // The cases are an address, a name that resolves and one that fails, each with the routes that
    // the logging call would give.
    for (const auto& [text, routes] : cases) EXPECT_EQ(testing::runTask(resolver.resolveWithoutLogging(text)), routes) << text;

    // A lookup past its limit, then failing late: still no name in any line, the debug ones included.
    std::optional<Strings> result;
    auto body = [&]() -> QCoro::Task<> {
        auto resolve = resolver.resolveWithoutLogging("hang.example.com");
        result = co_await std::move(resolve);
    };
    auto task = body();
    // Reaches the limit exactly, so the call has given up before the lookup fails below.
    scheduler.advance(std::chrono::seconds(3));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->empty());
    // The error carries the host name in its text, so logging this late failure in any form would
    // show up in the check below.
    fake.hanging.front().setError(std::make_exception_ptr(Error("hang.example.com not found")));
    // The log may have lines, but none with a name or a resolved address. The two fragments cover
    // the names used here and the addresses of the fake's answer.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("example.com"), std::string::npos) << line;
        EXPECT_EQ(line.find("192.0.2."), std::string::npos) << line;
    }
}

TEST(TunnelRoutes, MergeIsCanonicalUniqueSortedAndKeepsProtectedDns) {
    FakeHostResolver fake;
    fake.answers["a.example.com"] = {ip("203.0.113.9"), ip("9.9.9.9")};
    VirtualScheduler scheduler;
    BypassHostResolver resolver(fake, scheduler);
    // These are the protected addresses: a route that contains one of them must not be in the
    // result, because excluding it would take that address out of the tunnel.
    const ExcludedRoutesBuilder builder({"9.9.9.9", "149.112.112.112"});
    // The /16 starting with 149 and the /0 rule fall away, as each contains a protected address;
    // so does one of the two addresses of the resolved host. The second /22 becomes equal to the
    // first and is merged, as is the repeated 203 address. Rules that are not IPv4 are skipped.
    const Strings merged = testing::runTask(builder.merge(
        {"91.108.4.0/22", "10.1.2.3/8", "149.112.0.0/16"},
        {"*.A.example.com", "geosite:ru", "full:b.example.com", "nowhere.example.com"},
        {"91.108.4.1/22", "010.0.0.1", "0.0.0.0/0", "geoip:ru", "1.2.3", "1.2.3.4/33", "::1/128", "203.0.113.9"},
        resolver));
    // Only equal routes are merged: the single address starting with 10 stays although the /8
    // before it covers it.
    EXPECT_EQ(merged, (Strings{"10.0.0.0/8", "10.0.0.1/32", "91.108.4.0/22", "203.0.113.9/32"}));
    // The "geosite:" and "full:" rules are never looked up, and the wildcard name is asked for in
    // its normal form.
    EXPECT_EQ(fake.asked, (Strings{"a.example.com", "nowhere.example.com"}));

    // Routes are ordered by number and not as text, where "10" would come before "9". For the same
    // address the shorter prefix comes first.
    EXPECT_TRUE(ExcludedRoutesBuilder::compare("9.0.0.0/8", "10.0.0.0/8") < 0);
    EXPECT_TRUE(ExcludedRoutesBuilder::compare("10.0.0.0/8", "10.0.0.0/9") < 0);
    EXPECT_TRUE(ExcludedRoutesBuilder::compare("127.0.0.1/32", "200.0.0.0/8") < 0);  // unsigned order
    EXPECT_TRUE(ExcludedRoutesBuilder::compare("junk", "0.0.0.0/0") == 0);
}

TEST(TunnelRoutes, BuildExcludedIpv4Routes) {
    FakeHostResolver fake;
    fake.answers["www.example.org"] = {ip("198.51.100.1")};
    fake.answers["api.example.org"] = {ip("198.51.100.1"), ip("198.51.100.2")};
    fake.answers["telegram.org"] = {ip("149.154.167.99")};
    VirtualScheduler scheduler;
    BypassHostResolver resolver(fake, scheduler);
    const auto settings = testing::testTunnelSettings();
    LogCapture log;

    const Strings builtIn = testing::runTask(builtInExcludedRoutes(settings, resolver));
    // Both example hosts resolve to the address ending in 100.1, and it must appear once.
    EXPECT_EQ(builtIn, (Strings{"192.0.2.1/32", "198.51.100.1/32", "198.51.100.2/32"}));

    RoutingChoices choices;
    choices.bypassCountries = {"ir"};
    choices.bypassServiceIds = {"telegram"};
    // The hexadecimal rule adds one route. The /0 rule adds none, because it contains the
    // protected addresses, so the total below counts a single IP rule.
    choices.bypassIpRules = {"0x0A.0.0.1", "0.0.0.0/0"};
    const Strings routes = testing::runTask(buildExcludedIpv4Routes(choices, settings, resolver));
    // Built-in 3, ir 70, telegram blocks 8, the IP rule, and telegram.org's own /32 (inside a block, but
    // a different route).
    EXPECT_EQ(routes.size(), 3u + 70u + 8u + 1u + 1u);
    // Uses the same comparison as the builder; a plain text sort would give another order.
    EXPECT_TRUE(std::is_sorted(routes.begin(), routes.end(),
                               [](const auto& a, const auto& b) { return ExcludedRoutesBuilder::compare(a, b) < 0; }));
    EXPECT_NE(std::find(routes.begin(), routes.end(), "10.0.0.1/32"), routes.end());
    EXPECT_EQ(std::find(routes.begin(), routes.end(), "0.0.0.0/0"), routes.end());
    for (const auto& route : routes) {
        // A route that normalising does not change is already in its final spelling, which is what
        // makes finding duplicates by text possible.
        EXPECT_EQ(normalizeIpv4Cidr(route), route);
        EXPECT_FALSE(cidrContainsAddress(route, ip("9.9.9.9"))) << route;
        EXPECT_FALSE(cidrContainsAddress(route, ip("149.112.112.112"))) << route;
    }
    // 3 + 70 + 8 + 1 + 1 = 83, the same total as the size checked above.
    EXPECT_TRUE(log.contains("🌐 macOS split routing exclusions prepared: 83 IPv4 routes"));

    TunnelSettings bare = settings;
    // With the built-in route and hosts removed and nothing chosen, the list must be empty: no
    // other source adds routes by itself.
    bare.excludedFixedRoute.clear();
    bare.excludedHosts.clear();
    EXPECT_EQ(testing::runTask(buildExcludedIpv4Routes({}, bare, resolver)), Strings{});
}

TEST(TunnelRoutes, SystemResolverAnswersOnTheMainThread) {
    // The real resolver needs the real scheduler here, since virtual time would not move while the
    // system answers.
    SystemHostResolver system;
    QtScheduler scheduler;
    BypassHostResolver resolver(system, scheduler);
    // localhost comes from the hosts file: no network needed.
    const Strings routes = testing::runTask(resolver.resolve("localhost"));
    // The builder's host rules reject a name without a dot, but resolve() does not apply them and
    // looks this one up. It may give more than one address, so the test searches the list.
    EXPECT_NE(std::find(routes.begin(), routes.end(), "127.0.0.1/32"), routes.end());
    const auto addresses = testing::runTask(system.lookupIpv4("localhost"));
    // Asserted, because front() on an empty list is undefined.
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front(), ip("127.0.0.1"));
    // An empty name is an error at this level, while BypassHostResolver turns a blank text into an
    // empty list without asking.
    EXPECT_THROW(testing::runTask(system.lookupIpv4("")), Error);
}

}  // namespace
}  // namespace zelvo
