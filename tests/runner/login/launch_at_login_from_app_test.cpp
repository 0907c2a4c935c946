// App's launch-at-login service against the program's real channel handler and a fake login item.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/services/launch_at_startup.h"
#include "engine/channels/engine_messenger.h"
#include "engine/core/errors.h"
#include "macos/Runner/login/launch_at_startup_channel.h"
#include "testing/system_fakes/fake_login_item_service.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;
using system::LoginItemStatus;

// Exercises the launch-at-login service end to end: a call on the app side crosses the messenger
// to the channel handler, which reads or changes a fake login item, and the reply travels back.
// The base fixture installs the program's own handler, and the derived one puts a recording
// wrapper in its place on the same channel. One group of tests counts what reached the login item,
// the other which methods crossed the channel. The service has to be set up before it can change
// anything.
class LaunchAtStartupAppTest : public ::testing::Test {
protected:
    void SetUp() override { LaunchAtStartupChannel::setup(messenger.hostSide(), loginItem); }

    // Declared before the service, whose initializer already asks this object for its app side.
    EngineMessenger messenger;
    std::shared_ptr<system::FakeLoginItemService> loginItem = std::make_shared<system::FakeLoginItemService>();
    LaunchAtStartup service{messenger.appSide()};
};

TEST_F(LaunchAtStartupAppTest, SetUpSendsNothingAndChangesOnlyWhatDiffers) {
    service.setup("Zelvo VPN", "/opt/zelvo/zelvo-vpn");
    // Setting the service up stays local: not even a state query reaches the login item.
    EXPECT_EQ(loginItem->statusReads, 0);

    EXPECT_FALSE(runTask(service.isEnabled()));
    runTask(service.enable());
    EXPECT_EQ(loginItem->registerCalls, 1);
    EXPECT_TRUE(runTask(service.isEnabled()));
    runTask(service.enable());  // already on: nothing more reaches the system
    EXPECT_EQ(loginItem->registerCalls, 1);

    runTask(service.disable());
    EXPECT_EQ(loginItem->unregisterCalls, 1);
    EXPECT_FALSE(runTask(service.isEnabled()));
}

TEST_F(LaunchAtStartupAppTest, SystemFailureReachesTheCallerAndUseBeforeSetUpIsRefused) {
    // The channel handler is already installed here, so the refusal comes from the missing service
    // set-up alone.
    EXPECT_THROW(runTask(service.enable()), StateError);
    service.setup("Zelvo VPN", "/opt/zelvo/zelvo-vpn");
    loginItem->failure = "Operation not permitted";
    try {
        runTask(service.enable());
        FAIL() << "expected the channel error";
    } catch (const MethodChannelError& e) {
        EXPECT_EQ(e.code(), "login_item_failed");
        EXPECT_EQ(e.message(), "Operation not permitted");
    }
    // The failure text is still set, yet the state can be read: it blocks the change, not the
    // query.
    EXPECT_FALSE(runTask(service.isEnabled()));
}

// The program's handler with every call it gets written down; `stateAnswer`, when set, replaces its
// answer to the state question.
class LaunchAtStartupCallsTest : public LaunchAtStartupAppTest {
protected:
    // Replaces the base set-up without calling it, so this handler is the one that answers on the
    // channel.
    void SetUp() override {
        MethodChannel channel(LaunchAtStartupChannel::kChannelName, messenger.hostSide());
        channel.setMethodCallHandler([this](const MethodCall& call, std::shared_ptr<MethodResult> result) {
            // Recorded before anything is answered, so calls that get a substituted answer count
            // too.
            methods.push_back(call.method);
            if (stateAnswer && call.method == contracts::launch_at_login::method::kIsEnabled) {
                result->success(*stateAnswer);
                return;
            }
            LaunchAtStartupChannel::handle(*loginItem, call, *result);
        });
        service.setup("Zelvo VPN", "/opt/zelvo/zelvo-vpn");
    }

    std::vector<std::string> methods;
    // An engaged optional holding a null value means "answer null", which differs from an empty
    // optional, where the real handler answers.
    std::optional<EncodableValue> stateAnswer;
};

TEST_F(LaunchAtStartupCallsTest, AChangeIsSentOnlyWhenTheStateDiffers) {
    const std::vector<std::string> askOnly = {"launchAtStartupIsEnabled"};
    const std::vector<std::string> askAndChange = {"launchAtStartupIsEnabled", "launchAtStartupSetEnabled"};
    runTask(service.disable());
    EXPECT_EQ(methods, askOnly);
    methods.clear();
    runTask(service.enable());
    EXPECT_EQ(methods, askAndChange);
    methods.clear();
    runTask(service.enable());
    EXPECT_EQ(methods, askOnly);
    methods.clear();
    runTask(service.disable());
    EXPECT_EQ(methods, askAndChange);
}

TEST_F(LaunchAtStartupCallsTest, AStateAnswerThatIsNotABoolIsAFailureAndChangesNothing) {
    // Null, the text "true" and the integer 1 are values a loose conversion could take for a bool.
    for (const EncodableValue& answer : {EncodableValue(), EncodableValue(std::string("true")), EncodableValue(1)}) {
        SCOPED_TRACE(answer.debugText());
        stateAnswer = answer;
        methods.clear();
        EXPECT_THROW(runTask(service.isEnabled()), FormatError);
        EXPECT_THROW(runTask(service.enable()), FormatError);
        EXPECT_THROW(runTask(service.disable()), FormatError);
        // Both directions are needed: an answer read as false would make enable send a change, and
        // one read as true would make disable send it.
        EXPECT_EQ(std::count(methods.begin(), methods.end(), "launchAtStartupSetEnabled"), 0);
    }
}

}  // namespace
}  // namespace zelvo
