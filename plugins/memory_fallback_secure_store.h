// The session's secure store: the system keyring while it answers; once it fails (no secret service,
// no D-Bus session), this process's memory, with one log line saying the session will not survive a
// restart. Tokens are never written to a plain file.
#pragma once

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

    bool usesMemoryOnly() const { return memoryOnly_; }

private:
    void switchToMemory(const std::string& reason);

    std::shared_ptr<SecureStore> system_;
    InMemorySecureStore memory_;
    bool memoryOnly_ = false;
};

}  // namespace zelvo
