// Push registration against the fake backend over TLS, with a scripted messaging service and the
// token polls and retries in virtual time: permission, the platform-token polls, the six retries,
// token refreshes, sign-out and the next account, deep links, and the time-zone fallback.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/services/push/push_notification_service.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "testing/platform_fakes/fake_push_messaging.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakePushMessaging;
using testing::kUserManager;
using testing::runTask;
using usermanager::RegisterPushDeviceRequest;
using usermanager::RegisterPushDeviceResponse;
using usermanager::UnregisterPushDeviceRequest;
using usermanager::UnregisterPushDeviceResponse;

class PushNotificationServiceTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        backend.on<RegisterPushDeviceRequest, RegisterPushDeviceResponse>(
            kUserManager, "RegisterPushDevice", [](const auto&, const auto&) {
                RegisterPushDeviceResponse answer;
                answer.set_success(true);
                return answer;
            });
        backend.on<UnregisterPushDeviceRequest, UnregisterPushDeviceResponse>(
            kUserManager, "UnregisterPushDevice", [](const auto&, const auto&) {
                UnregisterPushDeviceResponse answer;
                answer.set_success(true);
                return answer;
            });
        service = std::make_unique<PushNotificationService>(PushNotificationDependencies{
            *client, messaging, scheduler,
            [this]() -> QCoro::Task<std::string> {
                if (timeZoneFails) throw StateError("no zone");
                std::string copy = timeZone;  // co_return would move from the member
                co_return copy;
            },
            [] { return std::string("zelvo-mac"); }, [] { return std::string("ru"); }, "prod"});
    }

    // Runs `task` to its end, moving virtual time on only while nothing real (a backend call) is
    // pending: timers fire at their exact virtual times.
    void drive(QCoro::Task<> task, std::chrono::milliseconds limit = 600s) {
        bool finished = false;
        auto runner = [&]() -> QCoro::Task<> {
            co_await std::move(task);
            finished = true;
        };
        auto wrapper = runner();
        settle(limit, [&] { return finished; });
        ASSERT_TRUE(finished) << "did not finish in " << limit.count() << " ms of virtual time";
    }
    // Lets timers and backend calls run until `done` or until `limit` of virtual time has passed.
    void settle(std::chrono::milliseconds limit, const std::function<bool()>& done = [] { return false; }) {
        const auto start = scheduler->clock()->monotonicNow();
        while (!done() && scheduler->clock()->monotonicNow() - start < limit) {
            testing::spinFor(2ms);  // backend calls answer in real time
            if (done()) break;
            scheduler->advance(250ms);
        }
    }
    std::vector<RegisterPushDeviceRequest> registrations() const {
        std::vector<RegisterPushDeviceRequest> out;
        for (const auto& call : backend.callsTo(kUserManager, "RegisterPushDevice"))
            out.push_back(call.requestAs<RegisterPushDeviceRequest>());
        return out;
    }
    void signIn(const std::string& user) {
        runTask(client->clearTokens());
        storeTokens("access-" + user, "refresh-" + user, user);
    }
    void signOut() { runTask(client->clearTokens()); }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::shared_ptr<FakePushMessaging> messaging = std::make_shared<FakePushMessaging>();
    std::string timeZone = "Asia/Tokyo";
    bool timeZoneFails = false;
    std::unique_ptr<PushNotificationService> service;
};

TEST_F(PushNotificationServiceTest, PermissionDeniedStopsTheRunQuietly) {
    signIn("user-a");
    messaging->permission = PushAuthorizationStatus::denied;
    messaging->cloudApp = false;
    drive(service->initialize());
    EXPECT_EQ(messaging->cloudAppsCreated, 1);
    EXPECT_EQ(messaging->permissionRequests, 1);
    EXPECT_EQ(messaging->platformPolls, 0);
    EXPECT_EQ(messaging->tokenRefreshListeners + messaging->openedMessageListeners, 0);
    EXPECT_FALSE(service->retryPending());
    EXPECT_TRUE(registrations().empty());
    // The cloud app is created once and then remembered.
    drive(service->initialize());
    EXPECT_EQ(messaging->cloudAppsCreated, 1);
    EXPECT_EQ(messaging->permissionRequests, 2);
}

