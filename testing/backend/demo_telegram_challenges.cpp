/*
 * Plays the server side of a Telegram sign-in by registering handlers on the fake backend that
 * share one table of challenges behind a mutex. No timer confirms anything: a challenge's status
 * is worked out from its age each time a call asks for it, unless a cancellation or a use has been
 * recorded, which then wins. A client creates a challenge, polls it with the returned id and
 * secret, and then spends it once, either on a session or on linking an account. Both uses set the
 * same mark, so a challenge spent on one is refused for the other.
 */
#include "testing/backend/demo_telegram_challenges.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

using namespace usermanager;
using Clock = std::chrono::steady_clock;

// The age is measured on the steady clock, so a change of the system time cannot confirm a
// challenge early or late. The expiry is in Unix seconds because it goes out in the replies.
struct Challenge {
    std::string secret;
    Clock::time_point created;
    std::int64_t expiresAtUnix = 0;
    // UNSPECIFIED means neither cancelled nor used, and the status then follows from the age
    // alone.
    TelegramAuthChallengeStatus cancelledOrUsed = TELEGRAM_AUTH_CHALLENGE_STATUS_UNSPECIFIED;
};

// The mutex guards the table and the counter. The two methods do not lock for themselves, so a
// handler must hold the mutex from its lookup until it has finished with the challenge.
struct Challenges {
    std::mutex mutex;
    std::map<std::string, Challenge> byId;
    int made = 0;
    // Written once before the handlers are registered and only read afterwards.
    std::chrono::milliseconds confirmAfter;

    // Under the lock: the challenge for the id and secret, or null.
    Challenge* find(const std::string& id, const std::string& secret) {
        // An unknown id and a wrong secret both give null, so the caller gets the same error for
        // either. The pointer stays good when other challenges are added, since a std::map does
        // not move its elements.
        auto it = byId.find(id);
        return it != byId.end() && it->second.secret == secret ? &it->second : nullptr;
    }
    // With a delay of 4 s, a challenge is PENDING at 3.9 s and CONFIRMED from 4.0 s on. One
    // cancelled at 2 s still reads CANCELED at 10 s, because the recorded mark is looked at before
    // the age.
    TelegramAuthChallengeStatus statusOf(const Challenge& challenge) const {
        if (challenge.cancelledOrUsed != TELEGRAM_AUTH_CHALLENGE_STATUS_UNSPECIFIED) return challenge.cancelledOrUsed;
        return Clock::now() - challenge.created >= confirmAfter ? TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED
                                                                : TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING;
    }
};

