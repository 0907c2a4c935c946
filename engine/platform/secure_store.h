// The secure key store: values readable only by this user while the store is unlocked, never
// synchronised. Every call may fail (store locked or absent): failures throw, absence gives nullopt.
#pragma once

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

namespace zelvo {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<std::string>> read(std::string key) = 0;
    virtual QCoro::Task<> write(std::string key, std::string value) = 0;
    virtual QCoro::Task<> remove(std::string key) = 0;
};

}  // namespace zelvo
