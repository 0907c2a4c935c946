// The process-wide facades are built from the installed context: its stores and the API settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/api_client.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

// Checks that the shared facade instances work from an installed `AppContext` alone. The settings
// point at the fake backend and its CA file, signing in writes the token to the context's store,
// and the two other facades then make authorized calls with it. The context must be installed
// before the first `instance()` call.
TEST(ApiProcessInstances, UseTheContextsStoresAndApiSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testing::FakeBackend backend;
    testing::installDemoBackendData(backend);
    const std::string caFile = dir.filePath("ca.pem").toStdString();
    // Written before the settings name it, so that the client can verify the backend's TLS
    // certificate.
    testing::TestCertificateAuthority::shared().writeCaCertificate(caFile);

    auto secure = std::make_shared<InMemorySecureStore>();
    auto context = std::make_shared<AppContext>();
    context->secureStore = secure;
    context->preferences = std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    context->settings = RuntimeSettings(apiSettingDefinitions());
    context->settings.set("api_host", "localhost");
    context->settings.set("api_port", std::to_string(backend.port()));
    context->settings.set("api_trust_roots_file", caFile);
    AppContext::install(context);

    runTask(ApiClient::instance().authenticate(usermanager::AuthenticateRequest()));
    EXPECT_EQ(secure->entries().at(kAccessTokenKey), testing::kDemoAccessToken);
    EXPECT_TRUE(runTask(PaymentGatewayApi::instance().getMyAccount()).success());
    EXPECT_TRUE(runTask(XrayConnectionService::instance().getClientAppSnapshot()).success());
    // The host name comes from the `api_host` setting.
    EXPECT_EQ(backend.callsTo(testing::kPaymentGateway, "GetMyAccount").at(0).authority, "localhost");

    // Drops the instances tied to this backend while their context is still installed.
    Singletons::resetAll();
    AppContext::uninstall();
}

}  // namespace
}  // namespace zelvo
