// Lists the applications a platform has installed, as candidates for per-application routing: the
// whole list (de-duplicated by id ignoring case and sorted, user applications first), or one page of
// it filtered by a search text. Stateless: every call lists afresh; nothing is cached.
//
// macOS asks the program over "zelvo_vpn/macos" (3 s); no answer, a platform error, a missing handler
// or an empty list falls back to walking the application folders with the property-list tool, and a
// walk that finds nothing to the search tool. Linux reads desktop entries and icon themes, Windows
// runs two fixed scripts, Android asks "zelvo_vpn/platform", and iOS pages the service routing
// catalogue. Icons are not part of a listing: loadIcon fetches one application's icon from the
// program (8 s) when the record has none.
//
//   InstalledAppDiscovery discovery(InstalledAppDiscovery::defaultsFor(AppContext::current()));
//   InstalledAppPage page = co_await discovery.listApps(AppBypassPlatform::macos, 1, "tele");
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/routing/app_bypass_mode.h"
#include "app/routing/apps/installed_app.h"
#include "app/routing/catalog/service_routing_catalog.h"
#include "engine/async/scheduler.h"
#include "engine/channels/binary_messenger.h"
#include "engine/core/errors.h"
#include "engine/platform/process_runner.h"

namespace zelvo {

struct AppContext;

// A file or folder that could not be read while listing; it ends the walk of that one folder.
class FileSystemError : public Error {
public:
    using Error::Error;
};

struct InstalledAppDiscoveryDependencies {
    std::shared_ptr<BinaryMessenger> messenger;  // App's side of the channels
    std::shared_ptr<ProcessRunner> processes;
    std::shared_ptr<Scheduler> scheduler;
    // The catalogue searched for iOS.
    std::function<QCoro::Task<AppCatalogPage>(int page, std::string query)> catalog;
    // HOME: none when the variable is not set.
    std::function<std::optional<std::string>()> home;
    // Where the folders and tools are; empty lists mean the standard ones.
    std::vector<std::string> macAppFolders;
    std::vector<std::string> linuxEntryFolders;
    std::vector<std::string> linuxIconFolders;
    std::string propertyListTool = "/usr/bin/plutil";
    std::string searchTool = "/usr/bin/mdfind";
    std::string powershell = "powershell.exe";
    std::chrono::milliseconds listTimeout{3000};
    std::chrono::milliseconds iconTimeout{8000};
    std::chrono::milliseconds toolTimeout{10000};
};

class InstalledAppDiscovery {
public:
    static constexpr int kSpotlightLimit = 500;
    static constexpr std::int64_t kMaxLinuxIconBytes = 1048576;
    static constexpr const char* kOwnBundleIdentifier = "com.quennaford.zelvo";
    static constexpr const char* kTunnelBundleIdentifier = "com.quennaford.zelvo.vpn";
    static constexpr const char* kPlatformChannel = "zelvo_vpn/platform";

    // The running app's messenger, processes and timers, HOME from the environment and the catalogue
    // over the process-wide ApiClient.
    static InstalledAppDiscoveryDependencies defaultsFor(AppContext& context);

    explicit InstalledAppDiscovery(InstalledAppDiscoveryDependencies dependencies);

    // ---- every platform ----
    QCoro::Task<InstalledAppPage> listApps(AppBypassPlatform platform, int page = 1, std::string query = {}) const;
    QCoro::Task<std::vector<InstalledApp>> listAllApps(AppBypassPlatform platform) const;
    // The first record of each id ignoring case, user applications first, then lower-cased names by
    // character code.
    static std::vector<InstalledApp> dedupeAndSort(std::vector<InstalledApp> apps);
    // A channel reply: not a list gives none; an element that is not a map throws FormatError;
    // records with an empty id are dropped.
    static std::vector<InstalledApp> parseAppList(const EncodableValue& reply);
    // The icon bytes of the record, else the program's rendering of its bundle; none when there is
    // no icon. Only an unexpected failure of the channel call throws.
    QCoro::Task<std::optional<QByteArray>> loadIcon(InstalledApp app) const;
    QCoro::Task<std::optional<QByteArray>> loadMacIcon(InstalledApp app) const;

    // ---- macOS ----
    QCoro::Task<std::vector<InstalledApp>> listMacApps() const;
    QCoro::Task<std::vector<InstalledApp>> scanMacAppFolders() const;
    QCoro::Task<> walkMacAppFolder(std::string folder, std::vector<InstalledApp>& apps) const;
    QCoro::Task<std::vector<InstalledApp>> listMacAppsWithSpotlight() const;
    QCoro::Task<std::optional<InstalledApp>> readMacBundle(std::string path) const;

    // ---- Linux ----
    QCoro::Task<std::vector<InstalledApp>> listLinuxApps() const;
    static std::vector<std::string> linuxDesktopEntryFolders(const std::optional<std::string>& home);
    static std::vector<std::string> linuxIconFolders(const std::optional<std::string>& home);
    using IconIndex = std::map<std::string, std::string>;  // lower-cased icon name → image file
    static IconIndex indexLinuxIcons(const std::vector<std::string>& folders);
    // A desktop entry is a few kilobytes: only this much of a file is read, up to its last whole line.
    static constexpr qint64 kMaxDesktopEntryBytes = 64 * 1024;
    // Throws FileSystemError when the file cannot be read or is not UTF-8.
    static std::optional<InstalledApp> readDesktopEntry(const std::string& file, const IconIndex& icons,
                                                        const std::optional<std::string>& home);
    static std::optional<std::string> appIdFromExec(const std::string& exec);
    static std::vector<std::string> splitExecLine(const std::string& exec);
    static std::string execBaseName(const std::string& word);
    static std::string browserAlias(const std::string& word);
    static std::optional<std::string> flatpakAppName(const std::vector<std::string>& wordsAfterRun);
    static std::optional<std::string> snapAppName(const std::vector<std::string>& wordsAfterRun);
    static bool isImageFile(const std::string& path);
    static std::optional<std::string> resolveLinuxIconFile(const std::string& icon, const IconIndex& icons);
    static std::optional<QByteArray> readLinuxIcon(const std::string& icon, const IconIndex& icons);

    // ---- Windows ----
    QCoro::Task<std::vector<InstalledApp>> listWindowsApps() const;
    QCoro::Task<std::vector<InstalledApp>> listWindowsShortcutApps() const;
    QCoro::Task<std::vector<InstalledApp>> listWindowsProcessApps() const;
    static std::vector<InstalledApp> parseWindowsAppJson(int exitCode, const std::string& output);
    static const char* windowsShortcutScript();
    static const char* windowsProcessScript();

    // ---- Android and iOS ----
    QCoro::Task<std::vector<InstalledApp>> listAndroidApps() const;
    QCoro::Task<InstalledAppPage> listCatalogApps(int page, std::string query) const;
    static std::vector<InstalledApp> dedupeById(std::vector<InstalledApp> apps);

    const InstalledAppDiscoveryDependencies& dependencies() const { return deps_; }

private:
    std::vector<std::string> macFolders() const;
    QCoro::Task<std::vector<InstalledApp>> runWindowsScript(const char* script) const;

    InstalledAppDiscoveryDependencies deps_;
};

}  // namespace zelvo
