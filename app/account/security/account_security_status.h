// What protects the signed-in account: a linked Telegram account, a confirmed e-mail address, a login,
// sign-in by login and password, and when the user last confirmed sign-in on this device.
//
// The status is an immutable value; every change makes a new one (copyWith). It is derived from the
// account store (the profile answer, else the identity and method labels of the last sign-in) and held
// by an AccountSecurityController. The confirmation time is set only by the controller and never stored.
//
// Freshness: account changes need a sign-in confirmed less than 10 whole minutes ago. The wall-clock
// time is kept for display; the window itself is measured on the monotonic clock that counts the
// machine's sleep, taken beside it, so a clock set back (or a daylight-saving jump) neither keeps the
// window open nor closes it early, and a sleep through the window closes it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "engine/async/clock.h"

namespace usermanager {
class GetMeResponse;
}

namespace zelvo {

class AccountStore;
class Clock;

// When sign-in was confirmed: the wall-clock time and the monotonic reading taken at the same moment.
struct SignInConfirmation {
    std::chrono::system_clock::time_point at;
    SinceBootClock::time_point monotonicAt;

    bool operator==(const SignInConfirmation&) const = default;
};

// The window a confirmation keeps account changes open.
inline constexpr std::chrono::minutes kFreshSignInWindow{10};

struct AccountSecurityStatus {
    bool telegramLinked = false;
    std::optional<std::string> verifiedEmail = std::nullopt;  // trimmed, lower-cased
    std::optional<std::string> login = std::nullopt;          // trimmed
    bool passwordConfigured = false;
    std::optional<SignInConfirmation> signInConfirmedAt = std::nullopt;

    // The fields given replace the held ones; `clearSignInConfirmedAt` removes the confirmation time
    // whatever else is given.
    struct Changes {
        std::optional<bool> telegramLinked = std::nullopt;
        std::optional<std::string> verifiedEmail = std::nullopt;
        std::optional<std::string> login = std::nullopt;
        std::optional<bool> passwordConfigured = std::nullopt;
        std::optional<SignInConfirmation> signInConfirmedAt = std::nullopt;
        bool clearSignInConfirmedAt = false;
    };
    AccountSecurityStatus copyWith(const Changes& changes) const;

    // The status the account store describes now, with no confirmation time.
    static AccountSecurityStatus fromAccountStore(const AccountStore& store);
    // The same from the parts the store holds: the profile (none before the first profile load), the
    // identity label and the last sign-in method label.
    static AccountSecurityStatus fromAccount(const usermanager::GetMeResponse* profile,
                                             const std::optional<std::string>& identityLabel,
                                             const std::optional<std::string>& authMethod);

    bool operator==(const AccountSecurityStatus&) const = default;
};

// True while the confirmation is less than 10 whole minutes old on the monotonic clock, sleep counted.
bool isFreshSignIn(const AccountSecurityStatus& status, const Clock& clock);

}  // namespace zelvo
