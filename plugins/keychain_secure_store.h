// The secure store on the system keyring (Secret Service on Linux, Keychain on a Mac), through
// QtKeychain. No plain-file fallback: when the keyring is unreachable the calls fail.
#pragma once

#include <QString>

#include "engine/platform/secure_store.h"

namespace zelvo {

class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("com.quennaford.zelvo"));

    QCoro::Task<std::optional<std::string>> read(std::string key) override;
    QCoro::Task<> write(std::string key, std::string value) override;
    QCoro::Task<> remove(std::string key) override;

private:
    QString service_;
};

}  // namespace zelvo
