/*
 * Follows log lines and uncaught errors from the call that raises them to the LogCapture that
 * records them. A capture collects from its construction to its destruction, and an outer capture
 * goes on receiving while an inner one is active. The uncaught-error handler is process-wide, so
 * the test that swaps it puts the earlier one back.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/uncaught_errors.h"

namespace zelvo {
namespace {

TEST(LoggerTest, FailureCarriesErrorTextAndStackLine) {
    LogCapture capture;
    Log::failure("XrayService", "🚨 Start failed:", std::make_exception_ptr(StateError("not ready")), "home_page.cpp:42");
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].tag, "XrayService");
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[0].error, "Bad state: not ready");
    EXPECT_EQ(Log::format(records[0]), "[E] [XrayService] 🚨 Start failed: Bad state: not ready\n📍 Stack trace: home_page.cpp:42");
}

TEST(LoggerTest, CaptureSeesLinesFromOtherThreadsAndStopsWhenDestroyed) {
    auto outer = std::make_unique<LogCapture>();
    {
        LogCapture inner;
        std::thread t([] { Log::info("Worker", "from a worker"); });
        t.join();
        EXPECT_TRUE(inner.contains("from a worker"));
    }
    Log::info("Main", "after inner");
    EXPECT_TRUE(outer->contains("after inner"));
    // Two lines: the worker's, which arrived while inner was capturing as well, and the one from
    // Main. If inner took lines away from outer, the count would be 1.
    EXPECT_EQ(outer->records().size(), 2u);
}

TEST(UncaughtErrorsTest, HandlerGetsTheErrorAndAThrowingHandlerIsContained) {
    std::string seen;
    auto previous = setUncaughtErrorHandler([&](const std::exception_ptr& e, const std::string& context) {
        seen = context + ": " + describe(e).textForm;
        // seen is set before the throw, so the checks below show both that the handler ran and
        // that its exception did not leave reportUncaughtError().
        throw std::runtime_error("handler broke");
    });
    EXPECT_NO_THROW(reportUncaughtError(std::make_exception_ptr(FormatError("x")), "timer"));
    EXPECT_EQ(seen, "timer: FormatException: x");
    // The handler holds a reference to the local seen, so it must not outlive this test. With the
    // earlier handler back, the next report ends up in the log.
    setUncaughtErrorHandler(previous);

    LogCapture capture;
    reportUncaughtError(std::make_exception_ptr(StateError("lost")), "spawned task");
    EXPECT_TRUE(capture.contains("Bad state: lost"));
}

}  // namespace
}  // namespace zelvo
