/*
 * Gathers applications from whichever source a platform offers and passes them through one shared
 * path: drop repeated ids, sort, filter by the query, cut out a page. listApps builds on
 * listAllApps, except for iOS, where the catalogue receives the page and query and its own paging
 * is kept. On macOS each source is tried only when the one before it gave nothing, and both
 * fallbacks end in readMacBundle. Calls share nothing but deps_, which they only read; the macOS
 * fallbacks read it again after suspending, so the object has to outlive those tasks.
 */
#include "app/routing/apps/installed_app_discovery.h"

#include <algorithm>
#include <set>

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "contracts/vpn_channel_contract.h"
#include "engine/async/with_timeout.h"
#include "engine/channels/method_channel.h"
#include "engine/core/app_context.h"
#include "engine/core/text.h"

namespace zelvo {

namespace vpn_method = contracts::vpn_channel::method;
namespace icon_arg = contracts::vpn_channel::app_icon;

namespace {

constexpr const char* kSpotlightQuery = "kMDItemContentTypeTree == \"com.apple.application-bundle\"";

// A HOME that is set but empty gives an empty string, not none, so users of the result test for
// both.
std::optional<std::string> environmentHome() {
    if (!qEnvironmentVariableIsSet("HOME")) return std::nullopt;
    return qEnvironmentVariable("HOME").toStdString();
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text form of a JSON value; none for null or a missing value.
std::optional<std::string> jsonText(const nlohmann::json* value) {
    if (!value || value->is_null()) return std::nullopt;
    // dump() would put quotes around a string, so strings are taken out directly; other values
    // keep their JSON spelling, such as 42 giving "42".
    if (value->is_string()) return value->get<std::string>();
    return value->dump();
}

// The pointer leads into `object` and is valid only while that value lives unchanged. A missing
// key gives null, which jsonText accepts.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

InstalledAppDiscoveryDependencies InstalledAppDiscovery::defaultsFor(AppContext& context) {
    InstalledAppDiscoveryDependencies d;
    d.messenger = context.messenger;
    d.processes = context.processRunner;
    d.scheduler = context.scheduler;
    d.home = environmentHome;
    d.catalog = [](int page, std::string query) {
        return ServiceRoutingCatalogRepository::instance().search(page, std::move(query));
    };
    return d;
}

InstalledAppDiscovery::InstalledAppDiscovery(InstalledAppDiscoveryDependencies dependencies)
    : deps_(std::move(dependencies)) {
    if (!deps_.home) deps_.home = environmentHome;
}

// ---- every platform ----

QCoro::Task<InstalledAppPage> InstalledAppDiscovery::listApps(AppBypassPlatform platform, int page,
                                                              std::string query) const {
    // The catalogue gets the raw page and query and answers with one page, so the filter and page
    // arithmetic below must not be applied to it a second time.
    if (platform == AppBypassPlatform::ios) {
        auto catalog = listCatalogApps(page, std::move(query));
        co_return co_await std::move(catalog);
    }
    auto listing = listAllApps(platform);
    const std::vector<InstalledApp> all = co_await std::move(listing);
    // Both sides of the comparison are lower-cased, and the query is trimmed first, so a query of
    // blanks keeps every application.
    const std::string q = lowerCased(trimmed(query));
    std::vector<InstalledApp> kept;
    for (const InstalledApp& app : all) {
        if (q.empty() || holds(lowerCased(app.name), q) || holds(lowerCased(app.id), q) ||
            (app.detail && holds(lowerCased(*app.detail), q)))
            kept.push_back(app);
    }
    InstalledAppPage out;
    // Zero and negative pages become page 1, which also keeps the offset below from going negative
    // before its conversion to an unsigned type.
    out.page = std::max(page, 1);
    out.pageSize = InstalledAppPage::kPageSize;
    // Counted before the page is cut, since hasMore() compares against all matches.
    out.total = int(kept.size());
    // With 250 matches, page 3 starts at 200 and takes the last 50; page 4 starts at 300, so the
    // loop does not run and the page is empty while total still says 250.
    const std::size_t start = std::size_t(out.page - 1) * InstalledAppPage::kPageSize;
    for (std::size_t i = start; i < kept.size() && i < start + InstalledAppPage::kPageSize; ++i)
        out.apps.push_back(std::move(kept[i]));
    co_return out;
}

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listAllApps(AppBypassPlatform platform) const {
    if (platform == AppBypassPlatform::ios) {
        // For iOS this is the catalogue's first page for an empty query, in the catalogue's own
        // order: neither the sort nor further pages apply.
        auto listing = listCatalogApps(1, {});
        InstalledAppPage first = co_await std::move(listing);
        co_return std::move(first.apps);
    }
    auto listing = platform == AppBypassPlatform::android   ? listAndroidApps()
                   : platform == AppBypassPlatform::windows ? listWindowsApps()
                   : platform == AppBypassPlatform::linux   ? listLinuxApps()
                                                            : listMacApps();
    std::vector<InstalledApp> apps = co_await std::move(listing);
    // The platform branches may return repeated ids in any order; this is the one place where
    // their lists are cleaned up.
    co_return dedupeAndSort(std::move(apps));
}

// Repeats are dropped before sorting, so the record that survives is the first one found, not the
// first by name. The stable sort then leaves applications with equal names in the order they were
// found.
std::vector<InstalledApp> InstalledAppDiscovery::dedupeAndSort(std::vector<InstalledApp> apps) {
    std::vector<InstalledApp> out = dedupeById(std::move(apps));
    std::stable_sort(out.begin(), out.end(), [](const InstalledApp& a, const InstalledApp& b) {
        if (a.systemApp != b.systemApp) return !a.systemApp;
        return QString::fromStdString(a.name).toLower() < QString::fromStdString(b.name).toLower();
    });
    return out;
}

std::vector<InstalledApp> InstalledAppDiscovery::parseAppList(const EncodableValue& reply) {
    const EncodableList* list = reply.asList();
    if (!list) return {};
    std::vector<InstalledApp> out;
    for (const EncodableValue& element : *list) {
        const EncodableMap* map = element.asMap();
        // One entry of the wrong type fails the whole reply, while an entry that merely lacks an
        // id is passed over.
        if (!map) throw FormatError("an installed-application entry is not a map: " + element.debugText());
        InstalledApp app = InstalledApp::fromJson(*map);
        if (!app.id.empty()) out.push_back(std::move(app));
    }
    return out;
}

QCoro::Task<std::optional<QByteArray>> InstalledAppDiscovery::loadIcon(InstalledApp app) const {
    // Present but empty bytes count as no icon, so the program is asked in that case too.
    if (app.iconBytes && !app.iconBytes->isEmpty()) co_return app.iconBytes;
    auto load = loadMacIcon(std::move(app));
    co_return co_await std::move(load);
}

// Sends the bundle id, plus the path when the record has one, and expects base64 text back. A
// reply of another type, blank text or invalid base64 gives none through decodeIconBase64.
QCoro::Task<std::optional<QByteArray>> InstalledAppDiscovery::loadMacIcon(InstalledApp app) const {
    EncodableMap arguments;
    arguments.set(EncodableValue(icon_arg::kBundleId), EncodableValue(app.id));
    if (app.path && !app.path->empty()) arguments.set(EncodableValue(icon_arg::kPath), EncodableValue(*app.path));
    const MethodChannel channel(contracts::vpn_channel::kChannel, deps_.messenger);
    EncodableValue reply;
    // A platform error, a missing handler and a timeout all mean "no icon" to a view. Other
    // exceptions pass through to whoever awaits the task.
    try {
        auto call = withTimeout(channel.invokeMethod(vpn_method::kLoadInstalledAppIcon, EncodableValue(std::move(arguments))),
                                deps_.iconTimeout, *deps_.scheduler, vpn_method::kLoadInstalledAppIcon);
        reply = co_await std::move(call);
    } catch (const PlatformError&) {
        co_return std::nullopt;
    } catch (const MissingPluginError&) {
        co_return std::nullopt;
    } catch (const TimeoutError&) {
        co_return std::nullopt;
    }
    co_return decodeIconBase64(reply);
}

// ---- macOS ----

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listMacApps() const {
    const MethodChannel channel(contracts::vpn_channel::kChannel, deps_.messenger);
    // Stays none when the call fails in one of the three expected ways; the empty handlers below
    // then let control run on to the folder scan.
    std::optional<EncodableValue> reply;
    try {
        // Icons are declined here because loadIcon fetches them one at a time later.
        EncodableMap arguments{{EncodableValue(contracts::vpn_channel::installed_app::kIncludeIcons), EncodableValue(false)}};
        auto call = withTimeout(channel.invokeMethod(vpn_method::kListInstalledApps, EncodableValue(std::move(arguments))),
                                deps_.listTimeout, *deps_.scheduler, vpn_method::kListInstalledApps);
        reply = co_await std::move(call);
    } catch (const PlatformError&) {
    } catch (const MissingPluginError&) {
    } catch (const TimeoutError&) {
    }
    if (reply) {
        // Parsed outside the try block: a malformed entry throws FormatError to the caller and
        // does not lead to the folder scan.
        std::vector<InstalledApp> native = parseAppList(*reply);
        if (!native.empty()) co_return native;
    }
    auto scan = scanMacAppFolders();
    std::vector<InstalledApp> scanned = co_await std::move(scan);
    if (!scanned.empty()) co_return scanned;
    auto search = listMacAppsWithSpotlight();
    co_return co_await std::move(search);
}

// Configured folders replace the standard ones entirely. The home folder comes last, and because
// the first record of an id is kept, a copy in /Applications wins over one in the user's own
// folder.
std::vector<std::string> InstalledAppDiscovery::macFolders() const {
    if (!deps_.macAppFolders.empty()) return deps_.macAppFolders;
    std::vector<std::string> folders{"/Applications", "/System/Applications", "/System/Library/CoreServices/Applications"};
    const auto home = deps_.home();
    if (home && !home->empty()) folders.push_back(*home + "/Applications");
    return folders;
}

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::scanMacAppFolders() const {
    std::vector<InstalledApp> apps;
    for (const std::string& folder : macFolders()) {
        // A folder that does not exist is normal, for instance ~/Applications, and is passed over.
        if (!QFileInfo(QString::fromStdString(folder)).isDir()) continue;
        auto walk = walkMacAppFolder(folder, apps);
        co_await std::move(walk);
    }
    co_return apps;
}

// `apps` refers to a vector in the caller's coroutine frame, so the caller must await this task to
// its end before that vector goes away. Both callers do, the recursive call included.
QCoro::Task<> InstalledAppDiscovery::walkMacAppFolder(std::string folder, std::vector<InstalledApp>& apps) const {
    const QDir dir(QString::fromStdString(folder));
    if (!dir.isReadable()) co_return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Links are skipped, so a link that points back up the tree cannot make the recursion
        // endless.
        if (entry.isSymLink() || !entry.isDir()) continue;
        const std::string path = entry.absoluteFilePath().toStdString();
        // A folder ending in ".app" is read as a bundle and not entered, so helper applications
        // inside it are not listed. Other folders are searched at any depth, which finds
        // /Applications/Utilities/X.app. The test is case-sensitive.
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".app") == 0) {
            auto reading = readMacBundle(path);
            if (auto app = co_await std::move(reading)) apps.push_back(std::move(*app));
        } else {
            auto walk = walkMacAppFolder(path, apps);
            co_await std::move(walk);
        }
    }
}

