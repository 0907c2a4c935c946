// The status-bar menu's controller on the `zelvo_vpn/tray` channel. The menu itself is not built yet:
// the root view's calls are in place and do nothing visible.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

class DesktopTrayController {
public:
    static constexpr const char* kChannelName = "zelvo_vpn/tray";

    // Starts the status-bar menu.
    QCoro::Task<> init();
    // Re-sends the whole menu (in the current language).
    QCoro::Task<> refreshMenu();
    // Asks the native side to show the main window.
    QCoro::Task<> showWindow();
    QCoro::Task<> destroy();

    int menuRefreshCount() const { return menuRefreshCount_; }

private:
    int menuRefreshCount_ = 0;
};

}  // namespace zelvo
