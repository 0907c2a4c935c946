/*
 * Maps each session text to its storage key and caches nothing, so every read goes to the storage.
 * The single reads and writes hand back the storage's own task, while the paired save awaits two
 * writes in turn.
 */
#include "app/api/session/token_store.h"

namespace zelvo {

TokenStore::TokenStore(SecureStorage storage) : storage_(std::move(storage)) {}

QCoro::Task<std::optional<std::string>> TokenStore::readAccessToken() const {
    return storage_.read(kAccessTokenKey, true);
}

QCoro::Task<std::optional<std::string>> TokenStore::readRefreshToken() const {
    return storage_.read(kRefreshTokenKey, true);
}

QCoro::Task<std::optional<std::string>> TokenStore::readUserId() const { return storage_.read(kUserIdKey, true); }

QCoro::Task<> TokenStore::saveAccessTokenAndUserId(std::optional<std::string> accessToken,
                                                   std::optional<std::string> userId) const {
    // A QCoro task starts when it is created, so the user id's write is created only after this
    // one has finished. If this write throws, the stored user id stays untouched.
    auto writingToken = storage_.write(kAccessTokenKey, std::move(accessToken));
    co_await std::move(writingToken);
    auto writingUser = storage_.write(kUserIdKey, std::move(userId));
    co_await std::move(writingUser);
}

QCoro::Task<> TokenStore::saveRefreshToken(std::optional<std::string> refreshToken) const {
    return storage_.write(kRefreshTokenKey, std::move(refreshToken));
}

}  // namespace zelvo
