#include "app/connection/home/home_page_state.h"

#include "engine/async/clock.h"
#include "engine/core/errors.h"

namespace zelvo {

std::unique_ptr<HomePageState> HomePageState::create(AppContext&, HomeSheets) {
    throw StateError("HomePageState::create is not available yet");
}

HomePageState::HomePageState(HomePageDependencies dependencies)
    : deps_(std::move(dependencies)), routeConfigCache_(deps_.routeConfigs, *deps_.clock) {}

HomePageState::~HomePageState() = default;

void HomePageState::initState() {}
QCoro::Task<> HomePageState::connect(bool) { co_return; }
QCoro::Task<> HomePageState::disconnect() { co_return; }
QCoro::Task<> HomePageState::toggleConnection() { co_return; }
QCoro::Task<> HomePageState::syncNativeStatus(bool) { co_return; }
QCoro::Task<> HomePageState::loadServers(bool) { co_return; }
QCoro::Task<> HomePageState::measureLatencies(std::vector<ServerEntry>) { co_return; }
QCoro::Task<> HomePageState::measureSelectedLatency() { co_return; }
void HomePageState::selectServer(const ServerEntry&) {}
void HomePageState::applyServerLatency(std::int64_t, std::optional<int>) {}
QCoro::Task<bool> HomePageState::checkFeatureEnabled(std::string, QString, bool) { co_return true; }
QCoro::Task<bool> HomePageState::ensureAccountReady(bool) { co_return true; }
QCoro::Task<> HomePageState::openPlansSheet() { co_return; }
QCoro::Task<> HomePageState::showPlansSheet() { co_return; }
QCoro::Task<> HomePageState::openPlanPayment(SubscriptionPlan) { co_return; }
void HomePageState::showSnack(const QString&, bool) {}
QString HomePageState::connectErrorText(const std::exception_ptr&) const { return {}; }
QCoro::Task<> HomePageState::waitMinimumVisible(std::chrono::steady_clock::time_point, std::chrono::milliseconds) {
    co_return;
}
void HomePageState::startConnectedTicker() {}
void HomePageState::stopConnectedTicker() {}
void HomePageState::cancelAutoReconnect() {}
QCoro::Task<> HomePageState::scheduleAutoReconnect(std::string) { co_return; }
QCoro::Task<> HomePageState::showVpnConflictDialog(std::exception_ptr) { co_return; }
QCoro::Task<TunnelConfig> HomePageState::prepareConnectionConfig(const ServerEntry&) { co_return TunnelConfig{}; }
QCoro::Task<> HomePageState::persistLastSuccessfulServer(const ServerEntry&) { co_return; }
void HomePageState::startHealthMonitor(std::string, int) {}
void HomePageState::stopHealthMonitor() {}
void HomePageState::startTrafficStats() {}
QCoro::Task<> HomePageState::onConnectionDropped() { co_return; }
void HomePageState::onSelectedServerChanged(const std::optional<ServerEntry>&) {}
void HomePageState::notifyRoutingSettingsSaved() {}
QCoro::Task<> HomePageState::onConnectionStateChanged(bool) { co_return; }
void HomePageState::onUserStop() {}
void HomePageState::onCrash() {}
void HomePageState::onAccountStatusChanged() {}
void HomePageState::onDeepLink(const std::string&) {}
void HomePageState::onAutoReconnectSettingChanged(bool) {}
QCoro::Task<> HomePageState::loadAutoReconnectSetting() { co_return; }

QString connectErrorTextFor(const std::exception_ptr&, const AppLocalizations&) { return {}; }
QString vpnConflictDetails(const std::exception_ptr&) { return {}; }
bool isSubscriptionRequiredError(const std::exception_ptr&, const AppLocalizations&) { return false; }

}  // namespace zelvo
