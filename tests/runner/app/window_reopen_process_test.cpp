// The real program on a desktop with a window manager and a tray: its window, closed with the title
// bar's close button, comes back showing the page, whether the status-bar menu's "Show window", its
// "Settings" or a second launch brings it back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "tests/runner/app/desktop_session.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::DesktopSession;
using testing::spinUntil;
using namespace std::chrono_literals;

// A page shows far more colours than this; a window nothing reaches shows one.
constexpr int kPageColours = 16;

class WindowReopenProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = DesktopSession::missingTools();
        if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString() << " (scripts/setup-deps)";
        QString error;
        ASSERT_TRUE(desktop.start(error)) << error.toStdString();
        // Every host the program reaches is this machine, where nothing answers.
        QFile settings(desktop.scratch.filePath("zelvo.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[zelvo]\napi_host=localhost\napi_port=9\nip_echo_host=localhost\nip_echo_port=9\n"
                       "tunnel_excluded_hosts=localhost\ntunnel_push_gateway_host=localhost\n");
        settings.close();
        desktop.environment.insert("ZELVO_SETTINGS_FILE", settings.fileName());
    }

    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    bool waitForOutput(const QString& fragment, std::chrono::milliseconds timeout = 60s) {
        return spinUntil(
            [&] {
                output += QString::fromUtf8(program.readAllStandardError());
                output += QString::fromUtf8(program.readAllStandardOutput());
                return output.contains(fragment);
            },
            timeout);
    }

    // The program's main window while it is shown.
    std::optional<DesktopSession::Window> mainWindow() {
        for (const auto& window : desktop.visibleWindows("zelvo-vpn"))
            if (window.geometry.size() == QSize(530, 810)) return window;
        return std::nullopt;
    }

    // Waits until the main window is shown and the page is drawn in it; the colours it showed.
    int waitUntilThePageShows(std::chrono::milliseconds timeout = 60s) {
        int colours = 0;
        spinUntil(
            [&] {
                const auto window = mainWindow();
                if (!window) return false;
                colours = DesktopSession::coloursIn(desktop.grabScreen(), window->geometry);
                return colours >= kPageColours;
            },
            timeout);
        return colours;
    }

    // Clicks the close button at the right end of the window manager's title bar: the rightmost
    // button, found by walking leftwards along the bar until the window goes.
    void closeWithTheTitleBarButton() {
        const auto window = mainWindow();
        ASSERT_TRUE(window) << "no window to close";
        const auto frame = desktop.frameExtents(window->id);
        ASSERT_TRUE(frame && frame->top() > frame->right()) << "the window has no title bar";
        const int bar = frame->top() - frame->right();
        const int y = window->geometry.top() - bar / 2 - 1;
        for (int x = window->geometry.right() - 2; x > window->geometry.right() - 3 * bar; x -= 3) {
            desktop.click({x, y});
            if (spinUntil([&] { return !mainWindow(); }, 3s)) {
                // Closed, not minimised: the window manager holds no icon of it.
                const QString state = desktop.run("xprop", {"-id", window->id, "WM_STATE"});
                EXPECT_FALSE(state.contains("Iconic")) << "minimised instead of closed";
                EXPECT_EQ(program.state(), QProcess::Running) << "closing the window ended the program";
                return;
            }
        }
        FAIL() << "the title bar's close button did not close the window";
    }

    // Opens the status-bar menu and chooses the entry titled `title`.
    void chooseInTheMenu(const QString& title) {
        QRect icon;
        for (const auto& window : desktop.visibleWindows("zelvo-vpn"))
            if (window.geometry.width() <= 64 && window.geometry.height() <= 64) icon = window.geometry;
        ASSERT_TRUE(icon.isValid()) << "no tray icon";
        QProcessEnvironment reference;
        reference.insert("ZELVO_TRAY_MENU_REFERENCE", "en");
        const auto printed = desktop.runHelper("TrayMenuReference.Helper", reference);
        ASSERT_TRUE(printed);
        const auto entry = QRegularExpression("tray-menu-entry (\\d+) (\\d+) " + QRegularExpression::escape(title) + "\\n")
                               .match(*printed);
        ASSERT_TRUE(entry.hasMatch()) << printed->toStdString();
        QRect menu;
        QElapsedTimer waited;
        waited.start();
        // Clicked again while a loaded machine is slow to answer.
        while (!menu.isValid() && waited.elapsed() < 60000) {
            desktop.click(icon.center());
            spinUntil(
                [&] {
                    for (const auto& window : desktop.visibleWindows("zelvo-vpn"))
                        if (window.geometry != icon && window.geometry.size() != QSize(530, 810)) menu = window.geometry;
                    return menu.isValid();
                },
                5s);
        }
        ASSERT_TRUE(menu.isValid()) << "the menu never opened";
        desktop.click(menu.topLeft() + QPoint(entry.captured(1).toInt(), entry.captured(2).toInt()));
    }

    DesktopSession desktop;
    QProcess program;
    QString output;
};

TEST_F(WindowReopenProcessTest, AClosedWindowComesBackShowingThePageFromTheMenuAndFromASecondLaunch) {
    program.setProcessEnvironment(desktop.environment);
    program.start(QCoreApplication::applicationDirPath() + "/zelvo-vpn", {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitForOutput("✅ Native macOS tray initialized successfully")) << output.toStdString();
    ASSERT_GE(waitUntilThePageShows(), kPageColours) << "the first show is not drawn: " << output.toStdString();

    struct Reopen {
        const char* how;
        std::function<void()> bringBack;
    };
    const std::vector<Reopen> reopens = {
        {"the menu's Show window", [&] { chooseInTheMenu("Show window"); }},
        {"the menu's Settings", [&] { chooseInTheMenu("Settings"); }},
        {"a second launch",
         [&] {
             QProcess second;
             second.setProcessEnvironment(desktop.environment);
             second.start(program.program(), {});
             ASSERT_TRUE(second.waitForFinished(30000));
             EXPECT_EQ(second.exitCode(), 0) << QString::fromUtf8(second.readAllStandardError()).toStdString();
         }},
    };
    for (const Reopen& reopen : reopens) {
        SCOPED_TRACE(reopen.how);
        ASSERT_NO_FATAL_FAILURE(closeWithTheTitleBarButton());
        ASSERT_NO_FATAL_FAILURE(reopen.bringBack());
        const int colours = waitUntilThePageShows();
        waitForOutput("", 0ms);
        EXPECT_GE(colours, kPageColours) << "the window came back without the page (" << colours
                                         << " colours); the program said:\n"
                                         << output.toStdString();
        if (colours < kPageColours) break;
    }
    const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(shots);
    desktop.grabScreen().save(shots + "/zelvo-vpn-reopened.png");
}

}  // namespace
}  // namespace zelvo
