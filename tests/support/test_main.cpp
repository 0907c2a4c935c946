// gtest's main with one QApplication for the whole test program, so that widgets, timers, sockets
// and queued deliveries work in every test. After every test the process-wide services and the
// installed AppContext and system services are cleared and the layout direction is reset, so no test
// sees what an earlier one left behind.
#include <QApplication>
#include <QGuiApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/core/singleton.h"
#include "macos/system/services/system_services.h"

namespace {

class ProcessStateReset : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo&) override {
        // The services first: they may still hold parts of the context.
        zelvo::Singletons::resetAll();
        zelvo::AppContext::uninstall();
        zelvo::system::SystemServices::uninstall();
        // A test in Arabic turns the whole application right to left; the next one starts left to right.
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Anything a test writes to the user's standard folders goes to a test folder instead.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    if (qEnvironmentVariableIsSet("ZELVO_TEST_QUIET_LOG")) zelvo::Log::setConsoleEnabled(false);
    return RUN_ALL_TESTS();
}
