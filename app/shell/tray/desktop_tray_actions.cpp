/*
 * Carries out what the user picks in the status-bar menu, as coroutines over the connection, the
 * injected callbacks and the tray controller. handlers() gives the controller closures that lead
 * back into the methods here, while labelBuilder() and connectedGetter() supply what a refresh
 * shows. This object may be destroyed while a method is suspended, so methods copy what they need
 * beforehand and test an alive token before they touch members again. Connecting and disconnecting
 * turn failures into logged outcomes and then refresh the menu, so it shows the state really
 * reached. Quitting is the one path that ends without a refresh.
 */
#include "app/shell/tray/desktop_tray_actions.h"

#include "app/shell/l10n/app_localizations.h"
#include "engine/async/outcome.h"
#include "engine/async/scheduler.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/platform/window_manager.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "DesktopTray";

void warn(const std::string& message, const std::exception_ptr& error, std::optional<std::string> stack = {}) {
    Log::write({kTag, LogLevel::Warning, message, describe(error).textForm, std::move(stack)});
}

}  // namespace

// The connection is shared and may outlive this object, so the listener is wrapped by alive_ and
// does not capture a bare `this` unguarded.
DesktopTrayActions::DesktopTrayActions(Dependencies dependencies) : deps_(std::move(dependencies)) {
    // A new location to name re-sends the menu (nothing is sent before the controller has started).
    if (deps_.wiring.connection)
        deps_.wiring.connection->setLocationListener(alive_.guard([this] {
            // The listener is a plain callback that cannot await, so the refresh is started as a
            // task of its own.
            spawn([this] { return refreshTrayMenu(); }, "DesktopTrayActions.refreshTrayMenu");
        }));
}

template <class Body>
DesktopTrayActionHandlers::Handler DesktopTrayActions::bound(Body body) {
    // The captures live in the closure and not in the coroutine's frame. A QCoro task starts
    // running at once, so `alive` and `body` are read before the first suspension; code added
    // after the co_await must not use them.
    return [alive = alive_.token(), body]() -> QCoro::Task<> {
        if (!alive) co_return;
        auto running = body();
        co_await std::move(running);
    };
}

// Showing and hiding the window have no handler here, because the controller does both itself over
// its channel.
DesktopTrayActionHandlers DesktopTrayActions::handlers() {
    auto page = [this](DesktopTrayMenuAction action) {
        return bound([this, action]() -> QCoro::Task<> {
            // Without an openPage callback the page entries do nothing.
            if (!deps_.openPage) co_return;
            const auto openPage = deps_.openPage;  // a copy: the call may outlive this object
            auto opening = openPage(action);
            co_await std::move(opening);
        });
    };
    DesktopTrayActionHandlers handlers;
    handlers.connect = bound([this] { return connectFromTray(); });
    handlers.disconnect = bound([this] { return disconnectFromTray(); });
    handlers.reconnect = bound([this] { return reconnectFromTray(); });
    handlers.sendDiagnostics = bound([this] { return sendDiagnosticsFromTray(); });
    handlers.openProfile = page(DesktopTrayMenuAction::profile);
    handlers.openProfileTopUp = page(DesktopTrayMenuAction::topUp);
    handlers.openProfileAccountSecurity = page(DesktopTrayMenuAction::accountSecurity);
    handlers.openSettings = page(DesktopTrayMenuAction::settings);
    handlers.openSupport = page(DesktopTrayMenuAction::support);
    handlers.quit = bound([this] { return quitFromTray(); });
    return handlers;
}

DesktopTrayController::LabelBuilder DesktopTrayActions::labelBuilder() {
    // The connection is held by the builder: a refresh may outlive this object.
    std::shared_ptr<TrayConnection> connection = deps_.wiring.connection;
    return [connection](bool connected) -> QCoro::Task<DesktopTrayMenuLabels> {
        // The language and the location are looked up at each build, so a change of either appears
        // with the next refresh. Without a connection no location is named.
        const std::optional<std::string> location = connection ? connection->locationName() : std::nullopt;
        co_return desktopTrayMenuLabels(currentAppLocalizations().language(), connected, location);
    };
}

DesktopTrayController::ConnectedGetter DesktopTrayActions::connectedGetter() {
    std::shared_ptr<TrayConnection> connection = deps_.wiring.connection;
    // A missing connection counts as not connected.
    return [connection] { return connection && connection->isActive(); };
}

// Without a controller this completes having done nothing. A failing refresh is not caught here
// and reaches the caller.
QCoro::Task<> DesktopTrayActions::refreshTrayMenu() {
    if (DesktopTrayController* tray = controller()) {
        auto refreshing = tray->refreshMenu();
        co_await std::move(refreshing);
    }
}

QCoro::Task<> DesktopTrayActions::connectFromTray() {
    const std::shared_ptr<TrayConnection> connection = deps_.wiring.connection;
    // An active connection is left alone, so choosing the entry again does not start a second one.
    if (!connection || connection->isActive()) co_return;
    const auto alive = alive_.token();
    // Starts as refused: a missing check and a failing check both leave it false and lead to the
    // sign-in page.
    bool allowed = false;
    if (deps_.wiring.mayConnect) {
        auto checking = settle(deps_.wiring.mayConnect());
        const auto checked = co_await std::move(checking);
        if (!alive) co_return;
        if (checked.ok())
            allowed = checked.value();
        else
            warn("⚠️ Tray connect check failed:", checked.error(), "DesktopTrayActions::connectFromTray");
    }
    if (!allowed) {
        Log::info(kTag, "🔒 Tray connect needs a signed-in account that may connect; showing sign-in");
        if (deps_.showSignIn) {
            const auto showSignIn = deps_.showSignIn;  // a copy: the call may outlive this object
            auto showing = showSignIn();
            co_await std::move(showing);
        }
        co_return;
    }
    // Settled, so a failed attempt is logged and the menu is refreshed all the same.
    auto connecting = settle(connection->connect());
    const auto connected = co_await std::move(connecting);
    if (!alive) co_return;
    if (!connected.ok()) warn("⚠️ Tray connect failed:", connected.error(), "DesktopTrayActions::connectFromTray");
    auto refreshing = refreshTrayMenu();
    co_await std::move(refreshing);
}

