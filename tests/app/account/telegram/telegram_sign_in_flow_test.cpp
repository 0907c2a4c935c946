// The Telegram sign-in screen's controller against the fake backend over TLS, its poll timer in
// virtual time: creation, polling, the exchange into a session, the terminal phases, failures that
// keep the screen usable, and the cancellation of a challenge the user leaves behind.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/account/telegram/telegram_sign_in_screen_state.h"
#include "app/api/session/token_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/errors.h"
#include "engine/ui/pending_result.h"
#include "testing/fake_https_server.h"
#include "tests/app/account/auth/auth_test_support.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;
using testing::spinFor;
using testing::spinUntil;
using Status = usermanager::TelegramAuthChallengeStatus;

// The secret is made from the id, so a request shows which challenge it carries. Neither a message
// nor a deep link is set, which leaves only the two plain links to the bot unless a test adds
// more.
usermanager::CreateTelegramAuthChallengeResponse created(const std::string& id = "ch-1") {
    usermanager::CreateTelegramAuthChallengeResponse answer;
    answer.set_success(true);
    answer.set_challenge_id(id);
    answer.set_challenge_secret("secret-" + id);
    answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING);
    answer.set_bot_username("zelvo_bot");
    answer.set_expires_at_unix(1704067200 + 600);  // ten minutes after the virtual clock's start
    return answer;
}

class TelegramSignInFlowTest : public testing::AuthFixture {
protected:
    void SetUp() override {
        AuthFixture::SetUp();
        // Polls answer with the phase the test sets (the handler runs on a server thread).
        backend.on<usermanager::GetTelegramAuthChallengeRequest, usermanager::GetTelegramAuthChallengeResponse>(
            kUserManager, "GetTelegramAuthChallenge", [this](const auto& request, const auto&) {
                usermanager::GetTelegramAuthChallengeResponse answer;
                answer.set_success(true);
                // The id is echoed from the request, so this one handler serves whichever
                // challenge the screen is polling, also after ch-1 was replaced by ch-2. The
                // answer has no secret; the screen has to keep the one from the creation.
                answer.set_challenge_id(request.challenge_id());
                answer.set_status(static_cast<Status>(phase.load()));
                answer.set_expires_at_unix(1704067200 + 600);
                // Only a confirmed answer names the Telegram user. The tests later find this name
                // as the account's identity.
                if (phase == usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED) {
                    answer.set_confirmed_at_unix(1704067260);
                    answer.set_telegram_user_id("42");
                    answer.set_telegram_username("anna_tg");
                }
                return answer;
            });
        backend.on<usermanager::CancelTelegramAuthChallengeRequest, usermanager::CancelTelegramAuthChallengeResponse>(
            kUserManager, "CancelTelegramAuthChallenge", [](const auto& request, const auto&) {
                // Cancelling succeeds for whatever id is sent. The tests judge cancellations by
                // the recorded requests, not by this answer.
                usermanager::CancelTelegramAuthChallengeResponse answer;
                answer.set_success(true);
                answer.set_challenge_id(request.challenge_id());
                answer.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED);
                return answer;
            });
    }

    // Without a callback the screen exchanges a confirmed challenge for a session; with one it
    // hands the challenge to the callback instead. The caller owns the screen, so a test leaves it
    // by resetting the pointer.
    std::unique_ptr<TelegramSignInScreenState> openScreen(TelegramOnConfirmed onConfirmed = {}) {
        TelegramSignInDependencies dependencies;
        dependencies.calls = TelegramChallengeCalls::of(*store);
        dependencies.scheduler = scheduler;
        dependencies.clock = scheduler->clock();
        dependencies.onConfirmed = std::move(onConfirmed);
        auto state = std::make_unique<TelegramSignInScreenState>(std::move(dependencies));
        // Connected before start(), which sends its first request at once.
        QObject::connect(state.get(), &TelegramSignInScreenState::finished, [this](bool r) { result = r; });
        state->start();
        return state;
    }
    // Until nothing is in flight: no creation, poll or finish waiting for an answer.
    void settle(const TelegramSignInScreenState& state) {
        // A creation runs straight on into its first poll, so after settling on a new challenge
        // one poll has been made. ASSERT_TRUE ends only this helper: after a timeout the failure
        // is recorded but the calling test goes on.
        ASSERT_TRUE(spinUntil([&] { return state.done() || (!state.creating() && !state.polling() && !state.finishing()); }));
    }
    // Advances by exactly one interval, so a running timer polls once, then waits for the answer
    // and for a finish that may follow it. With the timer stopped this sends nothing.
    void tick(const TelegramSignInScreenState& state) {
        scheduler->advance(TelegramSignInScreenState::kPollInterval);
        settle(state);
    }
    std::size_t callsTo(const char* call) const { return backend.callsTo(kUserManager, call).size(); }
    template <class Request>
    Request lastRequest(const char* call) const {
        Request request;
        const auto calls = backend.callsTo(kUserManager, call);
        // If no such call was made, the message stays at its defaults, so a comparison in the test
        // fails with a readable value instead of reading from an empty list.
        if (!calls.empty()) request.ParseFromString(calls.back().requestBytes);
        return request;
    }
    // Has to be called before the screen is opened or a new challenge is requested, as those send
    // the request at once. The delay is real time, not the scheduler's.
    void answerCreate(const usermanager::CreateTelegramAuthChallengeResponse& answer,
                      std::chrono::milliseconds delay = {}) {
        backend.enqueue<usermanager::CreateTelegramAuthChallengeResponse>(
            kUserManager, "CreateTelegramAuthChallenge",
            testing::FakeReply<usermanager::CreateTelegramAuthChallengeResponse>(answer).withDelay(delay));
    }
    void answerExchange(const usermanager::AuthenticateResponse& answer) {
        backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "ExchangeTelegramAuthChallenge", answer);
    }
    const AppLocalizations& en() const { return lookupAppLocalizations(AppLanguage::en); }

    // The base fixture is constructed first, so its clock already exists when this initialiser
    // uses it.
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>(clock);
    // Read afresh for each poll, so a change made by the test shows at the next tick. It is atomic
    // because the test writes it on one thread while the handler reads it on another.
    std::atomic<int> phase{usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING};
    // Empty while the screen has not ended. Empty and false are different outcomes, so the tests
    // check first that there is a value.
    std::optional<bool> result;
};

