// Backend calls end to end: the client's connections and call shapes against the fake backend over
// TLS on 127.0.0.1, with the test CA as the only trust root, configured through the run-time settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <set>

#include "app/api/transport/api_connection.h"
#include "app/api/transport/api_request_metadata.h"
#include "app/api/identity/client_identity.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_service.grpc.pb.h"
#include "engine/core/logger.h"
#include "engine/core/settings.h"
#include "plugins/in_memory_secure_store.h"
#include "plugins/qsettings_preference_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::FakeGrpcCall;
using testing::kUserManager;
using usermanager::GetMeRequest;
using usermanager::GetMeResponse;
using usermanager::UserManager;

// The log test at the end searches for the first eight characters of this value as a literal, so
// change the two together.
constexpr const char* kToken = "tok-3f9a1c77e2d54b0b";

// GoogleTest builds a new fixture for each test, so tokens, scripted answers and the stored hash
// don't carry over. A test sets storedToken or the cached token, has metadata build the call
// options, passes them to run() and then reads what the backend recorded.
class ApiTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The setting carries a path rather than the certificate itself, so the CA has to be on
        // disk. It lives in dir and is removed along with it.
        const std::string caFile = dir.filePath("ca.pem").toStdString();
        testing::TestCertificateAuthority::shared().writeCaCertificate(caFile);
        // The certificate names localhost; the client dials and authenticates the configured host.
        settings.set("api_host", "localhost");
        // The port is known only at run time; the backend is a member, so it already exists when
        // SetUp runs.
        settings.set("api_port", std::to_string(backend.port()));
        settings.set("api_trust_roots_file", caFile);
        // This is the standing answer. What a test enqueues is served first, one call per entry,
        // and then this one applies again.
        backend.on<GetMeRequest, GetMeResponse>(kUserManager, "GetMe", [](const auto&, const auto&) {
            GetMeResponse me;
            me.set_success(true);
            me.set_user_id("u-1");
            return me;
        });
    }

    // A plain function, not a coroutine: the options are handed on at once, and the connection is
    // destroyed on return, possibly before the answer has arrived.
    QCoro::Task<GetMeResponse> getMe(ApiCallOptions options) {
        auto connection = ApiConnection<UserManager>::open(apiEndpoint(settings));
        auto call = connection.call(&UserManager::Stub::async::GetMe, GetMeRequest(), std::move(options));
        return call;  // the call holds the channel; the connection is released here
    }

    // Waits for the call to finish and lets its exception through, which the failure tests rely
    // on. Each run() opens a connection of its own; a test that needs two calls on one channel has
    // to hold the connection itself.
    GetMeResponse run(ApiCallOptions options) { return testing::runTask(getMe(std::move(options))); }

    // Members are initialized in the order declared: preferences calls dir.filePath() and metadata
    // takes secure and preferences, so these must stay above their users.
    QTemporaryDir dir;
    FakeBackend backend;
    RuntimeSettings settings{apiSettingDefinitions()};
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<PreferenceStore> preferences =
        std::make_shared<QSettingsPreferenceStore>(dir.filePath("prefs.ini"));
    // What the token reader below finds; nullopt stands for signed out. It is looked up when the
    // reader runs, so a test can change it between calls.
    std::optional<std::string> storedToken;
    ApiRequestMetadata metadata{ClientIdentityProvider(SecureStorage(secure, preferences), "direct"),
                                [this]() -> QCoro::Task<std::optional<std::string>> { return readToken(storedToken); }};

    // Static and by value on purpose: the token is copied into the coroutine's own frame, so the
    // task depends neither on the lambda nor on the fixture while it is suspended.
    static QCoro::Task<std::optional<std::string>> readToken(std::optional<std::string> token) { co_return token; }
};

// The tests compare this list for equality, so a header added to or dropped from the client has to
// be changed here too.
const std::vector<std::string> kIdentityHeaders = {
    "x-zelvo-app-name",        "x-zelvo-client-platform",           "x-zelvo-distribution-channel",
    "x-zelvo-client-version",  "x-zelvo-client-build",              "x-zelvo-protocol-version",
    "x-zelvo-xray-config-schema-version", "x-zelvo-install-rollout-hash", "x-zelvo-client-capabilities"};

