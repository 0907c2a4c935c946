// The profile page of the demo account on a fake backend of its own: signed in with a plan, signed in
// without one (the status says inactive and offers "Buy"), and with an update offered by the version
// policy; then scrolled to its sections: the balance and the traffic, the subscription, the traffic
// running low (auto top-up on, one package not on sale), and the referral card signed in with
// Telegram (a promo code just applied) and without (the link notice, a promo-code error).
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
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
#include "app/billing/profile/profile_sections.h"
#include "app/shell/frame/window_policy.h"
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
    // The order matters: the answers for the state are registered and the tokens stored before the
    // client is built, and the stores come after the client they refer to. By the time
    // `refreshSession` runs, the backend already answers as the picture needs.
    explicit GalleryProfileBackend(GalleryEnvironment& environment, const std::string& state) {
        testing::installDemoBackendData(backend);
        // This newcomer's snapshot sets no plan id, expiry or traffic at all; the login and the
        // inactive flag are what the page has to go on. A value added here would show up in the
        // picture of an account without a plan.
        if (state == "without-plan")
            backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
                testing::kXrayManager, "GetClientAppSnapshot", [](const auto&, const auto&) {
                    GetClientAppSnapshotResponse snapshot;
                    snapshot.set_success(true);
                    // The profile carries a success flag of its own beside the snapshot's, so both
                    // are set.
                    auto* profile = snapshot.mutable_profile();
                    profile->set_success(true);
                    profile->set_user_id(testing::kDemoUserId);
                    profile->set_login("newcomer");
                    profile->set_subscription_active(false);
                    return snapshot;
                });
        // Two states share this plan and differ by the flag: "traffic-low" passes true,
        // "subscription" passes false. "balance-traffic" does not come here and keeps the numbers
        // of the demo data.
        if (state == "traffic-low" || state == "subscription") useZelvo5gPlan(state == "traffic-low");
        // Registering the answer does not ask for it: the constructor only builds the policy
        // service, and the picture refreshes it once the profile is loaded.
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
        // The session is seeded as if an earlier run had saved it: written to the store here, read
        // back by `loadStoredTokens` below. Writes made after that call would come too late for
        // the account's first refresh.
        testing::runTask(secure->write(kAccessTokenKey, testing::kDemoAccessToken));
        testing::runTask(secure->write(kRefreshTokenKey, testing::kDemoRefreshToken));
        testing::runTask(secure->write(kUserIdKey, testing::kDemoUserId));
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        testing::runTask(api->loadStoredTokens());
        xray = std::make_unique<XrayConnectionService>(*api);
        // The clock comes from the picture's scheduler, so times the account compares follow
        // virtual time and not the wall clock. The policy service and the security controller get
        // the same clock.
        account = std::make_unique<AccountStore>(
            AccountStoreDependencies{*api, *xray, AppContext::current().preferences, environment.scheduler()->clock(), {}});
        gateway = std::make_unique<PaymentGatewayApi>(*api, nullptr);
        payments = std::make_unique<PaymentsStore>(*gateway);
        policy = std::make_unique<ClientVersionPolicyService>(*api, environment.appearance(), environment.scheduler()->clock());
        account->setIdentityLabel("demo@zelvo.test");
        // "referral-not-linked" skips this line, which is the difference that brings up the link
        // notice. The method is set before the refresh and before the security status is derived
        // from the account.
        if (state == "referral") account->setAuthMethod("telegram");
        testing::runTask(account->refreshSession(), 20s);
        // The status is computed from the account at this moment, so it has to come after the
        // refresh and the sign-in method; taken earlier, it would describe an account not yet
        // loaded.
        security = AccountSecurityController::create(AccountSecurityStatus::fromAccountStore(*account),
                                                     {*api, environment.scheduler()->clock()});
    }
    // The account on the Zelvo 5G plan. `low`: less than a gigabyte of traffic left, auto top-up on,
    // the larger package not on sale; else 18 of 25 GB left and auto-renewal on.
    void useZelvo5gPlan(bool low) {
        // The `ull` suffix makes the products below 64-bit: 25 * kGiB is 26,843,545,600, which
        // does not fit in 32 bits.
        constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;
        // `low` is captured by value because the handler is called after this function has
        // returned.
        backend.on<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
            testing::kXrayManager, "GetClientAppSnapshot", [low](const auto&, const auto&) {
                GetClientAppSnapshotResponse snapshot;
                snapshot.set_success(true);
                // Auto-renewal and auto top-up are opposites here: low traffic has renewal off and
                // top-up on, the other variant the reverse. The two status answers further down
                // must keep to the same values.
                snapshot.set_auto_renew(!low);
                auto* profile = snapshot.mutable_profile();
                profile->set_success(true);
                profile->set_user_id(testing::kDemoUserId);
                profile->set_login("demo");
                profile->set_subscription_id("zelvo5g-30");
                profile->set_plan_id("zelvo5g-30");
                profile->set_plan_mode("zelvo_5g");
                profile->set_subscription_active(true);
                // A fixed Unix time in seconds, so the expiry itself does not move from one run to
                // the next.
                profile->set_subscription_expires_at_unix(1893456000);
                // Multiplying before dividing keeps the fraction in whole numbers: kGiB * 6 / 10
                // is 644,245,094 bytes, while 6 / 10 on its own would be 0.
                profile->set_traffic_balance_bytes(low ? kGiB * 6 / 10 : 18 * kGiB);
                // Used and left should add up to the total. 7 and 18 GiB make exactly 25; in the
                // low case 24.4 and 0.6 GiB are each rounded down, so their sum is one byte short
                // of it.
                profile->set_traffic_used_bytes(low ? kGiB * 244 / 10 : 7 * kGiB);
                profile->set_traffic_total_bytes(25 * kGiB);
                profile->set_traffic_auto_topup_enabled(low);
                // Fills in one package and derives the credited amounts from the bought and gift
                // gigabytes, so they cannot disagree: 50 bought and 5 gift give 55 credited, or
                // 59,055,800,320 bytes. The references it captures are good only inside this
                // handler call, where it is used.
                const auto add = [&](const char* id, const char* name, std::uint64_t gb, std::uint64_t gift,
                                     std::int64_t price, bool onSale) {
                    auto* action = profile->add_traffic_package_actions();
                    action->set_package_id(id);
                    action->set_display_name(name);
                    action->set_display_name_en(name);
                    action->set_purchased_gb(gb);
                    action->set_gift_gb(gift);
                    action->set_credited_gb(gb + gift);
                    action->set_credited_bytes((gb + gift) * kGiB);
                    action->set_price_rub(price);
                    // Each package stays active; whether it can be bought is told by the next flag
                    // alone.
                    action->set_active(true);
                    action->set_purchase_enabled(onSale);
                };
                add("gb-10", "10 GB", 10, 0, 150, true);
                // Only the larger package follows `low`. The smaller one stays on sale, so the
                // low-traffic card shows one of each kind.
                add("gb-50", "50 GB", 50, 5, 600, !low);
                return snapshot;
            });
        // The top-up setting is also answered by a call of its own. It repeats the snapshot's
        // value; if the two differed, the switch could depend on which answer the page took last.
        backend.on<usermanager::GetTrafficAutoTopUpStatusRequest, usermanager::GetTrafficAutoTopUpStatusResponse>(
            testing::kUserManager, "GetTrafficAutoTopUpStatus", [low](const auto&, const auto&) {
                usermanager::GetTrafficAutoTopUpStatusResponse status;
                status.set_success(true);
                status.set_traffic_auto_topup_enabled(low);
                return status;
            });
        // The same goes for renewal, with the sign turned as in the snapshot: on when traffic is
        // not low.
        backend.on<usermanager::GetAutoRenewStatusRequest, usermanager::GetAutoRenewStatusResponse>(
            testing::kUserManager, "GetAutoRenewStatus", [low](const auto&, const auto&) {
                usermanager::GetAutoRenewStatusResponse status;
                status.set_success(true);
                status.set_auto_renew(!low);
                return status;
            });
    }

    // Dependents go before what they refer to: the payments before their gateway, the account
    // before the connection service and the client, the client last. The backend is a member and
    // outlives this body, so its endpoint is still there when the client goes.
    ~GalleryProfileBackend() override {
        policy.reset();
        payments.reset();
        gateway.reset();
        account.reset();
        xray.reset();
        api.reset();
    }

    // Declared first so that it is destroyed last, after the client built on its endpoint.
    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<XrayConnectionService> xray;
    std::unique_ptr<AccountStore> account;
    std::unique_ptr<PaymentGatewayApi> gateway;
    std::unique_ptr<PaymentsStore> payments;
    std::unique_ptr<ClientVersionPolicyService> policy;
    // Shared, unlike the services above, because the controller itself is handed to the screen's
    // dependencies.
    std::shared_ptr<AccountSecurityController> security;
};

