/*
 * Asks QStandardPaths for each folder without creating it, so it may not exist yet; a location Qt
 * cannot determine comes back as an empty string.
 */
#include "plugins/directories_plugin.h"

#include <QStandardPaths>

namespace zelvo {

std::string DirectoriesPlugin::temporaryDirectory() const {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString();
}

std::string DirectoriesPlugin::applicationSupportDirectory() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
}

std::string DirectoriesPlugin::documentsDirectory() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}

}  // namespace zelvo