TEST_F(PushNotificationServiceTest, RegistersOnceThePlatformTokenAppears) {
    signIn("user-a");
    const auto start = scheduler->clock()->monotonicNow();
    std::vector<std::chrono::milliseconds> pollTimes;
    messaging->platformTokenOnPoll = [&](int n) {
        pollTimes.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->clock()->monotonicNow() - start));
        return n >= 4 ? std::optional<std::string>("apns") : std::optional<std::string>(n == 2 ? "  " : "");
    };
    messaging->token = "  fcm-1 ";
    drive(service->initialize());
    // Polls 500 ms apart: the token, on the fourth, comes after 1.5 s.
    EXPECT_EQ(pollTimes, (std::vector<std::chrono::milliseconds>{0ms, 500ms, 1000ms, 1500ms}));
    EXPECT_EQ(messaging->tokenRequests, 1);

    const auto sent = registrations();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].provider(), "firebase_cloud_messaging");
    EXPECT_EQ(sent[0].token(), "fcm-1");
    EXPECT_EQ(sent[0].platform(), "macos");
    EXPECT_EQ(sent[0].stage(), "prod");
    EXPECT_EQ(sent[0].locale(), "ru");
    EXPECT_EQ(sent[0].timezone(), "Asia/Tokyo");
    EXPECT_EQ(sent[0].app_version(), "");
    EXPECT_EQ(sent[0].device_name(), "zelvo-mac");
    const auto call = backend.callsTo(kUserManager, "RegisterPushDevice").at(0);
    EXPECT_EQ(call.header("authorization"), std::optional<std::string>("Bearer access-user-a"));
    EXPECT_EQ(messaging->tokenRefreshListeners, 1);
    EXPECT_EQ(messaging->openedMessageListeners, 1);

    // A later session refresh: same token, same user: nothing is sent; subscriptions are not doubled.
    drive(service->initialize());
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_EQ(messaging->tokenRefreshListeners, 1);
    EXPECT_EQ(messaging->openedMessageListeners, 1);
}

TEST_F(PushNotificationServiceTest, WithoutAPlatformTokenRetriesSixTimesAtGrowingDelays) {
    signIn("user-a");
    std::vector<std::chrono::milliseconds> runStarts;
    const auto origin = scheduler->clock()->monotonicNow();
    messaging->platformTokenOnPoll = [&](int n) {
        if (n % PushNotificationService::kPlatformTokenPolls == 1)
            runStarts.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->clock()->monotonicNow() - origin));
        return std::optional<std::string>();
    };
    drive(service->initialize());
    settle(400s);
    // Each run polls 12 times 500 ms apart (6 s), then waits 10, 20 ... 60 s.
    const std::vector<std::chrono::milliseconds> expected = {0s, 16s, 42s, 78s, 124s, 180s, 246s};
    EXPECT_EQ(runStarts, expected);
    EXPECT_EQ(service->retryAttempts(), 6);
    EXPECT_FALSE(service->retryPending());
    EXPECT_TRUE(registrations().empty());

    // The next session refresh tries once more, without a further retry; a token then starts over.
    drive(service->initialize());
    EXPECT_EQ(runStarts.size(), 8u);
    EXPECT_FALSE(service->retryPending());
    messaging->platformTokenOnPoll = [](int) { return std::optional<std::string>("apns"); };
    drive(service->initialize());
    EXPECT_EQ(service->retryAttempts(), 0);
    EXPECT_EQ(registrations().size(), 1u);
}

TEST_F(PushNotificationServiceTest, MessagingTokenFailures) {
    signIn("user-a");
    // The messaging service's "no platform token yet" counts as no token: a retry is armed.
    messaging->tokenFailureCode = "apns-token-not-set";
    drive(service->initialize());
    EXPECT_TRUE(service->retryPending());
    EXPECT_EQ(messaging->tokenRefreshListeners, 1);  // the run went on
    // Any other failure ends the run there: no retry, nothing registered.
    auto other = std::make_shared<FakePushMessaging>();
    other->tokenFailureCode = "unknown";
    PushNotificationService second({*client, other, scheduler, {}, [] { return std::string("h"); },
                                    [] { return std::string("en"); }, "prod"});
    drive(second.initialize());
    EXPECT_FALSE(second.retryPending());
    EXPECT_EQ(other->tokenRefreshListeners, 0);
    EXPECT_TRUE(registrations().empty());
}

TEST_F(PushNotificationServiceTest, CallsAtTheSameTimeShareOneRun) {
    signIn("user-a");
    auto first = service->initialize();
    auto second = service->initialize();
    drive(std::move(first));
    drive(std::move(second));
    EXPECT_EQ(messaging->permissionRequests, 1);
    EXPECT_EQ(registrations().size(), 1u);
}

