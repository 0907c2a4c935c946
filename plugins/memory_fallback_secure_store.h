// The session's secure store. The first operation decides it for the run: if the system keyring
// answers, it is the store and its later failures reach the caller (a failed sign-out must not look
// done while the keyring keeps the token); if it fails (no secret service, no D-Bus session), this
// process's memory is, with one log line saying the session will not survive a restart. Tokens are
// never written to a plain file.
#pragma once

#include <exception>
#include <memory>

#include "engine/platform/secure_store.h"
#include "plugins/in_memory_secure_store.h"

namespace zelvo {

class MemoryFallbackSecureStore : public SecureStore {
public:
    explicit MemoryFallbackSecureStore(std::shared_ptr<SecureStore> system);

    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<> write(std::string key, std::string value) override;
    QCoro::Task<> remove(std::string key) override;

    bool usesMemoryOnly() const { return mode_ == Mode::MemoryOnly; }

private:
    enum class Mode { Undecided, System, MemoryOnly };

    void switchToMemory(const std::string& reason);
    // After the keyring's attempt (failure: its PlatformError, or null): whether to do the operation
    // in memory. Rethrows the failure once the keyring is the store.
    bool fallsBackToMemory(std::exception_ptr failure);

    std::shared_ptr<SecureStore> system_;
    InMemorySecureStore memory_;
    Mode mode_ = Mode::Undecided;
};

}  // namespace zelvo
