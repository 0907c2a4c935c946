// Registers this installation for push notifications and tells the backend which messaging token
// belongs to the signed-in account; turns an opened notification's "deep_link" into an event on
// deepLinks(), which the home screen listens to. Nothing here reaches the user and no failure reaches
// a caller (except unregister's, which the sign-out ignores).
//
//   PushNotificationService::deepLinks().listen([](const std::string& link) { ... });
//   spawn(PushNotificationService::instance().initialize(), "push");   // after a session refresh
//
// One initialisation runs at a time; without a platform token it is retried after 10, 20 ... 60 s,
// six times at most. A token is registered once per signed-in user: the same token registers again
// for another account, also when the sign-out could not unregister it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QCoro/QCoroTask>

#include "engine/async/alive_guard.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"
#include "engine/async/subscription.h"
#include "engine/core/singleton.h"
#include "engine/platform/push_messaging.h"

namespace zelvo {

class ApiClient;

struct PushNotificationDependencies {
    ApiClient& api;
    std::shared_ptr<PushMessaging> messaging;
    std::shared_ptr<Scheduler> scheduler;
    // The platform's local time-zone name query.
    std::function<QCoro::Task<std::string>()> timeZoneProvider;
    // The computer's network host name; empty when unknown.
    std::function<std::string()> hostName;
    // The language code of the effective application language ("en", "ru", "zh", "ar").
    std::function<std::string()> languageCode;
    // "prod", "dev": the analytics stage of this build.
    std::string stage = "prod";
};

// A deep link that opens the top-up of the balance: "zelvo://balance/topup" or "zelvo://billing/topup",
// in any case, blanks around it ignored.
bool isTopUpDeepLink(std::string_view link);

class PushNotificationService : public Singleton<PushNotificationService> {
public:
    static constexpr int kMaxRetries = 6;
    static constexpr std::chrono::seconds kRetryStep{10};
    static constexpr int kPlatformTokenPolls = 12;
    static constexpr std::chrono::milliseconds kPlatformTokenPollInterval{500};
    static constexpr const char* kDeepLinkKey = "deep_link";
    static constexpr const char* kFallbackTimeZone = "Europe/Moscow";

    static std::unique_ptr<PushNotificationService> createDefault(AppContext& context);

    explicit PushNotificationService(PushNotificationDependencies dependencies);
    ~PushNotificationService();

    // The process-wide stream of deep links from opened notifications; exists without the service and
    // is never closed. Keeps nothing for listeners that come later.
    static BroadcastStream<std::string>& deepLinks();

    // Joins the running initialisation or starts one. Never fails.
    QCoro::Task<> initialize();
    // Removes the current token from the backend; fails with the call's failure.
    QCoro::Task<> unregister();
    // Publishes the message's trimmed "deep_link" when it is not empty.
    void handleOpenedMessage(const std::optional<PushMessage>& message);
    // The message's trimmed "deep_link"; none when it is absent or blank.
    static std::optional<std::string> deepLinkOf(const PushMessage& message);
    // The platform's time-zone name, trimmed; "Europe/Moscow" when empty or failing.
    QCoro::Task<std::string> localTimeZone();

    // Registers `token` for the signed-in user unless it is empty, nobody is signed in, or this token
    // is already registered for this user.
    QCoro::Task<> registerToken(std::string token);
    // The platform token after up to 12 polls 500 ms apart, then the messaging token; none without one.
    QCoro::Task<std::optional<std::string>> fetchToken();

    int retryAttempts() const { return retryAttempts_; }
    bool retryPending() const { return retryTimer_.has_value(); }

private:
    struct Registration {
        std::string token;
        std::string userId;
        friend bool operator==(const Registration&, const Registration&) = default;
    };

    QCoro::Task<> runInitialization();
    QCoro::Task<> initializeAndRelease(std::uint64_t id);
    QCoro::Task<> ensureCloudApp();
    void scheduleTokenRetry();

    ApiClient& api_;
    std::shared_ptr<PushMessaging> messaging_;
    std::shared_ptr<Scheduler> scheduler_;
    std::function<QCoro::Task<std::string>()> timeZoneProvider_;
    std::function<std::string()> hostName_;
    std::function<std::string()> languageCode_;
    std::string stage_;

    bool cloudAppReady_ = false;
    std::optional<Registration> lastRegistered_;
    std::optional<SharedFuture<void>> pendingInitialization_;
    std::uint64_t pendingId_ = 0;
    std::uint64_t runCount_ = 0;
    std::optional<TimerId> retryTimer_;
    int retryAttempts_ = 0;
    Subscription tokenRefreshSubscription_;
    Subscription openedMessageSubscription_;
    AliveGuard alive_;
};

}  // namespace zelvo
