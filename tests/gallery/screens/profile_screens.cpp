// The profile page of the demo account on a fake backend of its own: signed in with a plan, signed in
// without one (the status says inactive and offers "Buy"), and with an update offered by the version
// policy.
#include <QVBoxLayout>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/security/account_security_controller.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/profile/profile_screen.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// The demo account signed in over a fake backend of its own; kept alive by the picture.
struct GalleryProfileBackend : QObject {
    explicit GalleryProfileBackend(GalleryEnvironment& environment, const std::string& state) {
        testing::installDemoBackendData(backend);
        if (state == "without-plan")
            backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
                testing::kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
                    GetClientAppSnapshotResponse snapshot;
                    snapshot.set_success(true);
                    auto* profile = snapshot.mutable_profile();
                    profile->set_success(true);
                    profile->set_user_id(testing::kDemoUserId);
                    profile->set_login("newcomer");
                    profile->set_subscription_active(false);
                    return snapshot;
                });
        if (state == "update-available")
            backend.on<usermanager::GetClientVersionPolicyRequest, usermanager::GetClientVersionPolicyResponse>(
                testing::kUserManager, "GetClientVersionPolicy", [](const auto&, const auto&) {
                    usermanager::GetClientVersionPolicyResponse policy;
                    policy.set_success(true);
                    policy.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SOFT_UPDATE);
                    policy.set_update_url("https://downloads.zelvo.app/desktop/latest.json");
                    return policy;
                });
        SecureStorage storage(secure, AppContext::current().preferences);
        testing::runTask(secure->write(kAccessTokenKey, testing::kDemoAccessToken));
        testing::runTask(secure->write(kRefreshTokenKey, testing::kDemoRefreshToken));
        testing::runTask(secure->write(kUserIdKey, testing::kDemoUserId));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        testing::runTask(api->loadStoredTokens());
        xray = std::make_unique<XrayConnectionService>(*api);
        account = std::make_unique<AccountStore>(
            AccountStoreDependencies{*api, *xray, AppContext::current().preferences, environment.scheduler()->clock(), {}});
        gateway = std::make_unique<PaymentGatewayApi>(*api, nullptr);
        payments = std::make_unique<PaymentsStore>(*gateway);
        policy = std::make_unique<ClientVersionPolicyService>(*api, environment.appearance(), environment.scheduler()->clock());
        account->setIdentityLabel("demo@zelvo.test");
        testing::runTask(account->refreshSession(), 20s);
        security = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(*account),
                                                     {*api, environment.scheduler()->clock()});
    }
    ~GalleryProfileBackend() override {
        policy.reset();
        payments.reset();
        gateway.reset();
        account.reset();
        xray.reset();
        api.reset();
    }

    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> payments;
    std::unique_ptr<ClientVersionPolicyService> policy;
    std::shared_ptr<AccountSecurityController> security;
};

const GalleryRegistration kProfile{
    {"profile",
     {"with-plan", "without-plan", "update-available"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* holder = new GalleryProfileBackend(environment, state);
         auto record = std::make_shared<ProfileSheetRecord>();
         ProfileScreenDependencies dependencies{*holder->account,
                                                *holder->payments,
                                                *holder->policy,
                                                holder->security,
                                                environment.scheduler(),
                                                recordedProfileSheets(record),
                                                {}};
         auto profileState = std::make_unique<ProfileScreenState>(std::move(dependencies));
         testing::runTask(profileState->refresh(true), 20s);
         if (state == "update-available") testing::runTask(holder->policy->refresh(true), 20s);
         auto* screen = new ProfileScreen(std::move(profileState), false);
         QWidget* frame = environment.inFrame(screen);
         holder->setParent(frame);
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
