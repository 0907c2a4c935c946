// Every facade method against the fake backend over TLS, one row per call: the path it reaches, its
// deadline, its call shape and headers, the request it builds from its arguments, and what it does
// with an answer that says `success` false.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include "app/api/errors/payment_errors.h"
#include "app/api/facades/payment_gateway_api.h"
#include "app/api/facades/payment_values.h"
#include "app/api/facades/repositories.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/identity/client_identity.h"
#include "app/api/session/api_client.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"
#include "tests/app/api/support/api_fixture.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using google::protobuf::Message;
using testing::FakeGrpcCall;
using testing::FakeRawReply;
using testing::kPaymentGateway;
using testing::kUserManager;
using testing::kXrayManager;
using testing::runTask;

// Runs a static table of calls through one loop. A row's lambda starts a facade call,
// `scriptedAnswer` prepares the raw bytes the fake backend returns for it, and the recorded call
// is then compared with the row before the outcome is judged. Rows share the fixture's client and
// secure store, so a row that stores a new session has to put the first tokens back before the
// next one runs. The later tests cover what a table row cannot show: a repeat after a token
// refresh, a session that ends, log lines, and the mapping of answers to plain values.
constexpr const char* kDeviceId = "0123456789abcdef0123456789abcdef";
constexpr const char* kRolloutHash = "fedcba9876543210fedcba9876543210";

// Decides which headers the loop expects: `authorized` means the identity headers plus
// `authorization`, `publicCall` the identity headers alone, and `plain` neither of them. A row's
// own `headers` are added on top.
enum class Shape { authorized, publicCall, plain };
// Decides both the scripted answer and the expected outcome. `storesSession` is the one value that
// gets `success` true with tokens; `checked` and `supportFailure` expect an exception built from
// the answer, and `asReceived` expects the same answer back.
enum class Handling { asReceived, storesSession, checked, supportFailure };

// Gives the table's lambdas one parameter whichever facade they use. It holds references, so the
// client and both services must outlive it.
struct Facades {
    ApiClient& api;
    PaymentGatewayApi& payments;
    XrayConnectionService& xray;
};

// Turns a reply of any message type into its bytes, so that rows with different reply types fit
// the one `std::function` signature in `FacadeCase`. A failure inside the facade passes through
// the `co_await` to whoever runs the returned task.
template <class Reply>
QCoro::Task<std::string> bytesOf(QCoro::Task<Reply> task) {
    Reply reply = co_await std::move(task);
    co_return reply.SerializeAsString();
}

// One expected call. Several rows may name the same `call`, as the `InitDeposit` rows do, when
// different arguments build different requests.
struct FacadeCase {
    const char* service;
    const char* call;
    std::function<QCoro::Task<std::string>(Facades&)> invoke;
    // Time from the start of the call to the absolute deadline the server sees, checked with 100ms
    // of slack on both sides.
    std::chrono::seconds deadline;
    Shape shape;
    std::string request;  // text format; fields holding their default value count as unset
    // Rows that leave this out expect an answer with `success` false to come back without an
    // exception.
    Handling handling = Handling::asReceived;
    GrpcMetadata headers = {};  // beyond the shape's own
};