TEST_F(TelegramSignInFlowTest, PendingThenConfirmedIsExchangedForASession) {
    answerCreate(created());
    auto screen = openScreen();
    settle(*screen);
    ASSERT_TRUE(screen->challenge());
    EXPECT_EQ(screen->challenge()->phase, TelegramAuthChallengePhase::pending);
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 1u) << "polling starts with one poll at once";
    const auto create = lastRequest<usermanager::CreateTelegramAuthChallengeRequest>("CreateTelegramAuthChallenge");
    EXPECT_EQ(create.device_name(), "Mac");
    EXPECT_EQ(create.platform(), "macos");
    EXPECT_EQ(create.device_id().size(), 32u);
    // The inviter field is sent but empty, which is not the same as leaving it out; proto presence
    // tells the two apart.
    EXPECT_TRUE(create.has_inviter_user_id() && create.inviter_user_id().empty());
    // The challenge is created before there is a session, so no authorization header may be
    // attached.
    EXPECT_EQ(backend.callsTo(kUserManager, "CreateTelegramAuthChallenge")[0].metadata.count("authorization"), 0u);

    tick(*screen);
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 2u);
    const auto poll = lastRequest<usermanager::GetTelegramAuthChallengeRequest>("GetTelegramAuthChallenge");
    EXPECT_EQ(poll.challenge_id(), "ch-1");
    EXPECT_EQ(poll.challenge_secret(), "secret-ch-1");
    // A pending answer leads to no result, however often it is polled.
    EXPECT_FALSE(result);

    // The phase and both answers must be in place before the tick: the poll that sees the
    // confirmation runs on through the exchange and the account snapshot without stopping.
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    answerExchange(testing::signedInAnswer("access-tg", "refresh-tg", "user-tg"));
    answerSnapshot("user-tg");
    tick(*screen);

    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_TRUE(screen->done());
    const auto exchange =
        lastRequest<usermanager::ExchangeTelegramAuthChallengeRequest>("ExchangeTelegramAuthChallenge");
    EXPECT_EQ(exchange.challenge_id(), "ch-1");
    EXPECT_EQ(exchange.challenge_secret(), "secret-ch-1");
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(storedSession().at(kAccessTokenKey), "access-tg");
    EXPECT_EQ(store->authMethod(), "telegram");
    EXPECT_EQ(store->identityLabel(), "anna_tg");
    // The order is pinned: the payments are reset first and the login is reported afterwards.
    EXPECT_EQ(events, (std::vector<std::string>{"resetPayments", "login:telegram"}));

    // The timer stopped, and the screen ended with a result: leaving it cancels nothing.
    scheduler->advance(10s);
    screen.reset();
    spinFor(50ms);
    // Three polls in all: the one at the start, the one while pending and the one that saw the
    // confirmation. The ten seconds of virtual time add none.
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 3u);
    EXPECT_EQ(callsTo("CancelTelegramAuthChallenge"), 0u);
}

TEST_F(TelegramSignInFlowTest, TerminalPhasesStopPollingAndShowWhyItEnded) {
    const struct {
        Status status;
        TelegramAuthChallengePhase phase;
        QString text;
    } cases[] = {
        {usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_EXPIRED, TelegramAuthChallengePhase::expired,
         "This sign-in request expired. Create a new one and try again."},
        {usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED, TelegramAuthChallengePhase::canceled,
         "This sign-in request was cancelled. Create a new one and try again."},
        {usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED, TelegramAuthChallengePhase::consumed,
         "This request has already been used. Create a new one if sign-in did not finish."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.phase));
        // Calls from the previous case are dropped, so the counts below start at zero in each
        // pass.
        backend.server().clearCalls();
        // The previous pass left a terminal phase behind. The first poll must find the challenge
        // pending, or the screen would end before the tick.
        phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING;
        answerCreate(created());
        auto screen = openScreen();
        settle(*screen);
        phase = c.status;
        tick(*screen);
        EXPECT_EQ(screen->challenge()->phase, c.phase);
        EXPECT_EQ(screen->errorText(), c.text);
        // A terminal phase ends the polling but does not lock the page: opening Telegram, checking
        // once more and asking for a new challenge all stay available.
        EXPECT_TRUE(screen->canOpenTelegram() && screen->canCheckStatus() && screen->canRequestNew());
        scheduler->advance(10s);
        EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 2u) << "no poll after a terminal phase";
        screen.reset();
        // Gives a cancel request, were one sent on leaving, time to reach the server before its
        // absence is checked.
        spinFor(50ms);
        EXPECT_EQ(callsTo("CancelTelegramAuthChallenge"), 0u) << "only a pending challenge is cancelled";
        EXPECT_EQ(callsTo("ExchangeTelegramAuthChallenge"), 0u);
    }
}

