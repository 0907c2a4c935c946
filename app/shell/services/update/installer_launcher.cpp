/*
 * Works out which program opens an installer and starts it. installerLaunchPlan() only chooses, by
 * platform and kind, and runs nothing; launch() carries the plan out and does not wait for the
 * program to end.
 */
#include "app/shell/services/update/installer_launcher.h"

#include <set>

#include <QProcess>
#include <QStringList>

#include <QCoro/QCoroProcess>

#include "app/shell/services/update/update_errors.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    // The length is compared first, because for a shorter text the subtraction would wrap around
    // to a huge position.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

QStringList toQStringList(const std::vector<std::string>& items) {
    QStringList list;
    for (const auto& item : items) list << QString::fromStdString(item);
    return list;
}

}  // namespace

std::string installerKindOfPath(const std::string& path) {
    const std::string lower = toLowerAscii(path);
    // The double endings are tested before the search for the last dot, which would reduce
    // "app.tar.gz" to "gz".
    if (endsWith(lower, ".tar.gz")) return "tar.gz";
    if (endsWith(lower, ".tar.xz")) return "tar.xz";
    if (endsWith(lower, ".appimage")) return "appimage";
    const auto dot = lower.rfind('.');
    // "setup" and "setup." both give an empty kind, which no platform's plan accepts.
    if (dot == std::string::npos || dot + 1 == lower.size()) return {};
    return lower.substr(dot + 1);
}

InstallerLaunchPlan installerLaunchPlan(const std::string& platform, const std::string& path, const std::string& format) {
    // A format of " DMG " becomes "dmg"; the path is consulted only when nothing is left after
    // trimming.
    std::string kind = toLowerAscii(trim(format));
    if (kind.empty()) kind = installerKindOfPath(path);
    if (platform == "macos") {
        if (kind == "dmg" || kind == "pkg" || kind == "zip") return {"open", {path}, false};
        throw UnsupportedError("Unsupported macOS update artifact: " + kind + ".");
    }
    if (platform == "windows") {
        if (kind == "msi") return {"msiexec.exe", {"/i", path}, false};
        if (kind == "exe" || kind == "msix" || kind == "appinstaller") return {"cmd.exe", {"/c", "start", "", path}, false};
        throw UnsupportedError("Unsupported Windows update artifact: " + kind + ".");
    }
    if (platform == "linux") {
        // An AppImage is itself the program, so its path is the executable and it needs the
        // execute bit; the kinds below are handed to an opener.
        if (kind == "appimage") return {path, {}, true};
        static const std::set<std::string> opened = {"deb", "rpm", "tar.gz", "tar.xz", "tgz"};
        if (opened.count(kind)) return {"xdg-open", {path}, false};
        throw UnsupportedError("Unsupported Linux update artifact: " + kind + ".");
    }
    throw UnsupportedError("No installer plan for the platform " + platform + ".");
}

QCoro::Task<> DetachedProcessLauncher::launch(InstallerLaunchPlan plan) {
#if !defined(Q_OS_MACOS)
    // A "macos" plan can get here on another desktop, since that is the updater's default
    // platform.
    if (plan.executable == "open") plan.executable = "xdg-open";
#endif
    // The mode must be changed before the start below, so the coroutine waits for chmod to end.
    if (plan.makeExecutable) {
        QProcess chmod;
        chmod.start("chmod", {"+x", QString::fromStdString(plan.executable)});
        auto waiting = qCoro(chmod).waitForFinished();
        co_await std::move(waiting);  // its exit status is not checked: starting the file tells
    }
    if (!QProcess::startDetached(QString::fromStdString(plan.executable), toQStringList(plan.arguments)))
        throw StateError("Could not start the installer.");
}

}  // namespace zelvo
