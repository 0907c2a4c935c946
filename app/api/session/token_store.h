// The session's three texts in the secure store: the access token, the refresh token and the user id.
// Reads take over (and remove) plain copies an earlier build left in the preference store; writes trim,
// and an empty value deletes the key. Values never reach the log.
#pragma once

#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/api/identity/secure_storage.h"

namespace zelvo {

inline constexpr const char* kAccessTokenKey = "grpc_access_token";
inline constexpr const char* kRefreshTokenKey = "grpc_refresh_token";
inline constexpr const char* kUserIdKey = "grpc_user_id";

class TokenStore {
public:
    explicit TokenStore(SecureStorage storage);

    QCoro::Task<std::optional<std::string>> readAccessToken() const;
    QCoro::Task<std::optional<std::string>> readRefreshToken() const;
    QCoro::Task<std::optional<std::string>> readUserId() const;
    // Writes the access token, then the user id; none deletes.
    QCoro::Task<> saveAccessTokenAndUserId(std::optional<std::string> accessToken,
                                           std::optional<std::string> userId) const;
    QCoro::Task<> saveRefreshToken(std::optional<std::string> refreshToken) const;

private:
    SecureStorage storage_;
};

}  // namespace zelvo
