// The session against the fake backend over TLS: what a caller of an authorized call gets, and what
// becomes of the stored tokens, after an unauthenticated reply and the one refresh it leads to.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <variant>

#include <QCoro/QCoroTimer>

#include "app/api/schema/usermanager_service.grpc.pb.h"
#include "app/api/session/api_client.h"
#include "engine/async/shared_future.h"
#include "engine/core/logger.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using grpc::StatusCode;
using testing::FakeGrpcCall;
using testing::FakeReply;
using testing::kUserManager;
using testing::runTask;
using usermanager::GetMeResponse;
using usermanager::RefreshTokenResponse;

const std::map<std::string, std::string> kOldSession = {
    {kAccessTokenKey, "old-access"}, {kRefreshTokenKey, "old-refresh"}, {kUserIdKey, "user-1"}};
const std::map<std::string, std::string> kNewSession = {
    {kAccessTokenKey, "new-access"}, {kRefreshTokenKey, "new-refresh"}, {kUserIdKey, "user-2"}};
const std::map<std::string, std::string> kNoSession = {};

GetMeResponse profile(const std::string& userId) {
    GetMeResponse me;
    me.set_success(true);
    me.set_user_id(userId);
    return me;
}

RefreshTokenResponse refreshed(const std::string& access, const std::string& refresh, const std::string& user) {
    RefreshTokenResponse answer;
    answer.set_success(true);
    answer.set_access_token(access);
    answer.set_refresh_token(refresh);
    answer.set_user_id(user);
    return answer;
}

RefreshTokenResponse refused(const std::string& errorCode, bool success = false) {
    RefreshTokenResponse answer;
    answer.set_success(success);
    answer.set_error_code(errorCode);
    return answer;
}

// Holds the server's handler threads in pass() until the test opens it (or the test ends).
class ServerGate {
public:
    ~ServerGate() { open(); }
    void open() {
        std::lock_guard lock(mutex_);
        if (opened_) return;
        opened_ = true;
        promise_.set_value();
    }
    void pass() const { future_.wait_for(60s); }

private:
    std::mutex mutex_;
    bool opened_ = false;
    std::promise<void> promise_;
    std::shared_future<void> future_ = promise_.get_future().share();
};

// A secure store whose writes wait, while it is held, until the test releases them, as a keyring's
// write may still be on its way when later requests are done. Reads and removals pass.
class GatedSecureStore : public SecureStore {
public:
    explicit GatedSecureStore(std::shared_ptr<InMemorySecureStore> inner) : inner_(std::move(inner)) {}

    QCoro::Task<std::optional<std::string>> read(std::string key) override { return inner_->read(std::move(key)); }
    QCoro::Task<> write(std::string key, std::string value) override {
        auto waiting = passGate();
        co_await std::move(waiting);
        auto writing = inner_->write(std::move(key), std::move(value));
        co_await std::move(writing);
    }
    QCoro::Task<> remove(std::string key) override { return inner_->remove(std::move(key)); }

    void hold() { gate_.emplace(); }
    void release() {
        auto gate = std::exchange(gate_, std::nullopt);
        if (gate) gate->setValue();
    }
    int waiting() const { return waiting_; }

private:
    QCoro::Task<> passGate() {
        if (!gate_) co_return;
        const SharedFuture<void> open = gate_->future();
        ++waiting_;
        co_await open;
        --waiting_;
    }

    std::shared_ptr<InMemorySecureStore> inner_;
    std::optional<Completer<void>> gate_;
    int waiting_ = 0;
};

struct GrpcFailure {
    int code;
    std::string message;
};
using Reply = std::variant<GetMeResponse, GrpcFailure>;
using RefreshReply = std::variant<RefreshTokenResponse, GrpcFailure>;

struct ReauthCase {
    const char* situation;
    bool storeRefreshToken;
    std::vector<Reply> getMeReplies;         // the first attempt's, then the repeat's
    std::optional<RefreshReply> refreshReply;  // none: no refresh expected
    std::variant<std::string, GrpcFailure> expected;  // the user id of the answer, or the failure
    std::map<std::string, std::string> storedAfter;
    std::size_t getMeCalls;
};

