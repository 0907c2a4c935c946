#include "plugins/memory_fallback_secure_store.h"

#include <utility>

#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

bool isLocked(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        return e.code() == kSecureStoreLocked;
    } catch (...) {
        return false;
    }
}

}  // namespace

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
    if (mode_ == Mode::System && !isLocked(failure)) std::rethrow_exception(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        switchToMemory(e.message());
    }
    return true;
}

QCoro::Task<> MemoryFallbackSecureStore::waitForTurn() {
    while (turn_) {
        const SharedFuture<void> ended = turn_->future();
        co_await ended;
    }
}

void MemoryFallbackSecureStore::takeTurn() { turn_.emplace(); }

bool MemoryFallbackSecureStore::decideAndEndTurn(std::exception_ptr failure) {
    // Decided before the turn ends: the operations waiting for it go on inside endTurn, and must find
    // the store already decided.
    bool memory = false;
    try {
        memory = fallsBackToMemory(failure);
    } catch (...) {
        endTurn();
        throw;
    }
    endTurn();
    return memory;
}

void MemoryFallbackSecureStore::endTurn() {
    auto turn = std::exchange(turn_, std::nullopt);
    if (turn) turn->setValue();  // the next operation goes on from here
}

QCoro::Task<std::optional<std::string>> MemoryFallbackSecureStore::read(std::string key) {
    auto waiting = waitForTurn();
    co_await std::move(waiting);
    if (mode_ != Mode::MemoryOnly) {
        takeTurn();
        std::optional<std::string> value;
        std::exception_ptr failure;
        try {
            auto reading = system_->read(key);
            value = co_await std::move(reading);
        } catch (const PlatformError&) {
            failure = std::current_exception();
        }
        if (!decideAndEndTurn(failure)) co_return value;
    }
    auto reading = memory_.read(key);
    co_return co_await std::move(reading);
}

QCoro::Task<> MemoryFallbackSecureStore::write(std::string key, std::string value) {
    auto waiting = waitForTurn();
    co_await std::move(waiting);
    if (mode_ != Mode::MemoryOnly) {
        takeTurn();
        std::exception_ptr failure;
        try {
            auto writing = system_->write(key, value);
            co_await std::move(writing);
        } catch (const PlatformError&) {
            failure = std::current_exception();
        }
        if (!decideAndEndTurn(failure)) co_return;
    }
    auto writing = memory_.write(std::move(key), std::move(value));
    co_await std::move(writing);
}

QCoro::Task<> MemoryFallbackSecureStore::remove(std::string key) {
    auto waiting = waitForTurn();
    co_await std::move(waiting);
    if (mode_ != Mode::MemoryOnly) {
        takeTurn();
        const bool decided = mode_ == Mode::System;
        std::exception_ptr failure;
        try {
            auto removing = system_->remove(key);
            co_await std::move(removing);
        } catch (const PlatformError&) {
            failure = std::current_exception();
        }
        if (!decideAndEndTurn(failure)) co_return;
        // The keyring refused after it had been the store: what it holds stays there, so the removal
        // is done in memory and still reported as failed.
        if (decided) {
            auto removing = memory_.remove(key);
            co_await std::move(removing);
            std::rethrow_exception(failure);
        }
    }
    auto removing = memory_.remove(std::move(key));
    co_await std::move(removing);
}

}  // namespace zelvo
