#include "app/shell/tray/xray_tray_connection.h"

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/identity/client_capabilities.h"
#include "app/connection/engine/xray_service.h"
#include "engine/core/app_context.h"

namespace zelvo {

bool XrayTrayConnection::isActive() const { return service_.isNativeActive(); }

std::optional<std::string> XrayTrayConnection::locationName() const {
    if (const auto& location = service_.builtInLocation()) return location->displayName;
    return std::nullopt;
}

QCoro::Task<> XrayTrayConnection::connect() {
    std::optional<ServerLocation::Id> location;
    if (const auto& held = service_.builtInLocation()) location = held->id;
    auto starting = service_.startBuiltInServer(location);
    co_await std::move(starting);
}

QCoro::Task<> XrayTrayConnection::disconnect() {
    auto stopping = service_.stopNativeVpn(true);
    co_await std::move(stopping);
}

QCoro::Task<> XrayTrayConnection::shutdownForQuit() {
    auto stopping = service_.shutdownForQuit();
    co_await std::move(stopping);
}

DesktopTrayWiring defaultDesktopTrayWiring() {
    DesktopTrayWiring wiring;
    wiring.messenger = AppContext::current().messenger;
    wiring.connection = std::make_shared<XrayTrayConnection>(XrayService::instance());
    wiring.mayConnect = []() -> QCoro::Task<bool> {
        if (AccountStore::instance().status().value() != AuthGateStatus::authorized) co_return false;
        auto checking = ClientVersionPolicyService::instance().isFeatureAllowed(std::string(capability::vpnConnection));
        co_return co_await std::move(checking);
    };
    return wiring;
}

}  // namespace zelvo
