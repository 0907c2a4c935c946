// What the status-bar menu's entries do, for the root view: connect, disconnect, reconnect, send
// diagnostics and Exit, plus the texts and the connected flag the menu shows.
//
// Connect from the menu is an action of the signed-in user: it runs only while the account may
// connect (signed in, with the connection feature allowed by the version policy); otherwise it shows
// the window on the sign-in page and starts nothing.
//
// Exit runs once per process: it stops the menu updates, stops the VPN and waits 250 ms, destroys the
// status item, turns prevent-close off and destroys the window, which ends the program. Each step is
// guarded; a failing one is logged and the next still runs. The VPN stop is bounded by its own
// time-out, so a native side that never answers cannot keep the program alive.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/shell/tray/desktop_tray_controller.h"
#include "app/shell/tray/desktop_tray_menu.h"
#include "engine/async/alive_guard.h"

namespace zelvo {

class Scheduler;
class WindowManager;

// The connection the menu shows and works.
class TrayConnection {
public:
    virtual ~TrayConnection() = default;
    virtual bool isActive() const = 0;
    // The location to name in the menu, or none.
    virtual std::optional<std::string> locationName() const = 0;
    // `listener` runs whenever the location to name changes by other means than the menu's own
    // actions (which re-send the menu anyway). By default it never does.
    virtual void setLocationListener(std::function<void()> listener) { (void)listener; }
    virtual QCoro::Task<> connect() = 0;
    // A stop the user asked for.
    virtual QCoro::Task<> disconnect() = 0;
    // The stop before the program ends; bounded in time.
    virtual QCoro::Task<> shutdownForQuit() = 0;
};

// What the menu's actions need beyond the root view.
struct DesktopTrayWiring {
    // App's end of the channels; none takes the app context's.
    std::shared_ptr<BinaryMessenger> messenger;
    std::shared_ptr<TrayConnection> connection;
    // Whether the account may connect now. None: never.
    std::function<QCoro::Task<bool>()> mayConnect;
    // Sends a diagnostics report (the default wiring: the diagnostics service). None: the request is
    // only logged.
    std::function<QCoro::Task<>()> sendDiagnostics;
    DesktopTrayIconFiles icon;
};

class DesktopTrayActions {
public:
    static constexpr std::chrono::milliseconds kQuitPause{250};

    struct Dependencies {
        // The controller of the root view; may be none (then the menu is never touched).
        std::function<DesktopTrayController*()> controller;
        DesktopTrayWiring wiring;
        std::shared_ptr<WindowManager> windowManager;
        std::shared_ptr<Scheduler> scheduler;
        // Shows the window on the sign-in page.
        std::function<QCoro::Task<>()> showSignIn;
        // Opens the page of a page action (profile, top-up, account security, settings, support).
        std::function<QCoro::Task<>(DesktopTrayMenuAction)> openPage;
    };

    explicit DesktopTrayActions(Dependencies dependencies);
    DesktopTrayActions(const DesktopTrayActions&) = delete;
    DesktopTrayActions& operator=(const DesktopTrayActions&) = delete;

    // Handlers bound to this object: each does nothing once it is gone.
    DesktopTrayActionHandlers handlers();
    // The texts of the current language for a connected flag, naming the connection's location.
    DesktopTrayController::LabelBuilder labelBuilder();
    DesktopTrayController::ConnectedGetter connectedGetter();

    QCoro::Task<> refreshTrayMenu();
    QCoro::Task<> connectFromTray();
    QCoro::Task<> disconnectFromTray();
    QCoro::Task<> reconnectFromTray();
    QCoro::Task<> sendDiagnosticsFromTray();
    QCoro::Task<> quitFromTray();

    bool quitting() const { return quitting_; }
    bool sendingDiagnostics() const { return sendingDiagnostics_; }

private:
    DesktopTrayController* controller() const { return deps_.controller ? deps_.controller() : nullptr; }
    template <class Body>
    DesktopTrayActionHandlers::Handler bound(Body body);

    Dependencies deps_;
    bool quitting_ = false;
    bool sendingDiagnostics_ = false;
    AliveGuard alive_;
};

}  // namespace zelvo
