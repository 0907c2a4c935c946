/*
 * Converts the server's challenge answers into TelegramAuthChallenge values, and failures into
 * localised text. Creation supplies the secret and the bot fields; each poll then builds a fresh
 * value from the new answer plus those fields carried over from the value polled. Both factories
 * share the status, time and message helpers, so phases and missing times are read alike in either
 * answer. The text functions without a language argument delegate to those that take one.
 */
#include "app/account/telegram/telegram_auth_challenge.h"

#include "app/api/errors/error_texts.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

constexpr LocalizedText kFinishFailed{"Could not finish Telegram sign-in.", "Не удалось завершить вход через Telegram.",
                                      "无法完成 Telegram 登录。", "تعذر إكمال تسجيل الدخول عبر Telegram."};

// A successful answer's text passes through unchanged, even when empty; the error code matters
// only on failure.
QString messageOf(bool success, const std::string& errorCode, const std::string& message) {
    if (success) return QString::fromStdString(message);
    return telegramResponseErrorText(errorCode, message);
}

}  // namespace

std::string toString(TelegramAuthChallengePhase phase) {
    switch (phase) {
        case TelegramAuthChallengePhase::unknown: return "TelegramAuthChallengePhase.unknown";
        case TelegramAuthChallengePhase::pending: return "TelegramAuthChallengePhase.pending";
        case TelegramAuthChallengePhase::confirmed: return "TelegramAuthChallengePhase.confirmed";
        case TelegramAuthChallengePhase::consumed: return "TelegramAuthChallengePhase.consumed";
        case TelegramAuthChallengePhase::expired: return "TelegramAuthChallengePhase.expired";
        case TelegramAuthChallengePhase::canceled: return "TelegramAuthChallengePhase.canceled";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. The
    // switch has no default, which lets a compiler warn when a new phase lacks a case.
    return "TelegramAuthChallengePhase.unknown";
}

TelegramAuthChallengePhase telegramPhaseFromStatus(int status) {
    switch (status) {
        case usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING: return TelegramAuthChallengePhase::pending;
        case usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED: return TelegramAuthChallengePhase::confirmed;
        case usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED: return TelegramAuthChallengePhase::consumed;
        case usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_EXPIRED: return TelegramAuthChallengePhase::expired;
        case usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED: return TelegramAuthChallengePhase::canceled;
        // Because keepsPolling counts `unknown` as worth polling, a status this switch does not
        // list keeps the challenge going instead of ending it.
        default: return TelegramAuthChallengePhase::unknown;
    }
}

std::optional<std::chrono::system_clock::time_point> timeFromUnixSeconds(std::int64_t seconds) {
    // Zero is what an unset protobuf integer reads as, so it must become "no time" and not the
    // start of 1970.
    if (seconds < 1) return std::nullopt;
    // The count is scaled to milliseconds first: 1700000000 seconds become 1700000000000 ms, which
    // the clock's time point accepts without a cast.
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(seconds * 1000));
}

TelegramAuthChallenge TelegramAuthChallenge::fromCreateResponse(
    const usermanager::CreateTelegramAuthChallengeResponse& answer) {
    // `confirmedAt` and the two Telegram user fields are left as nullopt here; only a poll fills
    // them.
    TelegramAuthChallenge challenge;
    challenge.challengeId = answer.challenge_id();
    challenge.challengeSecret = answer.challenge_secret();
    challenge.phase = telegramPhaseFromStatus(answer.status());
    challenge.botUsername = answer.bot_username();
    challenge.botDeepLinkUrl = answer.bot_deep_link_url();
    challenge.botMessage = answer.bot_message();
    challenge.expiresAt = timeFromUnixSeconds(answer.expires_at_unix());
    challenge.message = messageOf(answer.success(), answer.error_code(), answer.message());
    challenge.errorCode = answer.error_code();
    return challenge;
}

TelegramAuthChallenge TelegramAuthChallenge::fromGetResponse(const usermanager::GetTelegramAuthChallengeResponse& answer,
                                                             const TelegramAuthChallenge& polled) {
    TelegramAuthChallenge challenge;
    challenge.challengeId = answer.challenge_id();
    // Polling, cancelling and exchanging all send the secret, so losing it here would leave the
    // new value unusable for the next call.
    challenge.challengeSecret = polled.challengeSecret;
    challenge.botUsername = polled.botUsername;
    challenge.botDeepLinkUrl = polled.botDeepLinkUrl;
    challenge.botMessage = polled.botMessage;
    challenge.phase = telegramPhaseFromStatus(answer.status());
    challenge.expiresAt = timeFromUnixSeconds(answer.expires_at_unix());
    challenge.confirmedAt = timeFromUnixSeconds(answer.confirmed_at_unix());
    challenge.telegramUserId = answer.telegram_user_id();
    // Assigning the string engages the optional even when it is empty. After any poll
    // exchangeTelegramChallenge therefore gets "" from value_or, and "Telegram" only for a
    // challenge that was never polled.
    challenge.telegramUsername = answer.telegram_username();
    challenge.message = messageOf(answer.success(), answer.error_code(), answer.message());
    challenge.errorCode = answer.error_code();
    return challenge;
}

// The fallback is picked from the same `texts` that is passed on, which keeps it in the language
// the caller asked for.
QString telegramResponseErrorText(std::string_view errorCode, std::string_view message, const AppLocalizations& texts) {
    return describeResponseError(errorCode, pick(texts, kFinishFailed), &telegramErrorTextForCode, texts, message);
}

QString telegramResponseErrorText(std::string_view errorCode, std::string_view message) {
    return telegramResponseErrorText(errorCode, message, currentAppLocalizations());
}

// Counterpart of telegramResponseErrorText for a thrown failure: same code table and fallback, but
// there is no server message to pass.
QString telegramErrorText(const std::exception_ptr& failure, const AppLocalizations& texts) {
    return describeError(failure, pick(texts, kFinishFailed), &telegramErrorTextForCode, texts);
}

QString telegramErrorText(const std::exception_ptr& failure) {
    return telegramErrorText(failure, currentAppLocalizations());
}

}  // namespace zelvo
