// The conflict check end to end over canned macOS outputs of netstat and scutil: what it runs, what it
// finds, and that a missing or failing tool never blocks a start.
#include <gtest/gtest.h>

#include "app/connection/routes/bypass_host_resolver.h"
#include "app/connection/conflict/vpn_conflict_check.h"
#include "app/connection/conflict/vpn_conflict_exception.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/logger.h"
#include "tests/app/connection/xray_test_fakes.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::readTestData;
using testing::runTask;

// Holds three usable server addresses, one numeric and two by name. The rest must give nothing: an
// address that is the number 7, an outbound with empty settings, and a bare string where an object
// belongs.
TunnelConfig configWithServers() {
    return TunnelConfig::parse(R"({"outbounds":[
        {"tag":"proxy","settings":{"vnext":[{"address":"203.0.113.10","port":443}]}},
        {"tag":"other","settings":{"servers":[{"address":"proxy.example.com"},{"address":"gone.example.com"},
                                              {"address":7}]}},
        {"tag":"direct","settings":{}}, "junk"]})");
}

// Feeds one check from canned program results and a fixed host table, so no real process or DNS
// query runs. Declaration order matters: members are built top to bottom, and resolver and check
// are constructed from the ones above them.
class ConflictCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first address repeats the numeric server of the config, which gives the lookup a
        // duplicate to drop. gone.example.com has no entry and so stays unresolved.
        hosts.table["proxy.example.com"] = {0xCB00710Au /*203.0.113.10*/, 0xC6336409u /*198.51.100.9*/};
    }
    // Replaces both results at once. A test that doesn't call this leaves the table without
    // entries, and the check then sees programs that cannot be started.
    void useOutputs(const std::string& netstat, const std::string& scutil) {
        processes.results[VpnConflictCheck::kNetstatPath] = testing::ranWith(readTestData("conflict/" + netstat));
        processes.results[VpnConflictCheck::kScutilPath] = testing::ranWith(readTestData("conflict/" + scutil));
    }
    // The report text of the check, or "" when it passed.
    std::string run(std::optional<TunnelConfig> config) {
        try {
            // Nothing but the conflict exception is caught below, so any other error escapes and
            // fails the test instead of reading as a pass.
            runTask(check.check(std::move(config)));
            return "";
        } catch (const VpnConflictException& e) {
            return e.textForm();
        }
    }

    // Results are keyed by program path, and each call is recorded with its arguments and timeout.
    testing::CannedProcessRunner processes;
    testing::FixedHostResolver hosts;
    // No test here advances this clock, so the lookups have to finish without any time passing.
    VirtualScheduler scheduler;
    BypassHostResolver resolver{hosts, scheduler};
    VpnConflictCheck check{processes, resolver};
    LogCapture log;
};

TEST_F(ConflictCheckTest, RunsBothProgramsByAbsolutePathWithALimit) {
    useOutputs("netstat_clean.txt", "scutil_clean.txt");
    EXPECT_EQ(run(std::nullopt), "");
    // Has to be an ASSERT, because the lines below index into the calls.
    ASSERT_EQ(processes.calls.size(), 2u);
    EXPECT_EQ(processes.calls[0].program, "/usr/sbin/netstat");
    EXPECT_EQ(processes.calls[0].arguments, (std::vector<std::string>{"-rn", "-f", "inet"}));
    EXPECT_EQ(processes.calls[1].program, "/usr/sbin/scutil");
    EXPECT_EQ(processes.calls[1].arguments, (std::vector<std::string>{"--dns"}));
    // Just the presence of a limit is fixed here; its length can change without touching this
    // test.
    for (const auto& call : processes.calls) EXPECT_GT(call.timeout.count(), 0);
}

TEST_F(ConflictCheckTest, ServerRoutesFromVnextAndServersUniqueInOrder) {
    EXPECT_EQ(runTask(check.serverRoutesOf(configWithServers())),
              (std::vector<std::string>{"203.0.113.10/32", "198.51.100.9/32"}));
    // Outbounds of the wrong JSON type count as no servers and do not throw.
    EXPECT_TRUE(runTask(check.serverRoutesOf(TunnelConfig::parse(R"({"outbounds":{}})"))).empty());
}