TEST_F(TelegramSignInFlowTest, UnknownPhaseAndFailedPollsKeepPolling) {
    answerCreate(created());
    auto screen = openScreen();
    settle(*screen);

    // An unspecified status becomes the `unknown` phase. It is not terminal and shows no error, so
    // the timer goes on.
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_UNSPECIFIED;
    tick(*screen);
    EXPECT_EQ(screen->challenge()->phase, TelegramAuthChallengePhase::unknown);
    EXPECT_EQ(screen->errorText(), std::nullopt);

    // The queued error is used up by one poll; later polls get the handler's answer again.
    backend.enqueueError(kUserManager, "GetTelegramAuthChallenge", grpc::StatusCode::UNAVAILABLE, "down");
    tick(*screen);
    EXPECT_EQ(screen->infoText(), TelegramSignInScreenState::pollFailedText(en()));
    EXPECT_EQ(screen->errorText(), std::nullopt) << "a failed poll is no error";

    // An answer without the challenge id is a failed poll too.
    usermanager::GetTelegramAuthChallengeResponse noId;
    // The answer claims success, but without an id it cannot be matched to the challenge, so the
    // screen treats it as it treats a lost connection.
    noId.set_success(true);
    backend.enqueue<usermanager::GetTelegramAuthChallengeResponse>(kUserManager, "GetTelegramAuthChallenge", noId);
    tick(*screen);
    EXPECT_EQ(screen->infoText(), TelegramSignInScreenState::pollFailedText(en()));

    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_PENDING;
    tick(*screen);
    EXPECT_EQ(screen->infoText(), std::nullopt) << "the next good poll clears the line";
    // The poll at the start and the four ticks above: the unknown phase, the error, the missing id
    // and the good one. None of them stopped the timer.
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 5u);
}

TEST_F(TelegramSignInFlowTest, CheckStatusWhilePollingDoesNothing) {
    answerCreate(created());
    auto screen = openScreen();
    settle(*screen);
    // The slow reply keeps one poll in flight for 300 ms, long enough for the second call and the
    // timer tick to fall inside it.
    backend.enqueue<usermanager::GetTelegramAuthChallengeResponse>(
        kUserManager, "GetTelegramAuthChallenge",
        testing::FakeReply<usermanager::GetTelegramAuthChallengeResponse>::error(grpc::StatusCode::UNAVAILABLE, "slow")
            .withDelay(300ms));
    // A QCoro task starts running when it is called, so this poll is already under way when the
    // next line asks for another.
    auto first = screen->poll();
    auto second = screen->poll();
    scheduler->advance(TelegramSignInScreenState::kPollInterval);  // a tick while the poll is in flight
    // Awaited first because it has nothing to wait for: it found a poll in flight and sent no
    // request.
    runTask(std::move(second));
    runTask(std::move(first));
    // The poll at the start and the slow one; neither the second call nor the tick added a third.
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 2u);
}

// After a failed exchange the timer stays stopped; "Check status" polls and finishes again.
TEST_F(TelegramSignInFlowTest, FailedFinishLeavesCheckStatusUsable) {
    answerCreate(created());
    auto screen = openScreen();
    settle(*screen);
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    // The backend confirms the challenge but then refuses the exchange, so the failure comes after
    // the polling has already stopped.
    answerExchange(testing::refusedAnswer("telegram_challenge_used"));
    tick(*screen);

    // A refused exchange leaves the screen open with its text and emits no result, so the user can
    // try again from the same page.
    EXPECT_FALSE(result);
    EXPECT_EQ(screen->errorText(), QString("This Telegram sign-in code has already been used."));
    EXPECT_TRUE(screen->canCheckStatus());
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
    scheduler->advance(10s);
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 2u);

    // The phase is still confirmed, so one manual poll is enough to start a second exchange, which
    // takes this answer.
    answerExchange(testing::signedInAnswer("access-tg", "refresh-tg", "user-tg"));
    answerSnapshot("user-tg");
    runTask(screen->poll());
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(callsTo("ExchangeTelegramAuthChallenge"), 2u);
}

TEST_F(TelegramSignInFlowTest, ExchangeEndingAtTheDeviceLimitClosesWithFalse) {
    answerCreate(created());
    auto screen = openScreen();
    settle(*screen);
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    // Unlike a refusal, an account at its device limit ends the screen. The result is false, and
    // the store holds the pending limit with the method and the identity of this sign-in.
    answerExchange(testing::deviceLimitAnswer());
    tick(*screen);
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    ASSERT_TRUE(store->pendingDeviceLimit().value());
    EXPECT_EQ(store->pendingDeviceLimit().value()->authMethod, "telegram");
    EXPECT_EQ(store->pendingDeviceLimit().value()->identity, "anna_tg");
}

