// The one facade over the key-value preference store for the user's choices. Every operation reads or
// writes one key and completes (saveTogether writes several as one); nothing is cached except the two
// switches screens listen to.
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

// One write of a group saved together: a row's key and form and the value as the row stores it (none
// removes the key). Made by SettingsStore::change.
struct SettingChange {
    std::string key;
    StoredForm form = StoredForm::text;
    std::optional<StoredValue> stored;
};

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
        put(setting.key, setting.encode(value));
        co_return;
    }

    // One row's write for saveTogether, the value normalised as save() would write it.
    template <class T>
    static SettingChange change(const StoredSetting<T>& setting, const T& value) {
        return SettingChange{setting.key, setting.form, setting.encode(value)};
    }
    // Writes every change, in order, or none: when one fails, each key written so far, and the failed
    // one, gets back what it held before, and the failure propagates (as save's).
    QCoro::Task<> saveTogether(std::vector<SettingChange> changes);

private:
    PreferenceStore& store();
    // The stored value of `key` in `form`; none when absent or stored in another form.
    std::optional<StoredValue> readStored(const std::string& key, StoredForm form);
    void writeStored(const std::string& key, const StoredValue& value);
    void removeKey(const std::string& key);
    // Writes `stored` under `key`, or removes the key for none.
    void put(const std::string& key, const std::optional<StoredValue>& stored);

    std::shared_ptr<PreferenceStore> preferences_;
    Observable<bool> autoReconnect_{false};
    Observable<bool> killSwitch_{false};
};

}  // namespace zelvo
