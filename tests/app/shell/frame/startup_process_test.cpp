// The real program, started offscreen: App's start-up lines come in their order.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

TEST(StartupProcessTest, ProgramLogsTheStartUpLinesInOrder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home.path());
    env.insert("TMPDIR", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QString output;
    QObject::connect(&program, &QProcess::readyRead, [&] { output += QString::fromUtf8(program.readAll()); });
    program.start(QCoreApplication::applicationDirPath() + "/zelvo-vpn");
    ASSERT_TRUE(program.waitForStarted(5000));

    const bool started = testing::spinUntil(
        [&] { return output.contains("✅ Window shown successfully") || program.state() == QProcess::NotRunning; },
        std::chrono::seconds(20));
    // Showing the window did not end the program. (What closing the window does is checked inside a
    // running event loop by the window's own start-up and reopen tests.)
    EXPECT_EQ(program.state(), QProcess::Running);
    program.kill();
    program.waitForFinished(5000);
    ASSERT_TRUE(started) << output.toStdString();

    const std::vector<std::vector<const char*>> orders = {
        {"🚀 Starting Zelvo VPN...", "✅ UI binding initialized", "🪟 Initializing window manager...",
         "✅ Settings preloaded before app run", "✅ Google Analytics initialized when supported", "🎯 Starting app...",
         "🎯 ZelvoVpnApp initState started", "✅ Settings already preloaded", "✅ Window initialization started",
         "✅ Connection status listener started", "✅ ZelvoVpnApp initState completed"},
        // The ready callback runs beside the rest of the start-up.
        {"🪟 Initializing window manager...", "🪟 Window ready, showing...", "✅ Window shown successfully"},
    };
    for (const auto& order : orders) {
        qsizetype from = 0;
        for (const char* line : order) {
            const qsizetype at = output.indexOf(QString::fromUtf8(line), from);
            EXPECT_GE(at, 0) << "missing or out of order: " << line << "\n" << output.toStdString();
            if (at >= 0) from = at + 1;
        }
    }
    EXPECT_FALSE(output.contains("🚨")) << output.toStdString();
}

}  // namespace
}  // namespace zelvo