TEST_F(TelegramSignInFlowTest, LinkModeHandsTheConfirmedChallengeOver) {
    std::vector<std::string> handed;
    // Captured by reference, so the test can change the callback's outcome between two polls. Two
    // spaces stand for a failure whose text is blank.
    std::optional<QString> failure = QString("  ");
    std::vector<QString> snacks;
    answerCreate(created());
    // The callback's contract: nullopt means that the account was linked, and a text is the
    // failure to show.
    auto screen = openScreen([&](TelegramAuthChallenge c) -> QCoro::Task<std::optional<QString>> {
        handed.push_back(c.challengeId + "/" + c.challengeSecret);
        co_return failure;
    });
    QObject::connect(screen.get(), &TelegramSignInScreenState::snack, [&](const QString& t) { snacks.push_back(t); });
    settle(*screen);
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    tick(*screen);
    EXPECT_EQ(screen->infoText(), QString("Telegram confirmed. Linking the account..."));
    EXPECT_EQ(snacks, std::vector<QString>{"Could not finish Telegram sign-in."}) << "a blank failure: the fallback";
    // A failed link leaves the screen open, just as a refused exchange does.
    EXPECT_FALSE(result);

    // With no failure text the callback now reports success, and the next manual poll, still
    // confirmed, runs it again.
    failure.reset();
    runTask(screen->poll());
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    // Both attempts got the same id and secret, so the challenge survives a failed attempt. In
    // this mode the screen makes no exchange call of its own.
    EXPECT_EQ(handed, (std::vector<std::string>{"ch-1/secret-ch-1", "ch-1/secret-ch-1"}));
    EXPECT_EQ(callsTo("ExchangeTelegramAuthChallenge"), 0u);
}

// The caller's operation failing outright does not leave the page finishing: its text is shown and
// the next check hands the challenge over again.
TEST_F(TelegramSignInFlowTest, LinkModeOperationThatThrowsLeavesThePageUsable) {
    int calls = 0;
    std::vector<QString> snacks;
    answerCreate(created());
    auto screen = openScreen([&](TelegramAuthChallenge) -> QCoro::Task<std::optional<QString>> {
        // Thrown inside a coroutine, the error is kept in its task and comes out where the screen
        // awaits it. Only the first call throws, so the retry can succeed.
        if (++calls == 1) throw Error("Linking is not possible right now.");
        co_return std::nullopt;
    });
    QObject::connect(screen.get(), &TelegramSignInScreenState::snack, [&](const QString& t) { snacks.push_back(t); });
    settle(*screen);
    phase = usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONFIRMED;
    tick(*screen);
    // This flag has to be cleared on the error path as well, or the page would count as busy and
    // the retry below could not run.
    EXPECT_FALSE(screen->finishing());
    EXPECT_TRUE(screen->canCheckStatus());
    ASSERT_EQ(snacks.size(), 1u);
    // The error's own message is shown, not the general fallback that a blank failure gets.
    EXPECT_EQ(snacks[0], QString("Linking is not possible right now."));
    EXPECT_FALSE(result);

    runTask(screen->poll());
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    EXPECT_EQ(calls, 2);
}

TEST_F(TelegramSignInFlowTest, LeavingAPendingChallengeCancelsItOnce) {
    answerCreate(created());
    auto screen = openScreen();
    settle(*screen);
    // The screen is left twice over, by an explicit dispose() and then by its destruction. Only
    // one of them may send the cancel.
    screen->dispose();
    screen.reset();
    // The three calls are the creation, the first poll and the cancel. The short wait after them
    // leaves room for a second cancel to show up.
    ASSERT_TRUE(backend.server().waitForCalls(3));
    spinFor(50ms);
    ASSERT_EQ(callsTo("CancelTelegramAuthChallenge"), 1u);
    const auto cancel = lastRequest<usermanager::CancelTelegramAuthChallengeRequest>("CancelTelegramAuthChallenge");
    EXPECT_EQ(cancel.challenge_id(), "ch-1");
    // The secret goes with the id, taken from the creation's answer.
    EXPECT_EQ(cancel.challenge_secret(), "secret-ch-1");
}

TEST_F(TelegramSignInFlowTest, ClosingDuringCreationSendsNoCancel) {
    answerCreate(created(), 300ms);
    auto screen = openScreen();
    // Waits until the creation has reached the server, so that the screen closes in the middle of
    // the call and not before it.
    ASSERT_TRUE(backend.server().waitForCalls(1));
    screen.reset();
    spinFor(600ms);  // the creation's answer arrives after the screen has gone
    // The id and the secret come only with the creation's answer, so on closing there was nothing
    // yet that could be cancelled.
    EXPECT_EQ(callsTo("CancelTelegramAuthChallenge"), 0u);
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 0u);
}

