/*
 * Supplies the scripted service and file-dialog behaviour, and fills an application context with
 * fakes. A generic service looks its methods up by name in a script table, while file dialogs take
 * their answers from queues. Filling touches empty slots only, so a test can install its own
 * service first and keep it.
 */
#include "testing/platform_fakes/platform_fakes.h"

#include "engine/core/errors.h"
#include "testing/platform_fakes/fake_in_app_purchases.h"
#include "testing/platform_fakes/fake_push_messaging.h"

namespace zelvo::testing {

QCoro::Task<EncodableValue> FakePlatformService::call(std::string method, EncodableValue arguments) {
    // Logged before the lookup, so calls without a script show up in calls() as well.
    calls_.push_back(method);
    auto it = scripts_.find(method);
    if (it == scripts_.end()) throw PlatformError(kUnavailable, kind_ + " is not available on this machine");
    // A copy: the script may replace itself.
    Script script = it->second;
    co_return script(arguments);
}

namespace {
// Takes the front answer off the queue. A queued nullopt and an empty queue look the same to the
// caller: both read as a cancelled dialog.
std::optional<std::string> next(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

std::optional<std::string> FakeFileDialogs::openFile(const std::string& title, const std::string& nameFilter) const {
    openRequests.push_back({title, {}, nameFilter});
    return next(openAnswers);
}

std::optional<std::string> FakeFileDialogs::saveFile(const std::string& title, const std::string& suggestedName,
                                                     const std::string& nameFilter) const {
    saveRequests.push_back({title, suggestedName, nameFilter});
    return next(saveAnswers);
}

// `context` must not be null. It is changed in place and the same pointer is returned; a second
// call finds the slots filled and changes nothing.
std::shared_ptr<AppContext> withFakePlatform(std::shared_ptr<AppContext> context) {
    const auto service = [](std::shared_ptr<PlatformService>& slot, const char* kind) {
        if (!slot) slot = std::make_shared<FakePlatformService>(kind);
    };
    if (!context->fileDialogs) context->fileDialogs = std::make_shared<FakeFileDialogs>();
    if (!context->directories) context->directories = std::make_shared<FakeDirectories>();
    if (!context->screens) context->screens = std::make_shared<FakeScreens>();
    if (!context->timeZone) context->timeZone = std::make_shared<FakeTimeZone>();
    if (!context->systemTray) context->systemTray = std::make_shared<FakeSystemTray>();
    service(context->analytics, "Usage analytics");
    service(context->cloudCore, "The cloud-services core");
    service(context->pushMessaging, "Push messaging");
    // A slot of its own beside `pushMessaging`: this one holds the typed fake, that one the
    // generic service called by method name.
    if (!context->push) context->push = std::make_shared<FakePushMessaging>();
    service(context->googleSignIn, "Google sign-in");
    service(context->appleSignIn, "Sign in with Apple");
    service(context->storePurchase, "App Store purchase");
    if (!context->inAppPurchases) context->inAppPurchases = std::make_shared<FakeInAppPurchases>();
    service(context->webView, "The web view");
    return context;
}

}  // namespace zelvo::testing