// Used when the folder walk found nothing. A tool that did not start, ran out of time, failed or
// printed nothing gives an empty list, not an error.
QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listMacAppsWithSpotlight() const {
    auto run = deps_.processes->run(deps_.searchTool, {kSpotlightQuery}, deps_.toolTimeout);
    const ProcessResult result = co_await std::move(run);
    if (!result.started || result.timedOut || result.exitCode != 0 || trimmed(result.standardOutput).empty())
        co_return std::vector<InstalledApp>{};
    std::vector<std::string> paths;
    for (std::string_view line : split(result.standardOutput, '\n')) {
        const std::string path = trimmed(line);
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".app") == 0) paths.push_back(path);
        // The limit counts paths ending in ".app", before the bundles are read. Each path costs
        // one run of the property-list tool, so this bounds the number of processes; the list can
        // end up shorter when bundles are unreadable or excluded.
        if (int(paths.size()) == kSpotlightLimit) break;
    }
    std::vector<InstalledApp> apps;
    for (const std::string& path : paths) {
        auto reading = readMacBundle(path);
        if (auto app = co_await std::move(reading)) apps.push_back(std::move(*app));
    }
    co_return apps;
}

// None means "leave this bundle out": no property list, a failed conversion, output that is not a
// JSON object, or no usable identifier. One bad bundle therefore never ends the walk it is part
// of.
QCoro::Task<std::optional<InstalledApp>> InstalledAppDiscovery::readMacBundle(std::string path) const {
    const std::string plist = path + "/Contents/Info.plist";
    if (!QFileInfo::exists(QString::fromStdString(plist))) co_return std::nullopt;
    // "-o -" sends the result to standard output. Without it, plutil would write the converted
    // JSON over the application's own Info.plist.
    auto run = deps_.processes->run(deps_.propertyListTool, {"-convert", "json", "-o", "-", plist}, deps_.toolTimeout);
    const ProcessResult result = co_await std::move(run);
    if (!result.started || result.timedOut || result.exitCode != 0 || trimmed(result.standardOutput).empty())
        co_return std::nullopt;
    // With exceptions turned off, invalid JSON comes back as a discarded value, which the next
    // line tests.
    const nlohmann::json info = nlohmann::json::parse(result.standardOutput, nullptr, false);
    if (info.is_discarded() || !info.is_object()) co_return std::nullopt;
    const std::string id = trimmed(jsonText(member(info, "CFBundleIdentifier")).value_or(""));
    // The program itself and its tunnel are kept out of the candidates.
    if (id.empty() || id == kOwnBundleIdentifier || id == kTunnelBundleIdentifier) co_return std::nullopt;
    // Starts from the folder name, "/Applications/Foo.app" giving "Foo", and lets the first
    // non-blank of the two bundle names replace it.
    std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"}) {
        const std::string shown = trimmed(jsonText(member(info, key)).value_or(""));
        if (!shown.empty()) {
            name = shown;
            break;
        }
    }
    InstalledApp app;
    app.id = id;
    app.name = name.empty() ? id : name;
    app.detail = id;
    app.path = path;
    // Decided by location alone: "/System/Applications/X.app" is a system application,
    // "/Applications/X.app" is not.
    app.systemApp = holds(path, "/System/");
    co_return app;
}