// Creates an empty message from a descriptor alone, which lets the loop handle request and answer
// types it does not name. The factory keeps the prototype; `New()` makes a separate object that
// the caller owns. The type must come from the generated pool, as the generated factory knows no
// other.
std::unique_ptr<Message> newMessage(const google::protobuf::Descriptor* type) {
    return std::unique_ptr<Message>(google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Clears singular scalar fields that hold their default value, so "set to empty" equals "unset".
void dropDefaults(Message& message) {
    const auto* reflection = message.GetReflection();
    // The set fields are collected first because the loop below clears fields of the same message
    // while it walks the list.
    std::vector<const google::protobuf::FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);
    for (const auto* field : fields) {
        // Elements of a repeated field count even when they hold a default value, and an empty
        // repeated field is not listed at all, so there is nothing to drop.
        if (field->is_repeated()) continue;
        if (field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) {
            // The submessage is cleaned inside but stays set even if it ends up empty. Its
            // presence carries meaning: `fiat {}` and `telegram_stars {}` differ from each other
            // and from no choice at all.
            dropDefaults(*reflection->MutableMessage(&message, field));
            continue;
        }
        // Printing the field from an untouched message gives its default as text, which avoids a
        // case for every scalar type. The index -1 is what the printer takes for a field that is
        // not repeated.
        auto blank = newMessage(message.GetDescriptor());
        std::string mine, theirs;
        google::protobuf::TextFormat::PrintFieldValueToString(message, field, -1, &mine);
        google::protobuf::TextFormat::PrintFieldValueToString(*blank, field, -1, &theirs);
        // For example, a string field explicitly set to "" prints the same as the blank one and is
        // cleared, while `limit: 50` prints differently from 0 and stays.
        if (mine == theirs) reflection->ClearField(&message, field);
    }
}

// The answer every row is given: `success` false with a code and a message, where the type has them.
std::string scriptedAnswer(const google::protobuf::Descriptor* type, Handling handling) {
    // Works by field name, so one function serves every answer type in the table. The bytes it
    // returns are used twice: as the server's reply and as the value the caller should get back.
    auto answer = newMessage(type);
    const auto* reflection = answer->GetReflection();
    // The lookup gives null for a type without the field, and the field is then skipped.
    // `GetStatus` and similar calls need no special case for what their answers lack.
    if (const auto* f = type->FindFieldByName("message")) reflection->SetString(answer.get(), f, "row message");
    if (const auto* f = type->FindFieldByName("error_code")) reflection->SetString(answer.get(), f, "row_code");
    if (const auto* f = type->FindFieldByName("success"))
        reflection->SetBool(answer.get(), f, handling == Handling::storesSession);
    // These three lookups are not tested for null, so `storesSession` may only be given to calls
    // whose answer type has all three fields.
    if (handling == Handling::storesSession) {
        reflection->SetString(answer.get(), type->FindFieldByName("access_token"), "row-access");
        reflection->SetString(answer.get(), type->FindFieldByName("refresh_token"), "row-refresh");
        reflection->SetString(answer.get(), type->FindFieldByName("user_id"), "row-user");
    }
    return answer->SerializeAsString();
}

// Builds the `capabilities` part of the version policy request from the client's own list, so that
// row follows the list when it changes. Each entry begins with a space because the text is
// appended right after the closing quote of the rollout hash. Order matters too: repeated fields
// are compared element by element.
std::string capabilitiesText() {
    std::string out;
    for (const auto& name : clientCapabilityNames()) out += " capabilities: \"" + name + "\"";
    return out;
}

// The numbers agree with each other: 10 GB purchased plus 2 GB gift makes 12 GB credited. All six
// values differ, so a header filled from the wrong field would show.
TrafficPackageView package() {
    TrafficPackageView view;
    view.packageId = "pkg-12";
    view.priceRub = 150;
    view.purchasedGb = 10;
    view.giftGb = 2;
    view.creditedGb = 12;
    // 12 * 1024 * 1024 * 1024 = 12884901888, which is above the 32-bit range, so the header also
    // shows that the byte count is not cut short.
    view.creditedBytes = 12884901888;
    return view;
}

// Positional values for the Apple purchase data. The subscription row expects "plan-1" as
// `subscription_id`; the balance top-up row gets the same data and expects a request without it.
AppleInAppPurchaseData applePurchase() {
    return {"plan-1", "product-1", "receipt-data", "purchase-1", "apple-key-1", "store"};
}

// The table is built on the first call and then reused, so its strings and lambdas stay valid for
// the whole loop.
const std::vector<FacadeCase>& facadeCases() {
    using S = Shape;
    using H = Handling;
    static const std::vector<FacadeCase> cases = {
        // user manager: public
        {kUserManager, "RequestEmailCode", [](Facades& f) { return bytesOf(f.api.requestEmailCode("a@b.test")); }, 10s,
         S::publicCall, R"(email: "a@b.test")"},
        {kUserManager, "Authenticate",
         [](Facades& f) {
             // Only the email and the code are set here. The three `client_` fields in the
             // expected request therefore have to be filled in by `authenticate` itself.
             usermanager::AuthenticateRequest request;
             request.set_email("a@b.test");
             request.set_code("123456");
             return bytesOf(f.api.authenticate(request));
         },
         10s, S::publicCall,
         std::string(R"(email: "a@b.test" code: "123456" client_device_id: ")") + kDeviceId +
             R"(" client_device_name: "Mac" client_platform: "macos")",
         H::storesSession},
        {kUserManager, "ResolveDeviceLimit",
         [](Facades& f) { return bytesOf(f.api.resolveDeviceLimit("ticket-1", "device-old")); }, 10s, S::publicCall,
         std::string(R"(device_limit_ticket: "ticket-1" remove_device_id: "device-old" client_device_id: ")") +
             kDeviceId + R"(" client_device_name: "Mac" client_platform: "macos")",
         H::storesSession},
        {kUserManager, "CreateTelegramAuthChallenge",
         [](Facades& f) { return bytesOf(f.api.createTelegramAuthChallenge()); }, 10s, S::publicCall,
         std::string(R"(device_id: ")") + kDeviceId + R"(" device_name: "Mac" platform: "macos")"},
        {kUserManager, "GetTelegramAuthChallenge",
         [](Facades& f) { return bytesOf(f.api.getTelegramAuthChallenge("ch-1", "secret-1")); }, 10s, S::publicCall,
         R"(challenge_id: "ch-1" challenge_secret: "secret-1")"},
        {kUserManager, "CancelTelegramAuthChallenge",
         [](Facades& f) { return bytesOf(f.api.cancelTelegramAuthChallenge("ch-1", "secret-1")); }, 10s,
         S::publicCall, R"(challenge_id: "ch-1" challenge_secret: "secret-1")"},
        {kUserManager, "ExchangeTelegramAuthChallenge",
         [](Facades& f) { return bytesOf(f.api.exchangeTelegramAuthChallenge("ch-1", "secret-1")); }, 10s,
         S::publicCall, R"(challenge_id: "ch-1" challenge_secret: "secret-1")", H::storesSession},
        // user manager: plain
        {kUserManager, "GetClientVersionPolicy", [](Facades& f) { return bytesOf(f.api.getClientVersionPolicy("ru")); },
         8s, S::plain,
         std::string(R"(app_name: "zelvo-vpn" platform: "macos" distribution_channel: "direct" version: "1.0.0")"
                     R"( build_number: 11 protocol_version: 1 xray_config_schema_version: 1 locale: "ru")"
                     R"( install_rollout_hash: ")") +
             kRolloutHash + "\"" + capabilitiesText()},
        {kUserManager, "GetSupportInfo", [](Facades& f) { return bytesOf(f.api.getSupportInfo("zh")); }, 8s, S::plain,
         R"(locale: "zh")", H::supportFailure, {{"x-locale", "zh"}}},
        // user manager: authorized
        {kUserManager, "LinkTelegramAccount",
         [](Facades& f) { return bytesOf(f.api.linkTelegramAccount("ch-1", "secret-1")); }, 10s, S::authorized,
         R"(challenge_id: "ch-1" challenge_secret: "secret-1")"},
        {kUserManager, "RequestAccountEmailLinkCode",
         [](Facades& f) { return bytesOf(f.api.requestAccountEmailLinkCode("a@b.test")); }, 10s, S::authorized,
         R"(email: "a@b.test")"},
        {kUserManager, "ConfirmAccountEmailLink",
         [](Facades& f) { return bytesOf(f.api.confirmAccountEmailLink("654321", "a@b.test")); }, 10s, S::authorized,
         R"(email: "a@b.test" code: "654321")"},
        {kUserManager, "SetAccountLoginPassword",
         [](Facades& f) { return bytesOf(f.api.setAccountLoginPassword("login-1", "pass-1")); }, 10s, S::authorized,
         R"(login: "login-1" password: "pass-1")"},
        {kUserManager, "GetSelfInfo", [](Facades& f) { return bytesOf(f.api.getSelfInfo()); }, 10s, S::authorized, ""},
        {kUserManager, "GetMe", [](Facades& f) { return bytesOf(f.api.getMe()); }, 10s, S::authorized, ""},
        {kUserManager, "ListSubscriptions", [](Facades& f) { return bytesOf(f.api.listSubscriptions()); }, 10s,
         S::authorized, ""},
        {kUserManager, "GetAutoRenewStatus", [](Facades& f) { return bytesOf(f.api.getAutoRenewStatus()); }, 10s,
         S::authorized, ""},
        {kUserManager, "SetAutoRenew", [](Facades& f) { return bytesOf(f.api.setAutoRenew(true)); }, 10s,
         S::authorized, "enabled: true"},
        {kUserManager, "GetTrafficAutoTopUpStatus", [](Facades& f) { return bytesOf(f.api.getTrafficAutoTopUpStatus()); },
         10s, S::authorized, ""},
        {kUserManager, "SetTrafficAutoTopUp", [](Facades& f) { return bytesOf(f.api.setTrafficAutoTopUp(true)); }, 10s,
         S::authorized, "enabled: true"},
        {kUserManager, "PurchaseSubscriptionWithBalance",
         [](Facades& f) { return bytesOf(f.api.purchaseSubscriptionWithBalance("key-1", "plan-1")); }, 15s,
         S::authorized, R"(subscription_id: "plan-1" idempotency_key: "key-1")"},
        {kUserManager, "ConfirmAppleInAppPurchase",
         [](Facades& f) { return bytesOf(f.api.confirmAppleInAppPurchase(applePurchase())); }, 20s, S::authorized,
         R"(subscription_id: "plan-1" product_id: "product-1" verification_data: "receipt-data")"
         R"( purchase_id: "purchase-1" idempotency_key: "apple-key-1" source: "store")"},
        {kUserManager, "ConfirmAppleBalanceTopUp",
         [](Facades& f) { return bytesOf(f.api.confirmAppleBalanceTopUp(applePurchase())); }, 20s, S::authorized,
         R"(product_id: "product-1" verification_data: "receipt-data" purchase_id: "purchase-1")"
         R"( idempotency_key: "apple-key-1" source: "store")"},
        {kUserManager, "GetReferralInfo", [](Facades& f) { return bytesOf(f.api.getReferralInfo()); }, 10s,
         S::authorized, ""},
        {kUserManager, "GetChannelSubscriptionRewardStatus",
         [](Facades& f) { return bytesOf(f.api.getChannelSubscriptionRewardStatus()); }, 10s, S::authorized, ""},
        {kUserManager, "ClaimChannelSubscriptionReward",
         [](Facades& f) { return bytesOf(f.api.claimChannelSubscriptionReward()); }, 15s, S::authorized, ""},
        {kUserManager, "RegisterPushDevice",
         [](Facades& f) { return bytesOf(f.api.registerPushDevice("Mac", "en", "production", "Europe/Berlin", "push-1")); },
         10s, S::authorized,
         R"(provider: "firebase_cloud_messaging" token: "push-1" platform: "macos" stage: "production")"
         R"( locale: "en" timezone: "Europe/Berlin" device_name: "Mac")"},
        {kUserManager, "UnregisterPushDevice", [](Facades& f) { return bytesOf(f.api.unregisterPushDevice("push-1")); },
         10s, S::authorized, R"(provider: "firebase_cloud_messaging" token: "push-1")"},
        {kUserManager, "ListAccountDevices", [](Facades& f) { return bytesOf(f.api.listAccountDevices()); }, 10s,
         S::authorized, ""},
        {kUserManager, "RemoveAccountDevice", [](Facades& f) { return bytesOf(f.api.removeAccountDevice("device-2")); },
         10s, S::authorized, R"(device_id: "device-2")"},
        {kUserManager, "PurchaseExtraDeviceSeat",
         [](Facades& f) { return bytesOf(f.api.purchaseExtraDeviceSeat("extra-device-seat-1")); }, 15s, S::authorized,
         R"(idempotency_key: "extra-device-seat-1")"},
        {kUserManager, "CancelExtraDeviceSeat", [](Facades& f) { return bytesOf(f.api.cancelExtraDeviceSeat("seat-1")); },
         10s, S::authorized, R"(seat_id: "seat-1")"},
        {kUserManager, "CreateSupportTelegramLink", [](Facades& f) { return bytesOf(f.api.createSupportTelegramLink()); },
         10s, S::authorized, std::string(R"(platform: "macos" device_id: ")") + kDeviceId + "\""},
        {kUserManager, "CreateBugReport",
         [](Facades& f) {
             // The arguments are version, build, category, description, diagnostics, platform and
             // title, an order unlike that of the expected text. The platform arrives as passed,
             // "macOS", and is not replaced by the "macos" that the client fills in elsewhere.
             return bytesOf(f.api.createBugReport(
                 makeCreateBugReportRequest("1.0.0", "11", "connection", "It drops", "{}", "macOS", "Drops")));
         },
         15s, S::authorized,
         R"(title: "Drops" description: "It drops" category: "connection" platform: "macOS" app_version: "1.0.0")"
         R"( build_number: "11" diagnostics_json: "{}")"},
        {kUserManager, "GetDiagnosticProbeManifest", [](Facades& f) { return bytesOf(f.api.getDiagnosticProbeManifest()); },
         10s, S::authorized, ""},
        {kUserManager, "UploadDiagnosticReport",
         [](Facades& f) {
             // One field is enough to show that the caller's report is sent unchanged, since an
             // added field would break the comparison.
             usermanager::UploadDiagnosticReportRequest request;
             request.set_schema("report-v1");
             return bytesOf(f.api.uploadDiagnosticReport(request));
         },
         15s, S::authorized, R"(schema: "report-v1")"},
        {kUserManager, "SearchServiceRoutingCatalog",
         [](Facades& f) { return bytesOf(f.api.searchServiceRoutingCatalog(3, "video")); }, 10s, S::authorized,
         R"(query: "video" platform: "ios" page: 3 page_size: 100)"},
        // payment gateway
        {kPaymentGateway, "GetStatus", [](Facades& f) { return bytesOf(f.payments.getStatus()); }, 10s, S::plain, ""},
        {kPaymentGateway, "GetMyAccount", [](Facades& f) { return bytesOf(f.payments.getMyAccount()); }, 10s,
         S::authorized, "", H::checked},
        {kPaymentGateway, "ListPaymentMethods", [](Facades& f) { return bytesOf(f.payments.listPaymentMethods()); },
         10s, S::authorized, "", H::checked},
        {kPaymentGateway, "ListMyAccountTransactions",
         [](Facades& f) { return bytesOf(f.payments.listMyAccountTransactions(50)); }, 10s, S::authorized,
         "limit: 50", H::checked},
        {kPaymentGateway, "ApplyPromoCode", [](Facades& f) { return bytesOf(f.payments.applyPromoCode("SPRING", "")); },
         10s, S::authorized, R"(code: "SPRING")", H::checked},
        {kPaymentGateway, "ListMyDeposits", [](Facades& f) { return bytesOf(f.payments.listMyDeposits()); }, 10s,
         S::authorized, "page_size: 20", H::checked},
        {kPaymentGateway, "GetCardBindingStatus", [](Facades& f) { return bytesOf(f.payments.getCardBindingStatus()); },
         10s, S::authorized, "", H::checked},
        {kPaymentGateway, "InitFiatDeposit", [](Facades& f) { return bytesOf(f.payments.initFiatDeposit("500")); }, 15s,
         S::authorized, R"(amount_rub: "500")", H::checked},
        {kPaymentGateway, "InitCryptoDeposit",
         [](Facades& f) { return bytesOf(f.payments.initCryptoDeposit("500", "TRC20")); }, 15s, S::authorized,
         R"(amount_rub: "500" network: "TRC20")", H::checked},
        {kPaymentGateway, "InitDeposit",
         [](Facades& f) { return bytesOf(f.payments.initDeposit("300", "TRC20", "", "plan-1", true)); }, 15s,
         S::authorized, R"(amount_rub: "300" subscription_id: "plan-1" telegram_stars {})", H::checked},
        {kPaymentGateway, "InitDeposit",
         [](Facades& f) { return bytesOf(f.payments.initDeposit("300", " TON", "extra_device_seat", std::nullopt, false)); },
         15s, S::authorized, R"(amount_rub: "300" purpose: "extra_device_seat" crypto { network: " TON" })", H::checked},
        {kPaymentGateway, "InitDeposit",
         [](Facades& f) { return bytesOf(f.payments.initDeposit("300", "", "", std::nullopt, false)); }, 15s,
         S::authorized, R"(amount_rub: "300" fiat {})", H::checked},
        {kPaymentGateway, "InitDeposit",
         [](Facades& f) { return bytesOf(f.payments.initTrafficPackageDeposit(std::nullopt, package(), false)); }, 15s,
         S::authorized, R"(amount_rub: "150" purpose: "traffic_package" fiat {})", H::checked,
         {{"x-traffic-package-id", "pkg-12"},
          {"x-traffic-package-price-rub", "150"},
          {"x-traffic-package-purchased-gb", "10"},
          {"x-traffic-package-gift-gb", "2"},
          {"x-traffic-package-credited-gb", "12"},
          {"x-traffic-package-credited-bytes", "12884901888"}}},
        // route service
        {kXrayManager, "GetClientAppSnapshot", [](Facades& f) { return bytesOf(f.xray.getClientAppSnapshot()); }, 10s,
         S::authorized, R"(capabilities: "route_modes_v1" capabilities: "app_snapshot_v1")"},
        {kXrayManager, "PurchaseTrafficPackageWithBalance",
         [](Facades& f) { return bytesOf(f.xray.purchaseTrafficPackageWithBalance("traffic-package-balance-1", " pkg-12 ")); },
         10s, S::authorized, R"(package_id: "pkg-12" idempotency_key: "traffic-package-balance-1")"},
        {kXrayManager, "GenerateRouteConnectionConfig",
         [](Facades& f) {
             // Both fields are chosen by the caller, and the expected request holds nothing more.
             GenerateRouteConnectionConfigRequest request;
             request.set_country_code("DE");
             request.set_client_name("zelvo-app");
             return bytesOf(f.xray.generateRouteConnectionConfig(request));
         },
         10s, S::authorized, R"(country_code: "DE" client_name: "zelvo-app")"},
    };
    return cases;
}

