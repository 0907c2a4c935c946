// Build-time and run-time settings, in one place.
//
// Build-time settings are fixed when the program is built (CMake cache variables). Run-time settings
// are the hosts, ports and trust roots the app talks to; they have built-in defaults, and an INI file
// named by ZELVO_SETTINGS_FILE (or given to RuntimeSettings::load) can override any of them, which is
// how tests and the local demo point the app at the fake backend. A setting declared sensitive is never
// printed by describe().
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

struct BuildSettings {
    std::string distributionChannel;  // "direct" or "app_store"
    std::string environmentName;      // "production", "staging", ...
    std::string supportChatUrlOverride;  // empty: derived from the API host

    static const BuildSettings& current();
    bool isAppStore() const { return distributionChannel == "app_store"; }
};

class RuntimeSettings {
public:
    struct Definition {
        std::string key;
        std::string defaultValue;
        bool sensitive = false;  // never shown in logs or reports
    };

    // Every known run-time setting with its default. Later areas add theirs here, in one table.
    static const std::vector<Definition>& definitions();

    // The defaults only.
    RuntimeSettings();
    // Defaults overlaid with the INI file at `path` (keys of the [zelvo] group or top level).
    // Unknown keys are refused with a FormatError so a typo does not pass silently.
    static RuntimeSettings load(const std::string& path);
    // Defaults overlaid with the file named by ZELVO_SETTINGS_FILE, when set.
    static RuntimeSettings fromEnvironment();

    std::string value(const std::string& key) const;  // StateError for an unknown key
    int intValue(const std::string& key) const;       // FormatError when not a number
    void set(const std::string& key, std::string value);  // StateError for an unknown key

    // Convenience accessors for the API endpoint.
    std::string apiHost() const { return value("api_host"); }
    int apiPort() const { return intValue("api_port"); }
    // PEM text of the trust roots for the API (empty: the system's roots).
    std::string apiTrustRootsPem() const { return fileTextOf("api_trust_roots_file"); }
    // The text of the file a path setting names (empty when the setting is empty); FormatError when it
    // cannot be read. Each file is read once and kept; setting the key again reads it anew.
    std::string fileTextOf(const std::string& key) const;

    // "key=value" lines with sensitive values replaced by "<redacted>".
    std::string describe() const;

private:
    std::map<std::string, std::string> values_;
    // Every backend call asks for the trust roots; the files behind path settings are read once.
    mutable std::map<std::string, std::string> fileTexts_;
};

}  // namespace zelvo