TEST_F(PushNotificationServiceTest, TokenRefreshes) {
    signIn("user-a");
    drive(service->initialize());
    ASSERT_EQ(registrations().size(), 1u);

    messaging->refreshToken("messaging-token");  // the registered one
    settle(2s);
    EXPECT_EQ(registrations().size(), 1u);

    messaging->refreshToken(" fcm-2 ");
    settle(5s, [&] { return registrations().size() == 2; });
    ASSERT_EQ(registrations().size(), 2u);
    EXPECT_EQ(registrations()[1].token(), "fcm-2");

    signOut();
    messaging->refreshToken("fcm-3");
    settle(2s);
    EXPECT_EQ(registrations().size(), 2u);
}

TEST_F(PushNotificationServiceTest, TheNextAccountRegistersAfterAFailedUnregister) {
    signIn("user-a");
    drive(service->initialize());
    ASSERT_EQ(registrations().size(), 1u);

    // The sign-out cannot reach the backend: the token stays bound to user-a there.
    backend.enqueueError(kUserManager, "UnregisterPushDevice", grpc::StatusCode::UNAVAILABLE, "offline");
    bool failed = false;
    auto attempt = [&]() -> QCoro::Task<> {
        try {
            auto unregistering = service->unregister();
            co_await std::move(unregistering);
        } catch (...) {
            failed = true;
        }
    };
    drive(attempt());
    EXPECT_EQ(backend.callsTo(kUserManager, "UnregisterPushDevice").size(), 1u);
    EXPECT_TRUE(failed);
    signOut();

    // Another account signs in on this machine: the same token must be registered for it.
    signIn("user-b");
    drive(service->initialize());
    auto sent = registrations();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].token(), "messaging-token");
    EXPECT_EQ(backend.callsTo(kUserManager, "RegisterPushDevice").at(1).header("authorization"),
              std::optional<std::string>("Bearer access-user-b"));

    // A successful unregister forgets the registration: the same user registers again next time.
    drive(service->unregister());
    const auto unregistered = backend.callsTo(kUserManager, "UnregisterPushDevice");
    ASSERT_EQ(unregistered.size(), 2u);
    const auto request = unregistered[1].requestAs<UnregisterPushDeviceRequest>();
    EXPECT_EQ(request.provider(), "firebase_cloud_messaging");
    EXPECT_EQ(request.token(), "messaging-token");
    EXPECT_EQ(request.device_id(), "");
    drive(service->initialize());
    EXPECT_EQ(registrations().size(), 3u);
}

TEST_F(PushNotificationServiceTest, SignedOutNothingIsSent) {
    drive(service->initialize());
    EXPECT_EQ(messaging->tokenRequests, 1);
    EXPECT_TRUE(registrations().empty());
}

TEST_F(PushNotificationServiceTest, OpenedNotificationsBecomeDeepLinks) {
    std::vector<std::string> links;
    Subscription listening = PushNotificationService::deepLinks().listen([&](const std::string& l) { links.push_back(l); });
    messaging->initial = PushMessage{{{"deep_link", "  zelvo://servers  "}}};
    drive(service->initialize());  // signed out: no registration, but the links still flow
    settle(1s);
    messaging->openMessage(PushMessage{{{"deep_link", "   "}}});
    messaging->openMessage(PushMessage{{{"title", "no link"}}});
    messaging->openMessage(PushMessage{{{"deep_link", "zelvo://plans"}}});
    settle(1s, [&] { return links.size() >= 2; });
    EXPECT_EQ(links, (std::vector<std::string>{"zelvo://servers", "zelvo://plans"}));
}

TEST_F(PushNotificationServiceTest, TimeZoneFallsBackToMoscow) {
    const std::pair<std::string, std::string> cases[] = {{" Asia/Tokyo ", "Asia/Tokyo"}, {"", "Europe/Moscow"},
                                                         {"   ", "Europe/Moscow"}};
    for (const auto& [answer, sent] : cases) {
        timeZone = answer;
        EXPECT_EQ(runTask(service->localTimeZone()), sent);
    }
    timeZoneFails = true;
    EXPECT_EQ(runTask(service->localTimeZone()), "Europe/Moscow");

    // And that is what the registration carries.
    signIn("user-a");
    timeZoneFails = false;
    timeZone = "";
    drive(service->initialize());
    ASSERT_EQ(registrations().size(), 1u);
    EXPECT_EQ(registrations()[0].timezone(), "Europe/Moscow");
}

}  // namespace
}  // namespace zelvo