// Does not ask isActive() first, so the stop is also requested when the connection does not report
// itself active.
QCoro::Task<> DesktopTrayActions::disconnectFromTray() {
    const std::shared_ptr<TrayConnection> connection = deps_.wiring.connection;
    if (!connection) co_return;
    const auto alive = alive_.token();
    auto stopping = settle(connection->disconnect());
    const auto stopped = co_await std::move(stopping);
    if (!alive) co_return;
    if (!stopped.ok()) warn("⚠️ Tray disconnect failed:", stopped.error(), "DesktopTrayActions::disconnectFromTray");
    auto refreshing = refreshTrayMenu();
    co_await std::move(refreshing);
}

// The stop has to finish first, because connectFromTray() returns at once while the connection is
// active. A failed stop that leaves it active therefore ends the reconnect there. The permission
// check runs again for the second half.
QCoro::Task<> DesktopTrayActions::reconnectFromTray() {
    const auto alive = alive_.token();
    auto stopping = disconnectFromTray();
    co_await std::move(stopping);
    if (!alive) co_return;
    auto starting = connectFromTray();
    co_await std::move(starting);
}

QCoro::Task<> DesktopTrayActions::sendDiagnosticsFromTray() {
    // One report at a time: a further request during a running one is dropped, not queued.
    if (sendingDiagnostics_) co_return;
    const auto alive = alive_.token();
    sendingDiagnostics_ = true;
    // Settled and its outcome ignored: a menu that cannot be refreshed must neither stop the
    // report nor leave the flag set.
    auto before = settle(refreshTrayMenu());
    co_await std::move(before);
    if (!alive) co_return;
    if (deps_.wiring.sendDiagnostics) {
        auto sending = settle(deps_.wiring.sendDiagnostics());
        const auto sent = co_await std::move(sending);
        if (!alive) co_return;
        if (sent.ok())
            Log::info(kTag, "✅ Tray diagnostics report sent");
        else
            warn("⚠️ Tray diagnostics failed:", sent.error(), "DesktopTrayActions::sendDiagnosticsFromTray");
    } else {
        Log::info(kTag, "🩺 Tray diagnostics requested; no report service in this build");
    }
    // Cleared before the last refresh, whose failure goes to the caller; the next report is then
    // still possible.
    sendingDiagnostics_ = false;
    auto after = refreshTrayMenu();
    co_await std::move(after);
}

QCoro::Task<> DesktopTrayActions::quitFromTray() {
    // The flag is not reset in this file, so a second Exit during the pause or after a failed step
    // does nothing.
    if (quitting_) co_return;
    quitting_ = true;
    Log::info(kTag, "🚪 Tray exit selected; stopping VPN before app shutdown...");
    // From here on no menu is sent: the stop's last state change would otherwise send one.
    if (DesktopTrayController* tray = controller()) tray->stopMenuUpdates();
    const auto alive = alive_.token();
    const std::shared_ptr<TrayConnection> connection = deps_.wiring.connection;
    const std::shared_ptr<Scheduler> scheduler = deps_.scheduler;
    const std::shared_ptr<WindowManager> wm = deps_.windowManager;

    // The stop and the pause form one guarded step. If the stop throws, the pause is skipped and
    // the exit goes on.
    auto shutdown = settle([connection, scheduler]() -> QCoro::Task<> {
        if (connection) {
            auto stopping = connection->shutdownForQuit();
            co_await std::move(stopping);
        }
        if (!scheduler) throw StateError("no scheduler for the pause before exit");
        auto pause = scheduler->sleep(kQuitPause);
        co_await std::move(pause);
    });
    const auto shut = co_await std::move(shutdown);
    // Logged before the alive test, which is possible because warn() uses no member.
    if (!shut.ok()) warn("⚠️ VPN shutdown before quit failed:", shut.error(), "DesktopTrayActions::quitFromTray");
    if (!alive) co_return;

    // The controller is asked for again, as the pointer obtained before the waits may no longer be
    // valid.
    if (DesktopTrayController* tray = controller()) {
        auto destroying = settle(tray->destroy());
        const auto destroyed = co_await std::move(destroying);
        if (!destroyed.ok()) warn("⚠️ Could not destroy tray status item:", destroyed.error());
        if (!alive) co_return;
    }
    try {
        // A missing window manager is thrown into the same handler as a failing call, so both are
        // logged alike.
        if (!wm) throw StateError("no window manager");
        wm->setPreventClose(false);
    } catch (...) {
        warn("⚠️ Could not disable prevent-close behavior:", std::current_exception());
    }
    // A separate try block, so the window is destroyed even when prevent-close could not be turned
    // off.
    try {
        if (!wm) throw StateError("no window manager");
        wm->destroy();
    } catch (...) {
        warn("⚠️ Could not destroy app window:", std::current_exception());
    }
}

}  // namespace zelvo
