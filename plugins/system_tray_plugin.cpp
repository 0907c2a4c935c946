/*
 * Passes on Qt's own answer, asked again on each call.
 */
#include "plugins/system_tray_plugin.h"

#include <QSystemTrayIcon>

namespace zelvo {

bool SystemTrayPlugin::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace zelvo
