/*
 * Starts the four account changes on the API client and maps their replies to AccountActionResult.
 * The methods differ only in the call they start; toResult awaits it and is the single place where
 * a failed call becomes a result instead of an exception.
 */
#include "app/account/security/account_security_api.h"

#include "app/api/session/api_client.h"
#include "engine/async/outcome.h"

namespace zelvo {
namespace {

// Any answer with the three common fields becomes a result; any failure becomes a failed result.
template <class Reply>
QCoro::Task<AccountActionResult> toResult(QCoro::Task<Reply> call) {
    // settle hands back a failure as a value, so the co_await does not throw it and the next line
    // can branch on it.
    auto outcome = co_await settle(std::move(call));
    if (!outcome.ok()) co_return AccountActionResult::fromError(outcome.error());
    // This refers into outcome, which lives in the coroutine frame until the result is built.
    const Reply& answer = outcome.value();
    co_return AccountActionResult::fromResponse(answer.error_code(), answer.message(), answer.success());
}

}  // namespace

QCoro::Task<AccountActionResult> AccountSecurityApi::setAccountLoginPassword(std::string login, std::string password) {
    auto calling = toResult(api_.setAccountLoginPassword(std::move(login), std::move(password)));
    co_return co_await std::move(calling);
}

QCoro::Task<AccountActionResult> AccountSecurityApi::requestAccountEmailLinkCode(std::string email) {
    auto calling = toResult(api_.requestAccountEmailLinkCode(std::move(email)));
    co_return co_await std::move(calling);
}

QCoro::Task<AccountActionResult> AccountSecurityApi::confirmAccountEmailLink(std::string email, std::string code) {
    // The client's wrapper takes the code first.
    auto calling = toResult(api_.confirmAccountEmailLink(std::move(code), std::move(email)));
    co_return co_await std::move(calling);
}

QCoro::Task<AccountActionResult> AccountSecurityApi::linkTelegramAccount(TelegramAuthChallenge challenge) {
    // The challenge was taken by value, so it stays in this coroutine's frame while the call runs.
    auto calling = toResult(api_.linkTelegramAccount(challenge.challengeId, challenge.challengeSecret));
    co_return co_await std::move(calling);
}

}  // namespace zelvo
