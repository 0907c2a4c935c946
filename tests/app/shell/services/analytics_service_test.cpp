// The analytics facade over the program's local stand-ins of the analytics plugin and its cloud core:
// one initialisation shared by every caller, the events with their stage, the user id, retries after a
// failed initialisation, and the screen views of pushed pages.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/services/analytics_service.h"
#include "engine/async/shared_future.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/ui/navigator.h"
#include "plugins/local_cloud_core_plugin.h"
#include "plugins/recording_analytics_plugin.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::runTask;

// The cloud core, answering only when the test lets it (or failing while told to).
class GatedCloudCore : public PlatformService {
public:
    std::string kind() const override { return "The cloud-services core"; }
    bool isAvailable() const override { return true; }
    QCoro::Task<EncodableValue> call(std::string method, EncodableValue arguments = {}) override {
        // Counted before the wait and the failure, so a call still held at the gate shows up as
        // well.
        ++calls;
        if (gate) {
            // The future is a local of the coroutine and so lives in its frame while the call is
            // suspended. Once the gate has its value, later calls pass it without waiting.
            SharedFuture<void> open = gate->future();
            co_await open;
        }
        // Thrown inside the coroutine, so the caller meets it on awaiting the task, as with a real
        // plugin failure.
        if (failing) throw PlatformError("unavailable", "no cloud core");
        auto answer = core.call(std::move(method), std::move(arguments));
        co_return co_await std::move(answer);
    }

    // Open to the tests, which read its apps or call it directly, past the gate and the counter.
    LocalCloudCorePlugin core;
    std::optional<Completer<void>> gate;
    bool failing = false;
    int calls = 0;
};

// An event as "name stage=prod key=value ...", parameters in the order they were sent.
std::vector<std::string> eventsOf(const RecordingAnalyticsPlugin& analytics) {
    std::vector<std::string> out;
    for (const auto& event : analytics.events()) {
        std::string line = event.name;
        // Keys must be strings, as they are dereferenced unchecked; a value that is no string is
        // written with debugText(). "login" with stage "dev" and method "email_otp" becomes "login
        // stage=dev method=email_otp", and since whole lines are compared, the order of parameters
        // is tested too.
        for (const auto& [key, value] : event.parameters)
            line += " " + *key.asString() + "=" + (value.asString() ? *value.asString() : value.debugText());
        out.push_back(line);
    }
    return out;
}

class AnalyticsServiceTest : public ::testing::Test {
protected:
    // Both plugins are shared with the service, so a test can go on steering and reading them
    // after handing them over.
    std::unique_ptr<AnalyticsService> make(std::string environment = "production") {
        return std::make_unique<AnalyticsService>(AnalyticsDependencies{cloudCore, analytics, std::move(environment)});
    }

    std::shared_ptr<GatedCloudCore> cloudCore = std::make_shared<GatedCloudCore>();
    std::shared_ptr<RecordingAnalyticsPlugin> analytics = std::make_shared<RecordingAnalyticsPlugin>();
};

// Blanks and case are ignored, and just "development" and "dev" give dev here. An unknown name
// such as "staging", or an empty one, counts as prod.
TEST_F(AnalyticsServiceTest, StageComesFromTheEnvironmentName) {
    for (const auto& [environment, stage] : std::vector<std::pair<std::string, std::string>>{
             {"production", "prod"}, {" Development ", "dev"}, {"dev", "dev"}, {"PROD", "prod"}, {"staging", "prod"},
             {"", "prod"}})
        EXPECT_EQ(analyticsStage(environment), stage) << environment;
}

TEST_F(AnalyticsServiceTest, EventsAskedDuringTheInitialisationFollowItInOrder) {
    // The gate has to be in place before the first call, or the initialisation would run straight
    // through and nothing would be left waiting.
    cloudCore->gate.emplace();
    auto service = make("development");
    spawn(service->logLogin("email_otp"), "test");
    // The caller names plan before stage, yet stage is expected first: the service puts its own
    // stage in front and the caller's value replaces it there.
    spawn(service->logEvent("paywall", {{"plan", "standard-30"}, {"stage", "beta"}}), "test");
    spawn(service->setUserId("  user-7 "), "test");
    auto starting = service->ensureInitialized();
    // Lets the spawned calls run as far as they can. Without it, the empty event list would prove
    // nothing.
    drainEvents();
    EXPECT_TRUE(analytics->events().empty());
    EXPECT_EQ(cloudCore->calls, 1) << "one initialisation for every caller";

    cloudCore->gate->setValue();
    runTask(std::move(starting));
    // The spawned calls are awaited by nobody, so they need another turn of the loop after the
    // initialisation has ended.
    drainEvents();
    EXPECT_TRUE(service->isInitialized());
    EXPECT_TRUE(analytics->collectionEnabled());
    EXPECT_EQ(cloudCore->core.apps(), std::vector<std::string>{AnalyticsService::kDefaultAppName});
    // The initialisation sends app_open itself, before the waiting calls go on in the order they
    // were asked.
    EXPECT_EQ(eventsOf(*analytics), (std::vector<std::string>{
                                        "app_open stage=dev platform=macos",
                                        "login stage=dev method=email_otp",
                                        "paywall stage=beta plan=standard-30",  // the caller's stage wins, in place
                                    }));
    EXPECT_EQ(analytics->userId(), "user-7");

    // Once initialised, nothing is initialised again.
    runTask(service->logLogout());
    EXPECT_EQ(eventsOf(*analytics).back(), "logout stage=dev");
    EXPECT_EQ(std::count_if(analytics->events().begin(), analytics->events().end(),
                            [](const auto& e) { return e.name == "app_open"; }),
              1);
}