class SessionTest : public testing::ApiFixture {
protected:
    void script(const Reply& reply) {
        if (const auto* me = std::get_if<GetMeResponse>(&reply))
            backend.enqueue<GetMeResponse>(kUserManager, "GetMe", *me);
        else
            backend.enqueueError(kUserManager, "GetMe", StatusCode(std::get<GrpcFailure>(reply).code),
                                 std::get<GrpcFailure>(reply).message);
    }
    void script(const RefreshReply& reply) {
        if (const auto* answer = std::get_if<RefreshTokenResponse>(&reply))
            backend.enqueue<RefreshTokenResponse>(kUserManager, "RefreshToken", *answer);
        else
            backend.enqueueError(kUserManager, "RefreshToken", StatusCode(std::get<GrpcFailure>(reply).code),
                                 std::get<GrpcFailure>(reply).message);
    }
};

TEST_F(SessionTest, ReauthenticationOutcomeTable) {
    const std::vector<ReauthCase> cases = {
        {"first attempt answers", true, {profile("user-1")}, std::nullopt, "user-1", kOldSession, 1},
        {"first attempt fails, not status 16 (7 never refreshes)", true,
         {GrpcFailure{7, "account_device_revoked"}}, std::nullopt, GrpcFailure{7, "account_device_revoked"},
         kOldSession, 1},
        {"status 16, no refresh token stored", false, {GrpcFailure{16, "expired"}}, std::nullopt,
         GrpcFailure{16, "expired"}, {{kAccessTokenKey, "old-access"}, {kUserIdKey, "user-1"}}, 1},
        {"status 16 (terminal message too), refresh gives tokens: the repeat answers", true,
         {GrpcFailure{16, "account_device_revoked"}, profile("user-2")}, refreshed("new-access", "new-refresh", "user-2"),
         "user-2", kNewSession, 2},
        {"refresh keeps the old refresh token and user id when it sends none", true,
         {GrpcFailure{16, "expired"}, profile("user-1")}, refreshed("new-access", "", ""), "user-1",
         {{kAccessTokenKey, "new-access"}, {kRefreshTokenKey, "old-refresh"}, {kUserIdKey, "user-1"}}, 2},
        {"refresh without success, terminal code (blanks trimmed)", true, {GrpcFailure{16, "expired"}},
         refused("  user_not_found "), GrpcFailure{16, "expired"}, kNoSession, 1},
        {"refresh without success, another code (codes are not lower-cased)", true, {GrpcFailure{16, "expired"}},
         refused("USER_NOT_FOUND"), GrpcFailure{16, "expired"}, kOldSession, 1},
        {"refresh with success but no access token", true, {GrpcFailure{16, "expired"}},
         refused("account_device_revoked", true), GrpcFailure{16, "expired"}, kNoSession, 1},
        {"refresh fails with 16 and a terminal message (messages are lower-cased)", true,
         {GrpcFailure{16, "expired"}}, GrpcFailure{16, " Refresh Token Is Invalid "}, GrpcFailure{16, "expired"},
         kNoSession, 1},
        {"refresh fails with 3 and a terminal message", true, {GrpcFailure{16, "expired"}},
         GrpcFailure{3, "refresh_token is required"}, GrpcFailure{16, "expired"}, kNoSession, 1},
        {"refresh fails with 16 and another message", true, {GrpcFailure{16, "expired"}},
         GrpcFailure{16, "refresh token is invalid, try later"}, GrpcFailure{16, "expired"}, kOldSession, 1},
        {"refresh fails otherwise: its failure replaces the first", true, {GrpcFailure{16, "expired"}},
         GrpcFailure{14, "backend unavailable"}, GrpcFailure{14, "backend unavailable"}, kOldSession, 1},
        {"refresh fails otherwise, with a terminal message", true, {GrpcFailure{16, "expired"}},
         GrpcFailure{7, "user_not_found"}, GrpcFailure{7, "user_not_found"}, kOldSession, 1},
        {"repeat fails with a terminal message (any status)", true,
         {GrpcFailure{16, "expired"}, GrpcFailure{7, "Account_Device_Revoked"}},
         refreshed("new-access", "new-refresh", "user-2"), GrpcFailure{7, "Account_Device_Revoked"}, kNoSession, 2},
        {"repeat fails otherwise", true, {GrpcFailure{16, "expired"}, GrpcFailure{16, "still expired"}},
         refreshed("new-access", "new-refresh", "user-2"), GrpcFailure{16, "still expired"}, kNewSession, 2},
    };

    for (const ReauthCase& c : cases) {
        SCOPED_TRACE(c.situation);
        secure = std::make_shared<InMemorySecureStore>();
        SetUp();  // a new client with nothing cached, over a fresh store
        backend.server().clearCalls();
        storeTokens("old-access", c.storeRefreshToken ? "old-refresh" : "", "user-1");
        for (const Reply& reply : c.getMeReplies) script(reply);
        if (c.refreshReply) script(*c.refreshReply);

        std::variant<std::string, GrpcFailure> got;
        try {
            got = runTask(client->getMe()).user_id();
        } catch (const GrpcError& e) {
            got = GrpcFailure{e.code(), e.message()};
        }

        if (const auto* userId = std::get_if<std::string>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            EXPECT_EQ(std::get<std::string>(got), *userId);
        } else {
            ASSERT_TRUE(std::holds_alternative<GrpcFailure>(got));
            EXPECT_EQ(std::get<GrpcFailure>(got).code, std::get<GrpcFailure>(c.expected).code);
            EXPECT_EQ(std::get<GrpcFailure>(got).message, std::get<GrpcFailure>(c.expected).message);
        }
        EXPECT_EQ(storedSession(), c.storedAfter);

        const auto getMeCalls = backend.callsTo(kUserManager, "GetMe");
        ASSERT_EQ(getMeCalls.size(), c.getMeCalls);
        EXPECT_EQ(getMeCalls[0].header("authorization"), "Bearer old-access");
        if (c.getMeCalls == 2) EXPECT_EQ(getMeCalls[1].header("authorization"), "Bearer new-access");

        const auto refreshCalls = backend.callsTo(kUserManager, "RefreshToken");
        ASSERT_EQ(refreshCalls.size(), c.refreshReply ? 1u : 0u);
        if (c.refreshReply) {
            // Public: the identity headers and no token; the stored refresh token and this device.
            const auto request = refreshCalls[0].requestAs<usermanager::RefreshTokenRequest>();
            EXPECT_EQ(request.refresh_token(), "old-refresh");
            EXPECT_EQ(request.client_device_id(), secure->entries().at(kDeviceClientIdKey));
            EXPECT_EQ(testing::ownHeaders(refreshCalls[0]), testing::identityHeaderNames());
            // The refresh has the deadline of the call it renews (10 s for GetMe).
            ASSERT_TRUE(refreshCalls[0].deadline);
            EXPECT_GT(*refreshCalls[0].deadline, std::chrono::system_clock::now() + 8s);
            EXPECT_LT(*refreshCalls[0].deadline, std::chrono::system_clock::now() + 11s);
        }
    }
}

