// The menu's connection over the VPN service directly: Connect starts the built-in location the
// service holds (its default when none), and the location line names that location.
#pragma once

#include "app/shell/tray/desktop_tray_actions.h"

namespace zelvo {

class XrayService;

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

// The process-wide wiring of the menu: the app context's messenger, the VPN service, and the
// account check (signed in with an active plan, and the connection feature allowed).
DesktopTrayWiring defaultDesktopTrayWiring();

}  // namespace zelvo
