#include <gtest/gtest.h>

#include "plugins/desktop_url_opener.h"
#include "plugins/qt_process_runner.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {
using zelvo::testing::runTask;
using namespace std::chrono_literals;

TEST(ProcessRunnerTest, CapturesOutputPassesArgumentsVerbatimAndKillsAtTimeout) {
    QtProcessRunner runner;
    // An argument with shell characters reaches the program unchanged: there is no shell.
    auto echo = runTask(runner.run("echo", {"a;b", "$(id)"}, 5s));
    EXPECT_TRUE(echo.started);
    EXPECT_EQ(echo.exitCode, 0);
    EXPECT_EQ(echo.standardOutput, "a;b $(id)\n");

    auto failing = runTask(runner.run("sh", {"-c", "echo oops >&2; exit 3"}, 5s));
    EXPECT_EQ(failing.exitCode, 3);
    EXPECT_EQ(failing.standardError, "oops\n");

    auto missing = runTask(runner.run("/nonexistent/program", {}, 5s));
    EXPECT_FALSE(missing.started);

    auto slow = runTask(runner.run("sleep", {"10"}, 200ms));
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.exitCode, -1);
}

TEST(UrlOpenerTest, OnlyAllowedSchemesAreOpened) {
    DesktopUrlOpener opener;
    EXPECT_TRUE(opener.isAllowed("https://t.me/zelvo"));
    EXPECT_TRUE(opener.isAllowed("HTTPS://example.org"));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "not a url", ""})
        EXPECT_FALSE(opener.isAllowed(url)) << url;
    EXPECT_FALSE(runTask(opener.open("file:///etc/passwd")));
}

}  // namespace
}  // namespace zelvo
