// A Telegram sign-in challenge as the app last saw it: the backend creates it, the user confirms it
// by sending the prepared message to the bot, and the app exchanges the confirmed challenge for a
// session (or, when linking, hands it to the caller). An immutable value: every change makes a new one.
//
// The secret goes with every call on the challenge and is kept in memory only; it never reaches a
// log line.
#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/api/schema/usermanager_auth.pb.h"
#include "engine/core/errors.h"

namespace zelvo {

class AppLocalizations;

// In this order; the order is the phase's index.
enum class TelegramAuthChallengePhase { unknown, pending, confirmed, consumed, expired, canceled };

// "TelegramAuthChallengePhase.pending" and so on.
std::string toString(TelegramAuthChallengePhase phase);
// Unspecified and any value this build does not know are `unknown`.
TelegramAuthChallengePhase telegramPhaseFromStatus(int status);

// Whole Unix seconds from the API; a value below 1 is none.
std::optional<std::chrono::system_clock::time_point> timeFromUnixSeconds(std::int64_t seconds);

struct TelegramAuthChallenge {
    using TimePoint = std::chrono::system_clock::time_point;

    std::string challengeId;
    std::string challengeSecret;
    TelegramAuthChallengePhase phase = TelegramAuthChallengePhase::unknown;
    std::string botUsername;
    std::string botDeepLinkUrl;
    std::string botMessage;
    std::optional<TimePoint> expiresAt;
    std::optional<TimePoint> confirmedAt;
    std::optional<std::string> telegramUserId;
    std::optional<std::string> telegramUsername;
    // The server's message for a successful answer; otherwise the localised error text.
    QString message;
    std::string errorCode;

    static TelegramAuthChallenge fromCreateResponse(const usermanager::CreateTelegramAuthChallengeResponse& answer);
    // `polled` gives the secret and the bot fields, which the answer does not repeat.
    static TelegramAuthChallenge fromGetResponse(const usermanager::GetTelegramAuthChallengeResponse& answer,
                                                 const TelegramAuthChallenge& polled);

    // Still worth polling: pending, or a phase the app does not know.
    bool keepsPolling() const {
        return phase == TelegramAuthChallengePhase::pending || phase == TelegramAuthChallengePhase::unknown;
    }
    bool isTerminal() const {
        return phase == TelegramAuthChallengePhase::consumed || phase == TelegramAuthChallengePhase::expired ||
               phase == TelegramAuthChallengePhase::canceled;
    }
};

// The Telegram code table and fallback ("Could not finish Telegram sign-in.") for an answer with
// `success` false, and for a thrown failure; in the given or the current language.
QString telegramResponseErrorText(std::string_view errorCode, std::string_view message, const AppLocalizations& texts);
QString telegramResponseErrorText(std::string_view errorCode, std::string_view message);
QString telegramErrorText(const std::exception_ptr& failure, const AppLocalizations& texts);
QString telegramErrorText(const std::exception_ptr& failure);

// A challenge call whose answer said `success` false; the message is already the localised text.
class TelegramChallengeError : public Error {
public:
    using Error::Error;
};

}  // namespace zelvo
