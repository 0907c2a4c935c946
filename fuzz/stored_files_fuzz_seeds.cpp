// Writes each stored file as the program writes it (invented values) as the first corpus of
// stored_files_fuzz: a settings file, a preferences file with every row, saved VPN configurations
// and shared defaults, each behind its selector byte.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/routing/routing_settings.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/last_diagnostic_server_setting.h"
#include "macos/Runner/vpn/traffic_counters.h"
#include "macos/system/app_group/shared_defaults.h"
#include "macos/system/vpn/linux_vpn_system.h"
#include "macos/system/vpn/tunnel_provider_protocol.h"
#include "plugins/qsettings_preference_store.h"

namespace {

using namespace zelvo;

std::string contentOf(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void seed(const std::string& dir, const char* name, char selector, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << selector << content;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QCoreApplication app(argc, argv);
    const std::string dir = argv[1];
    QTemporaryDir work;
    if (!work.isValid()) return 1;

    seed(dir, "settings", 0,
         "[zelvo]\napi_host=api.example.com\napi_port=8443\ntunnel_protected_dns_resolvers=\"1.1.1.1,1.0.0.1,"
         "2606:4700:4700::1111,2606:4700:4700::1001\"\n");

    {
        QSettingsPreferenceStore preferences(work.filePath("preferences.ini"));
        preferences.setBool(SettingsStore::kKillSwitch.key, true);
        preferences.setBool(SettingsStore::kAutoReconnect.key, false);
        preferences.setBool(SettingsStore::kAutoStart.key, true);
        preferences.setString(SettingsStore::kLocale.key, "ar");
        preferences.setString(SettingsStore::kThemeMode.key, "dark");
        preferences.setString(RoutingSettings::appBypassMode.key, "exclude");
        preferences.setStringList(RoutingSettings::excludedApps.key, {"com.example.app", "Ünïcode, app"});
        preferences.setStringList(RoutingSettings::bypassServiceIds.key, {"banking"});
        preferences.setStringList(RoutingSettings::bypassIpRules.key, {"10.0.0.0/8", "192.0.2.1"});
        preferences.setStringList(RoutingSettings::bypassDomains.key, {"example.org"});
        preferences.setStringList(RoutingSettings::bypassCountries.key, {"ru", "DE"});
        preferences.setString(kLastSuccessfulDiagnosticServer.key,
                              R"({"id":"de-1","code":"DE","country":"Germany","lastConnectedAt":"2026-01-01T10:00:00.123Z"})");
    }
    seed(dir, "preferences", 1, contentOf(work.filePath("preferences.ini")));

    {
        system::LinuxVpnSystem vpn(work.filePath("vpn-configurations.json").toStdString(), nullptr);
        system::VpnConfiguration tunnel;
        tunnel.localizedDescription = "Zelvo VPN";
        tunnel.enabled = true;
        auto protocol = std::make_shared<system::TunnelProviderProtocol>();
        protocol->serverAddress = "vpn.example.com";
        protocol->providerBundleIdentifier = "app.zelvo.tunnel";
        protocol->providerConfiguration = {{EncodableValue("mtu"), EncodableValue(1400)},
                                           {EncodableValue("name"), EncodableValue("de-1")}};
        tunnel.protocolConfiguration = protocol;
        tunnel.appRules = std::vector<system::AppRule>{{"com.example.app", "anchor apple"}};
        vpn.save(tunnel, [](auto, auto) {});
        system::VpnConfiguration proxy;
        proxy.kind = system::VpnManagerKind::transparentProxy;
        proxy.localizedDescription = "Zelvo proxy";
        vpn.save(proxy, [](auto, auto) {});
        QCoreApplication::sendPostedEvents();
    }
    seed(dir, "vpn-configurations", 2, contentOf(work.filePath("vpn-configurations.json")));

    {
        system::SharedDefaults defaults(work.filePath("defaults.json").toStdString());
        defaults.setBool(TrafficCounters::appProxyTrafficActiveKey, true);
        defaults.setDouble(TrafficCounters::appProxyTrafficUpdatedAtKey, 1767225600.5);
        defaults.setInteger(TrafficCounters::appProxyTrafficReceivedKey, 123456789);
        defaults.setInteger(TrafficCounters::appProxyTrafficSentKey, 987654);
    }
    seed(dir, "shared-defaults", 3, contentOf(work.filePath("defaults.json")));
    return 0;
}