TEST_F(ConflictCheckTest, ServerNamesAndAddressesStayOutOfTheLog) {
    // The servers come from the share link; only a count of the unresolved ones is logged.
    EXPECT_EQ(runTask(check.serverRoutesOf(configWithServers())).size(), 2u);
    // The numeric server needs no lookup and the address 7 never reaches the resolver, so two
    // names are asked for, in config order.
    EXPECT_EQ(hosts.lookups, (std::vector<std::string>{"proxy.example.com", "gone.example.com"}));
    // The three are the numeric address and the two names; the entry with 7 is not counted. The
    // one without an address is gone.example.com.
    EXPECT_TRUE(log.contains("⚠️ VPN conflict check: 1 of 3 server addresses gave no IPv4 address"));
    for (const auto& line : log.lines()) {
        // The shared suffix example.com covers both host names.
        for (const char* server : {"example.com", "203.0.113.10", "198.51.100.9"})
            EXPECT_EQ(line.find(server), std::string::npos) << line;
    }
}

TEST_F(ConflictCheckTest, CannedTables) {
    const struct {
        const char* netstat;
        const char* scutil;
        bool withConfig;
        std::vector<std::string> conflictLines;  // empty: the check passes
    } cases[] = {
        {"netstat_utun_default.txt", "scutil_clean.txt", true,
         {"0.0.0.0/0 via utun4 overlaps Zelvo server route 203.0.113.10/32"}},
        {"netstat_utun_default.txt", "scutil_clean.txt", false, {}},
        {"netstat_split_default.txt", "scutil_clean.txt", true,
         {"128.0.0.0/1 via utun3 overlaps Zelvo server route 203.0.113.10/32"}},
        {"netstat_clean.txt", "scutil_vpn_dns.txt", false, {"DNS 100.100.100.100, 100.100.100.101 via utun6"}},
        {"netstat_clean.txt", "scutil_clean.txt", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.netstat) + " " + c.scutil + (c.withConfig ? " with config" : " pre-check"));
        useOutputs(c.netstat, c.scutil);
        // Without this, the blocking message of an earlier row could satisfy the check at the end
        // of a later one.
        log.clear();
        // No config stands for the pre-check, which runs before any server is known.
        const std::string text = run(c.withConfig ? std::optional(configWithServers()) : std::nullopt);
        if (c.conflictLines.empty()) {
            EXPECT_EQ(text, "");
            continue;
        }
        std::string lines;
        for (const auto& line : c.conflictLines) lines += (lines.empty() ? "" : "\n") + line;
        EXPECT_NE(text.find("\n\n" + lines + "\n\n"), std::string::npos) << text;
        EXPECT_TRUE(log.contains("⚠️ Blocking VPN start because another VPN route is active."));
    }
}

TEST_F(ConflictCheckTest, PreservedRoutesAreLogged) {
    useOutputs("netstat_utun_default.txt", "scutil_clean.txt");
    // The tunnel's default route passes here because there is no server route to compare it with,
    // yet it is still listed in the log.
    EXPECT_EQ(run(std::nullopt), "");
    EXPECT_TRUE(log.contains("🛡️ Preserving existing VPN/private routes: 0.0.0.0/0 via utun4, 10.0.0.0/8 via utun5, "
                             "100.64.0.0/10 via en0, 224.0.0.0/4 via utun4"));
}

TEST_F(ConflictCheckTest, MissingScutilStillAnalysesTheRouteTable) {
    // scutil cannot be started: no resolvers, said in the log; the routes are analysed all the same.
    useOutputs("netstat_utun_default.txt", "scutil_clean.txt");
    // The report with both tools working is the reference for the run without scutil.
    const std::string withScutil = run(configWithServers());
    // Guards the comparison below, which would also hold if both runs had passed and found
    // nothing.
    ASSERT_FALSE(withScutil.empty());
    // A path without an entry is how the fake says that a program cannot be started.
    processes.results.erase(VpnConflictCheck::kScutilPath);
    log.clear();
    EXPECT_EQ(run(configWithServers()), withScutil);
    EXPECT_TRUE(log.contains("⚠️ Could not inspect macOS DNS for VPN conflicts: /usr/sbin/scutil could not be started"));
    EXPECT_TRUE(log.contains("⚠️ Blocking VPN start because another VPN route is active."));
}