// "New request" replaces a pending challenge: the old one is cancelled on the server, and polls go
// to the new one.
TEST_F(TelegramSignInFlowTest, NewRequestCancelsThePendingOne) {
    answerCreate(created("ch-1"));
    auto screen = openScreen();
    settle(*screen);
    // Queued before the new request, which sends its creation at once.
    answerCreate(created("ch-2"));
    runTask(screen->createChallenge());
    settle(*screen);
    // The cancel is sent on its own and not awaited by the creation, so the test has to wait for
    // it separately.
    ASSERT_TRUE(spinUntil([&] { return callsTo("CancelTelegramAuthChallenge") == 1u; }));
    EXPECT_EQ(lastRequest<usermanager::CancelTelegramAuthChallengeRequest>("CancelTelegramAuthChallenge").challenge_id(),
              "ch-1");
    EXPECT_EQ(screen->challenge()->challengeId, "ch-2");
    tick(*screen);
    EXPECT_EQ(lastRequest<usermanager::GetTelegramAuthChallengeRequest>("GetTelegramAuthChallenge").challenge_id(),
              "ch-2");

    // Leaving during the next creation cancels the current pending one, not the one already cancelled.
    answerCreate(created("ch-3"), 300ms);
    // Held but not awaited: the screen is to be destroyed while this creation is still waiting for
    // its answer.
    auto creating = screen->createChallenge();
    // The cancel of ch-2 goes out when the replacement begins, before ch-3 has been answered.
    ASSERT_TRUE(spinUntil([&] { return callsTo("CancelTelegramAuthChallenge") == 2u; }));
    screen.reset();
    spinFor(600ms);
    const auto cancels = backend.callsTo(kUserManager, "CancelTelegramAuthChallenge");
    // Still two after leaving: ch-2 was cancelled once and is not cancelled again, and the
    // unanswered ch-3 is not cancelled at all.
    ASSERT_EQ(cancels.size(), 2u);
    usermanager::CancelTelegramAuthChallengeRequest second;
    // Calls are listed in the order they came in, so index 1 is the later cancel; index 0 is the
    // one for ch-1.
    second.ParseFromString(cancels[1].requestBytes);
    EXPECT_EQ(second.challenge_id(), "ch-2");
}

// "New request" while a poll of the old challenge is under way: the old one's answer (it was just
// cancelled) arrives while the new one is created and is dropped; the new challenge shows no error.
TEST_F(TelegramSignInFlowTest, AnAnswerAboutTheReplacedChallengeLeavesTheNewOneClean) {
    answerCreate(created("ch-1"));
    auto screen = openScreen();
    settle(*screen);
    usermanager::GetTelegramAuthChallengeResponse cancelled;
    cancelled.set_success(true);
    cancelled.set_challenge_id("ch-1");
    cancelled.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CANCELED);
    // The delays set the order: the old poll is answered after 100 ms while the new creation takes
    // 400 ms, so the outdated answer arrives when ch-1 has been given up and ch-2 does not exist
    // yet.
    backend.enqueue<usermanager::GetTelegramAuthChallengeResponse>(
        kUserManager, "GetTelegramAuthChallenge",
        testing::FakeReply<usermanager::GetTelegramAuthChallengeResponse>(cancelled).withDelay(100ms));
    // Not tick(), which would wait for the answer; the poll has to stay in flight.
    scheduler->advance(TelegramSignInScreenState::kPollInterval);
    ASSERT_TRUE(screen->polling());
    answerCreate(created("ch-2"), 400ms);
    auto creating = screen->createChallenge();
    ASSERT_TRUE(spinUntil([&] { return !screen->polling(); })) << "the old poll's answer came in";
    // Confirms the overlap the test depends on: the old answer is in, the new challenge is not.
    EXPECT_TRUE(screen->creating());
    settle(*screen);
    ASSERT_TRUE(screen->challenge());
    EXPECT_EQ(screen->challenge()->challengeId, "ch-2");
    EXPECT_EQ(screen->challenge()->phase, TelegramAuthChallengePhase::pending);
    EXPECT_EQ(screen->errorText(), std::nullopt);
    // One more poll shows that the timer now asks about ch-2 and that the dropped answer left no
    // error behind.
    tick(*screen);
    EXPECT_EQ(screen->errorText(), std::nullopt);
    EXPECT_EQ(lastRequest<usermanager::GetTelegramAuthChallengeRequest>("GetTelegramAuthChallenge").challenge_id(), "ch-2");
}

TEST_F(TelegramSignInFlowTest, FailedCreationShowsTheErrorAndRunsNoTimer) {
    auto noSecret = created();
    // The answer reports success, but a blank secret makes the challenge useless for polling, so
    // the screen counts the creation as failed.
    noSecret.set_challenge_secret(" ");
    answerCreate(noSecret);
    auto screen = openScreen();
    settle(*screen);
    EXPECT_FALSE(screen->challenge());
    EXPECT_EQ(screen->errorText(), QString("Could not finish Telegram sign-in."));
    EXPECT_TRUE(screen->canRequestNew());
    scheduler->advance(10s);
    // Without a challenge there is nothing to poll, and the timer is not started.
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 0u);

    auto refused = created();
    // A refusal with an error code gets the text for that code, where the blank secret above got
    // the general one. The same screen made both attempts, so a failure does not block the next.
    refused.set_success(false);
    refused.set_error_code("telegram_challenge_expired");
    answerCreate(refused);
    runTask(screen->createChallenge());
    EXPECT_EQ(screen->errorText(), QString("Telegram sign-in code has expired. Request a new code."));
}

