// The built program, started as a real process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

class ProgramProcessTest : public ::testing::Test {
protected:
    void start(const QProcessEnvironment& environment) {
        process.setProgram(QCoreApplication::applicationDirPath() + "/zelvo-vpn");
        process.setProcessEnvironment(environment);
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    // A private runtime folder: the program's single-instance socket never meets a real one.
    QProcessEnvironment offscreen() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", runtimeDir.path());
        environment.insert("TMPDIR", runtimeDir.path());  // what it writes there stays with this test
        environment.remove("ZELVO_SETTINGS_FILE");
        return environment;
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QTemporaryDir runtimeDir;
    QProcess process;
};

// Reads a process's standard error as it comes, until `fragment` shows up.
bool waitForError(QProcess& process, QString& collected, const QString& fragment, int timeoutMs = 15000) {
    return testing::spinUntil(
        [&] {
            collected += QString::fromUtf8(process.readAllStandardError());
            return collected.contains(fragment);
        },
        std::chrono::milliseconds(timeoutMs));
}

TEST_F(ProgramProcessTest, StartsLoadsAppAndKeepsRunningUntilTerminated) {
    start(offscreen());
    // Wait for the start-up lines rather than a fixed time: a loaded machine starts slower.
    QString errors;
    ASSERT_TRUE(waitForError(process, errors, "applicationDidFinishLaunching called")) << errors.toStdString();
    ASSERT_TRUE(waitForError(process, errors, "App loaded from")) << errors.toStdString();
    ASSERT_EQ(process.state(), QProcess::Running) << "ended early: " << errors.toStdString();
    // Still running a moment later, with no failure logged.
    EXPECT_FALSE(process.waitForFinished(500));
    errors += QString::fromUtf8(process.readAllStandardError());
    EXPECT_FALSE(errors.contains("[E]")) << errors.toStdString();
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(5000));
}

TEST_F(ProgramProcessTest, ABadSettingsFileEndsTheProgramWithAClearError) {
    QProcessEnvironment environment = offscreen();
    environment.insert("ZELVO_SETTINGS_FILE", "/nonexistent/zelvo.ini");
    start(environment);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains("Start-up failed: FormatException: settings file not found: /nonexistent/zelvo.ini"))
        << errors.toStdString();
    // One error line: App's refusal with its reason, not the program's echo of it as well.
    EXPECT_EQ(errors.count("[E]"), 1) << errors.toStdString();
    EXPECT_FALSE(errors.contains("returned no root view")) << errors.toStdString();
}

TEST_F(ProgramProcessTest, ASecondLaunchAsksTheRunningProgramToShowItsWindowAndEnds) {
    QProcessEnvironment environment = offscreen();
    start(environment);
    QString first;
    ASSERT_TRUE(waitForError(process, first, "applicationDidFinishLaunching called")) << first.toStdString();

    QProcess second;
    second.setProgram(process.program());
    second.setProcessEnvironment(environment);
    second.start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    const QString secondErrors = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(secondErrors.contains("already running")) << secondErrors.toStdString();
    EXPECT_FALSE(secondErrors.contains("App loaded")) << "the second launch must not start App";

    EXPECT_TRUE(waitForError(process, first, "Another launch asked to show the window")) << first.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running);
}

