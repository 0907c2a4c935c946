// The program on a virtual X server with a small tray host (trayer): its icon is embedded in the
// tray, a click opens the menu App sent (the eleven entries), and choosing Exit ends the program.
// The pointer is driven with xdotool; the windows are read back with xdotool and screen grabs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include "app/shell/tray/desktop_tray_menu.h"
#include "plugins/qsettings_preference_store.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// Run inside the X server by the test below: prints the size of a menu holding the entries App sends
// while disconnected (in the language $ZELVO_TRAY_MENU_REFERENCE names), and where its last entry
// sits, as the program's menu draws them.
TEST(TrayMenuReference, Helper) {
    if (qEnvironmentVariable("ZELVO_TRAY_MENU_REFERENCE").isEmpty()) GTEST_SKIP() << "only run by the process test";
    const AppLanguage language = qEnvironmentVariable("ZELVO_TRAY_MENU_REFERENCE") == "ar" ? AppLanguage::ar : AppLanguage::en;
    QMenu menu;
    if (language == AppLanguage::ar) menu.setLayoutDirection(Qt::RightToLeft);
    const auto entries = buildDesktopTrayMenu(desktopTrayMenuLabels(language, false, std::nullopt), {false});
    for (const auto& entry : entries) {
        if (entry.type == DesktopTrayMenuEntryType::separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(entry.title));
        action->setEnabled(entry.enabled);
        action->setToolTip(QString::fromStdString(entry.title));
    }
    menu.setToolTipsVisible(true);
    menu.ensurePolished();
    const QSize size = menu.sizeHint();
    const QPoint exit = menu.actionGeometry(menu.actions().last()).center();
    std::printf("tray-menu-reference %d %d %d %d\n", size.width(), size.height(), exit.x(), exit.y());
    // Where each entry sits, for tests that choose another one.
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) {
            const QPoint at = menu.actionGeometry(action).center();
            std::printf("tray-menu-entry %d %d %s\n", at.x(), at.y(), action->text().toUtf8().constData());
        }
    std::fflush(stdout);
}

// Run inside the X server: grabs the whole screen into $ZELVO_SCREENSHOT_FILE.
// Run by the tests below on the virtual display: passes once a tray host owns the tray there.
TEST(TrayHostProbe, Helper) {
    if (qEnvironmentVariable("ZELVO_TRAY_PROBE").isEmpty()) GTEST_SKIP() << "only run by the process test";
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
}

TEST(TrayScreenGrab, Helper) {
    const QString file = qEnvironmentVariable("ZELVO_SCREENSHOT_FILE");
    if (file.isEmpty() || qEnvironmentVariable("ZELVO_TRAY_GRAB").isEmpty()) GTEST_SKIP() << "only run by the process test";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->grabWindow(0).save(file, "PNG"));
}

class StatusBarProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("trayer").isEmpty() ||
            QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs Xvfb, trayer and xdotool (scripts/setup-deps)";
        ASSERT_TRUE(scratch.isValid());
        xvfb.setProgram("Xvfb");
        xvfb.setArguments({"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        xvfb.start();
        ASSERT_TRUE(xvfb.waitForStarted(10000));
        ASSERT_TRUE(testing::spinUntil([&] { return xvfb.canReadLine(); }, std::chrono::seconds(30)));
        display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        // Everything private to this test: no session bus (nothing autostarts a keyring prompt on
        // this display), its own runtime, home and settings folders.
        QDir(scratch.path()).mkpath("runtime");
        QFile::setPermissions(scratch.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch.filePath("no-bus"));
        environment.insert("XDG_RUNTIME_DIR", scratch.filePath("runtime"));
        environment.insert("HOME", scratch.path());
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("TMPDIR", scratch.path());
        environment.remove("LC_ALL");
        environment.remove("ZELVO_SETTINGS_FILE");

        trayHost.setProcessEnvironment(environment);
        trayHost.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                                  "--SetDockType", "true", "--transparent", "false"});
        ASSERT_TRUE(trayHost.waitForStarted(10000));
        // On a loaded machine the host takes a while to claim the tray; a program started before
        // that would rightly find no tray.
        QProcessEnvironment probe;
        probe.insert("ZELVO_TRAY_PROBE", "1");
        ASSERT_TRUE(testing::spinUntil(
            [&] {
                QProcess helper;
                QProcessEnvironment env = environment;
                for (const QString& key : probe.keys()) env.insert(key, probe.value(key));
                helper.setProcessEnvironment(env);
                helper.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TrayHostProbe.Helper"});
                return helper.waitForFinished(30000) && helper.exitStatus() == QProcess::NormalExit &&
                       helper.exitCode() == 0;
            },
            std::chrono::seconds(60)))
            << "the tray host never claimed the tray";
    }

    void TearDown() override {
        for (QProcess* p : {&program, &trayHost, &xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Runs a short tool on the display; its standard output.
    QString run(const QString& tool, const QStringList& arguments, QProcessEnvironment extra = {}) {
        QProcess process;
        QProcessEnvironment env = environment;
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        process.setProcessEnvironment(env);
        process.start(tool, arguments);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The program's visible windows on the display, in screen coordinates.
    std::vector<QRect> programWindows() {
        std::vector<QRect> windows;
        const QStringList ids = run("xdotool", {"search", "--onlyvisible", "--class", "zelvo-vpn"}).split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression shell("X=(-?\\d+)\\s+Y=(-?\\d+)\\s+WIDTH=(\\d+)\\s+HEIGHT=(\\d+)");
        for (const QString& id : ids) {
            const auto match = shell.match(run("xdotool", {"getwindowgeometry", "--shell", id.trimmed()}).simplified());
            if (match.hasMatch())
                windows.emplace_back(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                                     match.captured(4).toInt());
        }
        return windows;
    }

    // Reads the program's standard error and output as they come, until `fragment` shows up in either.
    bool waitForOutput(const QString& fragment, int timeoutMs = 60000) {
        return testing::spinUntil(
            [&] {
                output += QString::fromUtf8(program.readAllStandardError());
                output += QString::fromUtf8(program.readAllStandardOutput());
                return output.contains(fragment);
            },
            std::chrono::milliseconds(timeoutMs));
    }

    QImage grabScreen() {
        const QString file = scratch.filePath("screen.png");
        QFile::remove(file);
        QProcessEnvironment extra;
        extra.insert("ZELVO_SCREENSHOT_FILE", file);
        extra.insert("ZELVO_TRAY_GRAB", "1");
        run(QCoreApplication::applicationFilePath(), {"--gtest_filter=TrayScreenGrab.Helper"}, extra);
        return QImage(file);
    }

    QTemporaryDir scratch;
    QProcess xvfb;
    QProcess trayHost;
    QProcess program;
    QString display;
    QProcessEnvironment environment;
    QString output;
};

struct MenuLanguage {
    const char* name;
    const char* systemLanguage;
    const char* systemLocale;
    const char* chosen;  // the language chosen in the app's settings, or "" to follow the system
    const char* menuLanguage;
    bool rightToLeft;
};

class StatusBarMenuOnTheDesktop : public StatusBarProcessTest, public ::testing::WithParamInterface<MenuLanguage> {};

TEST_P(StatusBarMenuOnTheDesktop, TheIconSitsInTheTrayItsMenuHoldsTheElevenEntriesAndExitEndsTheProgram) {
    const MenuLanguage& c = GetParam();
    environment.insert("LANG", c.systemLocale);
    environment.insert("LANGUAGE", c.systemLanguage);
    if (*c.chosen) {
        // The program's stored preferences, as the settings screen leaves them.
        const QString folder = scratch.filePath("config/zelvo-vpn");
        ASSERT_TRUE(QDir().mkpath(folder));
        QSettingsPreferenceStore preferences(folder + "/preferences.ini");
        ASSERT_TRUE(preferences.setString("locale", c.chosen));
    }
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationDirPath() + "/zelvo-vpn", {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(waitForOutput("✅ Native macOS tray initialized successfully")) << output.toStdString();
    EXPECT_TRUE(output.contains("🔔 Native macOS tray debug state: in the system tray ("))
        << "no status item with a button: " << output.toStdString();
    // The icon is set before the tray is shown, and the state is said once.
    EXPECT_FALSE(output.contains("No Icon set")) << output.toStdString();
    EXPECT_EQ(output.count("tray debug state"), 1) << output.toStdString();
    EXPECT_FALSE(output.contains("Native macOS tray state: {")) << output.toStdString();

    // The icon: the program's small window, embedded in the tray host at the top right.
    QRect icon;
    ASSERT_TRUE(testing::spinUntil(
        [&] {
            for (const QRect& w : programWindows())
                if (w.width() <= 64 && w.height() <= 64 && w.top() < 40) icon = w;
            return icon.isValid();
        },
        std::chrono::seconds(30)))
        << "no tray icon on the display";
    // It shows App's picture (red), not the fallback glyph.
    const QImage before = grabScreen();
    ASSERT_FALSE(before.isNull());
    int red = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QColor pixel = before.pixelColor(x, y);
            red += pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90;
        }
    EXPECT_GT(red, 20) << "the icon is not App's picture";

    // The reference: a menu of the eleven entries as App builds them, drawn on this display.
    QProcessEnvironment reference;
    reference.insert("ZELVO_TRAY_MENU_REFERENCE", c.menuLanguage);
    const QString printed = run(QCoreApplication::applicationFilePath(), {"--gtest_filter=TrayMenuReference.Helper"}, reference);
    const auto numbers = QRegularExpression("tray-menu-reference (\\d+) (\\d+) (\\d+) (\\d+)").match(printed);
    ASSERT_TRUE(numbers.hasMatch()) << printed.toStdString();
    const QSize expected(numbers.captured(1).toInt(), numbers.captured(2).toInt());
    const QPoint exitAt(numbers.captured(3).toInt(), numbers.captured(4).toInt());

    // A click on the icon opens the menu (clicked again while a loaded machine is slow to answer).
    QRect menu;
    QElapsedTimer waited;
    waited.start();
    while (!menu.isValid() && waited.elapsed() < 60000) {
        run("xdotool", {"mousemove", QString::number(icon.center().x()), QString::number(icon.center().y()), "click", "1"});
        testing::spinUntil(
            [&] {
                for (const QRect& w : programWindows())
                    if (w != icon && w.size() != QSize(530, 810)) menu = w;
                return menu.isValid();
            },
            std::chrono::seconds(5));
    }
    ASSERT_TRUE(menu.isValid()) << "the menu never opened";
    EXPECT_EQ(menu.size(), expected) << "the open menu is not the eleven entries";
    const QImage open = grabScreen();
    ASSERT_FALSE(open.isNull());
    // The texts' ink: on the left of the menu in English, on the right in Arabic.
    qint64 inkX = 0, ink = 0;
    for (int y = menu.top(); y <= menu.bottom(); ++y)
        for (int x = menu.left(); x <= menu.right(); ++x)
            if (open.rect().contains(x, y) && qGray(open.pixel(x, y)) < 100) {
                inkX += x - menu.left();
                ++ink;
            }
    ASSERT_GT(ink, 0);
    EXPECT_EQ(inkX / ink > menu.width() / 2, c.rightToLeft) << "texts on the wrong side for " << c.name;
    const QString shots = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(shots);
    open.save(shots + QString("/zelvo-vpn-tray-menu.%1.png").arg(c.name));

    // Exit, chosen in the open menu, ends the program.
    const QPoint exit = menu.topLeft() + exitAt;
    run("xdotool", {"mousemove", QString::number(exit.x()), QString::number(exit.y()), "click", "1"});
    ASSERT_TRUE(waitForOutput("🚪 Tray exit selected")) << output.toStdString();
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running after Exit: " << output.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, StatusBarMenuOnTheDesktop,
                         ::testing::Values(MenuLanguage{"english", "en_US", "en_US.UTF-8", "", "en", false},
                                           MenuLanguage{"arabicSystem", "ar", "ar_EG.UTF-8", "", "ar", true},
                                           // Chosen in the app while the system is English.
                                           MenuLanguage{"arabicChosen", "en_US", "en_US.UTF-8", "ar", "ar", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvo
