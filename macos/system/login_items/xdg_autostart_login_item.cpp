#include "macos/system/login_items/xdg_autostart_login_item.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "engine/core/errors.h"
#include "engine/core/settings.h"

namespace zelvo::system {
namespace {

constexpr const char* kErrorCode = "login_item";
constexpr std::int64_t kMaxEntryBytes = 64 * 1024;

// One Exec argument, always quoted: inside quotes ", `, $ and \ take a backslash, and the value's
// own escaping doubles every backslash again; % is the field-code marker and is doubled.
QString execArgument(const QString& path) {
    QString quoted;
    for (QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted.replace("\\", "\\\\");
    quoted.replace("%", "%%");
    return "\"" + quoted + "\"";
}

bool switchedOff(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed == "Hidden=true" || trimmed == "X-GNOME-Autostart-enabled=false";
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString executable, QString autostartFolder)
    : executable_(std::move(executable)),
      folder_(autostartFolder.isEmpty() ? defaultAutostartFolder() : std::move(autostartFolder)) {}

QString XdgAutostartLoginItem::defaultAutostartFolder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The variable only counts when it is an absolute path.
    if (!config.isEmpty() && QDir::isAbsolutePath(config)) return config + "/autostart";
    return QDir::homePath() + "/.config/autostart";
}

QString XdgAutostartLoginItem::entryPath() const { return folder_ + "/" + kEntryName; }

LoginItemStatus XdgAutostartLoginItem::status() const {
    const std::string path = QFile::encodeName(entryPath()).toStdString();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return LoginItemStatus::notRegistered;
        throw PlatformError(kErrorCode, "Could not read " + path + ": " + std::strerror(errno));
    }
    // Something else in the entry's place (a folder, a pipe, a device) is refused, never opened: a
    // pipe would hold the caller until somebody writes to it.
    if (!S_ISREG(info.st_mode)) throw PlatformError(kErrorCode, "The autostart entry " + path + " is not a regular file.");
    // An entry is a few lines; anything larger is not ours and reads as off.
    if (info.st_size > kMaxEntryBytes) return LoginItemStatus::notRegistered;
    std::string text;
    try {
        // Opened without blocking and checked again once open: it may have been replaced since.
        text = readSmallRegularFile(path, kMaxEntryBytes, "autostart entry");
    } catch (const FormatError& e) {
        throw PlatformError(kErrorCode, e.message());
    }
    const QStringList lines = QString::fromUtf8(text).split('\n');
    for (const QString& line : lines)
        if (switchedOff(line)) return LoginItemStatus::notRegistered;
    return LoginItemStatus::enabled;
}

void XdgAutostartLoginItem::registerItem() {
    if (executable_.isEmpty() || executable_.contains('\n') || executable_.contains('\r'))
        throw PlatformError(kErrorCode, "The program path cannot be written into an autostart entry.");
    if (!QDir().mkpath(folder_))
        throw PlatformError(kErrorCode, "Could not create the autostart folder " + folder_.toStdString() + ".");
    // The entry is written beside whatever a symbolic link in its place points to and renamed over it:
    // only a link to a regular file may be written through. A link to a pipe, a device, a folder or
    // nothing at all is left as it is.
    const std::string path = QFile::encodeName(entryPath()).toStdString();
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        struct stat targetInfo {};
        if (::stat(path.c_str(), &targetInfo) != 0 || !S_ISREG(targetInfo.st_mode))
            throw PlatformError(kErrorCode, "The autostart entry " + path + " links to something that is not a regular file.");
    }
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        throw PlatformError(kErrorCode, "Could not write " + entryPath().toStdString() + ": " +
                                            file.errorString().toStdString());
    const QString entry = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Zelvo VPN\n"
                          "Exec=" + execArgument(executable_) + "\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n";
    file.write(entry.toUtf8());
    if (!file.commit())
        throw PlatformError(kErrorCode, "Could not write " + entryPath().toStdString() + ": " +
                                            file.errorString().toStdString());
}

void XdgAutostartLoginItem::unregisterItem() {
    QFile file(entryPath());
    if (!file.exists()) return;
    if (!file.remove())
        throw PlatformError(kErrorCode, "Could not remove " + entryPath().toStdString() + ": " +
                                            file.errorString().toStdString());
}

}  // namespace zelvo::system
