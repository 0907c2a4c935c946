/*
 * Carries the menu's commands to the attached home screen, or to the VPN service when there is
 * none. HomeTrayConnection chooses between the two at each call by looking at home_, while the
 * active state and the shutdown for Exit come from the service in both cases. Attaching, detaching
 * and changes in the home screen's locations all end in locationMayHaveChanged, which tells the
 * listener only of a different name. trayMayConnect is the account check that
 * defaultDesktopTrayWiring puts beside the connection.
 */
#include "app/shell/tray/xray_tray_connection.h"

#include "app/account/policy/client_version_policy_service.h"
#include "app/account/store/account_store.h"
#include "app/api/identity/client_capabilities.h"
#include "app/connection/engine/xray_service.h"
#include "app/connection/home/home_page_state.h"
#include "app/connection/locations/location_title.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/support/diagnostic_probe_service.h"
#include "engine/core/app_context.h"

namespace zelvo {

bool XrayTrayConnection::isActive() const { return service_.isNativeActive(); }

std::optional<std::string> XrayTrayConnection::locationName() const {
    if (const auto& location = service_.builtInLocation()) return location->displayName;
    return std::nullopt;
}

QCoro::Task<> XrayTrayConnection::connect() {
    // Stays empty when the service holds no location; the start is then asked for without an id.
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

// Only a plain pointer to the home screen is kept, so the handle must be dropped before that
// object is destroyed.
std::shared_ptr<void> HomeTrayConnection::attach(HomePageState& home) {
    home_ = &home;
    // Numbers the attachments so that an old handle cannot detach a newer home screen: after a
    // second attach the counter is 2, and dropping handle 1 changes nothing.
    const std::uint64_t attachment = ++attachment_;
    selection_ = home.locations().subscribe([this](const HomeLocations&) { locationMayHaveChanged(); });
    locationMayHaveChanged();
    std::weak_ptr<int> life = life_;
    // The handle holds no object; its deleter still runs when the last copy goes, and that is what
    // detaches.
    return std::shared_ptr<void>(nullptr, [this, life, attachment](void*) {
        // life is tested first because attachment_ is itself a member and cannot be read once the
        // connection is gone.
        if (life.expired() || attachment_ != attachment) return;
        home_ = nullptr;
        selection_.cancel();
        locationMayHaveChanged();
    });
}

// The current name is taken as already told, so the listener is not called here, only at the next
// difference.
void HomeTrayConnection::setLocationListener(std::function<void()> listener) {
    locationListener_ = std::move(listener);
    named_ = locationName();
}

void HomeTrayConnection::locationMayHaveChanged() {
    std::optional<std::string> name = locationName();
    if (name == named_) return;
    // Stored before the listener runs, so a check made from inside the listener finds the same
    // name and does not call it again.
    named_ = std::move(name);
    if (locationListener_) locationListener_();
}

bool HomeTrayConnection::isActive() const { return service_.isNativeActive(); }

// With a home screen attached but nothing selected the result is none; the built-in location's
// name is not used in its place.
std::optional<std::string> HomeTrayConnection::locationName() const {
    if (!home_) return builtIn_.locationName();
    // Named as the home screen names it.
    if (const auto& selected = home_->selectedServer())
        return locationTitle(*selected, currentAppLocalizations()).toStdString();
    return std::nullopt;
}

QCoro::Task<> HomeTrayConnection::connect() {
    if (!home_) {
        auto starting = builtIn_.connect();
        co_await std::move(starting);
        co_return;
    }
    auto connecting = home_->connect();
    co_await std::move(connecting);
}

QCoro::Task<> HomeTrayConnection::disconnect() {
    if (!home_) {
        auto stopping = builtIn_.disconnect();
        co_await std::move(stopping);
        co_return;
    }
    auto disconnecting = home_->disconnect();
    co_await std::move(disconnecting);
}

QCoro::Task<> HomeTrayConnection::shutdownForQuit() {
    auto stopping = service_.shutdownForQuit();
    co_await std::move(stopping);
}

// An account that is not authorized is refused before the policy is asked. Both references must
// stay valid until the task has ended.
QCoro::Task<bool> trayMayConnect(AccountStore& account, ClientVersionPolicyService& policy) {
    if (account.status().value() != AuthGateStatus::authorized) co_return false;
    auto checking = policy.isFeatureAllowed(std::string(capability::vpnConnection));
    const bool allowed = co_await std::move(checking);
    // The fetch took time: the account is looked at again as it is now.
    co_return allowed && account.status().value() == AuthGateStatus::authorized;
}

DesktopTrayWiring defaultDesktopTrayWiring(std::shared_ptr<TrayConnection> connection) {
    DesktopTrayWiring wiring;
    wiring.messenger = AppContext::current().messenger;
    wiring.connection = connection ? std::move(connection) : std::make_shared<HomeTrayConnection>(XrayService::instance());
    // The two instances are looked up each time the check runs, not when the wiring is made.
    wiring.mayConnect = [] { return trayMayConnect(AccountStore::instance(), ClientVersionPolicyService::instance()); };
    wiring.sendDiagnostics = [] { return DiagnosticProbeService::instance().uploadReport(); };
    return wiring;
}

}  // namespace zelvo