TEST_F(SessionTest, SixteenConcurrentUnauthenticatedCallsShareOneRefresh) {
    storeTokens("old-access", "old-refresh", "user-1");
    // Only the new token is accepted. The refresh is held at the server until every first attempt has
    // come back: all sixteen must then be waiting for that one refresh, however slow the machine.
    backend.on<usermanager::GetMeRequest, GetMeResponse>(
        kUserManager, "GetMe", [](const auto&, const FakeGrpcCall& call) -> FakeReply<GetMeResponse> {
            if (call.header("authorization") != "Bearer new-access")
                return FakeReply<GetMeResponse>::error(StatusCode::UNAUTHENTICATED, "expired");
            return profile("user-2");
        });
    ServerGate refreshGate;
    backend.on<usermanager::RefreshTokenRequest, RefreshTokenResponse>(
        kUserManager, "RefreshToken", [&refreshGate](const auto&, const FakeGrpcCall&) -> FakeReply<RefreshTokenResponse> {
            refreshGate.pass();
            return refreshed("new-access", "new-refresh", "user-2");
        });

    constexpr int kCalls = 16;
    int attemptsEnded = 0;
    ApiClient::CallWithOptions<GetMeResponse> getMe = [this, &attemptsEnded](ApiCallOptions options) -> QCoro::Task<GetMeResponse> {
        auto connection = ApiConnection<usermanager::UserManager>::open(backend.endpoint());
        auto calling = connection.call(&usermanager::UserManager::Stub::async::GetMe, usermanager::GetMeRequest(),
                                       std::move(options));
        auto outcome = co_await settle(std::move(calling));
        ++attemptsEnded;  // from here to waiting for the refresh, the wrapper does not yield
        co_return std::move(outcome).value();
    };
    std::vector<std::string> users;
    std::vector<QCoro::Task<>> calls;
    for (int i = 0; i < kCalls; ++i)
        calls.push_back([](ApiClient& client, ApiClient::CallWithOptions<GetMeResponse> call,
                           std::vector<std::string>& users) -> QCoro::Task<> {
            auto calling = client.callWithReauth<GetMeResponse>(10s, std::move(call));
            users.push_back((co_await std::move(calling)).user_id());
        }(*client, getMe, users));

    ASSERT_TRUE(testing::spinUntil(
        [&] { return attemptsEnded == kCalls && backend.callsTo(kUserManager, "RefreshToken").size() == 1; }, 60s));
    refreshGate.open();
    ASSERT_TRUE(testing::spinUntil([&] { return users.size() == std::size_t(kCalls); }, 60s));
    EXPECT_EQ(users, std::vector<std::string>(kCalls, "user-2"));
    EXPECT_EQ(backend.callsTo(kUserManager, "RefreshToken").size(), 1u);
    EXPECT_EQ(backend.callsTo(kUserManager, "GetMe").size(), std::size_t(2 * kCalls));  // each repeated once
    EXPECT_EQ(storedSession(), kNewSession);

    // A status 16 after that refresh has completed starts a new one.
    backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired again");
    EXPECT_EQ(runTask(client->getMe()).user_id(), "user-2");
    EXPECT_EQ(backend.callsTo(kUserManager, "RefreshToken").size(), 2u);
}