// The request's own headers: gRPC adds its transport ones (user-agent, grpc-*, te).
std::set<std::string> ownHeaders(const FakeGrpcCall& call) {
    // A set of keys hides a header sent twice; the first test therefore counts the values of each
    // key separately.
    std::set<std::string> keys;
    for (const auto& [key, values] : call.metadata)
        if (key == "authorization" || key.rfind("x-", 0) == 0) keys.insert(key);
    return keys;
}

TEST_F(ApiTransportTest, AuthorizedCallCarriesTheBearerTokenAndTheNineIdentityHeaders) {
    storedToken = kToken;
    EXPECT_EQ(run(metadata.authorizedCallOptions(10s)).user_id(), "u-1");

    const auto calls = backend.callsTo(kUserManager, "GetMe");
    // An assertion, not an expectation, because calls[0] below would be out of range on an empty
    // list.
    ASSERT_EQ(calls.size(), 1u);
    const FakeGrpcCall& call = calls[0];
    std::set<std::string> expected(kIdentityHeaders.begin(), kIdentityHeaders.end());
    expected.insert("authorization");
    // Equality catches an unexpected extra header as well as a missing one.
    EXPECT_EQ(ownHeaders(call), expected);
    EXPECT_EQ(call.header("authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(call.header("x-zelvo-app-name"), "zelvo-vpn");
    EXPECT_EQ(call.header("x-zelvo-client-platform"), "macos");
    EXPECT_EQ(call.header("x-zelvo-distribution-channel"), "direct");
    EXPECT_EQ(call.header("x-zelvo-client-version"), "1.0.0");
    EXPECT_EQ(call.header("x-zelvo-client-build"), "11");
    EXPECT_EQ(call.header("x-zelvo-protocol-version"), "1");
    EXPECT_EQ(call.header("x-zelvo-xray-config-schema-version"), "1");
    // Compared as one string, so the order of the capabilities counts too.
    EXPECT_EQ(call.header("x-zelvo-client-capabilities"),
              "client_update_policy_v1,device_limit_v1,promo_code_v1,payment_v1,traffic_quota_v1,"
              "traffic_packages_v1,heleket_networks_v1,telegram_auth_challenge_v1,apple_sso_auth_v1,"
              "google_sso_auth_v1,login_password_auth_v1,seed_phrase_auth_v1,email_otp_auth_v1,"
              "vpn_connection_v1,route_modes_v1,gaming_route_v1,xray_config_schema_v1,dns_leak_protection_v1");
    // The rollout hash was made on this first call and stored; the next call sends the same one.
    const auto hash = call.header("x-zelvo-install-rollout-hash");
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->size(), 32u);
    EXPECT_EQ(secure->entries().at(kInstallRolloutHashKey), *hash);
    // The bare host, although the client dials a port as well.
    EXPECT_EQ(call.authority, "localhost");
    for (const auto& [key, values] : call.metadata) EXPECT_EQ(values.size(), 1u) << key;  // never sent twice
}

TEST_F(ApiTransportTest, CallShapesDifferOnlyInTheirProviders) {
    // The order of these four calls matters. The first leaves nothing cached, the second fills the
    // cache, and only then does a public call without a token prove anything.
    storedToken = std::nullopt;
    run(metadata.authorizedCallOptions(10s));  // signed out: no authorization, identity all the same
    storedToken = kToken;
    run(metadata.authorizedCallOptions(10s));  // the store is read again while nothing is cached
    run(metadata.publicCallOptions(10s));      // never a token, even while one is cached
    run(ApiCallOptions::plain(10s, {{"x-locale", "ru"}}));

    const auto calls = backend.callsTo(kUserManager, "GetMe");
    ASSERT_EQ(calls.size(), 4u);
    const std::set<std::string> identity(kIdentityHeaders.begin(), kIdentityHeaders.end());
    std::set<std::string> authorized = identity;
    authorized.insert("authorization");
    EXPECT_EQ(ownHeaders(calls[0]), identity);
    EXPECT_EQ(ownHeaders(calls[1]), authorized);
    // No test code set this: the second call cached what it read from the store.
    EXPECT_EQ(metadata.cachedAccessToken(), kToken);
    EXPECT_EQ(ownHeaders(calls[2]), identity);
    EXPECT_EQ(ownHeaders(calls[3]), std::set<std::string>{"x-locale"});
    EXPECT_EQ(calls[3].header("x-locale"), "ru");
}

TEST_F(ApiTransportTest, EveryCallHasItsDeadlineAndItsOwnChannel) {
    // Both times bracket the calls, so a deadline fixed in between lies from before + 8s to after
    // + 8s. If the call starts 20 ms after before and after is at 60 ms, the deadline is near 8.02
    // s and the range allowed is 7.9 to 8.16 s. The slack is there because gRPC sends a remaining
    // time, from which the server works out its own deadline.
    const auto before = std::chrono::system_clock::now();
    run(ApiCallOptions::plain(8s));
    run(ApiCallOptions::plain(3s));
    const auto calls = backend.callsTo(kUserManager, "GetMe");
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_TRUE(calls[0].deadline && calls[1].deadline);
    const auto after = std::chrono::system_clock::now();
    EXPECT_GE(*calls[0].deadline, before + 8s - 100ms);
    EXPECT_LE(*calls[0].deadline, after + 8s + 100ms);
    // A second call that had kept the 8s of the first would land well past this bound.
    EXPECT_LE(*calls[1].deadline, after + 3s + 100ms);
    EXPECT_NE(calls[0].peer, calls[1].peer);  // a new connection for the second call
}

TEST_F(ApiTransportTest, RepeatedAttemptRunsOnTheSameChannelWithNewMetadata) {
    auto connection = ApiConnection<UserManager>::open(apiEndpoint(settings));
    storedToken = "first";
    testing::runTask(connection.call(&UserManager::Stub::async::GetMe, GetMeRequest(), metadata.authorizedCallOptions(5s)));
    // storedToken still says "first", so "Bearer second" below shows that a cached token wins over
    // the stored one.
    metadata.setCachedAccessToken("second");
    testing::runTask(connection.call(&UserManager::Stub::async::GetMe, GetMeRequest(), metadata.authorizedCallOptions(5s)));
    connection.shutdown();
    EXPECT_FALSE(connection.isOpen());
    // Refused on the client side: the backend still counts two calls below.
    EXPECT_THROW(testing::runTask(connection.call(&UserManager::Stub::async::GetMe, GetMeRequest(), ApiCallOptions::plain(5s))),
                 StateError);

    const auto calls = backend.callsTo(kUserManager, "GetMe");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].peer, calls[1].peer);
    EXPECT_EQ(calls[0].header("authorization"), "Bearer first");
    EXPECT_EQ(calls[1].header("authorization"), "Bearer second");
}