std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void installDemoTelegramChallenges(FakeBackend& backend, std::function<AuthenticateResponse()> session,
                                   std::chrono::milliseconds confirmAfter, DemoTelegramLinking linking) {
    // Each handler captures this pointer by value, so the table outlives this function and lasts
    // as long as a handler holds it.
    auto challenges = std::make_shared<Challenges>();
    challenges->confirmAfter = confirmAfter;

    backend.on<CreateTelegramAuthChallengeRequest, CreateTelegramAuthChallengeResponse>(
        kUserManager, "CreateTelegramAuthChallenge", [challenges](const auto&, const auto&) {
            std::lock_guard lock(challenges->mutex);
            // Counting up first makes the first challenge number 1, with the id "demo-tg-1" and
            // the secret "demo-tg-secret-1".
            const int n = ++challenges->made;
            const std::string id = "demo-tg-" + std::to_string(n);
            // Expires 600 seconds from now; the mark is left at its default, UNSPECIFIED.
            Challenge challenge{"demo-tg-secret-" + std::to_string(n), Clock::now(), nowUnix() + 10 * 60};
            challenges->byId[id] = challenge;
            CreateTelegramAuthChallengeResponse answer;
            answer.set_success(true);
            answer.set_challenge_id(id);
            answer.set_challenge_secret(challenge.secret);
            // Set outright rather than through statusOf, so a new challenge is reported as pending
            // even with a delay of zero; the next poll would then find it confirmed.
            answer.set_status(TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING);
            answer.set_expires_at_unix(challenge.expiresAtUnix);
            answer.set_bot_username(kDemoTelegramBot);
            // The login code is one letter repeated 64 times. Challenge 1 gets 'b', 5 gets 'f' and
            // 6 gets 'a', so the letter stays within a to f and comes round again after six
            // challenges.
            answer.set_bot_message("/login " + std::string(64, static_cast<char>('a' + n % 6)));
            return answer;
        });
    backend.on<GetTelegramAuthChallengeRequest, GetTelegramAuthChallengeResponse>(
        kUserManager, "GetTelegramAuthChallenge", [challenges](const auto& request, const auto&) {
            std::lock_guard lock(challenges->mutex);
            GetTelegramAuthChallengeResponse answer;
            const Challenge* challenge = challenges->find(request.challenge_id(), request.challenge_secret());
            if (!challenge) {
                answer.set_success(false);
                answer.set_error_code("telegram_challenge_not_found");
                return answer;
            }
            answer.set_success(true);
            answer.set_challenge_id(request.challenge_id());
            answer.set_status(challenges->statusOf(*challenge));
            answer.set_expires_at_unix(challenge->expiresAtUnix);
            // Tests the status already put in the answer, so the account fields cannot disagree
            // with it even if the delay runs out meanwhile. A used challenge reads CONSUMED and
            // gets none of them.
            if (answer.status() == TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED) {
                answer.set_confirmed_at_unix(nowUnix());
                answer.set_telegram_user_id("777000");
                answer.set_telegram_username(kDemoTelegramUsername);
            }
            return answer;
        });
    backend.on<CancelTelegramAuthChallengeRequest, CancelTelegramAuthChallengeResponse>(
        kUserManager, "CancelTelegramAuthChallenge", [challenges](const auto& request, const auto&) {
            std::lock_guard lock(challenges->mutex);
            CancelTelegramAuthChallengeResponse answer;
            Challenge* challenge = challenges->find(request.challenge_id(), request.challenge_secret());
            answer.set_challenge_id(request.challenge_id());
            if (!challenge) {
                answer.set_success(false);
                answer.set_error_code("telegram_challenge_not_found");
                return answer;
            }
            // Only a pending challenge can be cancelled. A confirmed, used or already cancelled
            // one keeps its status, and the call still succeeds and reports that status, so the
            // client must read it to learn whether the cancellation took effect.
            if (challenges->statusOf(*challenge) == TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING)
                challenge->cancelledOrUsed = TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED;
            answer.set_success(true);
            answer.set_status(challenges->statusOf(*challenge));
            return answer;
        });
    backend.on<ExchangeTelegramAuthChallengeRequest, AuthenticateResponse>(
        kUserManager, "ExchangeTelegramAuthChallenge", [challenges, session](const auto& request, const auto&) {
            // Held from the status check to the mark, so of two exchanges arriving together only
            // one can get a session. It is still held while session() runs, so that function must
            // not wait on a call to these handlers.
            std::lock_guard lock(challenges->mutex);
            Challenge* challenge = challenges->find(request.challenge_id(), request.challenge_secret());
            AuthenticateResponse refusal;
            refusal.set_success(false);
            if (!challenge) {
                refusal.set_error_code("telegram_challenge_not_found");
                return refusal;
            }
            const TelegramAuthChallengeStatus status = challenges->statusOf(*challenge);
            // Checked before the general test below, which would otherwise report a used challenge
            // as not confirmed. Pending and cancelled challenges share that second error.
            if (status == TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED) {
                refusal.set_error_code("telegram_challenge_used");
                return refusal;
            }
            if (status != TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED) {
                refusal.set_error_code("telegram_challenge_not_confirmed");
                return refusal;
            }
            challenge->cancelledOrUsed = TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED;
            return session();
        });
    // Without a session check the link call is not registered at all, while the four calls above
    // work as usual.
    if (!linking.signedIn) return;
    backend.on<LinkTelegramAccountRequest, LinkTelegramAccountResponse>(
        kUserManager, "LinkTelegramAccount",
        [challenges, linking](const auto& request, const FakeGrpcCall& call) -> FakeReply<LinkTelegramAccountResponse> {
            // Comes before the challenge is looked up, so a call without a session cannot use one
            // up.
            if (!linking.signedIn(call))
                return FakeReply<LinkTelegramAccountResponse>::error(grpc::StatusCode::UNAUTHENTICATED,
                                                                     "invalid or expired access token");
            LinkTelegramAccountResponse answer;
            answer.set_success(false);
            {
                // The inner block releases the mutex before onLinked runs, so the callback may
                // take its own locks or cause further challenge calls without a deadlock.
                std::lock_guard lock(challenges->mutex);
                Challenge* challenge = challenges->find(request.challenge_id(), request.challenge_secret());
                if (!challenge) {
                    answer.set_error_code("telegram_challenge_not_found");
                    return answer;
                }
                const TelegramAuthChallengeStatus status = challenges->statusOf(*challenge);
                if (status == TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED) {
                    answer.set_error_code("telegram_challenge_used");
                    return answer;
                }
                if (status != TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED) {
                    answer.set_error_code("telegram_challenge_not_confirmed");
                    return answer;
                }
                challenge->cancelledOrUsed = TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED;
            }
            // Reached once per challenge at most, since the mark is already set; the callback may
            // be left empty.
            if (linking.onLinked) linking.onLinked();
            answer.set_success(true);
            answer.set_message("Telegram is linked");
            answer.set_telegram_user_id("777000");
            answer.set_telegram_username(kDemoTelegramUsername);
            return answer;
        });
}

}  // namespace zelvo::testing
