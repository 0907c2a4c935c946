// The server list over the fake backend: the account catalogue first, then the backend's list, then
// the built-in locations; invalid entries skipped with a log line; the classified fallback.
#include <gtest/gtest.h>

#include "app/account/snapshot/country.h"
#include "app/connection/locations/server_entry.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/tunnel/default_tunnel_config.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

using testing::runTask;

using namespace std::chrono_literals;
using testing::kXrayServer;

// The id is also the last part of the address, so server(7, "443") is 198.51.100.7. The port is
// passed as text so that a test can hand in one the mapper rejects.
ServerInfo server(std::uint32_t id, const char* port) {
    ServerInfo s;
    s.set_id(id);
    s.set_ip("198.51.100." + std::to_string(id));
    s.set_port(port);
    s.set_country(XRAY_SERVER_COUNTRY_RUSSIA);
    s.set_mode(XRAY_SERVER_ROUTE_MODE_STANDARD);
    s.set_connectable(true);
    return s;
}

// A blank country makes a route option that the mapper refuses; no mode is set.
RouteOptionInfo route(const char* id, const char* country) {
    RouteOptionInfo r;
    r.set_route_id(id);
    r.set_country_code(country);
    r.set_connectable(true);
    return r;
}

class ServerServiceTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        storeTokens("access-1", "refresh-1", "user-1");
        // The catalogue is passed as a function, not as a value, so a test can fill or clear it
        // after the service is built and the next load sees the change.
        service = std::make_unique<ServerService>(*client, [this] { return catalogue; }, testing::testTunnelSettings());
    }
    // Queues one answer for the next list call. An answer that no call has used stays in the queue
    // for a later one.
    void answer(const GetServersListResponse& list) {
        backend.enqueue<GetServersListResponse>(kXrayServer, "GetServersList", list);
    }
    std::size_t listCalls() const { return backend.callsTo(kXrayServer, "GetServersList").size(); }

    // Declared before the service, so it is destroyed after it and the function the service holds
    // never outlives the list it reads.
    std::vector<ServerMap> catalogue;
    std::unique_ptr<ServerService> service;
};

TEST_F(ServerServiceTest, CatalogueThenBackendThenBuiltIn) {
    GetServersListResponse list;
    *list.add_servers() = server(7, "443");
    *list.add_routes() = route("r-gb", "GB");
    *list.add_servers() = server(8, "443");

    // The account catalogue is returned unchanged and nothing is asked.
    catalogue = {ServerMap{{"id", "5"}, {"name", "From the snapshot"}}};
    // The first load asks nothing, so this answer is still waiting when the second load calls the
    // backend.
    answer(list);
    EXPECT_EQ(runTask(service->loadServersOrFallback()), catalogue);
    EXPECT_EQ(listCalls(), 0u);

    // Without one, the backend's list: the route option wins over the servers.
    catalogue.clear();
    const auto fromBackend = runTask(service->loadServersOrFallback());
    // The answer holds two valid servers and one route, yet a single map comes back: routes and
    // servers are not merged.
    ASSERT_EQ(fromBackend.size(), 1u);
    EXPECT_EQ(fromBackend[0]["route_id"], "r-gb");
    ASSERT_EQ(listCalls(), 1u);
    const auto call = backend.callsTo(kXrayServer, "GetServersList")[0];
    // A protobuf message with no field set takes zero bytes, so the size covers both filters at
    // once.
    EXPECT_EQ(call.requestAs<GetServersListRequest>().ByteSizeLong(), 0u);  // neither country nor mode
    EXPECT_EQ(call.header("authorization"), "Bearer access-1");
    ASSERT_TRUE(call.deadline);
    // The deadline is a point in time and is measured only after the call has finished, so the
    // rest is a little under 8 seconds; the tolerance of one second absorbs that.
    EXPECT_NEAR(std::chrono::duration<double>(*call.deadline - std::chrono::system_clock::now()).count(), 8.0, 1.0);

    // A failed call: the built-in locations, which the home list shows under stable numeric ids.
    LogCapture log;
    backend.enqueueError(kXrayServer, "GetServersList", grpc::StatusCode::UNAVAILABLE, "down");
    const auto fallback = runTask(service->loadServersOrFallback());
    EXPECT_TRUE(log.contains("⚠️ gRPC transport error while loading server list: "));
    const auto listed = listedServerEntries(fallback);
    ASSERT_EQ(listed.size(), 4u);
    const char* codes[] = {"DE", "GB", "FR", "RU"};
    // One index serves both lists because all four built-in maps were listed in their own order.
    // Their ids are numbers made from the country codes; a bare code as id would read as 0 and the
    // entry would be dropped.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].code, codes[i]);
        EXPECT_EQ(listed[i].id, routeNumericId(codes[i]));
        EXPECT_EQ(fallback[i]["config"], defaultTunnelConfig(testing::testTunnelSettings()));
    }
}

