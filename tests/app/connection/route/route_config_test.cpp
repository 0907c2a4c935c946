// The route configuration over the fake backend: the request, the usability test with its texts, the
// conversion of the link, the redacted log, and the home screen's cache on virtual time.
#include <gtest/gtest.h>

#include "app/connection/route/route_config_cache.h"
#include "app/connection/route/route_config_error.h"
#include "app/connection/route/route_connection_config.h"
#include "app/connection/route/route_mode.h"
#include "app/api/errors/error_texts.h"
#include "engine/async/virtual_clock.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/app/connection/tunnel_test_settings.h"

namespace zelvo {
namespace {

using testing::runTask;

using namespace std::chrono_literals;
using testing::kXrayManager;

// The same identifier that stands in the link below, kept apart so that the log test can search
// for it alone. The two must be changed together.
constexpr const char* kUser = "6a1f0c2e-8d4b-4f3a-9e21-7b5c3d2a1f09";
constexpr const char* kLink = "vless://6a1f0c2e-8d4b-4f3a-9e21-7b5c3d2a1f09@198.51.100.44:443?type=tcp&security=none";

// An answer that passes the usability test, for a test to spoil in one place. Without an expiry
// the display part is not created at all, which stands for an answer that gives no end time.
GenerateRouteConnectionConfigResponse usable(std::int64_t expiresAtUnix = 0) {
    GenerateRouteConnectionConfigResponse answer;
    answer.set_success(true);
    answer.set_proxy_uri(kLink);
    answer.set_connection_uuid("conn-1");
    if (expiresAtUnix > 0) answer.mutable_display()->set_expires_at_unix(expiresAtUnix);
    return answer;
}

// Tests queue replies on the fake backend, call the service through the real client and then look
// at the requests that arrived. The cache tests below build on the same setup.
class RouteConfigTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        // This SetUp replaces the one of the base class, so that one has to be called by hand.
        ApiFixture::SetUp();
        // The access token comes back in the authorization header, and the log test searches for
        // both tokens by these texts.
        storeTokens("access-secret-1", "refresh-secret-1", "user-1");
        service = std::make_unique<RouteConnectionConfigService>(*client, testing::testTunnelSettings());
    }
    // One call queues one reply, and replies are used in the order they were queued, so a test
    // queues them in the order of its requests.
    void answer(const GenerateRouteConnectionConfigResponse& reply) {
        backend.enqueue<GenerateRouteConnectionConfigResponse>(kXrayManager, "GenerateRouteConnectionConfig", reply);
    }
    // The number of recorded calls is how the cache tests tell a cached answer from a new request.
    std::vector<testing::FakeGrpcCall> calls() const { return backend.callsTo(kXrayManager, "GenerateRouteConnectionConfig"); }

    std::unique_ptr<RouteConnectionConfigService> service;
};