// ---- Android and iOS ----

QCoro::Task<std::vector<InstalledApp>> InstalledAppDiscovery::listAndroidApps() const {
    // There is no fallback source and no time limit here, so channel errors reach the caller and
    // the wait lasts as long as the platform takes to answer.
    const MethodChannel channel(kPlatformChannel, deps_.messenger);
    auto call = channel.invokeMethod(vpn_method::kListInstalledApps);
    const EncodableValue reply = co_await std::move(call);
    co_return parseAppList(reply);
}

QCoro::Task<InstalledAppPage> InstalledAppDiscovery::listCatalogApps(int page, std::string query) const {
    const auto catalog = deps_.catalog;  // a copy: the call may outlive this object
    auto search = catalog(page, std::move(query));
    const AppCatalogPage found = co_await std::move(search);
    std::vector<InstalledApp> apps;
    for (const AppCatalogItem& item : found.items) {
        InstalledApp app;
        app.id = item.bundleId;
        app.name = item.name;
        app.detail = item.bundleId;
        app.iconUrl = item.iconUrl;
        apps.push_back(std::move(app));
    }
    InstalledAppPage out;
    // Repeats are removed within this page only. The page number, page size and total stay as the
    // catalogue gave them, so `apps` can hold fewer records than they suggest.
    out.apps = dedupeById(std::move(apps));
    out.page = found.page;
    out.pageSize = found.pageSize;
    out.total = found.total;
    co_return out;
}

std::vector<InstalledApp> InstalledAppDiscovery::dedupeById(std::vector<InstalledApp> apps) {
    std::set<std::string> seen;
    std::vector<InstalledApp> out;
    // insert() reports true only for a key not seen before, so "com.Foo" followed by "com.foo"
    // keeps the first. Order is preserved, which dedupeAndSort and the catalogue pages rely on.
    for (InstalledApp& app : apps)
        if (seen.insert(app.key()).second) out.push_back(std::move(app));
    return out;
}

}  // namespace zelvo