// Adds to the API fixture a signed-in session, fixed device values and one instance of each
// facade, all sharing the fixture's client.
class FacadesTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        // Must come first, since the lines below use the store and the client that the base
        // fixture provides.
        ApiFixture::SetUp();
        // With a known device id and rollout hash in the store, the rows can spell out the
        // requests that contain them. This has to happen before the first call that reads them.
        runTask(secure->write(kDeviceClientIdKey, kDeviceId));
        runTask(secure->write(kInstallRolloutHashKey, kRolloutHash));
        // The authorized rows expect exactly this access token, as "Bearer access-1".
        storeTokens("access-1", "refresh-1", "user-1");
        // The second argument turns a code and a message into the text of a `PaymentError`. This
        // one puts both into brackets, so a test can see that each was handed over and in which
        // position.
        paymentsApi = std::make_unique<PaymentGatewayApi>(
            *client, [](const std::string& code, const std::string& message) {
                return "text for [" + code + "|" + message + "]";
            });
        xrayService = std::make_unique<XrayConnectionService>(*client);
        // Built last because it binds references to the objects created above.
        facadesHolder = std::make_unique<Facades>(Facades{*client, *paymentsApi, *xrayService});
    }

    // Members are destroyed in reverse order, so `facadesHolder` goes before the two services it
    // refers to.
    std::unique_ptr<PaymentGatewayApi> paymentsApi;
    std::unique_ptr<XrayConnectionService> xrayService;
    std::unique_ptr<Facades> facadesHolder;
};

