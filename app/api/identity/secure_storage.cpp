/*
 * Keeps texts in the secure store and clears plain copies of them out of the preferences. Both the
 * migration in read and every write finish with the secure store before they remove the plain
 * copy, so a failure in between does not lose the text. The identifiers are built on read and
 * write.
 */
#include "app/api/identity/secure_storage.h"

#include "app/api/identity/random_hex_id.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/platform/preference_store.h"
#include "engine/platform/secure_store.h"

namespace zelvo {

SecureStorage::SecureStorage(std::shared_ptr<SecureStore> secure, std::shared_ptr<PreferenceStore> preferences)
    : secure_(std::move(secure)), preferences_(std::move(preferences)) {
    if (!secure_ || !preferences_) throw StateError("SecureStorage needs a secure store and a preference store");
}

QCoro::Task<std::optional<std::string>> SecureStorage::read(std::string key, bool migrate) const {
    auto reading = secure_->read(key);
    std::optional<std::string> value = co_await std::move(reading);
    if (value && !value->empty()) {
        // The secure value wins: a plain copy is dropped unread, even if it differs.
        if (migrate) removeLegacyPreference(key);
        co_return value;
    }
    if (!migrate) co_return value;

    std::optional<std::string> legacy = preferences_->getString(key);
    if (legacy && !legacy->empty()) {
        auto writing = secure_->write(key, *legacy);
        // If this write throws, the plain copy is still there for the next attempt.
        co_await std::move(writing);
    }
    removeLegacyPreference(key);
    co_return legacy;
}

QCoro::Task<> SecureStorage::write(std::string key, std::optional<std::string> value) const {
    // None and blank text both become empty here and take the deleting branch.
    const std::string text = trimmed(value.value_or(std::string()));
    if (!text.empty()) {
        auto writing = secure_->write(key, text);
        co_await std::move(writing);
    } else {
        auto removing = secure_->remove(key);
        co_await std::move(removing);
    }
    removeLegacyPreference(key);
}

void SecureStorage::removeLegacyPreference(const std::string& key) const {
    if (!preferences_->contains(key)) return;
    if (!preferences_->remove(key))
        throw PlatformError("preference_store_error", "removing \"" + key + "\" from the preferences failed");
}

QCoro::Task<std::string> SecureStorage::readOrCreateHexId(std::string key) const {
    auto reading = read(key);
    std::string value = (co_await std::move(reading)).value_or(std::string());
    // Trimmed for the test alone; an existing id is returned as stored.
    if (trimmed(value).empty()) {
        value = randomHexId();
        auto writing = write(key, value);
        // The new id is handed out after it is stored; a failing write throws instead.
        co_await std::move(writing);
    }
    co_return value;
}

}  // namespace zelvo
