// The profile's state over the real account, payments and policy stores of the demo account on the
// fake backend (TLS), in virtual time, with the sheets recorded; and, on request, the page itself
// with its sections in a themed frame.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/security/account_security_controller.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/billing/payments/payments_store.h"
#include "app/billing/profile/profile_screen.h"
#include "app/billing/profile/profile_sections.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "testing/backend/demo_backend_data.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo::testing {

// Plans made here last 30 days and differ only in id and price, so comparing two of them compares
// just those.
inline SubscriptionPlan plan(std::string id, std::int64_t price) {
    SubscriptionPlan p;
    p.id = std::move(id);
    p.price = price;
    p.durationDays = 30;
    return p;
}

// SetUp() signs the demo account in and builds the stores; a test then calls createState() for the
// state alone or showPage() for the whole page. Settings a test wants to vary, such as `language`
// or a refused feature, belong before that call.
class ProfileFixture : public ApiFixture {
protected:
    using Policy = usermanager::GetClientVersionPolicyResponse;

    void SetUp() override {
        // The backend, client, preferences and token helpers used below are inherited, so the base
        // is set up before anything else.
        ApiFixture::SetUp();
        // The page's snack bars run on the virtual clock.
        auto context = std::make_shared<AppContext>();
        context->scheduler = scheduler;
        context->clock = scheduler->clock();
        AppContext::install(context);
        installDemoBackendData(backend);
        // The tokens have to be in storage before loadStoredTokens() reads them, and loaded before
        // the session refresh further down can sign in.
        storeTokens(kDemoAccessToken, kDemoRefreshToken, kDemoUserId);
        runTask(client->loadStoredTokens());
        xray = std::make_unique<XrayConnectionService>(*client);
        account = std::make_unique<AccountStore>(
            AccountStoreDependencies{*client, *xray, preferences, scheduler->clock(), {}});
        gateway = std::make_unique<PaymentGatewayApi>(*client, nullptr);
        payments = std::make_unique<PaymentsStore>(*gateway);
        settings = std::make_unique<SettingsStore>(preferences);
        // The language list is fixed to "en", so the controller does not depend on the machine's
        // own settings.
        appearance = std::make_unique<AppearanceController>(*settings, [] { return std::vector<std::string>{"en"}; });
        policy = std::make_unique<ClientVersionPolicyService>(*client, *appearance, scheduler->clock());
        runTask(account->refreshSession(), std::chrono::seconds(30));
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without
        // a session. TearDown() still runs, and its resets accept pointers that were never filled.
        ASSERT_TRUE(account->hasSession());
        // The status is read from the account store, so this comes after the refresh that filled
        // it.
        security = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(*account),
                                                     {*client, scheduler->clock()});
        host = std::make_unique<QWidget>();
    }
    void TearDown() override {
        // The page and the state refer to the stores, so they go first, and the drain runs what
        // they left queued. The context is uninstalled only after that, and the base, which holds
        // the client, is torn down last.
        frame.reset();
        screen.reset();
        state.reset();
        host.reset();
        drainEvents();
        AppContext::uninstall();
        ApiFixture::TearDown();
    }

    ProfileScreenDependencies dependencies() {
        // The stores are passed as references and must outlive the state built from them.
        // `language` is read each time the last callback is called, so a later change to it is
        // seen.
        return ProfileScreenDependencies{*account,
                                         *payments,
                                         *policy,
                                         security,
                                         scheduler,
                                         recordedProfileSheets(record),
                                         [this] { ++left; },
                                         [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); }};
    }
    // A second call replaces the state and the notice subscription but keeps `shown` and `record`,
    // so a test that counts them clears them itself.
    void createState(bool openTopUp = false, bool openSecurity = false) {
        state = std::make_unique<ProfileScreenState>(dependencies(), openTopUp, openSecurity);
        state->setHost(host.get());
        notices = state->notice().subscribe([this](const auto& n) {
            // The observable can also hold no notice; only real ones are kept.
            if (n) shown.push_back(*n);
        });
    }
    // The page with its sections in a themed frame of `width`, shown, after its first refresh.
    ProfileScreen* showPage(int width = 600) {
        // `language` must be set by now, because the frame's texts and its direction are taken
        // from it below.
        createState();
        frame = std::make_unique<QWidget>();
        applyAppTheme(frame.get());
        AppLocalizations::provide(frame.get(), language);
        if (language == AppLanguage::ar) frame->setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The page takes the state over, so `state` is null from here on and tests reach it
        // through page->state().
        auto* page = new ProfileScreen(std::move(state), false, frame.get());
        installProfileSections(*page);
        layout->addWidget(page);
        frame->resize(width, 900);
        frame->show();
        // This full refresh comes on top of the one the page starts for itself, which matters to
        // tests that count calls.
        runTask(page->state().refresh(true), std::chrono::seconds(30));
        drainEvents();
        return page;
    }
    // Runs the event loop and virtual time in small steps until `done` holds.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // The limit is measured in real time, while the scheduler moves 5 ms per pass. A limit of
        // 300 ms is thus 300 real milliseconds and not a set amount of virtual time.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            drainEvents();
            // The condition is tested before time moves, so one that already holds leaves the
            // virtual clock where it was.
            if (done()) return true;
            scheduler->advance(std::chrono::milliseconds(5));
            QTest::qWait(2);
        }
        return done();
    }
    void refuseFeature(const char* feature) {
        // The build itself stays supported and only the named feature is disabled, so a refusal
        // comes from that feature. The handler keeps the bare pointer, so the text must live as
        // long as the handler; string literals do.
        backend.on<usermanager::GetClientVersionPolicyRequest, Policy>(
            kUserManager, "GetClientVersionPolicy", [feature](const auto&, const auto&) {
                Policy p;
                p.set_success(true);
                p.set_decision(usermanager::CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
                p.add_features_disabled(feature);
                return p;
            });
    }
    void refusePayments() { refuseFeature("payment_v1"); }
    std::size_t callsTo(const char* service, const char* call) const { return backend.callsTo(service, call).size(); }

    AppLanguage language = AppLanguage::en;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    // The order of these members matters: the account store refers to the service above it, the
    // payments store to the gateway, and the policy to the appearance and through it to the
    // settings. Destruction in reverse order removes the user before what it uses.
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> payments;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<AppearanceController> appearance;
    std::unique_ptr<ClientVersionPolicyService> policy;
    std::shared_ptr<AccountSecurityController> security;
    std::unique_ptr<QWidget> host;
    std::shared_ptr<ProfileSheetRecord> record = std::make_shared<ProfileSheetRecord>();
    std::unique_ptr<ProfileScreenState> state;
    std::unique_ptr<ProfileScreen> screen;
    std::unique_ptr<QWidget> frame;
    Subscription notices;
    std::vector<ProfileNotice> shown;
    // Counts how often the state asked to leave the page.
    int left = 0;
};

}  // namespace zelvo::testing
