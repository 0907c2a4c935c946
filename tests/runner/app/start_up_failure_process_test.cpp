// The real program on a desktop with a tray, started with something it must refuse: it tells the user
// in a message box, shows no window and no tray icon beside it, and ends with exit code 1 without
// crashing on its way out.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "tests/runner/app/desktop_session.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::DesktopSession;
using testing::spinUntil;
using namespace std::chrono_literals;

struct RefusedStart {
    const char* name;
    QByteArray settings;                       // the settings file's lines after [zelvo]; "%1" is the home
    std::function<bool(const QString&)> prepare;  // makes what is refused in the home folder
    const char* reason;                        // in the log line
};

TEST(StartUpFailureProcessTest, ARefusedStartUpSaysWhyInABoxAndEndsCleanly) {
    const QString missing = DesktopSession::missingTools();
    if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString() << " (scripts/setup-deps)";
    DesktopSession desktop;
    QString error;
    ASSERT_TRUE(desktop.start(error)) << error.toStdString();
    const QString home = desktop.scratch.path();
    const std::vector<RefusedStart> cases = {
        {"an unknown setting", "unknown_key=1", [](const QString&) { return true; }, "unknown setting"},
        {"a missing trust roots file", "api_trust_roots_file=%1/missing-ca.pem", [](const QString&) { return true; },
         "missing-ca.pem"},
        {"preferences on a named pipe", "",
         [](const QString& home) {
             QDir().mkpath(home + "/config/zelvo-vpn");
             return ::mkfifo((home + "/config/zelvo-vpn/preferences.ini").toLocal8Bit().constData(), 0600) == 0;
         },
         "not a regular file"},
    };
    for (const RefusedStart& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(home + "/config").removeRecursively();
        ASSERT_TRUE(c.prepare(home));
        QFile settings(home + "/zelvo.ini");
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[zelvo]\napi_host=localhost\napi_port=9\nip_echo_host=localhost\nip_echo_port=9\n" +
                       QString::fromUtf8(c.settings).replace("%1", home).toUtf8() + "\n");
        settings.close();
        QProcessEnvironment environment = desktop.environment;
        environment.insert("ZELVO_SETTINGS_FILE", settings.fileName());

        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QCoreApplication::applicationDirPath() + "/zelvo-vpn", {});
        ASSERT_TRUE(program.waitForStarted(10000));
        QString output;
        // The box: the program's one window, titled with its name, neither the main window nor a
        // tray icon, and no tray icon beside it.
        std::optional<DesktopSession::Window> box;
        const bool told = spinUntil(
            [&] {
                output += QString::fromUtf8(program.readAll());
                box.reset();
                bool icon = false;
                for (const auto& window : desktop.visibleWindows("zelvo-vpn")) {
                    if (window.geometry.width() <= 64 && window.geometry.height() <= 64) icon = true;
                    else box = window;
                }
                return (box && !icon) || program.state() == QProcess::NotRunning;
            },
            60s);
        ASSERT_TRUE(told) << output.toStdString();
        EXPECT_TRUE(box) << "nothing told the user: " << output.toStdString();
        if (box) {
            EXPECT_NE(box->geometry.size(), QSize(530, 810)) << "the main window showed";
            EXPECT_EQ(desktop.run("xdotool", {"getwindowname", box->id}).trimmed(), "Zelvo VPN");
            const QImage shot = desktop.grabScreen();
            EXPECT_GT(DesktopSession::coloursIn(shot, box->geometry), 2) << "an empty box";
            const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
            QDir().mkpath(shots);
            shot.copy(box->geometry).save(shots + "/zelvo-vpn-start-up-failed.png");
            // Dismissed, the program ends (the box also closes itself after a while).
            desktop.run("xdotool", {"windowactivate", "--sync", box->id, "key", "Return"});
        }
        const bool ended = program.state() == QProcess::NotRunning || program.waitForFinished(60000);
        output += QString::fromUtf8(program.readAll());
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "crashed on its way out:\n" << output.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << output.toStdString();
        EXPECT_TRUE(output.contains("Start-up failed")) << output.toStdString();
        EXPECT_TRUE(output.contains(c.reason)) << output.toStdString();
        QFile::remove(home + "/config/zelvo-vpn/preferences.ini");
    }
}

}  // namespace
}  // namespace zelvo