TEST_F(SessionTest, SharedRefreshGivesEveryWaiterTheSameResult) {
    storeTokens("old-access", "old-refresh", "user-1");
    backend.enqueue<RefreshTokenResponse>(
        kUserManager, "RefreshToken",
        FakeReply<RefreshTokenResponse>(refreshed("new-access", "new-refresh", "user-2")).withDelay(200ms));
    auto twice = [this]() -> QCoro::Task<std::pair<bool, bool>> {
        auto first = client->refreshTokensOnce(10s);
        auto second = client->refreshTokensOnce(10s);
        const bool a = co_await std::move(first);
        const bool b = co_await std::move(second);
        co_return std::pair{a, b};
    };
    EXPECT_EQ(runTask(twice()), std::pair(true, true));
    EXPECT_EQ(backend.callsTo(kUserManager, "RefreshToken").size(), 1u);

    // A failing shared refresh fails every waiter with its own failure.
    backend.enqueueError(kUserManager, "RefreshToken", StatusCode::UNAVAILABLE, "down", 200ms);
    auto failing = [this]() -> QCoro::Task<int> {
        auto first = client->refreshTokensOnce(10s);
        auto second = client->refreshTokensOnce(10s);
        auto a = co_await settle(std::move(first));
        auto b = co_await settle(std::move(second));
        co_return (errorAs<GrpcError>(a.error()) ? 1 : 0) + (errorAs<GrpcError>(b.error()) ? 1 : 0);
    };
    EXPECT_EQ(runTask(failing()), 2);
    EXPECT_EQ(backend.callsTo(kUserManager, "RefreshToken").size(), 2u);
}

usermanager::AuthenticateResponse signedIn(const std::string& access, const std::string& refresh, const std::string& user) {
    usermanager::AuthenticateResponse answer;
    answer.set_success(true);
    answer.set_access_token(access);
    answer.set_refresh_token(refresh);
    answer.set_user_id(user);
    return answer;
}

// What ends the session while something of it is still under way.
enum class SessionEnd { signOut, anotherSignIn };

struct SessionEndCase {
    const char* name;
    SessionEnd end;
    std::map<std::string, std::string> storedAfter;
    std::optional<std::string> cachedAccessAfter;
};

const std::map<std::string, std::string> kOtherSession = {
    {kAccessTokenKey, "other-access"}, {kRefreshTokenKey, "other-refresh"}, {kUserIdKey, "user-3"}};

const SessionEndCase kSessionEnds[] = {
    {"sign-out", SessionEnd::signOut, kNoSession, std::nullopt},
    {"sign-in as another account", SessionEnd::anotherSignIn, kOtherSession, "other-access"},
};

class SessionEndTest : public SessionTest {
protected:
    // Ends the session as `end` says, to its end: clearTokens, or the store of another account's sign-in.
    QCoro::Task<> endSession(SessionEnd end) {
        if (end == SessionEnd::signOut) return client->clearTokens();
        return client->storeSession(signedIn("other-access", "other-refresh", "user-3"));
    }
};

