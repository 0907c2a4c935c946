// The one facade over the key-value preference store for the user's choices. Every operation reads or
// writes one key and completes; nothing is cached except the two switches screens listen to.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/support/diagnostic_server_summary.h"
#include "engine/async/observable.h"
#include "engine/core/singleton.h"

namespace zelvo {

class PreferenceStore;

class SettingsStore : public Singleton<SettingsStore> {
public:
    static constexpr const char* kKillSwitchKey = "kill_switch";
    static constexpr const char* kAutoReconnectKey = "auto_reconnect";
    static constexpr const char* kAutoStartKey = "auto_start";
    static constexpr const char* kLocaleKey = "locale";
    static constexpr const char* kThemeModeKey = "theme_mode";
    static constexpr const char* kAppBypassModeKey = "app_bypass_mode";
    static constexpr const char* kExcludedAppsKey = "excluded_apps";
    static constexpr const char* kBypassServiceIdsKey = "bypass_service_ids";
    static constexpr const char* kBypassIpRulesKey = "bypass_ip_rules";
    static constexpr const char* kBypassDomainsKey = "bypass_domains";
    static constexpr const char* kBypassCountriesKey = "bypass_countries";
    static constexpr const char* kLastServerKey = "last_successful_diagnostic_server";

    static std::unique_ptr<SettingsStore> createDefault(AppContext& context);
    explicit SettingsStore(std::shared_ptr<PreferenceStore> preferences);

    // Last value read from or written to `auto_reconnect` / `kill_switch`; false until first loaded.
    // Changed only by the loads and sets below.
    ObservableView<bool> autoReconnect() const { return autoReconnect_.view(); }
    ObservableView<bool> killSwitch() const { return killSwitch_.view(); }

    // The switches: absent reads as false. A set writes first and publishes after the write.
    QCoro::Task<bool> loadKillSwitch();
    QCoro::Task<> setKillSwitch(bool value);
    QCoro::Task<bool> loadAutoReconnect();
    QCoro::Task<> setAutoReconnect(bool value);
    QCoro::Task<bool> loadAutoStart();
    QCoro::Task<> setAutoStart(bool value);

    // The language code as stored (not checked); none or the empty text removes the key.
    QCoro::Task<std::optional<std::string>> loadLocaleCode();
    QCoro::Task<> saveLocaleCode(std::optional<std::string> code);
    // The app is always dark: reads "dark" whatever is stored, writes "dark".
    QCoro::Task<std::string> loadThemeMode();
    QCoro::Task<> saveThemeMode();

    // Per-application routing mode: read as stored ("disabled" when absent); a value that is not
    // exactly one of the three mode names is written as "disabled".
    QCoro::Task<std::string> loadAppBypassMode();
    QCoro::Task<> saveAppBypassMode(std::string mode);

    // String lists: absent reads as empty; writes are trimmed, blanks and case-insensitive duplicates
    // dropped, first spelling and order kept.
    QCoro::Task<std::vector<std::string>> loadExcludedApps();
    QCoro::Task<> saveExcludedApps(std::vector<std::string> apps);
    QCoro::Task<std::vector<std::string>> loadBypassServiceIds();
    QCoro::Task<> saveBypassServiceIds(std::vector<std::string> ids);
    QCoro::Task<std::vector<std::string>> loadBypassIpRules();
    QCoro::Task<> saveBypassIpRules(std::vector<std::string> rules);
    QCoro::Task<std::vector<std::string>> loadBypassDomains();
    QCoro::Task<> saveBypassDomains(std::vector<std::string> domains);

    // Country codes stored as one ","-joined text. A set kept in insertion order (as the routing rules
    // hold it): reading trims each part and keeps empty parts, repeats count once; saving joins the
    // members in order (an exact repeat once) and writes the empty text for an empty set.
    QCoro::Task<std::vector<std::string>> loadBypassCountries();
    QCoro::Task<> saveBypassCountries(std::vector<std::string> countries);

    // The last server that connected. Absent or empty: none, key kept. JSON that is not an object,
    // text that is not JSON or a field of the wrong type: the key is removed and none given. An
    // object without an id: none, key kept.
    QCoro::Task<std::optional<DiagnosticServerSummary>> loadLastSuccessfulDiagnosticServer();
    QCoro::Task<> saveLastSuccessfulDiagnosticServer(DiagnosticServerSummary summary);

private:
    PreferenceStore& store();
    void writeString(const char* key, const std::string& value);
    void writeBool(const char* key, bool value);
    void writeList(const char* key, const std::vector<std::string>& value);
    void removeKey(const char* key);
    std::vector<std::string> readList(const char* key);

    std::shared_ptr<PreferenceStore> preferences_;
    Observable<bool> autoReconnect_{false};
    Observable<bool> killSwitch_{false};
};

}  // namespace zelvo
