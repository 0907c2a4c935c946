// AccountStore: the Telegram challenge calls and the exchange of a confirmed challenge for a session.
//
// Like every sign-in, the exchange stores tokens only after the generation check: the answer of an
// exchange that a newer sign-in, restore or sign-out superseded leaves the secure store alone, and so
// does its failure leave the newer attempt's status and error text.
#include "app/account/auth/authenticate_request.h"
#include "app/account/store/account_store.h"
#include "engine/async/outcome.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "AccountStore";

}  // namespace

QCoro::Task<TelegramAuthChallenge> AccountStore::createTelegramChallenge() {
    auto creating = api_.createTelegramAuthChallenge();
    const usermanager::CreateTelegramAuthChallengeResponse answer = co_await std::move(creating);
    if (answer.success() && !trim(answer.challenge_id()).empty() && !trim(answer.challenge_secret()).empty())
        co_return TelegramAuthChallenge::fromCreateResponse(answer);
    throw TelegramChallengeError(telegramResponseErrorText(answer.error_code(), answer.message()).toStdString());
}

QCoro::Task<TelegramAuthChallenge> AccountStore::pollTelegramChallenge(TelegramAuthChallenge challenge) {
    auto polling = api_.getTelegramAuthChallenge(challenge.challengeId, challenge.challengeSecret);
    const usermanager::GetTelegramAuthChallengeResponse answer = co_await std::move(polling);
    if (answer.success() && !trim(answer.challenge_id()).empty())
        co_return TelegramAuthChallenge::fromGetResponse(answer, challenge);
    throw TelegramChallengeError(telegramResponseErrorText(answer.error_code(), answer.message()).toStdString());
}

QCoro::Task<TelegramAuthChallenge> AccountStore::cancelTelegramChallenge(TelegramAuthChallenge challenge) {
    auto cancelling = api_.cancelTelegramAuthChallenge(challenge.challengeId, challenge.challengeSecret);
    const usermanager::CancelTelegramAuthChallengeResponse answer = co_await std::move(cancelling);
    TelegramAuthChallenge cancelled = std::move(challenge);
    if (answer.status() == usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED)
        cancelled.phase = TelegramAuthChallengePhase::canceled;
    cancelled.message = answer.success() ? QString::fromStdString(answer.message())
                                         : telegramResponseErrorText(answer.error_code(), answer.message());
    cancelled.errorCode = answer.error_code();
    co_return cancelled;
}

QCoro::Task<bool> AccountStore::exchangeTelegramChallenge(TelegramAuthChallenge challenge) {
    const auto alive = alive_.token();
    const std::uint64_t generation = ++generation_;
    if (hooks_.resetPayments) hooks_.resetPayments();
    status_.set(AuthGateStatus::loading);
    sessionErrorText_.reset();

    auto sending = api_.sendExchangeTelegramAuthChallenge(challenge.challengeId, challenge.challengeSecret);
    auto outcome = co_await settle(std::move(sending));
    if (!alive || generation_ != generation) co_return false;
    if (!outcome.ok()) {
        Log::failure(kTag, "Telegram sign-in exchange failed", outcome.error());
        sessionErrorText_ = telegramErrorText(outcome.error());
        status_.set(AuthGateStatus::unauthenticated);
        co_return false;
    }
    // A user without a Telegram user name signs in with an empty identity; "Telegram" only when the
    // challenge never said.
    std::string identity = challenge.telegramUsername.value_or("Telegram");
    auto applying = applyAnswer(generation, authMethodLabel::telegram, std::move(identity), std::nullopt,
                                std::move(outcome).value());
    co_return co_await std::move(applying);
}

QCoro::Task<bool> AccountStore::registerWithTelegramChallenge(TelegramAuthChallenge challenge) {
    return exchangeTelegramChallenge(std::move(challenge));
}

}  // namespace zelvo
