// The one facade over the key-value preference store for the user's choices. Every operation reads or
// writes one key and completes; nothing is cached except the two switches screens listen to.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/shell/settings/stored_setting.h"
#include "engine/async/observable.h"
#include "engine/core/singleton.h"

namespace zelvo {

class PreferenceStore;

class SettingsStore : public Singleton<SettingsStore> {
public:
    // The rows the shell owns. Other subsystems declare theirs next to their code (the routing
    // choices in app/routing/routing_settings.h, the last diagnostic server in app/support).
    static const StoredSetting<bool> kKillSwitch;
    static const StoredSetting<bool> kAutoReconnect;
    static const StoredSetting<bool> kAutoStart;
    // The language code as stored (not checked); none or the empty text removes the key.
    static const StoredSetting<std::optional<std::string>> kLocale;
    // The app is always dark: reads "dark" whatever is stored, writes "dark".
    static const StoredSetting<std::string> kThemeMode;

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

    // Any row: the stored value converted by the row, or the row's value for an absent key (a damaged
    // stored value is removed first). Errors of the preference store propagate.
    template <class T>
    QCoro::Task<T> load(StoredSetting<T> setting) {
        std::optional<StoredValue> stored = readStored(setting.key, setting.form);
        if (!stored) co_return setting.absent;
        std::optional<T> value = setting.decode(*stored);
        if (!value) {
            removeKey(setting.key);
            co_return setting.absent;
        }
        co_return std::move(*value);
    }
    // Writes the value as the row normalises it (or removes the key when the row says so).
    // PlatformError "preferences_write_failed" when the store refuses.
    template <class T>
    QCoro::Task<> save(StoredSetting<T> setting, T value) {
        const std::optional<StoredValue> stored = setting.encode(value);
        if (stored)
            writeStored(setting.key, *stored);
        else
            removeKey(setting.key);
        co_return;
    }

private:
    PreferenceStore& store();
    // The stored value of `key` in `form`; none when absent or stored in another form.
    std::optional<StoredValue> readStored(const std::string& key, StoredForm form);
    void writeStored(const std::string& key, const StoredValue& value);
    void removeKey(const std::string& key);

    std::shared_ptr<PreferenceStore> preferences_;
    Observable<bool> autoReconnect_{false};
    Observable<bool> killSwitch_{false};
};

}  // namespace zelvo
