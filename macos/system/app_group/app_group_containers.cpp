#include "macos/system/app_group/app_group_containers.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "macos/system/core/private_folder.h"

namespace zelvo::system {

AppGroupContainers::AppGroupContainers(std::optional<std::string> root) : root_(std::move(root)) {}

std::string AppGroupContainers::defaultRoot() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("app-groups").toStdString();
}

std::optional<std::string> AppGroupContainers::containerPath(const std::string& groupIdentifier) const {
    if (!root_ || root_->empty()) return std::nullopt;
    // The identifier becomes one folder name: nothing that could leave the root.
    if (groupIdentifier.empty() || groupIdentifier == "." || groupIdentifier == ".." ||
        groupIdentifier.find('/') != std::string::npos || groupIdentifier.find('\0') != std::string::npos)
        return std::nullopt;
    const QString path = QDir(QString::fromStdString(*root_)).filePath(QString::fromStdString(groupIdentifier));
    // The root and the container are private from their first moment, whoever makes them first.
    if (makePrivateFolder(path.toStdString()) != 0) return std::nullopt;
    return path.toStdString();
}

}  // namespace zelvo::system
