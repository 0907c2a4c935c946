// A private X desktop for tests of the real program: a virtual X server, a small window manager
// (jwm) whose panel holds the system tray, and the tools that drive and read it (xdotool, xprop and
// screen grabs through this test program's own helper). Everything runs with a home, runtime and
// configuration folder of its own and without a session bus.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>
#include <vector>

#include "tests/support/event_loop.h"

namespace zelvo::testing {

class DesktopSession {
public:
    // Empty when every tool is there; else what is missing.
    static QString missingTools() {
        QStringList missing;
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(tool).isEmpty()) missing << tool;
        return missing.join(", ");
    }

    ~DesktopSession() {
        for (QProcess* p : {&windowManager, &xvfb}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Starts the server and the window manager, and waits until the tray is claimed. False with
    // `error` set when something did not come up.
    bool start(QString& error) {
        if (!scratch.isValid()) return (error = "no temporary folder"), false;
        xvfb.setProgram("Xvfb");
        xvfb.setArguments({"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        xvfb.start();
        if (!xvfb.waitForStarted(10000)) return (error = "Xvfb did not start"), false;
        if (!spinUntil([&] { return xvfb.canReadLine(); }, std::chrono::seconds(30)))
            return (error = "Xvfb never named its display"), false;
        display = ":" + QString::fromUtf8(xvfb.readLine()).trimmed();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display);
        environment.insert("QT_QPA_PLATFORM", "xcb");
        QDir(scratch.path()).mkpath("runtime");
        QFile::setPermissions(scratch.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + scratch.filePath("no-bus"));
        environment.insert("XDG_RUNTIME_DIR", scratch.filePath("runtime"));
        environment.insert("HOME", scratch.path());
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("XDG_DATA_HOME", scratch.filePath("data"));
        environment.insert("TMPDIR", scratch.path());
        environment.insert("LANG", "en_US.UTF-8");
        environment.insert("LANGUAGE", "en_US");
        environment.remove("LC_ALL");
        environment.remove("ZELVO_SETTINGS_FILE");

        // A panel at the top holding only the tray; windows get jwm's title bar with its buttons.
        QFile rc(scratch.filePath("jwmrc"));
        if (!rc.open(QIODevice::WriteOnly)) return (error = "cannot write the window manager's settings"), false;
        rc.write("<?xml version=\"1.0\"?>\n<JWM>\n"
                 "  <Tray x=\"0\" y=\"0\" height=\"32\" autohide=\"off\"><Dock/></Tray>\n"
                 "</JWM>\n");
        rc.close();
        windowManager.setProcessEnvironment(environment);
        windowManager.start("jwm", {"-f", rc.fileName()});
        if (!windowManager.waitForStarted(10000)) return (error = "jwm did not start"), false;
        // On a loaded machine the tray is claimed a while after the start; a program started before
        // that would rightly find no tray.
        QProcessEnvironment probe;
        probe.insert("ZELVO_TRAY_PROBE", "1");
        if (!spinUntil([&] { return runHelper("TrayHostProbe.Helper", probe).has_value(); }, std::chrono::seconds(60)))
            return (error = "the window manager never claimed the tray"), false;
        return true;
    }

    // Runs a short tool on the display; its standard output.
    QString run(const QString& tool, const QStringList& arguments, const QProcessEnvironment& extra = {}) {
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

    // Runs one helper test of this test program on the display; its output when it passed.
    std::optional<QString> runHelper(const QString& test, const QProcessEnvironment& extra) {
        QProcess helper;
        QProcessEnvironment env = environment;
        for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + test});
        if (!helper.waitForFinished(30000)) {
            helper.kill();
            helper.waitForFinished(5000);
            return std::nullopt;
        }
        if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) return std::nullopt;
        return QString::fromUtf8(helper.readAllStandardOutput());
    }

    struct Window {
        QString id;
        QRect geometry;
    };

    // The visible windows of a class, in screen coordinates (xwininfo's: xdotool counts a window
    // manager's frame twice).
    std::vector<Window> visibleWindows(const QString& windowClass) {
        std::vector<Window> windows;
        const QStringList ids =
            run("xdotool", {"search", "--onlyvisible", "--class", windowClass}).split('\n', Qt::SkipEmptyParts);
        static const QRegularExpression info("Absolute upper-left X:\\s+(-?\\d+).*Absolute upper-left Y:\\s+(-?\\d+).*"
                                             "Width:\\s+(\\d+).*Height:\\s+(\\d+)");
        for (const QString& id : ids) {
            const auto match = info.match(run("xwininfo", {"-id", id.trimmed()}).simplified());
            if (match.hasMatch())
                windows.push_back({id.trimmed(), QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                                       match.captured(3).toInt(), match.captured(4).toInt())});
        }
        return windows;
    }

    // The window manager's frame around a window: left, right, top and bottom.
    std::optional<QMargins> frameExtents(const QString& id) {
        static const QRegularExpression numbers("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)");
        const auto match = numbers.match(run("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}));
        if (!match.hasMatch()) return std::nullopt;
        return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(),
                        match.captured(4).toInt());
    }

    void click(QPoint at) {
        run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }

    QImage grabScreen() {
        const QString file = scratch.filePath("screen.png");
        QFile::remove(file);
        QProcessEnvironment extra;
        extra.insert("ZELVO_SCREENSHOT_FILE", file);
        runHelper("ProgramScreenshot.Helper", extra);
        return QImage(file);
    }

    // How many different colours a grid of points inside `area` shows: a drawn page shows many, a
    // window nothing is drawn into one (black, or what lay beneath).
    static int coloursIn(const QImage& shot, const QRect& area) {
        QSet<QRgb> colours;
        const QRect inside = area.intersected(shot.rect());
        for (int y = inside.top(); y <= inside.bottom(); y += 3)
            for (int x = inside.left(); x <= inside.right(); x += 3) colours.insert(shot.pixel(x, y) & 0xffffff);
        return static_cast<int>(colours.size());
    }

    QTemporaryDir scratch;
    QProcess xvfb;
    QProcess windowManager;
    QString display;
    QProcessEnvironment environment;
};

}  // namespace zelvo::testing
