// The system services the native shell works against: the VPN configurations and connections, the
// status bar, the login item, app-group containers, the interface counters, the program's bundle and
// the sources of the installed-application listing.
// Whether they are this machine's adapters or test fakes is decided once, where the set is built:
// forThisMachine() at launch, or a test's own set. Nothing else picks an implementation.
//
// The set built at launch is installed for the process-wide channel instances (VpnChannel::shared,
// TrayManager::shared), which take theirs from installed().
#pragma once

#include <memory>
#include <string>

#include "engine/async/scheduler.h"
#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/applications/application_bundles.h"
#include "macos/system/bundles/app_bundle.h"
#include "macos/system/interfaces/interface_addresses.h"
#include "macos/system/login_items/login_item_service.h"
#include "macos/system/status_bar/status_bar.h"
#include "macos/system/vpn/vpn_system.h"

namespace zelvo::system {

struct SystemServices {
    std::shared_ptr<VpnSystem> vpn;
    std::shared_ptr<StatusBar> statusBar;
    std::shared_ptr<LoginItemService> loginItem;  // the program's own login item
    std::shared_ptr<AppGroupContainers> appGroups;
    std::shared_ptr<InterfaceAddresses> interfaces;
    AppBundle bundle;  // the workspace's view of the program's own bundle
    std::shared_ptr<InstalledApplicationSources> applications;

    // The program's own bundle identifier.
    static constexpr const char* kOwnBundleIdentifier = "com.quennaford.zelvo";

    // This machine's adapters: the simulated system VPN in the user's data folder (its delays run on
    // `scheduler`), the desktop tray, an XDG autostart entry starting `programPath`, app groups in the
    // user's data folder, getifaddrs and the running program's layout. The installed applications are
    // those of the four standard application folders; where none of them exists (this machine), the
    // small demo tree of application bundles shipped in the program's resources stands in for them.
    static std::shared_ptr<SystemServices> forThisMachine(std::shared_ptr<Scheduler> scheduler,
                                                          const std::string& programPath);

    // The folder of the program's resources that holds the demo application bundles.
    static constexpr const char* kDemoApplicationsFolder = "demo_applications";
    static std::shared_ptr<InstalledApplicationSources> installedApplicationsOfThisMachine(const AppBundle& bundle);

    // The set the process-wide instances use. installed() throws StateError when none is installed.
    static void install(std::shared_ptr<SystemServices> services);
    static void uninstall();
    static bool isInstalled();
    static std::shared_ptr<SystemServices> installed();
};

}  // namespace zelvo::system
