// gtest's main with one QApplication for the whole test program, so that widgets, timers, sockets
// and queued deliveries work in every test.
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "engine/core/logger.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Anything a test writes to the user's standard folders goes to a test folder instead.
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsSet("ZELVO_TEST_QUIET_LOG")) zelvo::Log::setConsoleEnabled(false);
    return RUN_ALL_TESTS();
}