TEST_F(ServerServiceTest, InvalidEntriesAreSkippedAndLogged) {
    GetServersListResponse list;
    *list.add_servers() = server(1, "0");
    *list.add_servers() = server(2, "443");
    *list.add_servers() = server(3, "abc");
    answer(list);
    LogCapture log;
    // loadServers has no fallback, so the single map can only be the valid server between the two
    // broken ones. One bad entry costs itself and not the whole list.
    const auto maps = runTask(service->loadServers());
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]["id"], "2");
    EXPECT_TRUE(log.contains("⚠️ Skipping invalid logical server while loading server list: "
                             "FormatException: Invalid server port: 0"));
    EXPECT_TRUE(log.contains("Invalid server port: abc"));

    // Invalid route options fall through to the servers.
    GetServersListResponse routes;
    *routes.add_routes() = route("r-x", " ");
    *routes.add_servers() = server(4, "443");
    answer(routes);
    // The only route has a blank country, so no valid route is left and the servers are used after
    // all. The log capture from above is still recording.
    const auto fromServers = runTask(service->loadServers());
    ASSERT_EQ(fromServers.size(), 1u);
    EXPECT_EQ(fromServers[0]["id"], "4");
    EXPECT_TRUE(log.contains("⚠️ Skipping invalid route option while loading server list: "
                             "FormatException: Route country is empty"));
}

TEST_F(ServerServiceTest, OnlyInvalidEntriesFailAnEmptyAnswerDoesNot) {
    GetServersListResponse invalid;
    *invalid.add_routes() = route("r-x", "");
    answer(invalid);
    // An answer that had entries but no usable one is an error, whereas an answer with no entries,
    // further down, is a valid empty list. Treating both alike would hide a broken catalogue.
    try {
        runTask(service->loadServers());
        ADD_FAILURE() << "no failure";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), "Server catalog contains no valid locations");
    }
    answer(GetServersListResponse());
    EXPECT_TRUE(runTask(service->loadServers()).empty());

    // Through the fallback the same answer gives the built-in list and names the mapping.
    answer(invalid);
    LogCapture log;
    EXPECT_EQ(runTask(service->loadServersOrFallback()).size(), 4u);
    EXPECT_TRUE(log.contains("⚠️ gRPC payload mapping error while loading server list: "
                             "FormatException: Server catalog contains no valid locations"));
}

TEST_F(ServerServiceTest, FallbackLinesNameTheKindOfFailure) {
    struct Case {
        // Thrown from inside the catalogue function, so each kind of failure reaches the service
        // without a backend answer being queued.
        std::function<void()> fail;
        const char* line;
        const char* error;  // the failure's own words, said once in the line
    };
    const std::vector<Case> cases = {
        {[] { throw TimeoutError(8s, "list"); }, "⚠️ gRPC timeout while loading server list: ",
         "TimeoutException after 0:00:08.000000: list"},
        {[] { throw GrpcError(14, "down"); }, "⚠️ gRPC transport error while loading server list: ",
         "gRPC Error (code: 14, codeName: UNAVAILABLE, message: down)"},
        {[] { throw FormatError("bad"); }, "⚠️ gRPC payload mapping error while loading server list: ",
         "FormatException: bad"},
        {[] { throw std::runtime_error("boom"); }, "⚠️ Unexpected error while loading server list: ", "boom"},
    };
    for (const auto& c : cases) {
        // The empty list after the throwing call only satisfies the return type. Holding c by
        // reference works because the service lives no longer than one turn of the loop.
        ServerService failing(*client, [&c]() -> std::vector<ServerMap> { c.fail(); return {}; },
                              testing::testTunnelSettings());
        LogCapture log;
        EXPECT_EQ(runTask(failing.loadServersOrFallback()).size(), 4u);
        EXPECT_TRUE(log.contains(std::string(c.line) + c.error)) << c.line;
        // Looks for a second copy of the error text in the matching line, starting one character
        // after the first. A missing text would pass here, because npos + 1 wraps to 0 and finds
        // nothing again; the check above covers that case.
        for (const std::string& line : log.lines()) {
            if (line.find(c.line) == std::string::npos) continue;
            const std::size_t first = line.find(c.error);
            EXPECT_EQ(line.find(c.error, first + 1), std::string::npos) << "the error is said twice: " << line;
        }
        // The same failure leaves loadServers as an exception; only the fallback variant turns it
        // into the built-in list.
        EXPECT_THROW(runTask(failing.loadServers()), std::exception);
    }
}

}  // namespace
}  // namespace zelvo
