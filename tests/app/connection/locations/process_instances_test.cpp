// The process-wide server list and route configuration service, built from the installed context,
// reach the backend of the API settings and read the account store's catalogue.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/account/store/account_store.h"
#include "app/api/transport/api_connection.h"
#include "app/connection/engine/ip_echo_probe.h"
#include "app/connection/locations/server_entry.h"
#include "app/connection/locations/server_service.h"
#include "app/connection/route/route_connection_config.h"
#include "engine/async/virtual_clock.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// Points the process-wide services at a local fake backend by way of an installed AppContext, then
// signs in, loads the list and requests a configuration for its first entry. The order matters:
// the context gets its stores, clock and settings before it is installed, and the instance() calls
// come after that. The singletons and the context are global to the process, so both are cleared
// at the end.
TEST(LocationProcessInstances, ListAndConfigureOverTheContextsBackend) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::FakeBackend backend;
    testing::installDemoBackendData(backend);
    const std::string caFile = dir.filePath("ca.pem").toStdString();
    // The backend's test authority is written to a file because the trust roots setting below
    // takes a path.
    testing::TestCertificateAuthority::shared().writeCaCertificate(caFile);

    auto context = std::make_shared<AppContext>();
    context->secureStore = std::make_shared<InMemorySecureStore>();
    context->preferences = std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    context->clock = std::make_shared<VirtualClock>();
    // The definitions of all three areas are merged before RuntimeSettings is built from them; the
    // values are set afterwards by key.
    SettingDefinitions definitions = apiSettingDefinitions();
    appendSettingDefinitions(definitions, TunnelSettings::definitions());
    appendSettingDefinitions(definitions, IpEchoProbe::settingDefinitions());
    context->settings = RuntimeSettings(definitions);
    context->settings.set("api_host", "localhost");
    // The port is known only from the running backend, so it is read here and passed as text.
    context->settings.set("api_port", std::to_string(backend.port()));
    context->settings.set("api_trust_roots_file", caFile);
    AppContext::install(context);

    runTask(ApiClient::instance().authenticate(usermanager::AuthenticateRequest()));
    // The account store has no catalogue yet: the backend's list.
    const auto entries = listedServerEntries(runTask(ServerService::instance().loadServers()));
    ASSERT_EQ(entries.size(), 4u);
    // The recorded authority is the host alone, without the port.
    EXPECT_EQ(backend.callsTo(testing::kXrayServer, "GetServersList").at(0).authority, "localhost");

    RouteConfigQuery query;
    // The query is made from the country code and mode of a listed entry, not from its route id.
    query.countryCode = entries[0].code;
    query.mode = entries[0].mode;
    const auto config = runTask(RouteConnectionConfigService::instance().generateRouteConnectionConfig(query));
    EXPECT_TRUE(config.config.contains("outbounds"));
    EXPECT_TRUE(config.expiresAt.has_value());

    // The singletons are reset while the context they were built from is still installed;
    // uninstalling comes last.
    Singletons::resetAll();
    AppContext::uninstall();
}

}  // namespace
}  // namespace zelvo