// A refresh whose answer arrives after its session ended stores nothing, and the call it was for is
// not repeated: the caller gets the call's own failure.
TEST_F(SessionEndTest, ARefreshAnsweredAfterTheSessionEndedIsDropped) {
    for (const SessionEndCase& c : kSessionEnds) {
        SCOPED_TRACE(c.name);
        secure = std::make_shared<InMemorySecureStore>();
        SetUp();
        backend.server().clearCalls();
        storeTokens("old-access", "old-refresh", "user-1");
        backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired");
        ServerGate refreshGate;
        backend.on<usermanager::RefreshTokenRequest, RefreshTokenResponse>(
            kUserManager, "RefreshToken", [&refreshGate](const auto&, const FakeGrpcCall&) -> FakeReply<RefreshTokenResponse> {
                refreshGate.pass();
                return refreshed("renewed-access", "renewed-refresh", "user-1");
            });

        std::optional<Outcome<GetMeResponse>> result;
        auto call = [](ApiClient& client, std::optional<Outcome<GetMeResponse>>& result) -> QCoro::Task<> {
            auto calling = settle(client.getMe());
            result = co_await std::move(calling);
        }(*client, result);
        ASSERT_TRUE(testing::spinUntil([&] { return backend.callsTo(kUserManager, "RefreshToken").size() == 1; }, 60s));
        runTask(endSession(c.end));
        refreshGate.open();
        ASSERT_TRUE(testing::spinUntil([&] { return result.has_value(); }, 60s));

        const auto* failure = errorAs<GrpcError>(result->error());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), 16);
        EXPECT_EQ(failure->message(), "expired");
        EXPECT_EQ(backend.callsTo(kUserManager, "GetMe").size(), 1u) << "the call was repeated";
        EXPECT_EQ(storedSession(), c.storedAfter);
        EXPECT_EQ(client->cachedAccessToken(), c.cachedAccessAfter);
    }
}

// A store of a sign-in or of a refresh that is still writing when its session ends is not written back
// after the end: the sign-out's deletion, or the other account's session, is what stays.
TEST_F(SessionEndTest, AStoreUnderWayWhenTheSessionEndsIsNotWrittenBack) {
    enum class Pending { signIn, refresh };
    for (const Pending pending : {Pending::signIn, Pending::refresh}) {
        for (const SessionEndCase& c : kSessionEnds) {
            SCOPED_TRACE(std::string(pending == Pending::signIn ? "sign-in" : "refresh") + " store, then " + c.name);
            secure = std::make_shared<InMemorySecureStore>();
            auto gated = std::make_shared<GatedSecureStore>(secure);
            SecureStorage storage(gated, preferences);
            client = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                                 ClientIdentityProvider(storage, "direct"), backend.endpoint());
            backend.server().clearCalls();
            storeTokens("old-access", "old-refresh", "user-1");
            // The ids the calls send are written before the gate closes: the one write held is the session's.
            runTask(DeviceIdentityProvider(storage).load());
            runTask(ClientIdentityProvider(storage, "direct").load());

            bool firstDone = false;
            QCoro::Task<> first;
            gated->hold();
            if (pending == Pending::signIn) {
                first = [](ApiClient& client, bool& done) -> QCoro::Task<> {
                    auto storing = client.storeSession(signedIn("new-access", "new-refresh", "user-2"));
                    co_await std::move(storing);
                    done = true;
                }(*client, firstDone);
            } else {
                backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired");
                backend.enqueue<RefreshTokenResponse>(kUserManager, "RefreshToken",
                                                      refreshed("new-access", "new-refresh", "user-1"));
                first = [](ApiClient& client, bool& done) -> QCoro::Task<> {
                    auto calling = settle(client.getMe());
                    co_await std::move(calling);
                    done = true;
                }(*client, firstDone);
            }
            ASSERT_TRUE(testing::spinUntil([&] { return gated->waiting() == 1; }, 60s)) << "no write is under way";

            bool endDone = false;
            auto ending = [](QCoro::Task<> end, bool& done) -> QCoro::Task<> {
                co_await std::move(end);
                done = true;
            }(endSession(c.end), endDone);
            testing::drainEvents();
            gated->release();
            ASSERT_TRUE(testing::spinUntil([&] { return firstDone && endDone; }, 60s));

            EXPECT_EQ(storedSession(), c.storedAfter);
            EXPECT_EQ(client->cachedAccessToken(), c.cachedAccessAfter);
            if (pending == Pending::refresh)
                EXPECT_EQ(backend.callsTo(kUserManager, "GetMe").size(), 1u) << "the call was repeated";
        }
    }
}

