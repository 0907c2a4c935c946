// The stand-ins for services this machine lacks, and the small Qt-backed plugins.
#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "plugins/directories_plugin.h"
#include "plugins/screens_plugin.h"
#include "plugins/stand_in_plugin.h"
#include "plugins/time_zone_plugin.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::runTask;

TEST(StandInPluginTest, RefusesEveryCallAsUnavailableUntilATestScriptsIt) {
    StandInPlugin google("Google sign-in");
    EXPECT_FALSE(google.isAvailable());
    try {
        runTask(google.call("signIn"));
        ADD_FAILURE() << "a stand-in answered";
    } catch (const PlatformError& e) {
        EXPECT_EQ(e.code(), "unavailable");
        EXPECT_EQ(e.message(), "Google sign-in is not available on this machine");
    }

    google.setAvailable(true);
    google.script("signIn", [](const EncodableValue& arguments) {
        return EncodableValue(EncodableMap{{"idToken", "scripted"}, {"nonce", arguments}});
    });
    google.script("signOut", [](const EncodableValue&) -> EncodableValue { throw PlatformError("cancelled", "no"); });
    const EncodableValue answer = runTask(google.call("signIn", "n-1"));
    EXPECT_EQ(*answer.get("idToken")->asString(), "scripted");
    EXPECT_EQ(*answer.get("nonce")->asString(), "n-1");
    EXPECT_THROW(runTask(google.call("signOut")), PlatformError);
    EXPECT_THROW(runTask(google.call("disconnect")), PlatformError);
    EXPECT_EQ(google.calls(), (std::vector<std::string>{"signIn", "signIn", "signOut", "disconnect"}));
}

TEST(QtBackedPluginsTest, AnswerFromTheSystem) {
    EXPECT_FALSE(TimeZonePlugin().localTimeZoneName().empty());
    EXPECT_FALSE(DirectoriesPlugin().temporaryDirectory().empty());
    const auto screens = ScreensPlugin().screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(screens.front().primary);
    EXPECT_GT(screens.front().frame.width(), 0);
}

}  // namespace
}  // namespace zelvo