// ---- the exchange in the account store ---------------------------------------------------------

TelegramAuthChallenge confirmedChallenge(std::optional<std::string> username) {
    // A challenge as the screen would hold it after confirmation, for calling the store's exchange
    // without a screen. The user name is optional because a missing and an empty name lead to
    // different identities.
    TelegramAuthChallenge challenge;
    challenge.challengeId = "ch-9";
    challenge.challengeSecret = "secret-9";
    challenge.phase = TelegramAuthChallengePhase::confirmed;
    challenge.telegramUsername = std::move(username);
    return challenge;
}

// An exchange that a sign-out or a newer sign-in superseded stores nothing and changes nothing.
TEST_F(TelegramSignInFlowTest, SupersededExchangeLeavesTheSecureStoreAlone) {
    enum class Newer { signOut, signIn };
    for (Newer newer : {Newer::signOut, Newer::signIn}) {
        SCOPED_TRACE(newer == Newer::signOut ? "sign-out" : "sign-in");
        restart();
        // The old exchange would succeed, with tokens of its own. Its answer is late enough for a
        // newer operation to start and finish first.
        backend.enqueue<usermanager::AuthenticateResponse>(
            kUserManager, "ExchangeTelegramAuthChallenge",
            testing::FakeReply<usermanager::AuthenticateResponse>(testing::signedInAnswer("access-old", "r-old", "old"))
                .withDelay(400ms));
        // The task is already running at this point; it is kept so that its outcome can be
        // collected after the newer operation.
        auto older = store->exchangeTelegramChallenge(confirmedChallenge("anna_tg"));
        // The exchange must have reached the server before the sign-out or sign-in begins, or it
        // would not be the older of the two.
        ASSERT_TRUE(backend.server().waitForCalls(1));
        if (newer == Newer::signOut) {
            runTask(store->logout());
        } else {
            answerSignIn(testing::signedInAnswer("access-new", "r-new", "new"));
            answerSnapshot("new");
            ASSERT_TRUE(runTask(store->signInWithLoginPassword("new", "pw")));
        }
        // Taken once the newer operation is done and before the old answer is awaited, so it is
        // the newer state that has to survive.
        const auto before = storedSession();
        const AuthGateStatus statusBefore = store->status().value();
        // The backend accepted the exchange, yet the store reports false, because the result was
        // dropped.
        EXPECT_FALSE(runTask(std::move(older)));
        EXPECT_EQ(storedSession(), before);
        EXPECT_EQ(store->status().value(), statusBefore);
        // The cached token is checked as well as the stored ones: the old one must not remain in
        // memory either.
        EXPECT_NE(client->cachedAccessToken(), std::optional<std::string>("access-old"));
    }
}

TEST_F(TelegramSignInFlowTest, LateFailedExchangeLeavesTheNewerSignIn) {
    // The same race with a failing call. On its own such a failure signs out and sets an error
    // text, as FailedExchangeCallSignsOutWithTheTelegramText shows; after a newer sign-in it may
    // do neither.
    backend.enqueueError(kUserManager, "ExchangeTelegramAuthChallenge", grpc::StatusCode::UNAVAILABLE, "down", 400ms);
    auto older = store->exchangeTelegramChallenge(confirmedChallenge("anna_tg"));
    ASSERT_TRUE(backend.server().waitForCalls(1));
    answerSignIn(testing::signedInAnswer("access-new", "r-new", "new"));
    answerSnapshot("new");
    ASSERT_TRUE(runTask(store->signInWithLoginPassword("new", "pw")));

    EXPECT_FALSE(runTask(std::move(older)));
    EXPECT_EQ(store->status().value(), AuthGateStatus::authorized);
    EXPECT_EQ(store->sessionErrorText(), std::nullopt);
}