// An answer that lacks the refresh token or the user id keeps the stored ones only while it is the
// same account: another user's access token is never paired with this user's refresh token.
TEST_F(SessionTest, StoreSessionKeepsMissingValuesOnlyForTheSameUser) {
    struct Case {
        const char* name;
        std::string refresh, user;  // of the answer; empty = absent
        std::map<std::string, std::string> stored;
    };
    const Case cases[] = {
        {"same user, no refresh token", "", "user-1",
         {{kAccessTokenKey, "new-access"}, {kRefreshTokenKey, "old-refresh"}, {kUserIdKey, "user-1"}}},
        {"no user id, no refresh token", "", "",
         {{kAccessTokenKey, "new-access"}, {kRefreshTokenKey, "old-refresh"}, {kUserIdKey, "user-1"}}},
        {"another user, no refresh token", "", "user-2", {{kAccessTokenKey, "new-access"}, {kUserIdKey, "user-2"}}},
        {"another user with a refresh token", "new-refresh", "user-2", kNewSession},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        secure = std::make_shared<InMemorySecureStore>();
        SetUp();
        storeTokens("old-access", "old-refresh", "user-1");
        usermanager::AuthenticateResponse answer;
        answer.set_success(true);
        answer.set_access_token("new-access");
        if (!c.refresh.empty()) answer.set_refresh_token(c.refresh);
        if (!c.user.empty()) answer.set_user_id(c.user);
        runTask(client->storeSession(answer));
        EXPECT_EQ(storedSession(), c.stored);
        EXPECT_EQ(client->cachedUserId(), c.stored.count(kUserIdKey) ? std::optional(c.stored.at(kUserIdKey)) : std::nullopt);
    }
}

TEST_F(SessionTest, SignInStoresTheSessionAndLoadingReadsOnlyWhatIsNotCached) {
    usermanager::AuthenticateResponse session;
    session.set_success(true);
    session.set_access_token(" access-1 ");
    session.set_refresh_token("refresh-1");
    session.set_user_id("user-9");
    backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "Authenticate", session);
    runTask(client->authenticate(usermanager::AuthenticateRequest()));
    EXPECT_EQ(storedSession(), (std::map<std::string, std::string>{
                                   {kAccessTokenKey, "access-1"}, {kRefreshTokenKey, "refresh-1"}, {kUserIdKey, "user-9"}}));

    // An answer without success (or without a token) changes nothing.
    usermanager::AuthenticateResponse refusedSignIn;
    refusedSignIn.set_success(false);
    refusedSignIn.set_access_token("ignored");
    backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "Authenticate", refusedSignIn);
    runTask(client->authenticate(usermanager::AuthenticateRequest()));
    EXPECT_EQ(storedSession().at(kAccessTokenKey), "access-1");

    // clearTokens deletes the three keys and the cache; a plain copy left by an earlier build is
    // taken over by the next load and removed from the preference file.
    runTask(client->clearTokens());
    EXPECT_EQ(storedSession(), kNoSession);
    EXPECT_EQ(client->cachedAccessToken(), std::nullopt);
    preferences->setString(kAccessTokenKey, "legacy-access");
    preferences->setString(kRefreshTokenKey, "legacy-refresh");
    runTask(client->loadStoredTokens());
    EXPECT_EQ(client->cachedRefreshToken(), "legacy-refresh");
    EXPECT_EQ(secure->entries().at(kRefreshTokenKey), "legacy-refresh");
    EXPECT_EQ(secure->entries().at(kAccessTokenKey), "legacy-access");
    EXPECT_FALSE(preferences->contains(kRefreshTokenKey));
}

// A secure store whose removals after the first `passing` wait until the test releases them: a
// program killed while one waits keeps what the store holds then.
class SlowRemovalsStore : public SecureStore {
public:
    SlowRemovalsStore(std::shared_ptr<InMemorySecureStore> inner, int passing) : inner_(std::move(inner)), passing_(passing) {}