// Lays the page out at the window's size and scrolls the section's card to the top of the view.
void scrollToSection(QWidget& frame, ProfileScreen& screen, ProfileSection section) {
    // The section is found by its object name, so this works only once the sections are installed.
    // If the scroll area or the section is missing, the page is left unsized and at its top.
    auto* scroll = screen.findChild<QScrollArea*>();
    QWidget* slot = screen.findChild<QWidget*>(ProfileScreen::sectionName(section));
    if (!scroll || !slot) return;
    // Size, show and drain have to come before the measuring: until the layout has run, the card's
    // position and the scroll bar's range are not those of the picture.
    frame.resize(static_cast<int>(kMainWindowSize.width), static_cast<int>(kMainWindowSize.height));
    frame.show();
    testing::drainEvents();
    // Measured against the scrolled content and not the viewport, so the result does not depend on
    // the current scroll position.
    const int top = slot->mapTo(scroll->widget(), QPoint(0, 0)).y();
    // Leaves 12 pixels above the card: a top of 500 scrolls to 488, and a top of 8 gives 0 instead
    // of -4. The scroll bar also stops at its maximum, so a card near the end of the page may
    // stand lower.
    scroll->verticalScrollBar()->setValue(std::max(0, top - 12));
}

const GalleryRegistration kProfile{
    {"profile",
     {"with-plan", "without-plan", "update-available", "balance-traffic", "subscription", "traffic-low", "referral",
      "referral-not-linked"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         // Has no owner until it is parented to the frame below. The screen works on objects
         // inside it, so it has to live as long as the picture.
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
         // Loaded before the screen is built, so the page has its data from its first layout.
         testing::runTask(profileState->refresh(true), 20s);
         if (state == "update-available") testing::runTask(holder->policy->refresh(true), 20s);
         auto* screen = new ProfileScreen(std::move(profileState), false);
         installProfileSections(*screen);
         QWidget* frame = environment.inFrame(screen);
         holder->setParent(frame);
         // `profileState` was moved into the screen and is empty by now; the state is reached
         // through the screen from here on.
         ProfileScreenState& shown = screen->state();
         if (state == "referral") {
             // The demo code goes into the field before it is applied. The not-linked state
             // applies with the field untouched, and that is what ends in the error.
             if (auto* field = screen->findChild<QLineEdit*>("profile_referral_promo_code_field"))
                 field->setText(testing::kDemoPromoCode);
             testing::runTask(shown.applyPromoCode(), 20s);
         }
         if (state == "referral-not-linked") testing::runTask(shown.applyPromoCode(), 20s);
         // Scrolling comes last, since the outcome of a promo code can change the height of the
         // page. The three states without a section here return unscrolled.
         if (state == "balance-traffic" || state == "traffic-low")
             scrollToSection(*frame, *screen, state == "traffic-low" ? ProfileSection::traffic : ProfileSection::balance);
         if (state == "subscription") scrollToSection(*frame, *screen, ProfileSection::subscription);
         if (state == "referral" || state == "referral-not-linked")
             scrollToSection(*frame, *screen, ProfileSection::referral);
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
