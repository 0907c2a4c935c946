// The files the program reads back from disk, which anything on the machine may have changed: the
// run-time settings file, the preferences file (every stored row), the saved VPN configurations and
// an app group's shared defaults. Any bytes are read to a value, a clear error or a default, never a
// crash; a damaged preference reads as the row's default.
//   input: one selector byte, then the file's bytes
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/routing/routing_settings.h"
#include "app/shell/frame/app_settings.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "macos/Runner/vpn/traffic_counters.h"
#include "macos/system/app_group/shared_defaults.h"
#include "macos/system/vpn/linux_vpn_system.h"
#include "plugins/qsettings_preference_store.h"

namespace {

using namespace zelvo;

// One folder for the whole run; each input gets a file of its own name, since QSettings keeps what
// it read of a path for the process.
const QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

std::string writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
    static std::uint64_t count = 0;
    const std::string path = folder().filePath(QString("%1-%2").arg(name).arg(count++)).toStdString();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// Runs a preference read that finishes without waiting (the store is a file read in place).
template <class T>
void load(SettingsStore& settings, const StoredSetting<T>& row) {
    bool finished = false;
    auto reading = [&settings, row, &finished]() -> QCoro::Task<> {
        auto loading = settings.load(row);
        co_await std::move(loading);
        finished = true;
    };
    auto task = reading();
    if (!finished) __builtin_trap();
}

void readPreferences(const std::string& path) {
    auto preferences = std::make_shared<QSettingsPreferenceStore>(QString::fromStdString(path));
    SettingsStore settings(preferences);
    load(settings, SettingsStore::kKillSwitch);
    load(settings, SettingsStore::kAutoReconnect);
    load(settings, SettingsStore::kAutoStart);
    load(settings, SettingsStore::kLocale);
    load(settings, SettingsStore::kThemeMode);
    load(settings, RoutingSettings::appBypassMode);
    load(settings, RoutingSettings::excludedApps);
    load(settings, RoutingSettings::bypassServiceIds);
    load(settings, RoutingSettings::bypassIpRules);
    load(settings, RoutingSettings::bypassDomains);
    load(settings, RoutingSettings::bypassCountries);
    load(settings, kLastSuccessfulDiagnosticServer);
}

void readVpnConfigurations(const std::string& path) {
    system::LinuxVpnSystem vpn(path, nullptr);
    int delivered = 0;
    for (auto kind : {system::VpnManagerKind::tunnelProvider, system::VpnManagerKind::transparentProxy})
        vpn.loadAll(kind, [&](auto, auto) { ++delivered; });
    vpn.load("7C1A5E3B-1111-4A2B-9C3D-5E6F7A8B9C0D", [&](auto, auto) { ++delivered; });
    QCoreApplication::sendPostedEvents();
    if (delivered != 3) __builtin_trap();
}

void readSharedDefaults(const std::string& path) {
    const system::SharedDefaults defaults(path);
    const system::SharedDefaults::Snapshot values = defaults.snapshot();
    values.boolValue(TrafficCounters::appProxyTrafficActiveKey);
    values.doubleValue(TrafficCounters::appProxyTrafficUpdatedAtKey);
    values.integerValue(TrafficCounters::appProxyTrafficReceivedKey);
    values.integerValue(TrafficCounters::appProxyTrafficSentKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "stored_files_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);  // queued completions are delivered on it
    if (size == 0 || !folder().isValid()) return 0;
    const std::uint8_t* file = data + 1;
    const std::size_t fileSize = size - 1;
    std::string path;
    switch (data[0] % 4) {
        case 0:
            path = writeInput("settings.ini", file, fileSize);
            try {
                RuntimeSettings::load(path, appSettingDefinitions());
            } catch (const Error&) {
            }
            break;
        case 1:
            path = writeInput("preferences.ini", file, fileSize);
            readPreferences(path);
            break;
        case 2:
            path = writeInput("vpn-configurations.json", file, fileSize);
            readVpnConfigurations(path);
            break;
        case 3:
            path = writeInput("defaults.json", file, fileSize);
            readSharedDefaults(path);
            break;
    }
    std::remove(path.c_str());
    return 0;
}