    QCoro::Task<std::optional<std::string>> read(std::string key) override { return inner_->read(std::move(key)); }
    QCoro::Task<> write(std::string key, std::string value) override { return inner_->write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(std::string key) override {
        if (passing_-- <= 0) {
            const SharedFuture<void> open = gate_.future();
            ++waiting_;
            co_await open;
            --waiting_;
        }
        auto removing = inner_->remove(std::move(key));
        co_await std::move(removing);
    }
    void release() { gate_.setValue(); }
    int waiting() const { return waiting_; }

private:
    std::shared_ptr<InMemorySecureStore> inner_;
    int passing_;
    Completer<void> gate_;
    int waiting_ = 0;
};

// A sign-out cut short after its first deletion leaves no refresh token, and says it cleared the
// session only once the store has done so. A refresh token left alone by an interrupted sign-out of an
// earlier build is removed when the tokens are next loaded.
TEST_F(SessionTest, ASignOutDeletesTheRefreshTokenFirstAndAStrayOneGoesAtTheNextStart) {
    std::vector<std::string> logged;
    const int sink = Log::addSink([&logged](const LogRecord& record) { logged.push_back(record.message); });
    const auto saidCleared = [&logged] {
        return std::find(logged.begin(), logged.end(), "Session tokens cleared") != logged.end();
    };
    storeTokens("access-1", "refresh-1", "user-1");
    auto slow = std::make_shared<SlowRemovalsStore>(secure, 1);
    SecureStorage storage(slow, preferences);
    client = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                         ClientIdentityProvider(storage, "direct"), backend.endpoint());
    runTask(client->loadStoredTokens());
    auto clearing = client->clearTokens();
    ASSERT_TRUE(testing::spinUntil([&] { return slow->waiting() == 1; }));
    // Killed here: the access token is left, which cannot renew itself.
    EXPECT_EQ(storedSession(), (std::map<std::string, std::string>{{kAccessTokenKey, "access-1"}, {kUserIdKey, "user-1"}}));
    EXPECT_FALSE(saidCleared());
    slow->release();
    runTask(std::move(clearing));
    EXPECT_EQ(storedSession(), kNoSession);
    EXPECT_TRUE(saidCleared());

    // What an earlier build's sign-out, cut short, left behind: a refresh token without its session.
    storeTokens("", "refresh-1", "");
    SetUp();  // the next start
    runTask(client->loadStoredTokens());
    EXPECT_EQ(storedSession(), kNoSession);
    EXPECT_EQ(client->cachedRefreshToken().value_or(""), "");
    // Nothing renews it: an unauthenticated call fails without a refresh.
    backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "no token");
    EXPECT_THROW(runTask(client->getMe()), GrpcError);
    EXPECT_TRUE(backend.callsTo(kUserManager, "RefreshToken").empty());
    Log::removeSink(sink);
}

// A stored access token that cannot go into the authorization header would fail every call before it
// is sent, and nothing renews it: loading it ends the session instead. A token of printable ASCII only,
// blanks and tildes included, is kept.
TEST_F(SessionTest, AStoredAccessTokenThatCannotBeSentEndsTheSessionWhenLoaded) {
    struct Case {
        const char* name;
        std::string token;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"a byte above ASCII", "tok\xff" "en-4e1", false},
        {"a line break", "tok\r\nen-4e1", false},
        {"a NUL byte", std::string("tok\0en-4e1", 10), false},
        {"DEL", "tok\x7f" "en-4e1", false},
        {"printable ASCII", "tok en~4e1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(secure->remove(kAccessTokenKey));
        storeTokens(c.token, "refresh-1", "user-1");
        SetUp();  // the next start
        LogCapture capture;
        runTask(client->loadStoredTokens());
        if (c.kept) {
            EXPECT_EQ(client->cachedAccessToken(), c.token);
            EXPECT_EQ(storedSession().size(), 3u);
            continue;
        }
        EXPECT_EQ(client->cachedAccessToken().value_or(""), "");
        EXPECT_EQ(client->cachedRefreshToken().value_or(""), "");
        EXPECT_EQ(storedSession(), kNoSession);
        EXPECT_TRUE(capture.contains("The stored access token cannot be sent"));
        for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("en-4e1"), std::string::npos) << line;
        // Nothing left to send or renew: a call goes out without authorization and is not repeated.
        backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "no token");
        EXPECT_THROW(runTask(client->getMe()), GrpcError);
        EXPECT_TRUE(backend.callsTo(kUserManager, "RefreshToken").empty());
        EXPECT_FALSE(backend.callsTo(kUserManager, "GetMe").back().header("authorization"));
    }
}

