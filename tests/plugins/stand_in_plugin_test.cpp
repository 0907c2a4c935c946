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

TEST(StandInPluginTest, ReportsUnavailableAndRefusesEveryCall) {
    StandInPlugin google("Google sign-in");
    // Calls go through the base-class reference, the way code that knows only PlatformService
    // would make them.
    PlatformService& service = google;
    EXPECT_FALSE(service.isAvailable());
    EXPECT_EQ(service.kind(), "Google sign-in");
    // The empty name is included because the refusal must not depend on which method is asked for.
    for (const char* method : {"signIn", "signOut", ""}) {
        try {
            // A PlatformError ends this iteration in the catch below; a normal return reaches
            // ADD_FAILURE, which is non-fatal, so the remaining names are still tried.
            runTask(service.call(method, EncodableValue("n-1")));
            ADD_FAILURE() << "a stand-in answered " << method;
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), "unavailable");
            EXPECT_EQ(e.message(), "Google sign-in is not available on this machine");
        }
    }
}

// Results vary by machine, so only properties that hold on each one are checked, not exact values.
TEST(QtBackedPluginsTest, AnswerFromTheSystem) {
    EXPECT_FALSE(TimeZonePlugin().localTimeZoneName().empty());
    EXPECT_FALSE(DirectoriesPlugin().temporaryDirectory().empty());
    const auto screens = ScreensPlugin().screens();
    // Must stop the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(screens.empty());
    EXPECT_TRUE(screens.front().primary);
    EXPECT_GT(screens.front().frame.width(), 0);
}

}  // namespace
}  // namespace zelvo
