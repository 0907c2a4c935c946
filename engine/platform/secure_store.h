// The secure key store: values readable only by this user while the store is unlocked, never
// synchronised. Every call may fail (store locked or absent): failures throw, absence gives nullopt.
#pragma once

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

// The PlatformError code of a store that is locked and was not unlocked (the user refused, or was
// not asked); other failures have the code "secure_store_error".
inline constexpr const char* kSecureStoreLocked = "secure_store_locked";

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<std::string>> read(std::string key) = 0;
    virtual QCoro::Task<> write(std::string key, std::string value) = 0;
    virtual QCoro::Task<> remove(std::string key) = 0;
    // False once what is written ends with this process (a store that fell back to memory).
    virtual bool keepsValuesAfterExit() const { return true; }
};

}  // namespace zelvo
