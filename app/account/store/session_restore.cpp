// The launch step of the account store: the stored session back into the client, then the full refresh.
#include "app/account/store/account_store.h"

#include "engine/platform/preference_store.h"

namespace zelvo {

QCoro::Task<> AccountStore::restoreSession() {
    const auto alive = alive_.token();
    const std::uint64_t generation = raiseGeneration();
    status_.set(AuthGateStatus::loading);
    identityLabel_ = preferences_ ? preferences_->getString("auth_identity") : std::nullopt;
    authMethod_ = preferences_ ? preferences_->getString("auth_method") : std::nullopt;
    auto loading = api_.loadStoredTokens();
    co_await std::move(loading);
    if (!alive || generation_ != generation) co_return;
    if (isSignedOut()) {
        if (hooks_.resetPayments) hooks_.resetPayments();
        resetAccountData();
        status_.set(AuthGateStatus::unauthenticated);
        co_return;
    }
    auto refreshing = refreshSession();
    co_await std::move(refreshing);
}

}  // namespace zelvo
