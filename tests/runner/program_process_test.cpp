// The built program, started as a real process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace zelvo {
namespace {

// Launches the built executable as a child process and judges it from outside, by its run state,
// exit code and standard error. Each test prepares an environment, starts the process with it and
// then waits, one expecting it to stay alive and the other expecting it to end by itself.
class ProgramProcessTest : public ::testing::Test {
protected:
    void start(const QProcessEnvironment& environment) {
        process.setProgram(QCoreApplication::applicationDirPath() + "/zelvo-vpn");
        process.setProcessEnvironment(environment);
        process.start();
        ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
    }

    static QProcessEnvironment offscreen() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A settings path inherited from the caller's shell would change the start-up; a test that
        // wants one inserts it afterwards.
        environment.remove("ZELVO_SETTINGS_FILE");
        return environment;
    }

    void TearDown() override {
        // A fatal assertion leaves the test body early, so the child may still be running here.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QProcess process;
};

TEST_F(ProgramProcessTest, StartsLoadsAppAndKeepsRunningUntilTerminated) {
    start(offscreen());
    EXPECT_FALSE(process.waitForFinished(1000)) << "ended early: " << process.readAllStandardError().toStdString();
    // The wait above also returns false for a process that has already ended, so the state has to
    // be checked separately.
    ASSERT_EQ(process.state(), QProcess::Running);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains("App loaded from")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("applicationDidFinishLaunching called")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("[E]")) << errors.toStdString();
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(5000));
}

TEST_F(ProgramProcessTest, ABadSettingsFileEndsTheProgramWithAClearError) {
    QProcessEnvironment environment = offscreen();
    environment.insert("ZELVO_SETTINGS_FILE", "/nonexistent/zelvo.ini");
    start(environment);
    ASSERT_TRUE(process.waitForFinished(10000));
    // Tells a deliberate exit with code 1 from a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(errors.contains("Start-up failed: FormatException: settings file not found: /nonexistent/zelvo.ini"))
        << errors.toStdString();
}

}  // namespace
}  // namespace zelvo
