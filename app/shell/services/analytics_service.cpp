/*
 * Logs analytics events through two plugins reached by method name, after preparing them on
 * demand. Public calls such as logEvent and setUserId pass through run, which first awaits
 * ensureInitialized, so they may come before start-up has finished. ensureInitialized shares one
 * attempt among concurrent callers through pendingInitialization_ and its id, and initialize does
 * the plugin work and creates the route observer. That observer turns page changes of a navigator
 * into screen views, which go back through run. Coroutines that use members after a wait take an
 * alive token first and check it afterwards, because the service may be destroyed meanwhile.
 */
#include "app/shell/services/analytics_service.h"

#include <QWidget>

#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/channels/encodable_value.h"
#include "engine/core/app_context.h"
#include "engine/core/text.h"
#include "engine/platform/platform_service.h"
#include "engine/ui/navigator.h"

namespace zelvo {
namespace {

// The built-in options of the cloud app that carries analytics and push messaging (this build's own
// project; none of it is a secret).
EncodableMap cloudAppOptions() {
    return EncodableMap{
        {"apiKey", "AIzvZelvoVpnDesktopAnalytics0123456789"},
        {"appId", "1:418203957716:ios:5d8a2c47e1b09f3a6c4d2e"},
        {"messagingSenderId", "418203957716"},
        {"projectId", "zelvo-vpn"},
        {"storageBucket", "zelvo-vpn.storage.invalid"},
        {"iosBundleId", "com.quennaford.zelvo"},
    };
}

}  // namespace

std::string analyticsStage(std::string_view environmentName) {
    // " Development " ends as "dev", while "staging" and an empty name both fall through to
    // "prod".
    const std::string name = toLowerAscii(trim(environmentName));
    if (name == "development" || name == "dev") return "dev";
    return "prod";
}

std::optional<std::string> analyticsScreenName(const QWidget& page) {
    const std::string name = trimmed(page.property("routeName").toString().toStdString());
    if (!name.empty()) return name;
    const QVariant arguments = page.property("routeArguments");
    // The type is checked because QVariant would also convert other values to text: a page pushed
    // with the number 42 would otherwise be reported as "42".
    if (arguments.typeId() == QMetaType::QString) {
        const std::string text = trimmed(arguments.toString().toStdString());
        if (!text.empty()) return text;
    }
    return std::nullopt;
}

AnalyticsRouteObserver::~AnalyticsRouteObserver() {
    // The connections have the navigator as their context object, so Qt does not end them when the
    // observer goes. The slot holds a raw this and would then call into a destroyed observer.
    for (const auto& connection : connections_) QObject::disconnect(connection);
}

void AnalyticsRouteObserver::attach(Navigator& navigator) {
    // Pages are what the app pushes as whole screens; dialogs and sheets never pass through here.
    QPointer<Navigator> watched = &navigator;
    // With the navigator as context the connection ends when the navigator is destroyed, so attach
    // needs no matching detach.
    connections_.push_back(QObject::connect(&navigator, &Navigator::currentPageChanged, &navigator,
                                            [this, watched](QWidget* page) {
                                                // The root page is left out, so coming back to it
                                                // after closing a pushed page reports nothing.
                                                // Coming back to a named page below the top reports
                                                // that page again.
                                                if (!page || !watched || page == watched->rootPage()) return;
                                                if (auto name = analyticsScreenName(*page)) report_(*name);
                                            }));
}

std::unique_ptr<AnalyticsService> AnalyticsService::createDefault(AppContext& context) {
    return std::make_unique<AnalyticsService>(
        AnalyticsDependencies{context.cloudCore, context.analytics, context.build.environmentName});
}

AnalyticsService::AnalyticsService(AnalyticsDependencies dependencies)
    : dependencies_(std::move(dependencies)), stage_(analyticsStage(dependencies_.environmentName)) {}

AnalyticsService::~AnalyticsService() = default;

QCoro::Task<> AnalyticsService::ensureInitialized() {
    if (pendingInitialization_) {
        // A local copy is awaited because initializeAndRelease empties the member when the attempt
        // ends, while callers may still be waiting on it.
        SharedFuture<void> pending = *pendingInitialization_;
        co_await pending;
        co_return;
    }
    const std::uint64_t id = ++initializationAttempts_;
    // The id must be set before the attempt starts, since a coroutine may run to its end inside
    // the next statement. In that case attempt 1 has already set the id back to 0, the comparison
    // with 1 fails and the finished future is not stored.
    pendingInitializationId_ = id;
    SharedFuture<void> attempt(initializeAndRelease(id));
    // An attempt that already ended (nothing to wait for) is not kept: the next caller starts anew.
    if (pendingInitializationId_ == id) pendingInitialization_ = attempt;
    co_await attempt;
}

QCoro::Task<> AnalyticsService::initializeAndRelease(std::uint64_t id) {
    const auto alive = alive_.token();
    // settle turns a failure into a value, so the release below is reached however the attempt
    // ends.
    auto attempt = settle(initialize());
    co_await std::move(attempt);
    // The next caller after this attempt starts a new one (which does nothing once initialised).
    if (!alive || pendingInitializationId_ != id) co_return;
    pendingInitializationId_ = 0;
    pendingInitialization_.reset();
}

QCoro::Task<> AnalyticsService::initialize() {
    if (initialized_) co_return;
    const auto alive = alive_.token();
    try {
        // With either plugin missing the attempt ends normally but initialized_ stays false, so
        // run drops its actions.
        if (!dependencies_.cloudCore || !dependencies_.analytics) co_return;
        // Local owners keep both plugins in existence across the waits below, even if the service
        // and its dependencies are destroyed meanwhile.
        std::shared_ptr<PlatformService> cloudCore = dependencies_.cloudCore;
        std::shared_ptr<PlatformService> analytics = dependencies_.analytics;
        auto listing = cloudCore->call("apps");
        const EncodableValue apps = co_await std::move(listing);
        if (!alive) co_return;
        const EncodableList* names = apps.asList();
        // An answer that is not a list is treated like an empty one: the default app is created.
        if (!names || names->empty()) {
            auto creating = cloudCore->call("initializeApp", EncodableMap{{"name", kDefaultAppName},
                                                                          {"options", cloudAppOptions()}});
            co_await std::move(creating);
            if (!alive) co_return;
        }
        auto enabling = analytics->call("setAnalyticsCollectionEnabled", EncodableMap{{"enabled", true}});
        co_await std::move(enabling);
        if (!alive) co_return;
        // The observer can outlive the service, as navigatorObservers hands out shared ownership
        // of it. Its callback therefore carries its own token and checks it before touching this.
        routeObserver_ = std::make_shared<AnalyticsRouteObserver>([this, token = alive_.token()](const std::string& name) {
            if (!token) return;
            auto sending = run([name](PlatformService& service) -> QCoro::Task<> {
                auto call = service.call("logEvent", EncodableMap{{"name", "screen_view"},
                                                                  {"parameters", EncodableMap{{"screen_name", name}}}});
                co_await std::move(call);
            });
            // Screen views are never awaited.
            spawn(std::move(sending), "AnalyticsService.screenView");
        });
        // Set after the awaited set-up calls: a failure in one of them leaves it false, and the
        // next call goes through the whole sequence again.
        initialized_ = true;
    } catch (...) {
        // Missing analytics is not an error anyone needs to hear about.
        co_return;
    }
    // The app-open event; its failure leaves the service initialised.
    auto opening = settle(sendEvent("app_open", {{"platform", "macos"}}));
    co_await std::move(opening);
}

QCoro::Task<> AnalyticsService::run(std::function<QCoro::Task<>(PlatformService& analytics)> action) {
    const auto alive = alive_.token();
    auto initializing = ensureInitialized();
    co_await std::move(initializing);
    // A failed initialisation does not throw here, so the flag decides: the action is dropped, not
    // queued for a later attempt.
    if (!alive || !initialized_ || !dependencies_.analytics) co_return;
    std::shared_ptr<PlatformService> analytics = dependencies_.analytics;
    auto acting = settle([action = std::move(action), analytics]() -> QCoro::Task<> {
        auto task = action(*analytics);
        co_await std::move(task);
    });
    co_await std::move(acting);
}

// Does not check initialized_ and lets failures through; initialize and run wrap it in settle.
QCoro::Task<> AnalyticsService::sendEvent(std::string name, AnalyticsParameters parameters) {
    std::shared_ptr<PlatformService> analytics = dependencies_.analytics;
    if (!analytics) co_return;
    // On a "prod" build logLogin("email_otp") sends stage "prod" followed by method "email_otp".
    EncodableMap values{{"stage", stage_}};
    for (auto& [key, value] : parameters) values.set(key, value);
    auto call = analytics->call("logEvent", EncodableMap{{"name", std::move(name)}, {"parameters", std::move(values)}});
    co_await std::move(call);
}

QCoro::Task<> AnalyticsService::logEvent(std::string name, AnalyticsParameters parameters) {
    // The plugin argument is ignored because sendEvent takes the same one from dependencies_.
    // Using this is allowed here since run checks that the service is alive before it gets to the
    // action.
    auto running = run([this, name = std::move(name), parameters = std::move(parameters)](PlatformService&) {
        return sendEvent(name, parameters);
    });
    co_await std::move(running);
}

QCoro::Task<> AnalyticsService::logLogin(std::string method) {
    auto logging = logEvent("login", {{"method", std::move(method)}});
    co_await std::move(logging);
}

QCoro::Task<> AnalyticsService::logLogout() {
    auto logging = logEvent("logout");
    co_await std::move(logging);
}

QCoro::Task<> AnalyticsService::setUserId(std::optional<std::string> userId) {
    // Stays null unless a non-blank id is given, so "  " has the same effect as clearUserId.
    EncodableValue id;
    if (userId) {
        std::string value = trimmed(*userId);
        if (!value.empty()) id = EncodableValue(std::move(value));
    }
    auto running = run([id](PlatformService& analytics) -> QCoro::Task<> {
        auto call = analytics.call("setUserId", EncodableMap{{"userId", id}});
        co_await std::move(call);
    });
    co_await std::move(running);
}

QCoro::Task<> AnalyticsService::clearUserId() {
    auto clearing = setUserId(std::nullopt);
    co_await std::move(clearing);
}

std::vector<std::shared_ptr<AnalyticsRouteObserver>> AnalyticsService::navigatorObservers() const {
    if (!routeObserver_) return {};
    return {routeObserver_};
}

}  // namespace zelvo