TEST_F(FacadesTest, EveryFacadeCallsItsPathWithItsDeadlineShapeAndRequest) {
    // A set, so the `InitDeposit` rows count as one path in the final comparison.
    std::set<std::string> covered;
    for (const FacadeCase& c : facadeCases()) {
        const std::string path = testing::backendMethodPath(c.service, c.call);
        // The request text is part of the trace because the path alone would not tell the
        // `InitDeposit` rows apart.
        SCOPED_TRACE(path + " " + c.request);
        // The descriptors supply the answer type and the request type for the row. Both names must
        // match the proto definitions, as the results of the two lookups are used without a null
        // check.
        const auto* method = google::protobuf::DescriptorPool::generated_pool()
                                 ->FindServiceByName(c.service)
                                 ->FindMethodByName(c.call);
        const std::string answer = scriptedAnswer(method->output_type(), c.handling);
        // Forgets the calls of earlier rows; otherwise the check for exactly one call would fail
        // from the second row on.
        backend.server().clearCalls();
        // The status is OK in every row, so a failure in a `checked` row can only come from the
        // facade reading the body. The lambda keeps its own copy of the bytes.
        backend.server().onRaw(path, [answer](const FakeGrpcCall&) { return FakeRawReply{grpc::StatusCode::OK, "", answer, {}}; });

        // The server sees an absolute deadline, and the client picks its start somewhere between
        // `before` and `after`. These two readings bound it without knowing the exact moment.
        const auto before = std::chrono::system_clock::now();
        std::string got;
        // The exception is kept and not judged yet, so that path, deadline, headers and request
        // are also checked for rows that are meant to fail.
        std::exception_ptr failure;
        try {
            got = runTask(c.invoke(*facadesHolder));
        } catch (...) {
            failure = std::current_exception();
        }
        const auto after = std::chrono::system_clock::now();

        // Path: exactly one call, to this path.
        const auto calls = backend.server().calls();
        // Stops here on any other count, because the next line takes the first element. It also
        // proves that no token refresh or repeat took place.
        ASSERT_EQ(calls.size(), 1u);
        const FakeGrpcCall& call = calls[0];
        EXPECT_EQ(call.method, path);
        covered.insert(path);

        // Deadline.
        ASSERT_TRUE(call.deadline);
        // For a 10s row the deadline must lie between `before` + 9.9s and `after` + 10.1s. The
        // slack absorbs rounding on the way to the server, yet is small enough to tell 8s, 10s,
        // 15s and 20s apart.
        EXPECT_GE(*call.deadline, before + c.deadline - 100ms);
        EXPECT_LE(*call.deadline, after + c.deadline + 100ms);

        // Shape and headers.
        std::set<std::string> expectedHeaders;
        // `plain` starts from an empty set, so a single identity header on such a call makes the
        // comparison below fail.
        if (c.shape != Shape::plain) expectedHeaders = testing::identityHeaderNames();
        if (c.shape == Shape::authorized) expectedHeaders.insert("authorization");
        for (const auto& [key, value] : c.headers) {
            expectedHeaders.insert(key);
            EXPECT_EQ(call.header(key), value) << key;
        }
        // Whole sets are compared, so an unexpected header fails the row just as a missing one
        // does.
        EXPECT_EQ(testing::ownHeaders(call), expectedHeaders);
        if (c.shape == Shape::authorized) EXPECT_EQ(call.header("authorization"), "Bearer access-1");

        // Request.
        auto sent = newMessage(method->input_type());
        // Parsed into the method's declared input type, so the comparison is made on fields and
        // does not depend on the byte order of the encoding.
        ASSERT_TRUE(sent->ParseFromString(call.requestBytes));
        auto expected = newMessage(method->input_type());
        // An empty row text gives an empty message, which is how calls without arguments are
        // described. A misspelt field name in a row fails here.
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(c.request, expected.get()));
        // Both sides are reduced in the same way; if only one were, an explicit default on the
        // other would count as a difference.
        dropDefaults(*sent);
        dropDefaults(*expected);
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*sent, *expected))
            << "sent: " << sent->ShortDebugString();

        // Answer handling.
        switch (c.handling) {
            case Handling::asReceived:
                EXPECT_FALSE(failure) << describe(failure).textForm;
                EXPECT_EQ(got, answer);  // `success` false reaches the caller as an answer
                break;
            case Handling::storesSession:
                EXPECT_FALSE(failure) << describe(failure).textForm;
                EXPECT_EQ(got, answer);
                // Compares the complete stored session, so a leftover value from the earlier one,
                // such as "refresh-1", would be noticed.
                EXPECT_EQ(storedSession(), (std::map<std::string, std::string>{{kAccessTokenKey, "row-access"},
                                                                               {kRefreshTokenKey, "row-refresh"},
                                                                               {kUserIdKey, "row-user"}}));
                runTask(client->clearTokens());  // drop the cache; the next call reads the store again
                // Has to follow the clearing, which would otherwise remove these tokens again. The
                // authorized rows further down rely on them.
                storeTokens("access-1", "refresh-1", "user-1");
                break;
            case Handling::checked: {
                // The pointer is null unless the failure is a `PaymentError`, so a call that
                // wrongly succeeded stops here before `error` is used.
                const auto* error = errorAs<PaymentError>(failure);
                ASSERT_TRUE(error) << describe(failure).textForm;
                EXPECT_EQ(error->code(), "row_code");
                // The message is the output of the text function given in `SetUp`, with the code
                // first and the server's message second.
                EXPECT_EQ(error->message(), "text for [row_code|row message]");
                EXPECT_EQ(error->textForm(), error->message());
                break;
            }
            case Handling::supportFailure: {
                const auto* error = errorAs<SupportInfoError>(failure);
                ASSERT_TRUE(error) << describe(failure).textForm;
                // The server's message arrives untouched here, since support info does not go
                // through the payment text function.
                EXPECT_EQ(error->message(), "row message");
                break;
            }
        }
    }

    // Every call of the three facades' services has a row (XrayServer's list belongs to the server list).
    std::set<std::string> all;
    // Lists the methods from the generated descriptors, so a call added to one of these services
    // fails the test until it has a row. `RefreshToken` is left out because no row invokes it; the
    // client sends it itself when a token is refused.
    for (const char* service : {kUserManager, kPaymentGateway, kXrayManager}) {
        const auto* descriptor = google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(service);
        for (int i = 0; i < descriptor->method_count(); ++i)
            if (descriptor->method(i)->name() != "RefreshToken")
                all.insert(testing::backendMethodPath(service, descriptor->method(i)->name()));
    }
    EXPECT_EQ(covered, all);
}

