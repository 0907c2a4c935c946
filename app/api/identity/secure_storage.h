// Texts kept in the secure store, with the clean-up of plain copies that earlier builds left in the
// preference store under the same key. Values are never logged; failures of either store reach the
// caller unchanged.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

class PreferenceStore;
class SecureStore;

class SecureStorage {
public:
    SecureStorage(std::shared_ptr<SecureStore> secure, std::shared_ptr<PreferenceStore> preferences);

    // The stored text, or none. With `migrate`, a key missing from the secure store is taken from the
    // preference store (stored securely when non-empty) and the plain copy is removed in every case.
    QCoro::Task<std::optional<std::string>> read(std::string key, bool migrate = false) const;
    // Stores the trimmed value; an empty or blank value, or none, deletes the key. Either way the
    // plain copy is removed.
    QCoro::Task<> write(std::string key, std::optional<std::string> value) const;
    // PlatformError when the preference store cannot write the removal.
    void removeLegacyPreference(const std::string& key) const;

    // The identifier under `key`; a missing or blank one is replaced by a new randomHexId, stored.
    QCoro::Task<std::string> readOrCreateHexId(std::string key) const;

private:
    std::shared_ptr<SecureStore> secure_;
    std::shared_ptr<PreferenceStore> preferences_;
};

}  // namespace zelvo
