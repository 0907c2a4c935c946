#include "testing/backend/demo_backend_data.h"

#include <chrono>

#include "app/api/schema/paymentgateway.pb.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_auth.pb.h"
#include "app/api/schema/usermanager_billing.pb.h"
#include "app/api/schema/usermanager_support.pb.h"
#include "app/api/schema/xray.pb.h"
#include "testing/backend/fake_backend.h"

namespace zelvo::testing {
namespace {

std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kDay = 24 * 60 * 60;

bool signedIn(const FakeGrpcCall& call) {
    return call.header("authorization") == std::string("Bearer ") + kDemoAccessToken;
}

template <class Reply>
FakeReply<Reply> unauthenticated() {
    return FakeReply<Reply>::error(grpc::StatusCode::UNAUTHENTICATED, "invalid or expired access token");
}

usermanager::DeviceLimitState demoDeviceLimit() {
    usermanager::DeviceLimitState state;
    state.set_included_limit(5);
    state.set_effective_limit(5);
    state.set_active_device_count(1);
    state.set_extra_seat_price_rub("99.00");
    return state;
}

usermanager::SubscriptionInfo plan(const char* id, const char* name, const char* nameEn, std::int64_t price,
                                   int days, const char* mode, bool billable) {
    usermanager::SubscriptionInfo info;
    info.set_id(id);
    info.set_name(name);
    info.set_name_en(nameEn);
    info.set_description(nameEn);
    info.set_price(price);
    info.set_duration_days(days);
    info.set_max_devices(5);
    info.set_is_active(true);
    info.set_plan_mode(mode);
    info.set_billable(billable);
    return info;
}

usermanager::GetMeResponse demoProfile() {
    usermanager::GetMeResponse me;
    me.set_success(true);
    me.set_user_id(kDemoUserId);
    me.set_email("demo@zelvo.test");
    me.set_balance("350.00");
    me.set_total_balance("350.00");
    me.set_subscription_id("standard-30");
    me.set_plan_id("standard-30");
    me.set_plan_mode("standard");
    me.set_subscription_active(true);
    me.set_subscription_starts_at_unix(nowUnix() - 10 * kDay);
    me.set_subscription_expires_at_unix(nowUnix() + 20 * kDay);
    me.set_max_devices(5);
    me.set_registered_at_unix(nowUnix() - 90 * kDay);
    me.set_locale("en");
    *me.mutable_device_limit_state() = demoDeviceLimit();
    return me;
}

::ServerInfo server(std::uint32_t id, const char* location, XrayServerCountry country, XrayServerCity city,
                    XrayServerRouteMode mode, bool billable) {
    ::ServerInfo info;
    info.set_id(id);
    info.set_ip("198.51.100." + std::to_string(10 + id));  // documentation range: never a real host
    info.set_port("443");
    info.set_location(location);
    info.set_country(country);
    info.set_city(city);
    info.set_node_id("node-" + std::to_string(id));
    info.set_logical_server_id("srv-" + std::to_string(id));
    info.set_mode(mode);
    info.set_billable(billable);
    info.set_connectable(true);
    info.set_display_label(location);
    info.set_health(XRAY_SERVER_HEALTH_HEALTHY);
    return info;
}

}  // namespace

void installDemoBackendData(FakeBackend& backend) {
    using namespace usermanager;

    backend.on<GetClientVersionPolicyRequest, GetClientVersionPolicyResponse>(
        kUserManager, "GetClientVersionPolicy", [](const auto&, const auto&) {
            GetClientVersionPolicyResponse policy;
            policy.set_success(true);
            policy.set_decision(CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
            policy.set_severity(CLIENT_VERSION_POLICY_SEVERITY_INFO);
            policy.set_latest_version("1.0.0");
            policy.set_latest_build_number(11);
            policy.set_cache_ttl_seconds(21600);
            return policy;
        });

    // Any sign-in method gives the demo session.
    backend.on<AuthenticateRequest, AuthenticateResponse>(kUserManager, "Authenticate", [](const auto&, const auto&) {
        AuthenticateResponse session;
        session.set_success(true);
        session.set_access_token(kDemoAccessToken);
        session.set_refresh_token(kDemoRefreshToken);
        session.set_user_id(kDemoUserId);
        session.set_access_expires_at_unix(nowUnix() + kDay);
        session.set_refresh_expires_at_unix(nowUnix() + 30 * kDay);
        *session.mutable_device_limit_state() = demoDeviceLimit();
        return session;
    });
    backend.on<RefreshTokenRequest, RefreshTokenResponse>(
        kUserManager, "RefreshToken", [](const RefreshTokenRequest& request, const auto&) {
            RefreshTokenResponse session;
            if (request.refresh_token() != kDemoRefreshToken) {
                session.set_error_code("invalid_refresh_token");
                session.set_message("The session has ended");
                return session;
            }
            session.set_success(true);
            session.set_access_token(kDemoAccessToken);
            session.set_refresh_token(kDemoRefreshToken);
            session.set_user_id(kDemoUserId);
            session.set_access_expires_at_unix(nowUnix() + kDay);
            session.set_refresh_expires_at_unix(nowUnix() + 30 * kDay);
            return session;
        });

    backend.on<GetMeRequest, GetMeResponse>(kUserManager, "GetMe",
                                            [](const auto&, const FakeGrpcCall& call) -> FakeReply<GetMeResponse> {
                                                if (!signedIn(call)) return unauthenticated<GetMeResponse>();
                                                return demoProfile();
                                            });
    backend.on<ListSubscriptionsRequest, ListSubscriptionsResponse>(
        kUserManager, "ListSubscriptions",
        [](const auto&, const FakeGrpcCall& call) -> FakeReply<ListSubscriptionsResponse> {
            if (!signedIn(call)) return unauthenticated<ListSubscriptionsResponse>();
            ListSubscriptionsResponse plans;
            plans.set_success(true);
            *plans.add_subscriptions() = plan("standard-30", "Стандарт", "Standard", 299, 30, "standard", false);
            *plans.add_subscriptions() = plan("standard-365", "Стандарт на год", "Standard, a year", 2990, 365,
                                              "standard", false);
            *plans.add_subscriptions() = plan("zelvo5g-30", "Zelvo 5G", "Zelvo 5G", 499, 30, "zelvo_5g", true);
            return plans;
        });

    backend.on<paymentgateway::GetMyAccountRequest, paymentgateway::GetMyAccountResponse>(
        kPaymentGateway, "GetMyAccount",
        [](const auto&, const FakeGrpcCall& call) -> FakeReply<paymentgateway::GetMyAccountResponse> {
            if (!signedIn(call)) return unauthenticated<paymentgateway::GetMyAccountResponse>();
            paymentgateway::GetMyAccountResponse account;
            account.set_success(true);
            account.set_user_id(kDemoUserId);
            account.set_account_id("acc-demo-1");
            account.set_balance("350.00");
            account.set_total_balance("350.00");
            return account;
        });

    backend.on<GetServersListRequest, GetServersListResponse>(kXrayServer, "GetServersList", [](const auto&,
                                                                                               const auto&) {
        GetServersListResponse list;
        *list.add_servers() = server(1, "Frankfurt", XRAY_SERVER_COUNTRY_GERMANY, XRAY_SERVER_CITY_FRANKFURT,
                                     XRAY_SERVER_ROUTE_MODE_STANDARD, false);
        *list.add_servers() = server(2, "Moscow", XRAY_SERVER_COUNTRY_RUSSIA, XRAY_SERVER_CITY_MOSCOW,
                                     XRAY_SERVER_ROUTE_MODE_STANDARD, false);
        *list.add_servers() = server(3, "Frankfurt 5G", XRAY_SERVER_COUNTRY_GERMANY, XRAY_SERVER_CITY_FRANKFURT,
                                     XRAY_SERVER_ROUTE_MODE_ZELVO_5G, true);
        return list;
    });
}

}  // namespace zelvo::testing