// Queues a refused first attempt, a good second one and a refresh between them, then looks at both
// recorded attempts. The package headers belong to this one call, so they would be lost if the
// repeat were rebuilt from the shared headers alone.
TEST_F(FacadesTest, TrafficPackageHeadersGoOnTheRepeatAfterARefreshToo) {
    backend.enqueueError(kPaymentGateway, "InitDeposit", grpc::StatusCode::UNAUTHENTICATED, "expired");
    paymentgateway::InitDepositResponse created;
    created.set_success(true);
    // The id exists only in the second queued answer, so reading it back shows that the repeat's
    // result reached the caller.
    created.set_deposit_id("dep-1");
    backend.enqueue<paymentgateway::InitDepositResponse>(kPaymentGateway, "InitDeposit", created);
    usermanager::RefreshTokenResponse renewed;
    renewed.set_success(true);
    renewed.set_access_token("access-2");
    backend.enqueue<usermanager::RefreshTokenResponse>(kUserManager, "RefreshToken", renewed);

    // A network name with the last flag false selects `crypto`, which the loop below confirms in
    // both attempts.
    EXPECT_EQ(runTask(paymentsApi->initTrafficPackageDeposit("TRC20", package(), false)).deposit_id(), "dep-1");
    const auto calls = backend.callsTo(kPaymentGateway, "InitDeposit");
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        const auto request = call.requestAs<paymentgateway::InitDepositRequest>();
        // The package deposit takes no subscription id. The field tracks presence, so the test can
        // tell unset from empty.
        EXPECT_FALSE(request.has_subscription_id());
        EXPECT_EQ(request.crypto().network(), "TRC20");
        for (const auto& [key, value] : trafficPackageMetadata(package())) EXPECT_EQ(call.header(key), value) << key;
    }
    // The repeat must carry the renewed token; with the old one it would be refused again.
    EXPECT_EQ(calls[1].header("authorization"), "Bearer access-2");
}

