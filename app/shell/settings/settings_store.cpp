/*
 * Moves typed settings in and out of the preference store by way of rows, which convert between a
 * value and its stored form. The loads and saves go through a few private helpers that call
 * PreferenceStore and turn a refused write or removal into a PlatformError. The kill switch and
 * auto-reconnect also publish their value once the store call has succeeded. Group saves take a
 * snapshot first, so that a failure can be undone.
 */
#include "app/shell/settings/settings_store.h"

#include "engine/core/errors.h"
#include "engine/platform/preference_store.h"

namespace zelvo {
namespace {
[[noreturn]] void writeFailed(const std::string& key) {
    throw PlatformError("preferences_write_failed", "Could not write the preference " + key);
}

StoredSetting<std::optional<std::string>> localeRow() {
    StoredSetting<std::optional<std::string>> row;
    row.key = "locale";
    row.form = StoredForm::text;
    // The outer optional says whether the stored value could be read, the inner one is the value
    // itself. The outer one is set every time, so load() never removes this key as damaged.
    // std::get relies on the text form above, for which readStored returns a string.
    row.decode = [](const StoredValue& stored) -> std::optional<std::optional<std::string>> {
        return std::optional<std::string>(std::get<std::string>(stored));
    };
    row.encode = [](const std::optional<std::string>& code) -> std::optional<StoredValue> {
        // None tells put() to remove the key, so an empty code is never written and both cases
        // later read as absent.
        if (!code || code->empty()) return std::nullopt;
        return StoredValue(*code);
    };
    return row;
}

StoredSetting<std::string> themeRow() {
    auto row = StoredSetting<std::string>::plain("theme_mode", "dark", [](const std::string&) { return "dark"; });
    // Replaces the row's decoding so that whatever text is stored reads as "dark" and is never
    // treated as damaged.
    row.decode = [](const StoredValue&) -> std::optional<std::string> { return "dark"; };
    return row;
}
}  // namespace

// The key texts tie these rows to values already stored: after a renaming, the old value would
// read as absent.
const StoredSetting<bool> SettingsStore::kKillSwitch = StoredSetting<bool>::plain("kill_switch", false);
const StoredSetting<bool> SettingsStore::kAutoReconnect = StoredSetting<bool>::plain("auto_reconnect", false);
const StoredSetting<bool> SettingsStore::kAutoStart = StoredSetting<bool>::plain("auto_start", false);
const StoredSetting<std::optional<std::string>> SettingsStore::kLocale = localeRow();
const StoredSetting<std::string> SettingsStore::kThemeMode = themeRow();

std::unique_ptr<SettingsStore> SettingsStore::createDefault(AppContext& context) {
    return std::make_unique<SettingsStore>(context.preferences);
}

SettingsStore::SettingsStore(std::shared_ptr<PreferenceStore> preferences) : preferences_(std::move(preferences)) {}

PreferenceStore& SettingsStore::store() {
    // A null store is accepted at construction and fails at the first read or write instead.
    if (!preferences_) throw StateError("no preference store");
    return *preferences_;
}

std::optional<StoredValue> SettingsStore::readStored(const std::string& key, StoredForm form) {
    // Each form has its own getter, and the alternative put into the result is the one the row's
    // decode expects for that form.
    switch (form) {
    case StoredForm::boolean:
        if (auto value = store().getBool(key)) return StoredValue(*value);
        return std::nullopt;
    case StoredForm::text:
        if (auto value = store().getString(key)) return StoredValue(std::move(*value));
        return std::nullopt;
    case StoredForm::textList:
        if (auto value = store().getStringList(key)) return StoredValue(std::move(*value));
        return std::nullopt;
    }
    return std::nullopt;
}

void SettingsStore::writeStored(const std::string& key, const StoredValue& value) {
    // The setter follows from the type the variant holds, not from the row's form. A row's encode
    // must therefore produce the type that its form makes readStored ask for, or the value will
    // not be found again.
    const bool written = std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>)
                return store().setBool(key, v);
            else if constexpr (std::is_same_v<V, std::string>)
                return store().setString(key, v);
            else
                return store().setStringList(key, v);
        },
        value);
    if (!written) writeFailed(key);
}

void SettingsStore::removeKey(const std::string& key) {
    if (!store().remove(key)) writeFailed(key);
}

// An empty optional means removal, which also lets saveTogether restore a key that was absent
// before.
void SettingsStore::put(const std::string& key, const std::optional<StoredValue>& stored) {
    if (stored)
        writeStored(key, *stored);
    else
        removeKey(key);
}

QCoro::Task<> SettingsStore::saveTogether(std::vector<SettingChange> changes) {
    // What each key holds now; a value of another form than the row's reads as absent, as load reads it.
    std::vector<std::optional<StoredValue>> before;
    before.reserve(changes.size());
    // The whole snapshot is taken before the first write. A failing read thus changes nothing, and
    // a key listed twice has its original value in both places, not the first change's.
    for (const SettingChange& c : changes) before.push_back(readStored(c.key, c.form));
    // With three changes of which the second fails, i is 1: keys 0 and 1 are put back and the
    // third is never tried.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        try {
            put(changes[i].key, changes[i].stored);
        } catch (...) {
            // The failed key too: a store may keep a write it reported as failed and land it later.
            // Putting back is done as far as it goes; the first failure is the one reported.
            for (std::size_t j = 0; j <= i; ++j) {
                try {
                    put(changes[j].key, before[j]);
                } catch (...) {
                }
            }
            // Rethrows the failure of the write itself; errors from putting back were already
            // swallowed inside the loop.
            throw;
        }
    }
    // Makes this a coroutine. The body never suspends, so no other work on this thread can run
    // between the writes or before they are undone.
    co_return;
}

QCoro::Task<bool> SettingsStore::loadKillSwitch() {
    auto load = this->load(kKillSwitch);
    const bool value = co_await std::move(load);
    // Reached only after a successful read, so an error keeps the last published value. An absent
    // key publishes false, even if true was published before.
    killSwitch_.set(value);
    co_return value;
}

QCoro::Task<> SettingsStore::setKillSwitch(bool value) {
    auto save = this->save(kKillSwitch, value);
    // A refused write throws here, and listeners keep seeing the value that was in force.
    co_await std::move(save);
    killSwitch_.set(value);
}

QCoro::Task<bool> SettingsStore::loadAutoReconnect() {
    auto load = this->load(kAutoReconnect);
    const bool value = co_await std::move(load);
    autoReconnect_.set(value);
    co_return value;
}

QCoro::Task<> SettingsStore::setAutoReconnect(bool value) {
    auto save = this->save(kAutoReconnect, value);
    co_await std::move(save);
    autoReconnect_.set(value);
}

// Auto-start has no observable, so the task is handed straight to the caller and nothing is
// published.
QCoro::Task<bool> SettingsStore::loadAutoStart() { return load(kAutoStart); }

QCoro::Task<> SettingsStore::setAutoStart(bool value) { return save(kAutoStart, value); }

QCoro::Task<std::optional<std::string>> SettingsStore::loadLocaleCode() { return load(kLocale); }

// The code is stored unchecked; AppearanceController normalises it before calling.
QCoro::Task<> SettingsStore::saveLocaleCode(std::optional<std::string> code) { return save(kLocale, std::move(code)); }

QCoro::Task<std::string> SettingsStore::loadThemeMode() { return load(kThemeMode); }

// The explicit std::string is needed: save() deduces its type from the row and the value, and a
// bare literal would make the two disagree.
QCoro::Task<> SettingsStore::saveThemeMode() { return save(kThemeMode, std::string("dark")); }

}  // namespace zelvo
