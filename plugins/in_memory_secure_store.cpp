/*
 * Keeps the secrets in a map and finishes each call without suspending. Each operation checks
 * reachability before it touches the map, so a refused write or remove changes nothing.
 */
#include "plugins/in_memory_secure_store.h"

#include "engine/core/errors.h"

namespace zelvo {

void InMemorySecureStore::checkReachable(const std::string& key) const {
    if (unreachable_) throw PlatformError("secure_store_error", "no secure store is reachable for \"" + key + "\"");
}

QCoro::Task<std::optional<std::string>> InMemorySecureStore::read(std::string key) {
    checkReachable(key);
    auto it = entries_.find(key);
    if (it == entries_.end()) co_return std::nullopt;
    std::optional<std::string> value = it->second;  // a copy: the stored one stays
    co_return value;
}

QCoro::Task<> InMemorySecureStore::write(std::string key, std::string value) {
    checkReachable(key);
    // Replaces an earlier value under the same key.
    entries_[key] = std::move(value);
    co_return;
}

QCoro::Task<> InMemorySecureStore::remove(std::string key) {
    checkReachable(key);
    // Removing a key that is not stored succeeds silently.
    entries_.erase(key);
    co_return;
}

}  // namespace zelvo
