/*
 * Obtains a messaging token, registers it with the backend for the signed-in user and publishes
 * deep links from opened notifications. initialize shares one run among its callers; the run
 * prepares the cloud app, asks for permission, fetches and registers the token, then handles the
 * initial message and subscribes to later ones. When no token is available a timer starts
 * initialize again with a growing delay. lastRegistered_ links the registering and unregistering
 * sides: it suppresses repeated registrations and is cleared after a successful unregister. Work
 * resumed after a wait checks the alive token before using members.
 */
#include "app/shell/services/push/push_notification_service.h"

#include <QSysInfo>

#include "app/api/session/api_client.h"
#include "app/shell/l10n/app_locale.h"
#include "app/shell/settings/appearance_controller.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/platform/time_zone.h"

namespace zelvo {
namespace {

// The analytics stage: "dev" for a development build, "prod" otherwise.
std::string stageOf(const std::string& environmentName) {
    return toLowerAscii(trim(environmentName)) == "development" ? "dev" : "prod";
}

}  // namespace

std::unique_ptr<PushNotificationService> PushNotificationService::createDefault(AppContext& context) {
    std::shared_ptr<TimeZone> timeZone = context.timeZone;
    return std::make_unique<PushNotificationService>(PushNotificationDependencies{
        ApiClient::instance(),
        context.push,
        context.scheduler,
        [timeZone]() -> QCoro::Task<std::string> {
            // localTimeZone catches this and uses its fallback, so a missing service does not
            // block the registration.
            if (!timeZone) throw StateError("no time-zone service");
            co_return timeZone->localTimeZoneName();
        },
        [] { return QSysInfo::machineHostName().toStdString(); },
        [] { return languageCode(AppearanceController::instance().effectiveLanguage()); },
        stageOf(context.build.environmentName),
    });
}

PushNotificationService::PushNotificationService(PushNotificationDependencies dependencies)
    : api_(dependencies.api),
      messaging_(std::move(dependencies.messaging)),
      scheduler_(std::move(dependencies.scheduler)),
      timeZoneProvider_(std::move(dependencies.timeZoneProvider)),
      hostName_(std::move(dependencies.hostName)),
      languageCode_(std::move(dependencies.languageCode)),
      stage_(std::move(dependencies.stage)) {}

PushNotificationService::~PushNotificationService() {
    // A retry still waiting in the scheduler is withdrawn, as it has no service left to start.
    if (retryTimer_ && scheduler_) scheduler_->cancel(*retryTimer_);
}

BroadcastStream<std::string>& PushNotificationService::deepLinks() {
    static BroadcastStream<std::string> stream;
    return stream;
}

QCoro::Task<> PushNotificationService::initialize() {
    // Works on a local copy, because the run empties the member on ending while callers still
    // await the future.
    std::optional<SharedFuture<void>> running = pendingInitialization_;
    if (!running) {
        const std::uint64_t id = ++runCount_;
        pendingId_ = id;
        running.emplace(initializeAndRelease(id));
        // A run that ended without waiting has already released itself.
        if (!running->isDone()) pendingInitialization_ = running;
    }
    co_await *running;
}

QCoro::Task<> PushNotificationService::initializeAndRelease(std::uint64_t id) {
    const auto alive = alive_.token();
    auto running = runInitialization();
    co_await settle(std::move(running));  // any failure ends the run quietly
    // The token is tested first: after destruction pendingId_ must not be read at all.
    if (alive && pendingId_ == id) pendingInitialization_.reset();
}

QCoro::Task<> PushNotificationService::runInitialization() {
    const auto alive = alive_.token();
    if (!messaging_) throw StateError("no push messaging service");
    auto ensuring = ensureCloudApp();
    co_await std::move(ensuring);
    if (!alive) co_return;

    auto asking = messaging_->requestPermission();
    const PushAuthorizationStatus permission = co_await std::move(asking);
    // A denied permission ends the run before the token and the subscriptions, and this run
    // schedules no retry. Any other status goes on.
    if (!alive || permission == PushAuthorizationStatus::denied) co_return;

    auto fetching = fetchToken();
    const std::optional<std::string> token = co_await std::move(fetching);
    if (!alive) co_return;
    const std::string trimmedToken = token ? trimmed(*token) : std::string();
    // A missing token does not end the run: opened notifications are still handled, and a token
    // arriving through the refresh subscription is registered then.
    if (trimmedToken.empty()) {
        scheduleTokenRetry();
    } else {
        // A token ends the series of retries, so a later loss of it gets the full number again.
        retryAttempts_ = 0;
        auto registering = registerToken(trimmedToken);
        co_await std::move(registering);
        if (!alive) co_return;
    }

    auto initial = messaging_->initialMessage();
    const std::optional<PushMessage> message = co_await std::move(initial);
    if (!alive) co_return;
    handleOpenedMessage(message);

    // initialize runs again on retries and further calls, so a subscription that is still active
    // is kept instead of being made a second time.
    if (!openedMessageSubscription_.isActive())
        openedMessageSubscription_ = messaging_->onMessageOpened(
            alive_.guard([this](const PushMessage& opened) { handleOpenedMessage(opened); }));
    if (!tokenRefreshSubscription_.isActive())
        tokenRefreshSubscription_ = messaging_->onTokenRefresh(alive_.guard([this](const std::string& refreshed) {
            // Its failure stays here, like every other failure of the push registration.
            auto registering = settle(registerToken(refreshed));
            spawn(std::move(registering), "PushNotificationService.tokenRefresh");
        }));
}

QCoro::Task<> PushNotificationService::ensureCloudApp() {
    if (cloudAppReady_) co_return;
    const auto alive = alive_.token();
    if (!messaging_->hasCloudApp()) {
        auto creating = messaging_->createCloudApp();
        co_await std::move(creating);
        if (!alive) co_return;
    }
    // Set after the creation has succeeded; a failure leaves it false, and the next initialize or
    // unregister tries again.
    cloudAppReady_ = true;
}

QCoro::Task<std::optional<std::string>> PushNotificationService::fetchToken() {
    const auto alive = alive_.token();
    bool havePlatformToken = false;
    // The pause follows every empty poll, the last one included: 12 polls of 500 ms give up after
    // about 6 s plus the time of the calls. A token found on the third poll has cost two pauses, 1
    // s.
    for (int poll = 1; poll <= kPlatformTokenPolls; ++poll) {
        auto polling = messaging_->platformToken();
        const std::optional<std::string> platformToken = co_await std::move(polling);
        if (!alive) co_return std::nullopt;
        if (platformToken && !trim(*platformToken).empty()) {
            havePlatformToken = true;
            break;
        }
        auto waiting = scheduler_->sleep(kPlatformTokenPollInterval);
        co_await std::move(waiting);
        if (!alive) co_return std::nullopt;
    }
    if (!havePlatformToken) co_return std::nullopt;
    // The messaging service's "no platform token yet" counts as no token; other failures go on.
    auto asking = settle(messaging_->messagingToken());
    auto answer = co_await std::move(asking);
    if (!answer.ok()) {
        const auto* platformError = errorAs<PlatformError>(answer.error());
        if (platformError && platformError->code() == "apns-token-not-set") co_return std::nullopt;
        // Other errors reach the caller: unregister fails with them, while initialize ends quietly
        // and schedules no retry for them.
        answer.rethrow();
    }
    std::optional<std::string> token = std::move(answer).value();
    co_return token;
}

void PushNotificationService::scheduleTokenRetry() {
    // At most one timer is pending, and the counter bounds the series. With 2 attempts behind it
    // the delay is 10 s * 3 = 30 s; at 6 nothing more is scheduled.
    if (retryTimer_ || retryAttempts_ >= kMaxRetries) return;
    const int attempts = retryAttempts_;
    retryTimer_ = scheduler_->schedule(kRetryStep * (attempts + 1), alive_.guard([this, attempts] {
        // Must be cleared before initialize starts, or a run that again finds no token would see a
        // pending timer and schedule no further retry.
        retryTimer_.reset();
        retryAttempts_ = attempts + 1;
        spawn(initialize(), "PushNotificationService.retry");
    }));
}

QCoro::Task<> PushNotificationService::registerToken(std::string token) {
    const auto alive = alive_.token();
    const std::string trimmedToken = trimmed(token);
    if (trimmedToken.empty()) co_return;

    // The stored tokens are loaded before the cached ones are read, because a run at start-up may
    // find the cache still empty.
    auto loading = api_.loadStoredTokens();
    co_await std::move(loading);
    if (!alive) co_return;
    const auto& accessToken = api_.cachedAccessToken();
    if (!accessToken || accessToken->empty()) co_return;  // nobody is signed in
    // Keyed by the user as well: a token that stayed registered for the previous account (its
    // sign-out could not unregister it) must be registered again for the next one.
    const std::string userId = api_.cachedUserId().value_or("");
    const Registration registration{trimmedToken, userId};
    // An empty user id never counts as a match: without knowing the user, the token is sent again
    // each time.
    if (!userId.empty() && lastRegistered_ == registration) co_return;

    auto zoning = localTimeZone();
    std::string timeZone = co_await std::move(zoning);
    if (!alive) co_return;
    const std::string host = hostName_ ? trimmed(hostName_()) : std::string();
    // The backend call needs a host name; failing here leaves lastRegistered_ as it was, so a
    // later call tries again.
    if (host.empty()) throw StateError("The host name is not known");
    const std::string locale = languageCode_ ? languageCode_() : "en";

    auto sending = api_.registerPushDevice(host, locale, stage_, std::move(timeZone), trimmedToken);
    co_await std::move(sending);
    if (!alive) co_return;
    // Recorded after the backend call has succeeded, so a failed one is not mistaken for a
    // registration and the next run repeats it.
    lastRegistered_ = registration;
}

QCoro::Task<> PushNotificationService::unregister() {
    const auto alive = alive_.token();
    if (!messaging_) throw StateError("no push messaging service");
    auto ensuring = ensureCloudApp();
    // A sign-out may come before any initialisation has prepared the cloud app, so it is ensured
    // here too.
    co_await std::move(ensuring);
    if (!alive) co_return;
    auto fetching = fetchToken();
    const std::optional<std::string> token = co_await std::move(fetching);
    // Without a token nothing is sent and lastRegistered_ is kept. Getting here can take the full
    // polling time of fetchToken.
    if (!alive || !token || trim(*token).empty()) co_return;
    auto sending = api_.unregisterPushDevice(trimmed(*token));
    co_await std::move(sending);
    if (!alive) co_return;
    // Forgetting the registration lets the same user register the same token again after the next
    // sign-in.
    lastRegistered_.reset();
}

std::optional<std::string> PushNotificationService::deepLinkOf(const PushMessage& message) {
    auto it = message.data.find(kDeepLinkKey);
    std::string link = it == message.data.end() ? std::string() : trimmed(it->second);
    if (link.empty()) return std::nullopt;
    return link;
}

void PushNotificationService::handleOpenedMessage(const std::optional<PushMessage>& message) {
    if (!message) return;
    // A message without a usable link publishes nothing, so listeners never receive an empty
    // string.
    if (auto link = deepLinkOf(*message)) deepLinks().add(*link);
}

bool isTopUpDeepLink(std::string_view link) {
    const std::string normalized = toLowerAscii(trim(link));
    return normalized == "zelvo://balance/topup" || normalized == "zelvo://billing/topup";
}

QCoro::Task<std::string> PushNotificationService::localTimeZone() {
    if (!timeZoneProvider_) co_return kFallbackTimeZone;
    // settle keeps a failed query from ending registerToken, which goes on with the fallback zone
    // instead.
    auto asking = settle(timeZoneProvider_());
    auto answer = co_await std::move(asking);
    if (!answer.ok()) co_return kFallbackTimeZone;
    std::string name = trimmed(answer.value());
    co_return name.empty() ? std::string(kFallbackTimeZone) : name;
}

}  // namespace zelvo
