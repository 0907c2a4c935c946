// A secure store that lives in this process only: for tests, and for the session when no system
// keyring is reachable (MemoryFallbackSecureStore). A test can make it unreachable to script failures.
#pragma once

#include <map>

#include "engine/platform/secure_store.h"

namespace zelvo {

class InMemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<> write(std::string key, std::string value) override;
    QCoro::Task<> remove(std::string key) override;

    // While unreachable, every call throws PlatformError("secure_store_error") as a locked or absent
    // keyring does.
    void setUnreachable(bool unreachable) { unreachable_ = unreachable; }
    // What is stored, for checks in tests.
    const std::map<std::string, std::string>& entries() const { return entries_; }

private:
    void checkReachable(const std::string& key) const;

    std::map<std::string, std::string> entries_;
    bool unreachable_ = false;
};

}  // namespace zelvo
