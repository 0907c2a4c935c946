// The status bar on this desktop: each status item is a tray icon (QSystemTrayIcon) whose menu is a
// QMenu built from the item's menu when it opens. Without a tray host the items come without a
// button, and one log line says so; nothing fails.
#pragma once

#include <memory>

#include "macos/system/status_bar/status_bar.h"

namespace zelvo::system {

class QtStatusBar : public StatusBar {
public:
    std::shared_ptr<StatusItem> statusItem(double length) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;
};

}  // namespace zelvo::system
