// The menu's connection. While the home screen runs, its controller connects and disconnects (the
// location the user selected, with the home screen's checks and error handling); before it runs (or
// once it has gone), the VPN service starts its built-in location directly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/tray/desktop_tray_actions.h"
#include "engine/async/subscription.h"

namespace zelvo {

class AccountStore;
class ClientVersionPolicyService;
class HomePageState;
class XrayService;

// The VPN service directly: Connect starts the built-in location the service holds (its default when
// none), and the location line names that location.

class XrayTrayConnection : public TrayConnection {
public:
    explicit XrayTrayConnection(XrayService& service) : service_(service) {}

    bool isActive() const override;
    std::optional<std::string> locationName() const override;
    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> shutdownForQuit() override;

private:
    XrayService& service_;
};

// Through the attached home controller when there is one, else as XrayTrayConnection.
class HomeTrayConnection : public TrayConnection {
public:
    explicit HomeTrayConnection(XrayService& service) : service_(service), builtIn_(service) {}

    // The home screen's controller is used until the handle is dropped (a later attach replaces it).
    [[nodiscard]] std::shared_ptr<void> attach(HomePageState& home);
    HomePageState* home() const { return home_; }

    bool isActive() const override;
    // The home screen's selected location, titled as the home screen shows it; without a home screen,
    // the built-in one the service holds.
    std::optional<std::string> locationName() const override;
    // Runs when that name changes: the home screen's locations loaded or another one selected, or a
    // home screen attached or gone.
    void setLocationListener(std::function<void()> listener) override;
    QCoro::Task<> connect() override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> shutdownForQuit() override;

private:
    XrayService& service_;
    XrayTrayConnection builtIn_;
    // Tells the listener when locationName() differs from the name last told.
    void locationMayHaveChanged();

    HomePageState* home_ = nullptr;
    std::uint64_t attachment_ = 0;
    Subscription selection_;
    std::function<void()> locationListener_;
    std::optional<std::string> named_;
    // Handles check it before they detach: the connection may go first.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// Whether the menu may connect: the connection feature allowed by the policy fetched now, and the
// account signed in with an active plan when that fetch has ended (a sign-out during it refuses).
QCoro::Task<bool> trayMayConnect(AccountStore& account, ClientVersionPolicyService& policy);

// The process-wide wiring of the menu: the app context's messenger, `connection` (a fresh
// HomeTrayConnection over the VPN service when none), and the account check (signed in with an active
// plan, and the connection feature allowed).
DesktopTrayWiring defaultDesktopTrayWiring(std::shared_ptr<TrayConnection> connection = nullptr);

}  // namespace zelvo
