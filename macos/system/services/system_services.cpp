/*
 * Builds the set of adapters for a Linux desktop and keeps at most one set in a process-wide slot.
 * forThisMachine() only builds and returns a set; install() puts one in the slot, and installed()
 * throws while the slot is empty. Ownership is shared, so uninstall() drops just the slot's
 * reference and a set that somebody still holds stays alive.
 */
#include "macos/system/services/system_services.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "engine/core/errors.h"
#include "macos/system/interfaces/linux_interface_addresses.h"
#include "macos/system/login_items/xdg_autostart_login_item.h"
#include "macos/system/status_bar/qt_status_bar.h"
#include "macos/system/vpn/linux_vpn_system.h"

namespace zelvo::system {
namespace {
// A function-local static is built at first use, so the slot does not depend on the order in which
// globals are initialised.
std::shared_ptr<SystemServices>& slot() {
    static std::shared_ptr<SystemServices> services;
    return services;
}
}  // namespace

std::shared_ptr<SystemServices> SystemServices::forThisMachine(std::shared_ptr<Scheduler> scheduler,
                                                               const std::string& programPath) {
    auto services = std::make_shared<SystemServices>();
    services->vpn = std::make_shared<LinuxVpnSystem>(LinuxVpnSystem::defaultFilePath(), std::move(scheduler));
    services->statusBar = std::make_shared<QtStatusBar>();
    services->loginItem = std::make_shared<XdgAutostartLoginItem>(QString::fromStdString(programPath));
    services->appGroups = std::make_shared<AppGroupContainers>();
    services->interfaces = std::make_shared<LinuxInterfaceAddresses>();
    services->bundle = AppBundle::current();
    // Reads the bundle, which therefore has to be set first.
    services->applications = installedApplicationsOfThisMachine(services->bundle);
    return services;
}

std::shared_ptr<InstalledApplicationSources> SystemServices::installedApplicationsOfThisMachine(const AppBundle& bundle) {
    auto sources = std::make_shared<InstalledApplicationSources>();
    sources->roots = standardApplicationRoots(QDir::homePath().toStdString());
    const bool anyRoot = std::any_of(sources->roots.begin(), sources->roots.end(),
                                     [](const std::string& root) { return QFileInfo::exists(QString::fromStdString(root)); });
    // A single existing root keeps the whole standard list. When none exists and the bundle has no
    // demo folder either, the list also stays as it was.
    if (!anyRoot) {
        if (const auto demo = bundle.pathForFolder(kDemoApplicationsFolder)) sources->roots = {*demo};
    }
    // The workspace is built from the roots, so they must be final by now.
    sources->workspace = std::make_shared<FolderWorkspace>(sources->roots, sources->bundles);
    sources->ownBundleIdentifier = kOwnBundleIdentifier;
    return sources;
}

void SystemServices::install(std::shared_ptr<SystemServices> services) { slot() = std::move(services); }
void SystemServices::uninstall() { slot().reset(); }
bool SystemServices::isInstalled() { return slot() != nullptr; }

std::shared_ptr<SystemServices> SystemServices::installed() {
    if (!slot()) throw StateError("the system services are not installed");
    return slot();
}

}  // namespace zelvo::system