TEST_F(TelegramSignInFlowTest, ExchangeIdentityIsTheTelegramUserName) {
    const struct {
        std::optional<std::string> username;
        std::string identity;
    } cases[] = {{"anna_tg", "anna_tg"}, {"", ""}, {std::nullopt, "Telegram"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        restart();
        // The device limit is used because the pending limit exposes the identity without a
        // completed sign-in.
        answerExchange(testing::deviceLimitAnswer());
        EXPECT_FALSE(runTask(store->exchangeTelegramChallenge(confirmedChallenge(c.username))));
        ASSERT_TRUE(store->pendingDeviceLimit().value());
        // An empty name is kept as it is; only a missing one is replaced by "Telegram".
        EXPECT_EQ(store->pendingDeviceLimit().value()->identity, c.identity);
    }
}

TEST_F(TelegramSignInFlowTest, FailedExchangeCallSignsOutWithTheTelegramText) {
    backend.enqueueError(kUserManager, "ExchangeTelegramAuthChallenge", grpc::StatusCode::UNAVAILABLE, "down");
    EXPECT_FALSE(runTask(store->exchangeTelegramChallenge(confirmedChallenge("anna_tg"))));
    EXPECT_EQ(store->status().value(), AuthGateStatus::unauthenticated);
    EXPECT_EQ(store->sessionErrorText(), QString("Could not finish Telegram sign-in."));
    // Nothing was written on the way to the failure, so the secure store holds no session entries.
    EXPECT_EQ(storedSession(), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace zelvo

namespace zelvo {
namespace {

// ---- opening Telegram and the free proxy -------------------------------------------------------

class TelegramOpenLinksTest : public TelegramSignInFlowTest {
protected:
    // The answer function decides for each link: true means it opened, false that nothing took it,
    // and nullopt makes the opener throw. The `finished` signal is not connected here, so the
    // fixture's `result` stays empty in these tests.
    std::unique_ptr<TelegramSignInScreenState> openWithLinks(std::function<std::optional<bool>(const std::string&)> answer,
                                                             TelegramProxyResolve resolve = {}) {
        TelegramSignInDependencies dependencies;
        dependencies.calls = TelegramChallengeCalls::of(*store);
        dependencies.scheduler = scheduler;
        dependencies.clock = clock;
        dependencies.openLink = [this, answer](std::string link) -> QCoro::Task<bool> {
            // Recorded before the outcome is known, so links that fail to open are counted too.
            opened.push_back(link);
            const std::optional<bool> result = answer(link);
            if (!result) throw PlatformError("launch_failed", "no handler");
            co_return *result;
        };
        dependencies.resolveProxy = std::move(resolve);
        auto state = std::make_unique<TelegramSignInScreenState>(std::move(dependencies));
        state->start();
        return state;
    }

    std::vector<std::string> opened;
};

TEST_F(TelegramOpenLinksTest, TriesTheBotLinksInOrderUntilOneOpens) {
    auto answer = created();
    // Sixty-four c's are a valid hex payload, so the message adds the two links that carry it to
    // the plain ones.
    answer.set_bot_message("Send /login " + std::string(64, 'c'));
    answerCreate(answer);
    // Refuses the tg form and accepts the web form, so the first link fails and the second
    // succeeds.
    auto screen = openWithLinks([](const std::string& link) { return link.rfind("https://", 0) == 0; });
    settle(*screen);
    runTask(screen->openTelegram());
    const std::string payload(64, 'c');
    // Only two of the four links were tried; the plain ones are left alone once a link has opened.
    EXPECT_EQ(opened, (std::vector<std::string>{"tg://resolve?domain=zelvo_bot&start=" + payload,
                                                "https://t.me/zelvo_bot?start=" + payload}));
    EXPECT_EQ(screen->infoText(),
              QString("Telegram will open separately. Send the message to the bot, then return here."));
    EXPECT_EQ(screen->errorText(), std::nullopt);
    EXPECT_FALSE(screen->openingTelegram());
}

TEST_F(TelegramOpenLinksTest, ShowsWhyTelegramDidNotOpenAndKeepsPolling) {
    answerCreate(created());
    bool fail = false;
    // Reads `fail` at each call: first the opener says no, later it throws.
    auto screen = openWithLinks([&](const std::string&) { return fail ? std::nullopt : std::optional<bool>(false); });
    settle(*screen);
    runTask(screen->openTelegram());
    EXPECT_EQ(opened.size(), 2u) << "the two plain links to the bot";
    EXPECT_EQ(screen->errorText(), QString("Could not open Telegram. Check that the app is installed."));

    opened.clear();
    // A link that is refused leads on to the next one, but an exception is taken as a fault of the
    // opener itself. That is why one attempt is recorded below where there were two above.
    fail = true;
    runTask(screen->openTelegram());
    EXPECT_EQ(opened.size(), 1u) << "an opener that fails ends the attempts";
    EXPECT_EQ(screen->errorText(),
              telegramErrorText(std::make_exception_ptr(PlatformError("launch_failed", "no handler")), en()));

    tick(*screen);
    // The poll at the start and this tick: failing to open Telegram does not stop the timer.
    EXPECT_EQ(callsTo("GetTelegramAuthChallenge"), 2u);
}

TEST_F(TelegramOpenLinksTest, FreeProxyIsResolvedOnceAndOpened) {
    answerCreate(created());
    int resolutions = 0;
    // Keeps the resolution open until the test completes it, so that a second request can be made
    // while the first is still running.
    auto release = std::make_shared<PendingResult<bool>>();
    auto screen = openWithLinks([](const std::string&) { return true; },
                                [&](std::string shortLink) -> QCoro::Task<std::string> {
                                    ++resolutions;
                                    EXPECT_EQ(shortLink, std::string(kFreeTelegramProxyLink));
                                    co_await *release;
                                    co_return "tg://proxy?server=a&port=1&secret=s";
                                });
    settle(*screen);
    // Runs at once up to the wait inside the resolver, so the call on the next line already finds
    // a resolution in progress and starts none.
    auto first = screen->openFreeProxy();
    auto second = screen->openFreeProxy();
    EXPECT_TRUE(screen->resolvingProxy());
    // Completed only after both calls were made. The second has nothing left to wait for, and the
    // first goes on to open the link.
    release->complete(true);
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(resolutions, 1);
    // One resolution also means one opening: the second call neither resolves nor opens anything.
    EXPECT_EQ(opened, std::vector<std::string>{"tg://proxy?server=a&port=1&secret=s"});
    EXPECT_FALSE(screen->resolvingProxy());
    EXPECT_EQ(screen->infoText(),
              QString("Free proxy opened in Telegram. Tap Connect there, return here, and continue signing in."));
}

TEST_F(TelegramOpenLinksTest, FreeProxyFailuresShowTheirText) {
    answerCreate(created());
    // Declared before the screen, so it is destroyed after it and the resolver's reference to it
    // stays valid.
    testing::FakeHttpsServer server;
    server.on("GET", "/r/tgproxy", testing::FakeHttpResponse{200, {}, "<html>no proxy</html>"});
    bool openerAnswers = false;
    auto screen = openWithLinks([&](const std::string&) { return openerAnswers; },
                                [&server](std::string) {
                                    // The link the screen passes in is ignored; the real resolver
                                    // is pointed at the local server instead.
                                    TelegramFreeProxyResolver resolver;
                                    resolver.shortLink = server.url("/r/tgproxy").toString().toStdString();
                                    resolver.trustRootsPem = testing::TestCertificateAuthority::shared().caCertificatePem();
                                    return resolveFreeTelegramProxy(std::move(resolver));
                                });
    settle(*screen);
    runTask(screen->openFreeProxy());
    EXPECT_EQ(screen->errorText(), QString::fromUtf8(kTelegramProxyNotFound)) << "the resolver's text, unchanged";

    // The page now has a proxy, so the resolution succeeds and the failure moves on to the opener,
    // which still says no. This shows that the two steps have different texts.
    server.on("GET", "/r/tgproxy", testing::FakeHttpResponse{200, {}, "tg://proxy?server=a&port=1&secret=s"});
    runTask(screen->openFreeProxy());
    EXPECT_EQ(screen->errorText(), QString("Could not open the free proxy."));
    // Only the second attempt reached the opener; the first failed before there was a link.
    EXPECT_EQ(opened, std::vector<std::string>{"tg://proxy?server=a&port=1&secret=s"});
    EXPECT_FALSE(screen->resolvingProxy());
}

TEST(TelegramTimeLeftTest, MinutesAndTwoDigitSeconds) {
    using namespace std::chrono;
    const auto now = system_clock::time_point(seconds(1704067200));
    const auto& en = lookupAppLocalizations(AppLanguage::en);
    const struct {
        std::optional<system_clock::time_point> expiry;
        QString text;
    } cases[] = {
        {std::nullopt, "Unknown"},
        {now + minutes(75) + seconds(3), "75m 03s"},
        {now + seconds(245) + milliseconds(999), "4m 05s"},
        {now, "0m 00s"},
        {now - microseconds(1), "Already expired"},
    };
    // Minutes are not turned into hours, so 75 minutes stay 75. Fractions are cut off: 245.999
    // seconds give 4 minutes and 5 seconds. At the expiry itself the text is still "0m 00s", and a
    // microsecond later it has expired, so the comparison is made before the rounding.
    for (const auto& c : cases) EXPECT_EQ(formatChallengeTimeLeft(c.expiry, now, en), c.text);
    // The same 245 seconds in three more languages: the unit signs change, while the order and the
    // two-digit seconds stay.
    const auto later = std::optional(now + minutes(4) + seconds(5));
    EXPECT_EQ(formatChallengeTimeLeft(later, now, lookupAppLocalizations(AppLanguage::ru)), QString("4м 05с"));
    EXPECT_EQ(formatChallengeTimeLeft(later, now, lookupAppLocalizations(AppLanguage::zh)), QString("4分 05秒"));
    EXPECT_EQ(formatChallengeTimeLeft(later, now, lookupAppLocalizations(AppLanguage::ar)), QString("4د 05ث"));
}

TEST(TelegramChallengeTest, RecordsFromTheAnswers) {
    auto create = created();
    // Zero is what a proto3 number reads as when it was not set, so it must not become a date in
    // 1970.
    create.set_expires_at_unix(0);
    const auto record = TelegramAuthChallenge::fromCreateResponse(create);
    EXPECT_EQ(record.expiresAt, std::nullopt) << "a time below 1 is none";
    EXPECT_EQ(record.telegramUsername, std::nullopt);

    usermanager::GetTelegramAuthChallengeResponse poll;
    poll.set_success(true);
    poll.set_challenge_id("ch-1");
    poll.set_status(usermanager::TELEGRAM_AUTH_CHALLENGE_STATUS_CONSUMED);
    poll.set_confirmed_at_unix(1704067260);
    // The poll answer is laid over the earlier record. The secret and the bot name are not in it
    // and are carried over from `record`; the phase and the times come from the answer.
    const auto polled = TelegramAuthChallenge::fromGetResponse(poll, record);
    EXPECT_EQ(polled.challengeSecret, "secret-ch-1");
    EXPECT_EQ(polled.botUsername, "zelvo_bot");
    EXPECT_EQ(polled.phase, TelegramAuthChallengePhase::consumed);
    // The name was not set in this answer, and an unset proto string reads as empty. After a
    // creation the field is nullopt instead, and the exchange tells the two apart when it chooses
    // the identity.
    EXPECT_EQ(polled.telegramUsername, std::optional<std::string>("")) << "an empty name, not none";
    EXPECT_EQ(polled.confirmedAt, std::chrono::system_clock::time_point(std::chrono::seconds(1704067260)));
    EXPECT_EQ(toString(TelegramAuthChallengePhase::canceled), "TelegramAuthChallengePhase.canceled");
}

}  // namespace
}  // namespace zelvo
