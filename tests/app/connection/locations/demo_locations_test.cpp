// The demo backend's locations: the list loads, and every listed location gets a tunnel configuration.
#include <gtest/gtest.h>

#include "app/connection/locations/server_entry.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/route/route_config_cache.h"
#include "engine/async/virtual_clock.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

using testing::runTask;

// Runs the server list and the route configuration services against the demo data over one shared
// client. SetUp has an order to keep: the base fixture comes first, then the backend gets its data
// and the demo tokens are stored. The test loads the entries, asks the cache for a configuration
// for each one and finally counts the backend calls.
class DemoLocationsTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        testing::installDemoBackendData(backend);
        storeTokens(testing::kDemoAccessToken, testing::kDemoRefreshToken, testing::kDemoUserId);
    }
};

TEST_F(DemoLocationsTest, EveryListedLocationConnects) {
    // The callback supplies an empty list, so the four entries cannot come from it.
    ServerService servers(*client, [] { return std::vector<ServerMap>(); }, testing::testTunnelSettings());
    const auto entries = listedServerEntries(runTask(servers.loadServersOrFallback()));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].routeId, "route-de-fra");
    EXPECT_EQ(entries[3].mode, "ZELVO_5G");

    RouteConnectionConfigService routes(*client, testing::testTunnelSettings());
    VirtualClock clock;
    RouteConfigCache cache(routes, clock);
    for (const auto& entry : entries) {
        const auto config = runTask(cache.prepareConnectionConfig(entry, "en", lookupAppLocalizations(AppLanguage::en)));
        ASSERT_TRUE(config.contains("outbounds")) << entry.routeId;
        bool proxy = false;
        // One outbound tagged "proxy" is enough, wherever it stands; an outbound without a tag
        // counts as "".
        for (const auto& outbound : config["outbounds"]) proxy = proxy || outbound.value("tag", "") == "proxy";
        EXPECT_TRUE(proxy) << entry.routeId;
    }
    // Four entries and four calls: no entry was served with the configuration cached for another.
    EXPECT_EQ(backend.callsTo(testing::kXrayManager, "GenerateRouteConnectionConfig").size(), 4u);
}

}  // namespace
}  // namespace zelvo
