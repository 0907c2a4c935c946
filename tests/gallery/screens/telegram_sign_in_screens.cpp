// The Telegram sign-in page in each of its states: preparing the request, waiting for Telegram (for
// sign-in and for registration), a poll that lost the connection, finishing, a failed finish, and an
// expired request.
#include <memory>

#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/ui/pending_result.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

// Suspends on a result that nobody in the gallery fulfils, which freezes the page in the middle of
// a call. The argument is taken by value so that it lives in the coroutine's own frame. An empty
// result means the wait ended without an answer and becomes an exception, since there is no value
// to return.
template <class T>
QCoro::Task<T> never(PendingResult<T> answer) {
    const std::optional<T> result = co_await answer;
    if (!result) throw StateError("the gallery page went away");
    co_return *result;
}

// An answer that is ready at once: the coroutine finishes without suspending, so the page moves on
// with no time advanced.
template <class T>
QCoro::Task<T> now(T value) {
    co_return value;
}

// Status 14 is gRPC's UNAVAILABLE, the usual sign of a lost connection. The co_return is never
// reached but makes this a coroutine, so the error arrives through the awaited task and not from
// the call.
QCoro::Task<TelegramAuthChallenge> failing() {
    throw GrpcError(14, "unavailable");
    co_return TelegramAuthChallenge{};
}

TelegramAuthChallenge sample(std::chrono::system_clock::time_point start) {
    TelegramAuthChallenge challenge;
    challenge.challengeId = "gallery";
    challenge.challengeSecret = "secret";
    challenge.phase = TelegramAuthChallengePhase::pending;
    challenge.botUsername = "zelvo_vpn_bot";
    challenge.botMessage = "/login " + std::string(64, 'a');
    // Counted from the virtual clock's current time, so the remaining time starts at 9:41 in every
    // rendering.
    challenge.expiresAt = start + 9min + 41s;
    return challenge;
}

const GalleryRegistration kTelegramSignIn{
    {"telegram-sign-in",
     {"preparing", "pending", "registration", "connection-interrupted", "finishing", "finish-failed", "expired"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto clock = environment.scheduler()->clock();
         const TelegramAuthChallenge pending = sample(clock->now());
         // Two versions of one challenge: creation answers with the pending one, polling with this
         // copy, which may have moved on. The page thus reaches the later states by its own
         // transitions.
         TelegramAuthChallenge polled = pending;
         if (name == "finishing" || name == "finish-failed") {
             polled.phase = TelegramAuthChallengePhase::confirmed;
             polled.telegramUserId = "42";
             polled.telegramUsername = "anna_tg";
         } else if (name == "expired") {
             polled.phase = TelegramAuthChallengePhase::expired;
             // The phase and the time agree: the challenge says expired and its deadline lies five
             // seconds in the past.
             polled.expiresAt = clock->now() - 5s;
         }
         // The calls below capture these by shared pointer, so the unanswered results last as long
         // as the page's callbacks do.
         auto hold = std::make_shared<PendingResult<TelegramAuthChallenge>>();
         auto holdExchange = std::make_shared<PendingResult<bool>>();

         TelegramSignInDependencies dependencies;
         dependencies.scheduler = environment.scheduler();
         dependencies.clock = clock;
         dependencies.registration = name == "registration";
         // Only the chosen branch of the conditional runs, so a waiting coroutine starts in
         // "preparing" and in no other state.
         dependencies.calls.create = [=] { return name == "preparing" ? never(*hold) : now(pending); };
         dependencies.calls.poll = [=](TelegramAuthChallenge) {
             return name == "connection-interrupted" ? failing() : now(polled);
         };
         dependencies.calls.cancel = [](TelegramAuthChallenge c) { return now(std::move(c)); };
         // Matters once a poll reports a confirmed challenge. "finishing" never gets an answer and
         // stays there; "finish-failed" gets false at once, and its message comes from
         // sessionError below.
         dependencies.calls.exchange = [=](TelegramAuthChallenge, bool) {
             return name == "finishing" ? never(*holdExchange) : now(false);
         };
         dependencies.calls.deviceLimitPending = [] { return false; };
         const AppLanguage language = environment.language();
         // Captures the language by value, so the callback does not depend on the environment when
         // the page asks for the text later.
         dependencies.calls.sessionError = [language] {
             return std::optional<QString>(
                 telegramResponseErrorText("telegram_challenge_used", "", lookupAppLocalizations(language)));
         };
         dependencies.openLink = [](std::string) { return now(true); };
         auto* screen = new TelegramSignInScreen(std::move(dependencies));
         return environment.inFrame(screen);
     }}};

}  // namespace
}  // namespace zelvo
