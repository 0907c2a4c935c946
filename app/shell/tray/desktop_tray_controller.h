// App's side of the status-bar menu on the channel "zelvo_vpn/tray".
//
// The root view creates the controller at start-up and initialises it a second later with three
// things: the label builder (texts of the current language for a connected flag), the connected
// getter and the action handlers. From then on every refreshMenu() sends the whole menu again, and a
// chosen entry ("trayActionSelected" from the program) runs its handler and then refreshes the menu
// (Exit excepted). A start that fails is cleaned up on the native side and not retried: the program
// then runs without the menu.
//
// Once Exit has begun (stopMenuUpdates) no menu is sent any more: the VPN's last state change would
// otherwise send a fresh menu just before the status item is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/shell/tray/desktop_tray_menu.h"
#include "engine/async/alive_guard.h"
#include "engine/channels/method_channel.h"

namespace zelvo {

// Where the status-bar icon comes from and where it is handed over as a file.
struct DesktopTrayIconFiles {
    // The picture inside App.
    QString asset = ":/assets/tray/icon.png";
    // The folder of the file the program reads; the system's temporary folder when empty.
    QString folder;
    // Sent instead of a file when the picture cannot be written out.
    static constexpr const char* kAssetPath = "assets/tray/icon.png";
    static constexpr const char* kFileName = "zelvo_vpn_tray_icon.png";
};

class DesktopTrayController {
public:
    static constexpr const char* kChannelName = "zelvo_vpn/tray";
    static constexpr const char* kTitle = "Zelvo VPN";

    using LabelBuilder = std::function<QCoro::Task<DesktopTrayMenuLabels>(bool connected)>;
    using ConnectedGetter = std::function<bool()>;

    explicit DesktopTrayController(std::shared_ptr<BinaryMessenger> messenger, DesktopTrayIconFiles icon = {});
    ~DesktopTrayController();
    DesktopTrayController(const DesktopTrayController&) = delete;
    DesktopTrayController& operator=(const DesktopTrayController&) = delete;

    // Keeps the three, then starts: handler installed, icon file, "initializeTray", the native debug
    // state (logged), the first menu. Never fails: a failed start is logged and undone.
    QCoro::Task<> initialize(LabelBuilder labels, ConnectedGetter connected, DesktopTrayActionHandlers handlers);
    // Sends the whole menu while initialised (and Exit has not begun); otherwise does nothing. A
    // failure of "setMenu" reaches the caller.
    QCoro::Task<> refreshMenu();
    // One call from the program: "trayActionSelected" with an action id. Bad ids are logged and
    // answered with success; any other method is refused as not implemented.
    QCoro::Task<EncodableValue> handleNativeCall(MethodCall call);
    // Runs the action's effect; then, unless it was Exit, refreshes the menu.
    QCoro::Task<> performAction(DesktopTrayMenuAction action);
    QCoro::Task<> showWindow();
    QCoro::Task<> hideWindow();
    // While initialised: stops listening and removes the status item. Otherwise does nothing. The
    // icon file goes in either case.
    QCoro::Task<> destroy();
    // Writes the icon out and gives its path; the asset path when that fails. The file is the
    // controller's: it is removed when the status item goes (destroy, a failed start) or with the
    // controller, so nothing of the program stays in the temporary folder.
    std::string prepareIcon();
    // Exit has begun: no menu is sent from now on.
    void stopMenuUpdates() { menuUpdatesStopped_ = true; }

    bool isInitialized() const { return initialized_; }
    // How often a refresh was asked for, sent or not.
    int menuRefreshCount() const { return menuRefreshCount_; }

private:
    void removeHandler();
    void removeIconFile();

    MethodChannel channel_;
    DesktopTrayIconFiles icon_;
    QString iconFile_;  // the file prepareIcon wrote, until it is removed
    bool initialized_ = false;
    bool menuUpdatesStopped_ = false;
    LabelBuilder labels_;
    ConnectedGetter connected_;
    DesktopTrayActionHandlers handlers_;
    int menuRefreshCount_ = 0;
    AliveGuard alive_;
};

}  // namespace zelvo