TEST_F(ConflictCheckTest, FailingProgramsReadAsEmptyInput) {
    // netstat exits non-zero: an empty table, silently; scutil times out: no resolvers, logged.
    processes.results[VpnConflictCheck::kNetstatPath] = testing::ranWith(readTestData("conflict/netstat_utun_default.txt"), 1);
    ProcessResult hung = testing::ranWith(readTestData("conflict/scutil_vpn_dns.txt"));
    // The output given to both programs holds conflicts on purpose. If the check read the text of
    // a failed or timed-out run, the next result would not be empty.
    hung.timedOut = true;
    hung.exitCode = -1;
    processes.results[VpnConflictCheck::kScutilPath] = hung;
    EXPECT_EQ(run(configWithServers()), "");
    // A non-zero exit is not reported, unlike a time-out or a failed launch.
    EXPECT_FALSE(log.contains("Could not inspect macOS routes"));
    EXPECT_TRUE(log.contains("⚠️ Could not inspect macOS DNS for VPN conflicts: "));

    // netstat cannot be started: logged, empty table; a DNS conflict is still found.
    processes.results.erase(VpnConflictCheck::kNetstatPath);
    processes.results[VpnConflictCheck::kScutilPath] = testing::ranWith(readTestData("conflict/scutil_vpn_dns.txt"));
    log.clear();
    // The two inputs are independent: losing the route table does not hide what scutil found.
    EXPECT_NE(run(std::nullopt).find("DNS 100.100.100.100, 100.100.100.101 via utun6"), std::string::npos);
    EXPECT_TRUE(log.contains("⚠️ Could not inspect macOS routes for VPN conflicts: "));
}

TEST_F(ConflictCheckTest, ASystemWithoutTheToolsIsSaidOnceNotAtEveryStart) {
    // Neither program exists: the first check says so for each, later ones are quiet.
    const auto count = [&](const std::string& fragment) {
        int n = 0;
        // Adds one for each line that holds the fragment, however often it occurs in that line.
        for (const auto& line : log.lines()) n += line.find(fragment) != std::string::npos;
        return n;
    };
    for (int start = 0; start < 3; ++start) EXPECT_EQ(run(std::nullopt), "");
    EXPECT_EQ(count("Could not inspect macOS routes"), 1);
    EXPECT_EQ(count("Could not inspect macOS DNS"), 1);

    // Once scutil runs again, a later failure to start it is news again; a time-out is said each time.
    processes.results[VpnConflictCheck::kScutilPath] = testing::ranWith(readTestData("conflict/scutil_clean.txt"));
    // A run that works resets the memory for scutil. netstat is still missing here and stays
    // quiet.
    EXPECT_EQ(run(std::nullopt), "");
    processes.results.erase(VpnConflictCheck::kScutilPath);
    EXPECT_EQ(run(std::nullopt), "");
    // One from the very first check and one from the failure after the working run.
    EXPECT_EQ(count("Could not inspect macOS DNS"), 2);
    ProcessResult hung;
    // Marks the program as launched, so that this reads as a time-out and not as a missing tool.
    hung.started = true;
    hung.timedOut = true;
    processes.results[VpnConflictCheck::kNetstatPath] = hung;
    EXPECT_EQ(run(std::nullopt), "");
    EXPECT_EQ(run(std::nullopt), "");
    EXPECT_EQ(count("/usr/sbin/netstat did not finish in time"), 2);
    // One for the missing netstat at the start plus two time-outs, which are not held back as
    // repeats.
    EXPECT_EQ(count("Could not inspect macOS routes"), 3);
}

}  // namespace
}  // namespace zelvo
