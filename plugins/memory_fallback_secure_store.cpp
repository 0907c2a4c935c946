#include "plugins/memory_fallback_secure_store.h"

#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {

MemoryFallbackSecureStore::MemoryFallbackSecureStore(std::shared_ptr<SecureStore> system) : system_(std::move(system)) {
    if (!system_) switchToMemory("none was given");
}

void MemoryFallbackSecureStore::switchToMemory(const std::string& reason) {
    if (mode_ == Mode::MemoryOnly) return;
    mode_ = Mode::MemoryOnly;
    // The keyring object is kept: another operation may still be waiting inside it.
    // The reason names a key at most (the keyring's error text), never a value.
    Log::warning("SecureStore", "⚠️ No secure store is reachable (" + reason +
                                    "): the session is kept in memory only and will not survive a restart");
}

bool MemoryFallbackSecureStore::fallsBackToMemory(std::exception_ptr failure) {
    // Another operation may have decided while this one waited on the keyring: memory-only wins then,
    // so memory stays the one place the session is read from.
    if (mode_ == Mode::MemoryOnly) return true;
    if (!failure) {
        mode_ = Mode::System;
        return false;
    }
    if (mode_ == Mode::System) std::rethrow_exception(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        switchToMemory(e.message());
    }
    return true;
}

QCoro::Task<std::optional<std::string>> MemoryFallbackSecureStore::read(std::string key) {
    if (mode_ != Mode::MemoryOnly) {
        std::optional<std::string> value;
        std::exception_ptr failure;
        try {
            auto reading = system_->read(key);
            value = co_await std::move(reading);
        } catch (const PlatformError&) {
            failure = std::current_exception();
        }
        if (!fallsBackToMemory(failure)) co_return value;
    }
    auto reading = memory_.read(key);
    co_return co_await std::move(reading);
}

QCoro::Task<> MemoryFallbackSecureStore::write(std::string key, std::string value) {
    if (mode_ != Mode::MemoryOnly) {
        std::exception_ptr failure;
        try {
            auto writing = system_->write(key, value);
            co_await std::move(writing);
        } catch (const PlatformError&) {
            failure = std::current_exception();
        }
        if (!fallsBackToMemory(failure)) co_return;
    }
    auto writing = memory_.write(key, std::move(value));
    co_await std::move(writing);
}

QCoro::Task<> MemoryFallbackSecureStore::remove(std::string key) {
    if (mode_ != Mode::MemoryOnly) {
        std::exception_ptr failure;
        try {
            auto removing = system_->remove(key);
            co_await std::move(removing);
        } catch (const PlatformError&) {
            failure = std::current_exception();
        }
        if (!fallsBackToMemory(failure)) co_return;
    }
    auto removing = memory_.remove(key);
    co_await std::move(removing);
}

}  // namespace zelvo
