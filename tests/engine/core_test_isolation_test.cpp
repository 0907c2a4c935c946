// The test main clears the process-wide services and the installed AppContext after every test. The
// two cases run in this order in one test program; the second must see nothing the first left.
#include <gtest/gtest.h>

#include "engine/core/app_context.h"
#include "engine/core/singleton.h"

namespace zelvo {
namespace {

class LeftBehindService : public Singleton<LeftBehindService> {
public:
    static std::unique_ptr<LeftBehindService> createDefault(AppContext&) { return std::make_unique<LeftBehindService>(); }
};

TEST(TestIsolationTest, AFirstTestLeavesAContextAndAServiceBehind) {
    AppContext::install(std::make_shared<AppContext>());
    LeftBehindService::instance();
    EXPECT_TRUE(LeftBehindService::hasInstance());
}

TEST(TestIsolationTest, TheNextTestFindsNeither) {
    EXPECT_FALSE(AppContext::isInstalled());
    EXPECT_FALSE(LeftBehindService::hasInstance());
}

}  // namespace
}  // namespace zelvo
