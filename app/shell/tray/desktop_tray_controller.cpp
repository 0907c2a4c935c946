#include "app/shell/tray/desktop_tray_controller.h"

#include <string_view>

#include "contracts/tray_channel_contract.h"

namespace zelvo {

// The header names the channel for App's readers; the contract is what both sides agree on.
static_assert(std::string_view(DesktopTrayController::kChannelName) == contracts::tray_channel::kChannel);

QCoro::Task<> DesktopTrayController::init() { co_return; }

QCoro::Task<> DesktopTrayController::refreshMenu() {
    ++menuRefreshCount_;
    co_return;
}

QCoro::Task<> DesktopTrayController::showWindow() { co_return; }

QCoro::Task<> DesktopTrayController::destroy() { co_return; }

}  // namespace zelvo
