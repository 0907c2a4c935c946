#include "app/shell/settings/settings_store.h"

#include <QString>
#include <algorithm>

#include "app/routing/app_bypass_mode.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"
#include "engine/platform/preference_store.h"

namespace zelvo {
namespace {
[[noreturn]] void writeFailed(const char* key) {
    throw PlatformError("preferences_write_failed", std::string("Could not write the preference ") + key);
}

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

void addUnique(std::vector<std::string>& members, std::string value) {
    if (std::find(members.begin(), members.end(), value) == members.end()) members.push_back(std::move(value));
}
}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::createDefault(AppContext& context) {
    return std::make_unique<SettingsStore>(context.preferences);
}

SettingsStore::SettingsStore(std::shared_ptr<PreferenceStore> preferences) : preferences_(std::move(preferences)) {}

PreferenceStore& SettingsStore::store() {
    if (!preferences_) throw StateError("no preference store");
    return *preferences_;
}

void SettingsStore::writeString(const char* key, const std::string& value) {
    if (!store().setString(key, value)) writeFailed(key);
}

void SettingsStore::writeBool(const char* key, bool value) {
    if (!store().setBool(key, value)) writeFailed(key);
}

void SettingsStore::writeList(const char* key, const std::vector<std::string>& value) {
    if (!store().setStringList(key, value)) writeFailed(key);
}

void SettingsStore::removeKey(const char* key) {
    if (!store().remove(key)) writeFailed(key);
}

std::vector<std::string> SettingsStore::readList(const char* key) {
    return store().getStringList(key).value_or(std::vector<std::string>{});
}

QCoro::Task<bool> SettingsStore::loadKillSwitch() {
    const bool value = store().getBool(kKillSwitchKey).value_or(false);
    killSwitch_.set(value);
    co_return value;
}

QCoro::Task<> SettingsStore::setKillSwitch(bool value) {
    writeBool(kKillSwitchKey, value);
    killSwitch_.set(value);
    co_return;
}

QCoro::Task<bool> SettingsStore::loadAutoReconnect() {
    const bool value = store().getBool(kAutoReconnectKey).value_or(false);
    autoReconnect_.set(value);
    co_return value;
}

QCoro::Task<> SettingsStore::setAutoReconnect(bool value) {
    writeBool(kAutoReconnectKey, value);
    autoReconnect_.set(value);
    co_return;
}

QCoro::Task<bool> SettingsStore::loadAutoStart() { co_return store().getBool(kAutoStartKey).value_or(false); }

QCoro::Task<> SettingsStore::setAutoStart(bool value) {
    writeBool(kAutoStartKey, value);
    co_return;
}

QCoro::Task<std::optional<std::string>> SettingsStore::loadLocaleCode() { co_return store().getString(kLocaleKey); }

QCoro::Task<> SettingsStore::saveLocaleCode(std::optional<std::string> code) {
    if (code && !code->empty())
        writeString(kLocaleKey, *code);
    else
        removeKey(kLocaleKey);
    co_return;
}

QCoro::Task<std::string> SettingsStore::loadThemeMode() {
    (void)store().getString(kThemeModeKey);
    co_return "dark";
}

QCoro::Task<> SettingsStore::saveThemeMode() {
    writeString(kThemeModeKey, "dark");
    co_return;
}

QCoro::Task<std::string> SettingsStore::loadAppBypassMode() {
    co_return store().getString(kAppBypassModeKey).value_or(appBypassModeName(AppBypassMode::disabled));
}

QCoro::Task<> SettingsStore::saveAppBypassMode(std::string mode) {
    writeString(kAppBypassModeKey, appBypassModeName(appBypassModeFromName(mode)));
    co_return;
}

QCoro::Task<std::vector<std::string>> SettingsStore::loadExcludedApps() { co_return readList(kExcludedAppsKey); }

QCoro::Task<> SettingsStore::saveExcludedApps(std::vector<std::string> apps) {
    writeList(kExcludedAppsKey, normalizeStringList(apps));
    co_return;
}

QCoro::Task<std::vector<std::string>> SettingsStore::loadBypassServiceIds() {
    co_return readList(kBypassServiceIdsKey);
}

QCoro::Task<> SettingsStore::saveBypassServiceIds(std::vector<std::string> ids) {
    writeList(kBypassServiceIdsKey, normalizeStringList(ids));
    co_return;
}

QCoro::Task<std::vector<std::string>> SettingsStore::loadBypassIpRules() { co_return readList(kBypassIpRulesKey); }

QCoro::Task<> SettingsStore::saveBypassIpRules(std::vector<std::string> rules) {
    writeList(kBypassIpRulesKey, normalizeStringList(rules));
    co_return;
}

QCoro::Task<std::vector<std::string>> SettingsStore::loadBypassDomains() { co_return readList(kBypassDomainsKey); }

QCoro::Task<> SettingsStore::saveBypassDomains(std::vector<std::string> domains) {
    writeList(kBypassDomainsKey, normalizeStringList(domains));
    co_return;
}

QCoro::Task<std::vector<std::string>> SettingsStore::loadBypassCountries() {
    std::vector<std::string> countries;
    if (!store().contains(kBypassCountriesKey)) co_return countries;
    const std::string text = store().getString(kBypassCountriesKey).value_or("");
    if (text.empty()) co_return countries;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        addUnique(countries, trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    co_return countries;
}

QCoro::Task<> SettingsStore::saveBypassCountries(std::vector<std::string> countries) {
    std::vector<std::string> members;
    for (auto& country : countries) addUnique(members, std::move(country));
    std::string joined;
    for (std::size_t i = 0; i < members.size(); ++i) joined += (i ? "," : "") + members[i];
    writeString(kBypassCountriesKey, joined);
    co_return;
}

QCoro::Task<std::optional<DiagnosticServerSummary>> SettingsStore::loadLastSuccessfulDiagnosticServer() {
    const auto text = store().getString(kLastServerKey);
    if (!text || text->empty()) co_return std::nullopt;
    nlohmann::json decoded;
    try {
        decoded = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error&) {
        // Not JSON: a damaged record that would fail every later read too.
        removeKey(kLastServerKey);
        co_return std::nullopt;
    }
    if (!decoded.is_object()) {
        removeKey(kLastServerKey);
        co_return std::nullopt;
    }
    try {
        co_return DiagnosticServerSummary::fromStoredJson(decoded);
    } catch (const nlohmann::json::type_error&) {
        removeKey(kLastServerKey);
        co_return std::nullopt;
    }
}

QCoro::Task<> SettingsStore::saveLastSuccessfulDiagnosticServer(DiagnosticServerSummary summary) {
    writeString(kLastServerKey, summary.toStoredJson().dump());
    co_return;
}

}  // namespace zelvo