TEST_F(FacadesTest, PaymentStatusIsNeverRefreshedAndAnEmptyCodeStillFails) {
    // Signed out, GetStatus reaches the server all the same; a 16 comes back as it is.
    runTask(client->clearTokens());
    // Only this error is queued and no refresh answer, because no refresh is expected.
    backend.enqueueError(kPaymentGateway, "GetStatus", grpc::StatusCode::UNAUTHENTICATED, "no");
    try {
        runTask(paymentsApi->getStatus());
        ADD_FAILURE() << "GetStatus should fail";
    } catch (const GrpcError& e) {
        // 16 is the gRPC number of UNAUTHENTICATED, the status queued above.
        EXPECT_EQ(e.code(), 16);
    }
    // Together the two counts show that the call was sent once, with neither a refresh nor a
    // repeat.
    EXPECT_EQ(backend.callsTo(kUserManager, "RefreshToken").size(), 0u);
    EXPECT_EQ(backend.callsTo(kPaymentGateway, "GetStatus").size(), 1u);

    // `success` false without a code is a PaymentError with an empty code.
    storeTokens("access-1", "refresh-1", "user-1");
    // `error_code` stays unset. The failure must therefore be recognised by `success` alone, and
    // the empty code shows as "[|" in the text.
    paymentgateway::GetMyAccountResponse refusedAccount;
    refusedAccount.set_success(false);
    refusedAccount.set_message("user not found");
    backend.enqueue<paymentgateway::GetMyAccountResponse>(kPaymentGateway, "GetMyAccount", refusedAccount);
    try {
        runTask(paymentsApi->getMyAccount());
        ADD_FAILURE() << "GetMyAccount should fail";
    } catch (const PaymentError& e) {
        EXPECT_EQ(e.code(), "");
        EXPECT_EQ(e.message(), "text for [|user not found]");
    }

    // A session-ending repeat clears the tokens; the failure reaches the caller.
    backend.enqueueError(kPaymentGateway, "GetMyAccount", grpc::StatusCode::UNAUTHENTICATED, "expired");
    // The first refusal leads to a refresh and a repeat; this second one answers the repeat, and
    // its "user_not_found" is what ends the session.
    backend.enqueueError(kPaymentGateway, "GetMyAccount", grpc::StatusCode::UNAUTHENTICATED, "user_not_found");
    usermanager::RefreshTokenResponse renewed;
    renewed.set_success(true);
    renewed.set_access_token("access-2");
    backend.enqueue<usermanager::RefreshTokenResponse>(kUserManager, "RefreshToken", renewed);
    // A failed status stays a `GrpcError`. `PaymentError` is for answers that arrive with
    // `success` false.
    EXPECT_THROW(runTask(paymentsApi->getMyAccount()), GrpcError);
    EXPECT_TRUE(storedSession().empty());
}