TEST_F(SessionTest, PolicyGuardAwaitsTheHookForRejectionsOnly) {
    storeTokens("old-access", "old-refresh", "user-1");
    std::vector<std::pair<std::string, std::string>> hookCalls;
    // The hook takes a while: a caller that got its result before the hook finished would find the
    // call missing from the list.
    PolicyRejection::setHook([&hookCalls](std::string code, std::string message) -> QCoro::Task<> {
        auto waiting = QCoro::sleepFor(50ms);
        co_await std::move(waiting);
        hookCalls.emplace_back(std::move(code), std::move(message));
    });

    GetMeResponse rejected;
    rejected.set_success(false);
    rejected.set_error_code("client_update_required");
    rejected.set_message("update");
    backend.enqueue<GetMeResponse>(kUserManager, "GetMe", rejected);
    EXPECT_EQ(runTask(client->getMe()).error_code(), "client_update_required");  // still the answer
    EXPECT_EQ(hookCalls.size(), 1u);
    backend.enqueue<GetMeResponse>(kUserManager, "GetMe", profile("user-1"));
    runTask(client->getMe());
    backend.enqueueError(kUserManager, "GetMe", StatusCode::FAILED_PRECONDITION, "Client_Version_Blocked: too old");
    EXPECT_THROW(runTask(client->getMe()), GrpcError);
    // The refresh answer is not guarded; the repeat's failure is.
    backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired");
    backend.enqueue<RefreshTokenResponse>(kUserManager, "RefreshToken", refused("client_capability_disabled"));
    EXPECT_THROW(runTask(client->getMe()), GrpcError);
    // Public calls are guarded; plain ones are not.
    usermanager::RequestEmailCodeResponse codeAnswer;
    codeAnswer.set_error_code("client_version_blocked");
    backend.enqueue<usermanager::RequestEmailCodeResponse>(kUserManager, "RequestEmailCode", codeAnswer);
    runTask(client->requestEmailCode("a@b.test"));
    usermanager::GetClientVersionPolicyResponse policy;
    policy.set_error_code("client_version_blocked");
    backend.enqueue<usermanager::GetClientVersionPolicyResponse>(kUserManager, "GetClientVersionPolicy", policy);
    runTask(client->getClientVersionPolicy(""));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"client_update_required", "update"},
        {"client_version_blocked", "Client_Version_Blocked: too old"},
        {"client_version_blocked", ""},
    };
    EXPECT_EQ(hookCalls, expected);
}

TEST_F(SessionTest, AClientDestroyedDuringACallFailsItWithoutTouchingTheStore) {
    storeTokens("old-access", "old-refresh", "user-1");
    backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired");
    backend.enqueue<RefreshTokenResponse>(
        kUserManager, "RefreshToken",
        FakeReply<RefreshTokenResponse>(refreshed("new-access", "new-refresh", "user-2")).withDelay(200ms));
    bool finished = false;
    std::exception_ptr failure;
    auto call = [&]() -> QCoro::Task<> {
        auto getting = client->getMe();
        auto outcome = co_await settle(std::move(getting));
        failure = outcome.error();
        finished = true;
    };
    auto running = call();
    ASSERT_TRUE(backend.server().waitForCalls(2));  // GetMe failed, the refresh is on its way
    client.reset();
    ASSERT_TRUE(testing::spinUntil([&] { return finished; }));
    EXPECT_TRUE(errorAs<StateError>(failure));
    EXPECT_EQ(storedSession(), kOldSession);  // the late refresh answer was not stored
    EXPECT_EQ(backend.callsTo(kUserManager, "GetMe").size(), 1u);
}

TEST_F(SessionTest, ASignInRefreshAndCallSequenceLogsNoToken) {
    const std::vector<std::string> secrets = {"sign-in-access-7f3a", "sign-in-refresh-0c4e", "renewed-access-9b21",
                                              "renewed-refresh-5d88"};
    usermanager::AuthenticateResponse session;
    session.set_success(true);
    session.set_access_token(secrets[0]);
    session.set_refresh_token(secrets[1]);
    session.set_user_id("user-1");
    backend.enqueue<usermanager::AuthenticateResponse>(kUserManager, "Authenticate", session);
    backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired");
    backend.enqueue<GetMeResponse>(kUserManager, "GetMe", profile("user-1"));
    backend.enqueue<RefreshTokenResponse>(kUserManager, "RefreshToken", refreshed(secrets[2], secrets[3], "user-1"));
    backend.enqueueError(kUserManager, "GetMe", StatusCode::UNAUTHENTICATED, "expired");
    backend.enqueueError(kUserManager, "RefreshToken", StatusCode::UNAVAILABLE, "down");

    LogCapture capture;
    runTask(client->authenticate(usermanager::AuthenticateRequest()));
    runTask(client->getMe());
    EXPECT_THROW(runTask(client->getMe()), GrpcError);
    runTask(client->clearTokens());

    // The sequence does log (so a token in any of its lines would be seen) ...
    EXPECT_TRUE(capture.contains("Sign-in answered with a session"));
    EXPECT_TRUE(capture.contains("Session renewed"));
    EXPECT_TRUE(capture.contains("Session renewal failed"));
    EXPECT_TRUE(capture.contains("Session tokens cleared"));
    // ... and no line holds a token.
    for (const std::string& line : capture.lines())
        for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(secure->entries().count(kAccessTokenKey), 0u);
}

}  // namespace
}  // namespace zelvo