TEST_F(ApiTransportTest, ServerStatusReachesTheCallerAsAGrpcError) {
    backend.enqueueError(kUserManager, "GetMe", grpc::StatusCode::UNAUTHENTICATED, "token expired");
    try {
        run(metadata.authorizedCallOptions(5s));
        // FAIL records the failure and returns from the test; it is not an exception the handler
        // below could take for the expected one.
        FAIL() << "the call should fail";
    } catch (const GrpcError& e) {
        // 16 is gRPC's number for UNAUTHENTICATED.
        EXPECT_EQ(e.code(), 16);
        EXPECT_EQ(e.codeName(), "UNAUTHENTICATED");
        EXPECT_EQ(e.message(), "token expired");
    }
    // Calls nobody scripted are unimplemented.
    auto connection = ApiConnection<UserManager>::open(apiEndpoint(settings));
    try {
        testing::runTask(connection.call(&UserManager::Stub::async::GetSelfInfo, usermanager::GetSelfInfoRequest(),
                                         ApiCallOptions::plain(5s)));
        FAIL() << "the call should fail";
    } catch (const GrpcError& e) {
        EXPECT_EQ(e.codeName(), "UNIMPLEMENTED");
    }
}

TEST_F(ApiTransportTest, BadHeaderValueFailsBeforeAnythingIsSent) {
    // A control character and non-ASCII text: gRPC accepts only printable ASCII in a plain header
    // value.
    for (const char* token : {"bad\ntoken", "жетон"}) {
        metadata.setCachedAccessToken(token);
        try {
            run(metadata.authorizedCallOptions(5s));
            ADD_FAILURE() << "a header gRPC would refuse must fail the call";
        } catch (const StateError& e) {
            EXPECT_NE(e.message().find("authorization"), std::string::npos);  // names the key...
            EXPECT_EQ(e.message().find(token), std::string::npos);            // ...never the value
        }
    }
    // Here the value is fine and the key is not: gRPC metadata keys must be lower case.
    EXPECT_THROW(run(ApiCallOptions::plain(5s, {{"X-Locale", "ru"}})), StateError);
    EXPECT_EQ(backend.server().callCount(), 0u);
}