// Sends the purchase twice, once answered with a refusal in the body and once with a failed
// status, and checks the log line for each outcome.
TEST_F(FacadesTest, PackagePurchaseLogsItsRequestAnswerAndFailure) {
    PurchaseTrafficPackageWithBalanceResponse bought;
    bought.set_success(false);
    bought.set_error_code("insufficient_funds");
    bought.set_insufficient_funds(true);
    backend.enqueue<PurchaseTrafficPackageWithBalanceResponse>(kXrayManager, "PurchaseTrafficPackageWithBalance", bought);
    backend.enqueueError(kXrayManager, "PurchaseTrafficPackageWithBalance", grpc::StatusCode::UNAVAILABLE, "down");

    // Must exist before the calls, as it can only hold lines logged while it is alive.
    LogCapture capture;
    // Returns normally although `success` is false: unlike the payment facade, this one hands the
    // refusal to its caller as an answer.
    runTask(xrayService->purchaseTrafficPackageWithBalance("key-1", " pkg-1 "));
    EXPECT_THROW(runTask(xrayService->purchaseTrafficPackageWithBalance("key-2", "pkg-1")), GrpcError);
    // The id is logged without its spaces, and the timeout matches the 10s deadline this call has
    // in the table.
    const std::string request = "➡️ Request purchaseTrafficPackageWithBalance: packageId=pkg-1 host=127.0.0.1 port=" +
                                std::to_string(backend.port()) + " timeout=10s";
    EXPECT_TRUE(capture.contains(request));
    EXPECT_TRUE(capture.contains(
        "⬅️ Response purchaseTrafficPackageWithBalance: success=false, errorCode=\"insufficient_funds\", "
        "insufficientFunds=true"));
    // Only the fixed start is compared, leaving the error text that follows free to change.
    EXPECT_TRUE(capture.contains("❌ purchaseTrafficPackageWithBalance failed: "));

    // Builds an answer of the same type without contacting the server, so callers can treat a
    // local refusal like a remote one.
    const auto local = purchaseTrafficPackageFailure("balance_unavailable", "not sent", true);
    EXPECT_FALSE(local.success());
    EXPECT_TRUE(local.insufficient_funds());
    // Without the third argument the field stays unset, which is different from being set to
    // false.
    EXPECT_FALSE(purchaseTrafficPackageFailure("x", "y").has_insufficient_funds());
}