TEST_F(AnalyticsServiceTest, AnExistingCloudAppIsKept) {
    // Goes to the core directly, so the app is there before the service makes its first call.
    runTask(cloudCore->core.call("initializeApp", EncodableMap{{"name", AnalyticsService::kDefaultAppName}}));
    auto service = make();
    runTask(service->ensureInitialized());
    EXPECT_TRUE(service->isInitialized()) << "a second app of the same name would have been refused";
    EXPECT_EQ(cloudCore->core.apps().size(), 1u);
}

TEST_F(AnalyticsServiceTest, AFailedInitialisationDropsEventsQuietlyAndTheNextCallTriesAgain) {
    cloudCore->failing = true;
    auto service = make();
    runTask(service->ensureInitialized());  // never fails towards its caller
    // This call tries to initialise again, fails again and drops its event. Nothing is queued:
    // after the recovery below just one login is recorded.
    runTask(service->logLogin("seed_phrase"));
    EXPECT_FALSE(service->isInitialized());
    EXPECT_TRUE(analytics->events().empty());
    // Observers exist only after a successful initialisation, so they have to be asked for
    // afterwards.
    EXPECT_TRUE(service->navigatorObservers().empty());

    cloudCore->failing = false;
    runTask(service->logLogin("seed_phrase"));
    EXPECT_TRUE(service->isInitialized());
    EXPECT_EQ(eventsOf(*analytics),
              (std::vector<std::string>{"app_open stage=prod platform=macos", "login stage=prod method=seed_phrase"}));
}

TEST_F(AnalyticsServiceTest, UserIdIsTrimmedAndBlankClearsIt) {
    auto service = make();
    // No ensureInitialized() before it: setting the user id brings the initialisation about by
    // itself.
    runTask(service->setUserId(" 42 "));
    EXPECT_EQ(analytics->userId(), "42");
    runTask(service->setUserId("   "));
    EXPECT_EQ(analytics->userId(), std::nullopt);
    // A fresh id first, so that clearUserId() has something to clear.
    runTask(service->setUserId("43"));
    runTask(service->clearUserId());
    EXPECT_EQ(analytics->userId(), std::nullopt);
}

TEST_F(AnalyticsServiceTest, NamedPagesPushedOnANavigatorAreReportedAsScreenViews) {
    auto service = make();
    runTask(service->ensureInitialized());
    // An ASSERT, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(service->navigatorObservers().size(), 1u);
    Navigator navigator(new QWidget);
    service->navigatorObservers().front()->attach(navigator);

    auto* named = new QWidget;
    // The screen name comes from a dynamic property, routeName or else routeArguments, and is
    // trimmed. The third page has neither and is not reported.
    named->setProperty("routeName", "  profile ");
    auto* byArguments = new QWidget;
    byArguments->setProperty("routeArguments", " settings ");
    auto* unnamed = new QWidget;
    for (QWidget* page : {named, byArguments, unnamed}) navigator.push(page);
    // The pushes report profile and settings. The first pop uncovers settings, the second profile
    // and the third the root, which makes four views.
    navigator.pop();  // back to "settings": shown again, reported again
    navigator.pop();
    navigator.pop();  // the root page is no screen of its own
    // Views are sent without anyone awaiting them, so the loop has to run before they are read.
    drainEvents();
    std::vector<std::string> views;
    for (const auto& line : eventsOf(*analytics))
        if (line.rfind("screen_view", 0) == 0) views.push_back(line);
    EXPECT_EQ(views, (std::vector<std::string>{"screen_view screen_name=profile", "screen_view screen_name=settings",
                                               "screen_view screen_name=settings", "screen_view screen_name=profile"}));
}

}  // namespace
}  // namespace zelvo
