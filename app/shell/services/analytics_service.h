// The usage-analytics facade: the app's only door to the analytics plugin. It initialises the cloud
// app once, reports a small fixed set of events stamped with the build's stage, keeps the analytics
// user id in step with the signed-in account, and reports screen views of the pages pushed on a
// navigator. Nothing it does ever fails towards its caller: while analytics does not work, events,
// user id and screen views are simply missing.
//
//   co_await AnalyticsService::instance().ensureInitialized();   // once, at start-up
//   spawn(AnalyticsService::instance().logLogin("email_otp"), "analytics.login");
//
// The plugins are reached by method name:
//   cloud core  "apps" -> list of app names; "initializeApp" {name, options}
//   analytics   "setAnalyticsCollectionEnabled" {enabled}; "logEvent" {name, parameters};
//               "setUserId" {userId: text or null}
// On this machine both are local stand-ins that keep what they are told in memory (no network).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>

#include "engine/async/alive_guard.h"
#include "engine/async/shared_future.h"
#include "engine/core/singleton.h"

class QWidget;

namespace zelvo {

class Navigator;
class PlatformService;

// Event parameters in the order they are sent.
using AnalyticsParameters = std::vector<std::pair<std::string, std::string>>;

// The stage events carry: the environment name trimmed and lowered, "development" -> "dev",
// "production" -> "prod", "dev" and "prod" kept, anything else "prod".
std::string analyticsStage(std::string_view environmentName);

// The name a pushed page is reported under: its trimmed "routeName" property, else its trimmed
// "routeArguments" property when that is a text; none when both are empty (not reported).
std::optional<std::string> analyticsScreenName(const QWidget& page);

// Reports a screen view for every named page that becomes the top of a navigator it watches.
class AnalyticsRouteObserver {
public:
    using Report = std::function<void(const std::string& screenName)>;
    explicit AnalyticsRouteObserver(Report report) : report_(std::move(report)) {}
    ~AnalyticsRouteObserver();

    void attach(Navigator& navigator);

private:
    Report report_;
    std::vector<QMetaObject::Connection> connections_;
};

struct AnalyticsDependencies {
    std::shared_ptr<PlatformService> cloudCore;
    std::shared_ptr<PlatformService> analytics;
    std::string environmentName;
};

class AnalyticsService : public Singleton<AnalyticsService> {
public:
    static constexpr const char* kDefaultAppName = "[DEFAULT]";

    static std::unique_ptr<AnalyticsService> createDefault(AppContext& context);
    explicit AnalyticsService(AnalyticsDependencies dependencies);
    ~AnalyticsService();

    // Joins the initialisation under way or starts one; ends when it has ended, well or not.
    QCoro::Task<> ensureInitialized();
    // One attempt: the cloud app (unless the process has one), collection on, the route observer, then
    // "app_open". Skipped when already initialised; a failure leaves the service uninitialised (the
    // next call tries again), except one of the "app_open" event.
    QCoro::Task<> initialize();
    bool isInitialized() const { return initialized_; }

    // Waits for the initialisation, then runs `action` on the analytics plugin when it succeeded;
    // swallows every failure.
    QCoro::Task<> run(std::function<QCoro::Task<>(PlatformService& analytics)> action);

    // "stage" first, then the caller's parameters; a caller's "stage" replaces the stage's value.
    QCoro::Task<> logEvent(std::string name, AnalyticsParameters parameters = {});
    // The standard "login" event: "method" (the sign-in method label) and "stage".
    QCoro::Task<> logLogin(std::string method);
    QCoro::Task<> logLogout();
    // The trimmed id, or none when it is missing or blank.
    QCoro::Task<> setUserId(std::optional<std::string> userId);
    QCoro::Task<> clearUserId();

    // The route observer once initialised; an empty list before.
    std::vector<std::shared_ptr<AnalyticsRouteObserver>> navigatorObservers() const;

    const std::string& stage() const { return stage_; }

private:
    QCoro::Task<> initializeAndRelease(std::uint64_t id);
    QCoro::Task<> sendEvent(std::string name, AnalyticsParameters parameters);

    AnalyticsDependencies dependencies_;
    std::string stage_;
    bool initialized_ = false;
    std::optional<SharedFuture<void>> pendingInitialization_;
    std::uint64_t pendingInitializationId_ = 0;
    std::uint64_t initializationAttempts_ = 0;
    std::shared_ptr<AnalyticsRouteObserver> routeObserver_;
    AliveGuard alive_;
};

}  // namespace zelvo