TEST(PaymentValues, MapTheirAnswersAndReadUnsetFieldsAsDefaults) {
    paymentgateway::ListMyAccountTransactionsResponse list;
    auto* t = list.add_transactions();
    t->set_id("tx-1");
    t->set_kind("deposit");
    t->set_amount_rub("150.00");
    t->set_created_at_unix(1700000000);
    list.add_transactions();  // all unset
    // The entry with nothing set is kept, so positions in the result match those in the answer.
    const auto transactions = accountTransactionsOf(list);
    ASSERT_EQ(transactions.size(), 2u);
    // The id "tx-1" has no place in the mapped value. The three empty strings are text fields the
    // answer left unset.
    EXPECT_EQ(transactions[0], (AccountTransaction{"deposit", "150.00", "", "", "", 1700000000}));
    EXPECT_EQ(transactions[1], AccountTransaction{});

    paymentgateway::ApplyPromoCodeResponse promo;
    // `success` is left unset on purpose of the mapping: it copies the fields and does not judge
    // the answer.
    promo.set_already_redeemed(true);
    promo.set_amount_rub("100");
    EXPECT_EQ(promoCodeResultFromResponse(promo), (PromoCodeResult{true, "100"}));

    paymentgateway::PaymentMethodInfo method;
    method.set_provider("cards");
    method.add_currencies("RUB");
    method.set_active(true);
    // The two empty strings and the empty list stand for fields that were not set, while
    // `currencies` and the active flag are carried over.
    EXPECT_EQ(paymentMethodFromInfo(method), (PaymentMethod{"cards", "", "", {"RUB"}, {}, true}));
}

}  // namespace
}  // namespace zelvo