TEST_F(RouteConfigTest, RequestIsNormalisedAndTheLinkBecomesTheConfiguration) {
    answer(usable(1'900'000'000));
    // The fields are city, country, display name, locale, mode and tags. The padding must be gone
    // from the request and the country in capitals, but the tags keep their order b, a, c and are
    // not sorted.
    RouteConfigQuery query{" Frankfurt ", " de ", " Frankfurt 5G ", " en-GB ", " zelvo_5g ", {"b", "a", "c"}};
    LogCapture log;
    const auto result = runTask(service->generateRouteConnectionConfig(query));

    ASSERT_EQ(calls().size(), 1u);
    const auto request = calls()[0].requestAs<GenerateRouteConnectionConfigRequest>();
    // Comparing the whole message as text also catches a field that was filled in without being
    // expected.
    EXPECT_EQ(request.ShortDebugString(),
              R"(country_code: "DE" city: "Frankfurt" mode: XRAY_ROUTE_MODE_ZELVO_5G display_name: "Frankfurt 5G" )"
              R"(locale: "en-GB" client_name: "zelvo-app" preferred_reliability_tags: "b" )"
              R"(preferred_reliability_tags: "a" preferred_reliability_tags: "c")");
    EXPECT_EQ(calls()[0].header("authorization"), "Bearer access-secret-1");
    ASSERT_TRUE(calls()[0].deadline);
    // The deadline is a point in real time and some of the ten seconds have passed since the call,
    // hence the tolerance of one second.
    EXPECT_NEAR(std::chrono::duration<double>(*calls()[0].deadline - std::chrono::system_clock::now()).count(), 10.0,
                1.0);

    // The landed converter's configuration, with the link's server as the proxy outbound.
    EXPECT_EQ(result.config, VlessLinkConverter(testing::testTunnelSettings()).convert(kLink));
    EXPECT_EQ(result.expiresAt, std::chrono::system_clock::time_point(1'900'000'000s));

    // The country is logged as it was sent, but the mode as the caller gave it. That is why the
    // padding of the mode shows up as extra spaces in the expected line.
    EXPECT_TRUE(log.contains("➡️ Request generateRouteConnectionConfig: country=DE mode= zelvo_5g  host=127.0.0.1 port=" +
                             std::to_string(backend.port()) + " timeout=10s"));
    // The answer is logged as flags only: hasProxy says that a link came without showing it.
    EXPECT_TRUE(log.contains("⬅️ Response generateRouteConnectionConfig: success=true, errorCode=\"\", "
                             "hasMessage=false, hasProxy=true, quotaLimited=false"));
    EXPECT_TRUE(log.contains("🧩 Built Xray config from route proxy URI; config redacted"));
}

TEST_F(RouteConfigTest, UnusableAnswersFailWithTheirText) {
    const std::string couldNot = "Could not prepare the connection.";
    struct Case {
        const char* name;
        std::function<void(GenerateRouteConnectionConfigResponse&)> change;
        std::string text;
    };
    // The blank link and both quota cases leave success at true, so each is enough by itself to
    // make an answer unusable. Codes and messages that are not recognised fall back to the general
    // text.
    const std::vector<Case> cases = {
        {"not success", [](auto& a) { a.set_success(false); }, couldNot},
        {"blank link", [](auto& a) { a.set_proxy_uri("   "); }, couldNot},
        {"quota used up", [](auto& a) { a.mutable_quota()->set_quota_limit_exceeded(true); }, couldNot},
        {"display quota used up", [](auto& a) { a.mutable_display()->set_quota_limit_exceeded(true); }, couldNot},
        {"subscription code",
         [](auto& a) {
             a.set_success(false);
             // The spaces around the code must be ignored for it to find its text.
             a.set_error_code(" subscription_required ");
         },
         "Choose a subscription plan."},
        {"server message without code",
         [](auto& a) {
             a.set_success(false);
             // With no code given, the server's message is matched instead. The user sees the text
             // that belongs to it, not the message itself.
             a.set_message("server not found");
         },
         "Selected server is unavailable."},
        {"unknown message", [](auto& a) { a.set_success(false); a.set_message("kaput"); }, couldNot},
        {"unknown code", [](auto& a) { a.set_success(false); a.set_error_code("nope"); }, couldNot},
        {"internal", [](auto& a) { a.set_success(false); a.set_error_code("xray_internal"); }, couldNot},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh good answer, so the failure comes from its own change and
        // not from an earlier one.
        auto reply = usable();
        c.change(reply);
        answer(reply);
        LogCapture log;
        // A try block and not EXPECT_THROW, because the text of the exception is compared. An
        // exception of another type leaves the loop and fails the test.
        try {
            runTask(service->generateRouteConnectionConfig({"", "DE", "Germany", "en", "STANDARD", {}}));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const RouteConfigException& e) {
            EXPECT_EQ(e.textForm(), c.text) << c.name;
        }
        EXPECT_TRUE(log.contains("❌ generateRouteConnectionConfig failed: " + c.text)) << c.name;
        // The second search starts one character after the first match, so finding nothing means
        // that the line holds the text once. That it is there at all was checked just above.
        for (const std::string& line : log.lines())
            if (line.find("generateRouteConnectionConfig failed") != std::string::npos)
                EXPECT_EQ(line.find(c.text, line.find(c.text) + 1), std::string::npos) << "said twice: " << line;
    }
    // Transport failures and a link the converter refuses pass through unchanged.
    backend.enqueueError(kXrayManager, "GenerateRouteConnectionConfig", grpc::StatusCode::UNAVAILABLE, "down");
    // The caller gets the transport error itself, so it can tell an unreachable server from an
    // answer that cannot be used.
    EXPECT_THROW(runTask(service->generateRouteConnectionConfig({"", "DE", "", "en", "", {}})), GrpcError);
    // Success is true and the link is not blank, so this answer passes the usability test and
    // fails only in the converter, with the converter's own exception.
    auto ftp = usable();
    ftp.set_proxy_uri("ftp://example.com/secret");
    answer(ftp);
    EXPECT_THROW(runTask(service->generateRouteConnectionConfig({"", "DE", "", "en", "", {}})), FormatError);
}

TEST_F(RouteConfigTest, LogHoldsNoLinkNoCredentialNoConfiguration) {
    answer(usable());
    auto refused = usable();
    refused.set_success(false);
    refused.set_message(kLink);  // even a server echoing the link is not written out
    // Queued second, so the first request succeeds and the second is refused. The log then covers
    // both the conversion of the link and the failure path.
    answer(refused);
    LogCapture log;
    runTask(service->generateRouteConnectionConfig({"", "DE", "", "en", "", {}}));
    EXPECT_THROW(runTask(service->generateRouteConnectionConfig({"", "DE", "", "en", "", {}})), RouteConfigException);
    // With no lines at all the loop below would pass without checking anything.
    ASSERT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) {
        // The link is searched for in pieces, its user, server and scheme, so that a line holding
        // just a part of it is caught too.
        for (const char* secret : {kUser, "198.51.100.44", "vless://", "access-secret-1", "refresh-secret-1"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// Case, outer spaces and the long prefix do not matter, and "game" is accepted for gaming. Empty,
// unknown and unspecified modes become the standard one and are not an error.
TEST(RouteModeTest, ParseRouteMode) {
    const std::vector<std::pair<const char*, XrayRouteMode>> cases = {
        {"ZELVO_5G", XRAY_ROUTE_MODE_ZELVO_5G},      {" xray_route_mode_zelvo_5g ", XRAY_ROUTE_MODE_ZELVO_5G},
        {"gaming", XRAY_ROUTE_MODE_GAMING},          {" Game ", XRAY_ROUTE_MODE_GAMING},
        {"XRAY_ROUTE_MODE_GAMING", XRAY_ROUTE_MODE_GAMING}, {"STANDARD", XRAY_ROUTE_MODE_STANDARD},
        {"", XRAY_ROUTE_MODE_STANDARD},              {"turbo", XRAY_ROUTE_MODE_STANDARD},
        {"XRAY_ROUTE_MODE_UNSPECIFIED", XRAY_ROUTE_MODE_STANDARD}};
    for (const auto& [text, mode] : cases) EXPECT_EQ(parseRouteMode(text), mode) << text;
}

TEST(RouteConfigErrorTest, TextsInEachLanguage) {
    struct Case {
        const char* code;
        const char* message;
        AppLanguage language;
        const char* text;
    };
    // A code selects the text, and without a code the message does: the first two rows reach the
    // same text, each in its own language. The last row has neither and gets the general one.
    const std::vector<Case> cases = {
        {"xray_server_id_required", "", AppLanguage::ru, "Выберите сервер."},
        {"", "server_id is required", AppLanguage::zh, "请选择要连接的服务器。"},
        {"subscription_required", "", AppLanguage::ar, "اختر خطة اشتراك."},
        {"xray_config_unavailable", "", AppLanguage::ru, "Не получилось подготовить подключение."},
        {"", "", AppLanguage::zh, "无法准备连接。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prepareConnectionErrorMessage(c.code, c.message, lookupAppLocalizations(c.language)).toStdString(),
                  c.text)
            << c.code << c.message;
    // The common table is asked first.
    EXPECT_EQ(prepareConnectionErrorMessage("user_not_found", "", lookupAppLocalizations(AppLanguage::en)),
              commonErrorTextForCode(lookupAppLocalizations(AppLanguage::en), "user_not_found"));
}

// Adds a clock that the test moves by hand, so that expiry can be checked to the second without
// waiting.
class RouteConfigCacheTest : public RouteConfigTest {
protected:
    VirtualClock clock;
    // The screen's language is passed as texts and the locale of the request as a separate
    // argument, so a test can let them differ.
    const AppLocalizations& texts = lookupAppLocalizations(AppLanguage::ru);

    // No display label is set and the country code is in small letters, so the title and the
    // capitals seen in the request are made on the way there.
    ServerEntry germany() const {
        ServerEntry entry;
        entry.id = 1402;
        entry.code = "de";
        entry.name = "Germany";
        entry.mode = "STANDARD";
        entry.reliabilityTags = {"stable"};
        return entry;
    }
    // Expiry times are sent as whole unix seconds. They are taken from the virtual clock, the same
    // one the cache is given; a time based on the real clock would not match it.
    std::int64_t unixIn(std::chrono::seconds offset) const {
        return std::chrono::duration_cast<std::chrono::seconds>((clock.now() + offset).time_since_epoch()).count();
    }
};

TEST_F(RouteConfigCacheTest, CachedUntilTheAnswersExpiryAndAsCopies) {
    RouteConfigCache cache(*service, clock);
    answer(usable(unixIn(600s)));
    // The second reply is for the request after the expiry. Had the cache asked too early, the
    // call count would show it.
    answer(usable(unixIn(1200s)));

    auto first = runTask(cache.prepareConnectionConfig(germany(), "ru", texts));
    ASSERT_EQ(calls().size(), 1u);
    const auto request = calls()[0].requestAs<GenerateRouteConnectionConfigRequest>();
    EXPECT_EQ(request.display_name(), "Германия");  // no label: the title in the screen's language
    EXPECT_EQ(request.locale(), "ru");
    EXPECT_EQ(request.country_code(), "DE");

    // Before the expiry: no request, an equal but separate configuration.
    first["outbounds"] = "changed by the caller";
    // One second of the 600 is left, so the cached configuration must still be used.
    clock.advance(599s);
    const auto second = runTask(cache.prepareConnectionConfig(germany(), "ru", texts));
    EXPECT_EQ(calls().size(), 1u);
    // Compared with a fresh conversion of the link: the change the caller made to its own copy
    // must not have reached the cache.
    EXPECT_EQ(second, VlessLinkConverter(testing::testTunnelSettings()).convert(kLink));

    // At the expiry the credentials are not sent again: a new request.
    clock.advance(1s);
    // Exactly 600 s have passed now. The moment of expiry already counts as expired, so this needs
    // a second request.
    runTask(cache.prepareConnectionConfig(germany(), "ru", texts));
    EXPECT_EQ(calls().size(), 2u);
}

TEST_F(RouteConfigCacheTest, DroppedAfterAFailedStartAndClearedAtSignOut) {
    RouteConfigCache cache(*service, clock);
    // Three replies for the three requests expected here: the first one, the one after drop() and
    // the one after clear().
    for (int i = 0; i < 3; ++i) answer(usable());  // no expiry given: kept until dropped

    ServerEntry labelled = germany();
    // A label given by the server entry takes the place of the country title.
    labelled.displayLabel = "Frankfurt";
    runTask(cache.prepareConnectionConfig(labelled, "en-GB", texts));
    EXPECT_EQ(calls()[0].requestAs<GenerateRouteConnectionConfigRequest>().display_name(), "Frankfurt");
    // Without an expiry even a whole day changes nothing, and the call count stays at one.
    clock.advance(24h);
    runTask(cache.prepareConnectionConfig(labelled, "en-GB", texts));
    EXPECT_EQ(calls().size(), 1u);

    // Entries are dropped by server id, so the next call for that server has to ask again although
    // nothing expired.
    cache.drop(labelled.id);
    EXPECT_FALSE(cache.contains(labelled.id));
    runTask(cache.prepareConnectionConfig(labelled, "en-GB", texts));
    EXPECT_EQ(calls().size(), 2u);

    cache.clear();
    runTask(cache.prepareConnectionConfig(labelled, "en-GB", texts));
    EXPECT_EQ(calls().size(), 3u);

    // A failed request caches nothing.
    auto refused = usable();
    refused.set_success(false);
    answer(refused);
    // The cache is emptied first, because the entry from the last request would otherwise answer
    // and the refusal would never be read.
    cache.clear();
    EXPECT_THROW(runTask(cache.prepareConnectionConfig(labelled, "en-GB", texts)), RouteConfigException);
    EXPECT_FALSE(cache.contains(labelled.id));
}

}  // namespace
}  // namespace zelvo
