// Build-time and run-time settings.
//
// Build-time settings are fixed when the program is built (CMake cache variables). Run-time settings
// are the hosts, ports, trust roots and other deployment values the app uses. Each subsystem declares
// its own next to its code as SettingDefinitions (key, default, kind, check); the app joins them and
// loads them together. An INI file named by ZELVO_SETTINGS_FILE (or given to RuntimeSettings::load)
// can override any of them, which is how tests and the local demo point the app at the fake backend.
//
// The whole file is checked when it is loaded: an unknown key, a value of the wrong kind, a value its
// definition's check refuses, or a path setting that does not name a small regular file is a
// FormatError then, never at first use. A setting declared sensitive is never printed by describe().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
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

enum class SettingKind {
    text,      // any text
    port,      // a decimal TCP port, 1 to 65535
    filePath,  // empty, or the path of a regular file of at most kMaxSettingFileBytes, read at load
};

struct SettingDefinition {
    std::string key;
    std::string defaultValue;
    SettingKind kind = SettingKind::text;
    bool sensitive = false;  // never shown in logs or reports
    // A further check of the text, run at load and on set (after the kind's own check). Throws
    // FormatError saying what is wrong; the loader adds the key.
    std::function<void(const std::string& value)> check;
};

using SettingDefinitions = std::vector<SettingDefinition>;

// Appends `more` to `into`; StateError when a key is declared twice.
void appendSettingDefinitions(SettingDefinitions& into, const SettingDefinitions& more);

class RuntimeSettings {
public:
    // The largest file a path setting may name (trust roots and the like are a few kilobytes).
    static constexpr std::int64_t kMaxSettingFileBytes = 1024 * 1024;

    // Knows no setting: every key is unknown.
    RuntimeSettings() = default;
    // The defaults of `definitions`. StateError when a key is declared twice.
    explicit RuntimeSettings(SettingDefinitions definitions);
    // Defaults overlaid with the INI file at `path` (keys of the [zelvo] group or top level), every
    // value checked. FormatError for a missing or unreadable file, an unknown key (so a typo does not
    // pass silently) or a value its definition refuses.
    static RuntimeSettings load(const std::string& path, SettingDefinitions definitions);
    // Defaults overlaid with the file named by ZELVO_SETTINGS_FILE, when set; checked as load() does.
    static RuntimeSettings fromEnvironment(SettingDefinitions definitions);

    const SettingDefinitions& definitions() const { return definitions_; }
    bool isDefined(const std::string& key) const;

    std::string value(const std::string& key) const;  // StateError for an unknown key
    int intValue(const std::string& key) const;       // FormatError when not a number
    // Checks the value as load() does (FormatError, nothing changed) and, for a path setting, reads
    // its file now. StateError for an unknown key.
    void set(const std::string& key, std::string value);

    // The text of the file a path setting names, as read when the value was loaded or set (empty when
    // the setting is empty). StateError for an unknown key or one that is not a path setting.
    std::string fileTextOf(const std::string& key) const;

    // "key=value" lines with sensitive values replaced by "<redacted>".
    std::string describe() const;

private:
    const SettingDefinition* find(const std::string& key) const;
    // Checks `value` against `definition`; returns the file's text for a path setting.
    static std::string checked(const SettingDefinition& definition, const std::string& value);

    SettingDefinitions definitions_;
    std::map<std::string, std::string> values_;
    std::map<std::string, std::string> fileTexts_;  // path settings: the text of the named file
};

// The text of a regular file of at most `maxBytes`, read without blocking on a pipe or a device.
// FormatError naming `what` when the path does not exist, is not a regular file, is larger, or
// cannot be read.
std::string readSmallRegularFile(const std::string& path, std::int64_t maxBytes, const std::string& what);

// For a file another library is about to open by its path: FormatError naming `what` when something
// that is not a regular file (a named pipe, a device, a folder) is there. Checked on the file opened
// without blocking, so the check itself cannot hang. Nothing there is fine.
void refuseUnlessRegularFile(const std::string& path, const std::string& what);

}  // namespace zelvo
