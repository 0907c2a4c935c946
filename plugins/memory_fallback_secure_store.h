// The session's secure store. The first operation decides it for the run: if the system keyring
// answers, it is the store and its later failures reach the caller (a failed sign-out must not look
// done while the keyring keeps the token); if it fails (no secret service, no D-Bus session, the user
// refused to unlock it), this process's memory is, with one log line saying the session will not
// survive a restart. A keyring that answered once and later refuses to unlock (secure_store_locked)
// hands over to memory the same way; a removal it refused still fails, since the keyring keeps the
// value. Tokens are never written to a plain file.
//
// The keyring gets one operation at a time: a locked keyring asks its user to unlock it once, not once
// for every read the launch starts at the same moment, and after a refusal nothing asks again.
#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "engine/async/shared_future.h"
#include "engine/platform/secure_store.h"
#include "plugins/in_memory_secure_store.h"

namespace zelvo {

class MemoryFallbackSecureStore : public SecureStore {
public:
    explicit MemoryFallbackSecureStore(std::shared_ptr<SecureStore> system);

    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<> write(std::string key, std::string value) override;
    QCoro::Task<> remove(std::string key) override;
    bool keepsValuesAfterExit() const override { return mode_ != Mode::MemoryOnly; }

    bool usesMemoryOnly() const { return mode_ == Mode::MemoryOnly; }

private:
    enum class Mode { Undecided, System, MemoryOnly };

    void switchToMemory(const std::string& reason);
    // After the keyring's attempt (failure: its PlatformError, or null): whether to do the operation
    // in memory. Rethrows the failure once the keyring is the store.
    bool fallsBackToMemory(std::exception_ptr failure);
    // Waits until no other operation is with the keyring; the caller then takes the turn (takeTurn)
    // and ends it with the keyring's outcome (decideAndEndTurn, which gives fallsBackToMemory's answer).
    QCoro::Task<> waitForTurn();
    void takeTurn();
    bool decideAndEndTurn(std::exception_ptr failure);
    void endTurn();

    std::shared_ptr<SecureStore> system_;
    InMemorySecureStore memory_;
    Mode mode_ = Mode::Undecided;
    std::optional<Completer<void>> turn_;  // set while an operation is with the keyring
};

}  // namespace zelvo
