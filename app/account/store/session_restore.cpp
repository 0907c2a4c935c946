// The launch step of the account store: the stored session back into the client, then the full refresh.
#include "app/account/store/account_store.h"

#include "app/shell/l10n/app_localizations.h"
#include "engine/async/outcome.h"
#include "engine/core/logger.h"
#include "engine/platform/preference_store.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "AccountStore";

}  // namespace

QString storedSessionUnreadableText(const AppLocalizations& texts) {
    return pick(texts, {"Your saved sign-in could not be read. Sign in again.",
                        "Не удалось прочитать сохранённый вход. Войдите снова.",
                        "无法读取已保存的登录信息。请重新登录。",
                        "تعذرت قراءة تسجيل الدخول المحفوظ. سجّل الدخول مرة أخرى."});
}

QCoro::Task<> AccountStore::restoreSession() {
    const auto alive = alive_.token();
    const std::uint64_t generation = raiseGeneration();
    status_.set(AuthGateStatus::loading);
    sessionErrorText_.reset();
    identityLabel_ = preferences_ ? preferences_->getString("auth_identity") : std::nullopt;
    authMethod_ = preferences_ ? preferences_->getString("auth_method") : std::nullopt;
    auto loading = api_.loadStoredTokens();
    auto loaded = co_await settle(std::move(loading));
    if (!alive || generation_ != generation) co_return;
    // A secure store that cannot be read (locked, absent, failing) leaves nobody signed in: the sign-in
    // page, with a message, instead of a progress page waiting for ever.
    if (!loaded.ok()) {
        Log::failure(kTag, "Failed to read the stored session", loaded.error());
        sessionErrorText_ = storedSessionUnreadableText(currentAppLocalizations());
    }
    if (!loaded.ok() || isSignedOut()) {
        if (hooks_.resetPayments) hooks_.resetPayments();
        resetAccountData();
        status_.set(AuthGateStatus::unauthenticated);
        co_return;
    }
    auto refreshing = refreshSession();
    co_await std::move(refreshing);
}

}  // namespace zelvo
