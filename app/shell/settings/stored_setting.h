// One row of the user's stored choices: the key in the preference store, the form it is stored in,
// the value read when it is absent, and the conversions between the stored form and the value the
// app works with. Each subsystem declares its rows next to its code; SettingsStore reads and writes
// any row without knowing what it means.
//
//   inline const StoredSetting<bool> kKillSwitch = StoredSetting<bool>::plain("kill_switch", false);
//   auto load = settings.load(kKillSwitch);
//   bool on = co_await std::move(load);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zelvo {

enum class StoredForm { boolean, text, textList };

// A value as the preference store holds it; its alternative matches the row's StoredForm.
using StoredValue = std::variant<bool, std::string, std::vector<std::string>>;

template <class T>
struct StoredSetting {
    std::string key;
    StoredForm form = StoredForm::text;
    T absent{};  // read when the key is absent
    // Stored form to value. None: the stored value is damaged; it is removed and `absent` read.
    std::function<std::optional<T>(const StoredValue& stored)> decode;
    // Value to stored form (the normaliser of writes). None: the key is removed.
    std::function<std::optional<StoredValue>(const T& value)> encode;

    // A row whose value is its stored form (bool, text or text list). `normalise` (optional) rewrites
    // a value before it is written.
    static StoredSetting plain(std::string key, T absent, std::function<T(const T&)> normalise = {}) {
        StoredSetting row;
        row.key = std::move(key);
        row.form = formOf();
        row.absent = std::move(absent);
        row.decode = [](const StoredValue& stored) -> std::optional<T> { return std::get<T>(stored); };
        row.encode = [normalise = std::move(normalise)](const T& value) -> std::optional<StoredValue> {
            return StoredValue(normalise ? normalise(value) : value);
        };
        return row;
    }

private:
    static constexpr StoredForm formOf() {
        if constexpr (std::is_same_v<T, bool>)
            return StoredForm::boolean;
        else if constexpr (std::is_same_v<T, std::string>)
            return StoredForm::text;
        else
            return StoredForm::textList;
    }
};

}  // namespace zelvo
