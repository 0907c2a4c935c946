// Which server the diagnostics probe: the stored last server refreshed from the backend list, or the
// list's first diagnostic-capable server, and what a list that cannot be loaded leaves.
#include <gtest/gtest.h>

#include "app/support/last_diagnostic_server_setting.h"
#include "app/support/probe_matrix.h"
#include "engine/core/logger.h"
#include "tests/app/support/diagnostics_fixture.h"

namespace zelvo {
namespace {

using testing::runTask;

// Builds the list's side of a server. Its texts are marked, so listed("b", false) has code "L-b"
// and label "List b", and an expectation can tell whether a merged field came from the list or
// from the stored record.
DiagnosticServerSummary listed(const std::string& id, bool capable, std::optional<std::string> address = "10.1.1.1",
                               std::optional<int> port = 443) {
    DiagnosticServerSummary s;
    s.id = id;
    s.code = "L-" + id;
    s.region = "list region";
    s.country = "LC";
    s.displayLabel = "List " + id;
    s.endpointAddress = std::move(address);
    s.endpointPort = port;
    s.diagnosticCapable = capable;
    return s;
}

TEST(DiagnosticServerChoiceTest, ChoiceTable) {
    // Region and country stay unset here, so the merge has gaps that only the list can fill, while
    // code and label are set on both sides to show which one wins.
    DiagnosticServerSummary stored;
    stored.id = "b";
    stored.code = "S-b";
    stored.displayLabel = "Stored b";
    stored.lastConnectedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

    // Only the third entry is capable, so picking "c" proves that the choice goes by capability
    // and not by position. The stored "b" is listed but not capable, which lets the table show
    // that a stored server is kept without that flag.
    const DiagnosticServerListLoad loaded{true, {listed("a", false), listed("b", false), listed("c", true)},
                                          "Backend server list loaded."};
    const DiagnosticServerListLoad noneCapable{true, {listed("a", false)}, "Backend server list loaded."};
    // An unreachable list has no servers, and its message is what the choice reports as the reason
    // when nothing is stored either.
    const DiagnosticServerListLoad failed{false, {}, "Backend server list could not be loaded safely (GrpcError)."};

    struct Case {
        const char* name;
        std::optional<DiagnosticServerSummary> stored;
        DiagnosticServerListLoad load;
        std::optional<std::string> serverId;
        std::string source;
        std::string reason;
    };
    // The rows cover a stored and an absent last server against the lists. With "b" stored, the
    // loaded list still gives "b" and not the capable "c": the stored server goes first, and the
    // list only adds to it.
    const std::vector<Case> cases = {
        {"first capable is the third", std::nullopt, loaded, "c", "backend_recommended",
         "No last successful server was stored; selected the first backend-recommended diagnostic-capable server."},
        {"list without a capable server", std::nullopt, noneCapable, std::nullopt, "none",
         "Backend server list did not contain a diagnostic-capable server."},
        {"unreachable list", std::nullopt, failed, std::nullopt, "none", failed.message},
        {"stored and listed", stored, loaded, "b", "last_successful",
         "Last successful server metadata matched the current backend server list."},
        {"stored, list unreachable", stored, failed, "b", "last_successful",
         "Last successful server metadata was present; current backend endpoint details were unavailable."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DiagnosticServerChoice choice = chooseFromStoredAndListed(c.stored, c.load);
        // Both sides are optionals, so a row that expects no server compares two empty values and
        // the missing server is never dereferenced.
        EXPECT_EQ(choice.server ? std::optional(choice.server->id) : std::nullopt, c.serverId);
        EXPECT_EQ(choice.source, c.source);
        EXPECT_EQ(choice.reason, c.reason);
        EXPECT_EQ(choice.backendServerListReachable, c.load.reachable);
    }

    // Merged: the stored texts win where present, the list fills the rest; endpoint and capability
    // come from the list only; id and last connection from the stored record.
    const auto merged = chooseFromStoredAndListed(stored, loaded).server;
    // An assertion that ends the test, because the lines below dereference the result.
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->code, "S-b");
    EXPECT_EQ(merged->displayLabel, "Stored b");
    EXPECT_EQ(merged->region, "list region");
    EXPECT_EQ(merged->country, "LC");
    EXPECT_EQ(merged->endpointAddress, "10.1.1.1");
    EXPECT_EQ(merged->endpointPort, 443);
    EXPECT_FALSE(merged->diagnosticCapable);
    EXPECT_EQ(merged->lastConnectedAt, stored.lastConnectedAt);
    // Not listed: unchanged, so without an endpoint and not capable.
    EXPECT_EQ(chooseFromStoredAndListed(stored, failed).server, stored);
}

class DiagnosticServerLoadTest : public testing::DiagnosticsFixture {};

TEST_F(DiagnosticServerLoadTest, StoredServerIsRefreshedFromTheListedOne) {
    // The first map has nothing but an id and is still kept. The last one has padded and
    // text-typed values ("Yes ", a spaced address, the port as "8443"), so the expectations below
    // also show that they are normalised on the way in.
    servers = {ServerMap::parse(R"({"id":"x"})"),
               ServerMap::parse(R"({"name":"no id"})"),
               ServerMap::parse(R"({"id":"7","name":"Frankfurt","code":"DE","diagnostic_capable":"Yes ",
                                   "config":{"outbounds":[{"tag":"proxy","settings":{"vnext":[{"address":" 10.9.8.7 ","port":"8443"}]}}]}})")};
    // The saved record holds just an id and a code. Whatever else the choice reports, such as the
    // label "Frankfurt", must therefore come from the list entry with the same id, "7".
    runTask(settings->save(kLastSuccessfulDiagnosticServer,
                           std::optional(*DiagnosticServerSummary::fromStoredJson(nlohmann::json::parse(R"({"id":"7","code":"de-stored"})")))));
    auto service = makeService();
    const DiagnosticServerListLoad load = runTask(service->loadBackendServers());
    EXPECT_TRUE(load.reachable);
    EXPECT_EQ(load.message, "Backend server list loaded.");
    ASSERT_EQ(load.servers.size(), 2u);  // the entry without an id is dropped

    // The choice goes through the service here, so it covers reading the saved setting and loading
    // the list as well as the merge that ChoiceTable checks on plain values.
    const DiagnosticServerChoice choice = runTask(service->chooseDiagnosticServer({}));
    ASSERT_TRUE(choice.server);
    EXPECT_EQ(choice.source, "last_successful");
    EXPECT_EQ(choice.server->code, "de-stored");
    EXPECT_EQ(choice.server->displayLabel, "Frankfurt");
    EXPECT_EQ(choice.server->endpointAddress, "10.9.8.7");
    EXPECT_EQ(choice.server->endpointPort, 8443);
    EXPECT_TRUE(choice.server->diagnosticCapable);
}

TEST_F(DiagnosticServerLoadTest, AFailedListIsLoggedByTypeAndNeverThrown) {
    // The fixture's loader rethrows this when the service asks for the list. Nothing is stored in
    // this test, so no other source can supply a server.
    serverListFailure = std::make_exception_ptr(GrpcError(14, "connection refused"));
    auto service = makeService();
    // The capture has to exist before the choice runs, since the line it looks for is logged
    // during that call.
    LogCapture log;
    const DiagnosticServerChoice choice = runTask(service->chooseDiagnosticServer({}));
    EXPECT_FALSE(choice.server);
    EXPECT_EQ(choice.source, "none");
    // The reason names the exception's type only. Its text, "connection refused", does not appear
    // in what the user of the choice gets.
    EXPECT_EQ(choice.reason, "Backend server list could not be loaded safely (GrpcError).");
    EXPECT_FALSE(choice.backendServerListReachable);
    EXPECT_TRUE(log.contains("⚠️ Diagnostic backend server list load failed: GrpcError"));
}

}  // namespace
}  // namespace zelvo
