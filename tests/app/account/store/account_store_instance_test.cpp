// The process-wide account store is built from the installed context over the process-wide API
// client, and its sign-out resets the process-wide payments store.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/account/store/account_store.h"
#include "app/api/transport/api_connection.h"
#include "app/billing/payments/payments_store.h"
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

// Drives the shared instances through a whole session: no token, a sign-in through the shared
// client, a refresh and a sign-out. No store or client is passed in, so what links them is the
// installed context alone.
TEST(AccountStoreInstance, RefreshesOverTheProcessClientAndResetsPaymentsAtSignOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::FakeBackend backend;
    testing::installDemoBackendData(backend);
    const std::string caFile = dir.filePath("ca.pem").toStdString();
    // The backend speaks TLS with a certificate from the test authority. The client can verify it
    // only through this file, which the trust roots setting below names.
    testing::TestCertificateAuthority::shared().writeCaCertificate(caFile);

    auto context = std::make_shared<AppContext>();
    context->secureStore = std::make_shared<InMemorySecureStore>();
    context->preferences = std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    context->clock = std::make_shared<VirtualClock>();
    context->settings = RuntimeSettings(apiSettingDefinitions());
    context->settings.set("api_host", "localhost");
    context->settings.set("api_port", std::to_string(backend.port()));
    context->settings.set("api_trust_roots_file", caFile);
    AppContext::install(context);

    // The context is installed before the first use of an instance, because the host, port and
    // stores come from it.
    AccountStore& store = AccountStore::instance();
    runTask(store.refreshSession());
    EXPECT_EQ(store.status().value(), AuthGateStatus::unauthenticated);
    // Without a token the refresh settles the status locally and the backend hears nothing.
    EXPECT_TRUE(backend.server().calls().empty());

    // The sign-in goes through the shared client, not the store, so the next refresh succeeds only
    // if both use the same client.
    runTask(ApiClient::instance().authenticate(usermanager::AuthenticateRequest()));
    runTask(store.refreshSession());
    EXPECT_TRUE(isSignedIn(store.status().value()));
    EXPECT_FALSE(backend.callsTo(testing::kXrayManager, "GetClientAppSnapshot").empty());

    const auto paymentsGeneration = PaymentsStore::instance().generation();
    runTask(store.logout());
    // Exactly one step: the sign-out resets the payments once.
    EXPECT_EQ(PaymentsStore::instance().generation(), paymentsGeneration + 1);
    EXPECT_TRUE(store.isSignedOut());

    // The instances are dropped while their context is still installed, and nothing of them is
    // left for another test in the same process.
    Singletons::resetAll();
    AppContext::uninstall();
}

}  // namespace
}  // namespace zelvo