TEST_F(ProgramProcessTest, LaunchesAtTheSameInstantLeaveExactlyOneRunning) {
    const QProcessEnvironment environment = offscreen();
    constexpr int kLaunches = 4;
    std::vector<std::unique_ptr<QProcess>> launches;
    for (int i = 0; i < kLaunches; ++i) {
        launches.push_back(std::make_unique<QProcess>());
        launches.back()->setProgram(QCoreApplication::applicationDirPath() + "/zelvo-vpn");
        launches.back()->setProcessEnvironment(environment);
    }
    for (auto& launch : launches) launch->start();
    auto finished = [&] {
        int n = 0;
        for (auto& launch : launches) n += launch->state() == QProcess::NotRunning;
        return n;
    };
    // All but one end; the last keeps running (give it a moment to prove it).
    testing::spinUntil([&] { return finished() >= kLaunches - 1; }, std::chrono::seconds(20));
    testing::spinUntil([&] { return finished() == kLaunches; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(finished(), kLaunches - 1);
    QProcess* running = nullptr;
    for (auto& launch : launches) {
        if (launch->state() != QProcess::NotRunning) {
            running = launch.get();
            continue;
        }
        EXPECT_EQ(launch->exitCode(), 0);
        const QString errors = QString::fromUtf8(launch->readAllStandardError());
        EXPECT_TRUE(errors.contains("already running")) << errors.toStdString();
    }
    // The one left still serves later launches: a fifth one is handed over and ends.
    ASSERT_NE(running, nullptr);
    QProcess later;
    later.setProgram(QCoreApplication::applicationDirPath() + "/zelvo-vpn");
    later.setProcessEnvironment(environment);
    later.start();
    ASSERT_TRUE(later.waitForFinished(15000));
    EXPECT_EQ(later.exitCode(), 0);
    QString errors;
    EXPECT_TRUE(waitForError(*running, errors, "Another launch asked to show the window")) << errors.toStdString();
    for (auto& launch : launches)
        if (launch->state() != QProcess::NotRunning) {
            launch->kill();
            launch->waitForFinished(5000);
        }
}

// Run by the test below inside the X server: grabs the screen into $ZELVO_SCREENSHOT_FILE.
TEST(ProgramScreenshot, Helper) {
    const QString file = qEnvironmentVariable("ZELVO_SCREENSHOT_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "only run inside the X server by UnderXvfb";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->grabWindow(0).save(file, "PNG"));
}

TEST_F(ProgramProcessTest, UnderXvfbWithoutATrayHostTheProgramStartsAndLogsTheDegradedTray) {
    QProcess xvfb;
    xvfb.setProgram("Xvfb");
    xvfb.setArguments({"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    xvfb.start();
    if (!xvfb.waitForStarted(5000)) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(testing::spinUntil([&] { return xvfb.canReadLine(); }, std::chrono::seconds(10)));
    const QString display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

    QProcessEnvironment environment = offscreen();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display);
    // No session bus: the secure store would otherwise open the keyring's own prompt on this X
    // server, over the window being checked.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtimeDir.filePath("no-bus"));
    start(environment);
    QString errors;
    EXPECT_TRUE(waitForError(process, errors, "No system tray on this desktop")) << errors.toStdString();
    ASSERT_TRUE(waitForError(process, errors, "Window shown successfully")) << errors.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << errors.toStdString();

    // Each grab goes to this test's own folder (parallel runs must not share a file); the last
    // one is kept beside the binary for a look.
    QTemporaryDir grabs;
    ASSERT_TRUE(grabs.isValid());
    const QString file = grabs.filePath("zelvo-vpn-xvfb.png");
    // The first paint may come a while after the show on a loaded machine: grab until the window
    // is drawn (some pixel differs from the bare black root window), or give up.
    auto drawnPixels = [](const QImage& shot) {
        qsizetype drawn = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4) drawn += (shot.pixel(x, y) & 0xffffff) != 0;
        return drawn;
    };
    QElapsedTimer waited;
    waited.start();
    qsizetype drawn = 0;
    while (drawn == 0 && waited.elapsed() < 30000) {
        QFile::remove(file);
        QProcess helper;
        QProcessEnvironment helperEnvironment = environment;
        helperEnvironment.insert("ZELVO_SCREENSHOT_FILE", file);
        helper.setProcessEnvironment(helperEnvironment);
        helper.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProgramScreenshot.Helper"});
        ASSERT_TRUE(helper.waitForFinished(20000));
        ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardOutput().toStdString();
        const QImage shot(file);
        ASSERT_FALSE(shot.isNull()) << "no screenshot at " << file.toStdString();
        drawn = drawnPixels(shot);
        if (drawn == 0) testing::spinUntil([] { return false; }, std::chrono::milliseconds(250));
    }
    errors += QString::fromUtf8(process.readAllStandardError());
    EXPECT_GT(drawn, 0) << "the window was never drawn; the program said:\n" << errors.toStdString();
    const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(shots);
    QFile::remove(shots + "/zelvo-vpn-xvfb.png");
    QFile::copy(file, shots + "/zelvo-vpn-xvfb.png");

    process.terminate();
    process.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

}  // namespace
}  // namespace zelvo
