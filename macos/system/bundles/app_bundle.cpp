/*
 * Finds the program's packaged files. The layout is recorded once by current(), while both lookups
 * test the disk on each call and give none when no resources folder was recorded.
 */
#include "macos/system/bundles/app_bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace zelvo::system {

std::optional<std::string> AppBundle::pathForResource(const std::string& base, const std::string& extension) const {
    if (!resourcesPath) return std::nullopt;
    // "config" and "json" look for "config.json"; the dot is added here, so the extension comes
    // without one.
    const QString path = QDir(QString::fromStdString(*resourcesPath)).filePath(QString::fromStdString(base + "." + extension));
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return path.toStdString();
}

std::optional<std::string> AppBundle::pathForFolder(const std::string& name) const {
    if (!resourcesPath) return std::nullopt;
    const QString path = QDir(QString::fromStdString(*resourcesPath)).filePath(QString::fromStdString(name));
    if (!QFileInfo(path).isDir()) return std::nullopt;
    return path.toStdString();
}

AppBundle AppBundle::current() {
    AppBundle bundle;
    // The application object must exist before this call, since Qt derives the folder from it.
    const QDir root(QCoreApplication::applicationDirPath());
    bundle.bundlePath = root.absolutePath().toStdString();
    if (root.exists("resources")) bundle.resourcesPath = root.filePath("resources").toStdString();
    if (root.exists("frameworks")) bundle.privateFrameworksPath = root.filePath("frameworks").toStdString();
    return bundle;
}

}  // namespace zelvo::system
