#include "plugins/memory_fallback_secure_store.h"

#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {

MemoryFallbackSecureStore::MemoryFallbackSecureStore(std::shared_ptr<SecureStore> system) : system_(std::move(system)) {
    if (!system_) switchToMemory("none was given");
}

void MemoryFallbackSecureStore::switchToMemory(const std::string& reason) {
    if (memoryOnly_) return;
    memoryOnly_ = true;
    system_.reset();
    // The reason names a key at most (the keyring's error text), never a value.
    Log::warning("SecureStore", "⚠️ No secure store is reachable (" + reason +
                                    "): the session is kept in memory only and will not survive a restart");
}

// Each operation tries the keyring while it has not failed; the failed operation is then done in memory.
QCoro::Task<std::optional<std::string>> MemoryFallbackSecureStore::read(std::string key) {
    if (!memoryOnly_) {
        try {
            auto reading = system_->read(key);
            co_return co_await std::move(reading);
        } catch (const PlatformError& e) {
            switchToMemory(e.message());
        }
    }
    auto reading = memory_.read(key);
    co_return co_await std::move(reading);
}

QCoro::Task<> MemoryFallbackSecureStore::write(std::string key, std::string value) {
    if (!memoryOnly_) {
        try {
            auto writing = system_->write(key, value);
            co_await std::move(writing);
            co_return;
        } catch (const PlatformError& e) {
            switchToMemory(e.message());
        }
    }
    auto writing = memory_.write(key, std::move(value));
    co_await std::move(writing);
}

QCoro::Task<> MemoryFallbackSecureStore::remove(std::string key) {
    if (!memoryOnly_) {
        try {
            auto removing = system_->remove(key);
            co_await std::move(removing);
            co_return;
        } catch (const PlatformError& e) {
            switchToMemory(e.message());
        }
    }
    auto removing = memory_.remove(key);
    co_await std::move(removing);
}

}  // namespace zelvo