TEST_F(ApiTransportTest, FailingSecureStoreFailsTheCallBeforeItIsSent) {
    // A public call needs no token, but its identity headers include the rollout hash, which is
    // kept in the secure store.
    secure->setUnreachable(true);
    EXPECT_THROW(run(metadata.publicCallOptions(5s)), PlatformError);
    EXPECT_EQ(backend.server().callCount(), 0u);
}

TEST_F(ApiTransportTest, AnswerThatDoesNotDecodeFailsTheCall) {
    // The literal below is split after \x05 because a hex escape would otherwise take in the
    // letters a and b. Its length of 6 is four escaped bytes plus those two letters.
    const std::string getMe = testing::backendMethodPath(kUserManager, "GetMe");
    // success = true, then a text field that announces five bytes and brings two: the first field
    // decodes, the message does not.
    backend.server().enqueueRaw(getMe, {grpc::StatusCode::OK, "", std::string("\x08\x01\x12\x05" "ab", 6), {}});
    try {
        const GetMeResponse partial = run(ApiCallOptions::plain(5s));
        ADD_FAILURE() << "a partly decoded answer came back as a success: success=" << partial.success();
    } catch (const GrpcError& e) {
        EXPECT_EQ(e.codeName(), "INTERNAL");
        EXPECT_NE(e.message().find("/usermanager.UserManager/GetMe"), std::string::npos) << e.message();
    }
    // An answer of no bytes is an empty message, not a failure; the scripted answer works again.
    backend.server().enqueueRaw(getMe, {grpc::StatusCode::OK, "", "", {}});
    // false is the default of a field that was not sent.
    EXPECT_FALSE(run(ApiCallOptions::plain(5s)).success());
    // Both raw answers are used up, so the handler from SetUp replies.
    EXPECT_EQ(run(ApiCallOptions::plain(5s)).user_id(), "u-1");
}

// Nothing on the call path writes the log itself; what reaches it is a caller logging a failure it
// got from here. So every kind of failure of an authorized call is logged the way callers do, and
// neither the log nor the error texts may hold the token.
TEST_F(ApiTransportTest, NoTokenReachesTheLogThroughAFailure) {
    LogCapture log;
    // Catches the base class, since the failures below are of different types. The logging has to
    // stay inside the handler, where std::current_exception() still refers to the error.
    auto failAndLog = [&](ApiCallOptions options) {
        try {
            run(std::move(options));
            ADD_FAILURE() << "the call should fail";
        } catch (const Error&) {
            Log::failure("ApiTransportTest", "call failed", std::current_exception());
        }
    };
    storedToken = kToken;
    backend.enqueueError(kUserManager, "GetMe", grpc::StatusCode::UNAUTHENTICATED, "expired");
    failAndLog(metadata.authorizedCallOptions(5s));
    // Nine bytes are announced and three follow. An error that quoted this "tok" would not trip
    // the search below, which looks for a longer piece.
    backend.server().enqueueRaw(testing::backendMethodPath(kUserManager, "GetMe"),
                                {grpc::StatusCode::OK, "", std::string("\x12\x09tok", 5), {}});
    failAndLog(metadata.authorizedCallOptions(5s));
    // Both values contain the whole token, so an error text that quoted the refused header would
    // show up in the log.
    for (const std::string token : {std::string(kToken) + "\n", std::string(kToken) + "\xd0\x96"}) {
        metadata.setCachedAccessToken(token);
        failAndLog(metadata.authorizedCallOptions(5s));
    }
    // One server status, one undecodable answer and two refused headers make four. Without this
    // count, an empty log would pass the loop below.
    ASSERT_EQ(log.records().size(), 4u);
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("tok-3f9a"), std::string::npos) << line;
}

}  // namespace
}  // namespace zelvo
