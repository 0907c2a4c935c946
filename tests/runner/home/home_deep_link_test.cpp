// A notification the user opens reaches the home controller: the push service publishes its deep
// link on the process-wide stream, and the home controller built over that stream acts on it.
#include "app/shell/services/push/push_notification_service.h"
#include "testing/platform_fakes/fake_push_messaging.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

class HomeDeepLinkTest : public HomeFixture {
protected:
    // The state over the process-wide deep-link stream, as the app builds it.
    void createStateOnPushLinks() {
        HomePageDependencies d{
            .xray = *xray,
            .account = *account,
            .policy = *policy,
            .settings = *settings,
            .servers = *servers,
            .routeConfigs = *routes,
            .health = *health,
            .traffic = *traffic,
            .deepLinks = PushNotificationService::deepLinks(),
            .scheduler = scheduler,
            .clock = scheduler->clock(),
            .sheets = recordingHomeSheets(sheets),
            .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
            .probe = [this](std::string host, int port) { return probeAnswer(std::move(host), port); },
            .stopVpn = stopVpn,
        };
        state = std::make_unique<HomePageState>(std::move(d));
        state->initState();
    }
};

TEST_F(HomeDeepLinkTest, AnOpenedNotificationOpensTheTopUp) {
    createStateOnPushLinks();
    auto messaging = std::make_shared<FakePushMessaging>();
    messaging->token = std::nullopt;  // no registration: the run goes straight on to the notifications
    PushNotificationService push({*api.client, messaging, scheduler, {}, [] { return std::string("mac"); },
                                  [] { return std::string("en"); }, "prod"});
    EXPECT_EQ(finish(push.initialize()), nullptr);
    ASSERT_EQ(messaging->openedMessageListeners, 1);

    sheets->calls.clear();
    messaging->openMessage(PushMessage{{{"deep_link", "  zelvo://balance/topup "}}});
    pass(50ms);
    EXPECT_EQ(sheets->calls, std::vector<std::string>{"profile:topUp"});
    messaging->openMessage(PushMessage{{{"deep_link", "zelvo://balance"}}});
    pass(50ms);
    EXPECT_EQ(sheets->calls, std::vector<std::string>{"profile:topUp"});
}

}  // namespace
}  // namespace zelvo::testing
