#include "app/shell/tray/desktop_tray_controller.h"

namespace zelvo {

QCoro::Task<> DesktopTrayController::init() { co_return; }

QCoro::Task<> DesktopTrayController::refreshMenu() {
    ++menuRefreshCount_;
    co_return;
}

QCoro::Task<> DesktopTrayController::showWindow() { co_return; }

QCoro::Task<> DesktopTrayController::destroy() { co_return; }

}  // namespace zelvo
