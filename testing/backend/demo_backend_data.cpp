/*
 * Plays the server side of one demo account. Plain builder functions make the replies as they
 * stand at the start, and installDemoBackendData() registers the handlers that send them. What
 * changes during the run lives in shared objects (the accounts, the wallet, the devices and the
 * switches), which the handlers capture and lay over the built replies on each call. The shared
 * objects therefore have to be made before the handlers that capture them. Calls that need a
 * session compare the authorization header with the one demo token.
 */
#include "testing/backend/demo_backend_data.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "app/api/schema/paymentgateway.pb.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_auth.pb.h"
#include "app/api/schema/usermanager_billing.pb.h"
#include "app/api/schema/usermanager_support.pb.h"
#include "app/api/schema/xray.pb.h"
#include "testing/backend/demo_account_switches.h"
#include "testing/backend/demo_billing.h"
#include "testing/backend/demo_devices.h"
#include "testing/backend/demo_store_confirmations.h"
#include "testing/backend/demo_telegram_challenges.h"
#include "testing/backend/fake_backend.h"
#include "testing/backend/fake_diagnostics.h"

namespace zelvo::testing {
namespace {

// Whole seconds since the Unix epoch, the unit of the *_at_unix fields.
std::int64_t nowUnix() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// In seconds (86,400), to be added to nowUnix().
constexpr std::int64_t kDay = 24 * 60 * 60;

// The header is compared whole, so the "Bearer " prefix must match in case and spacing too. The
// address of this function is also handed to the other demo installers, so that they judge a
// session by the same rule.
bool signedIn(const FakeGrpcCall& call) {
    return call.header("authorization") == std::string("Bearer ") + kDemoAccessToken;
}

template <class Reply>
FakeReply<Reply> unauthenticated() {
    return FakeReply<Reply>::error(grpc::StatusCode::UNAUTHENTICATED, "invalid or expired access token");
}

// As the account starts; the live state is DemoDevices'.
usermanager::DeviceLimitState demoDeviceLimit() { return initialDemoDeviceState(); }

// A plan as the lists show it. The English name doubles as the description, and the limit of five
// devices is the same for each plan, as in demoProfile(). Id, price and days are repeated in the
// billing catalogue of installDemoBackendData(), so change both places together.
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

// The profile before any change of the run; DemoAccounts::profile() lays the changes over it. The
// times are counted from the moment of the call: the plan began 10 days ago and ends in 20, which
// makes the 30 days of "standard-30", and it still has 20 days left however long the backend runs.
usermanager::GetMeResponse demoProfile() {
    usermanager::GetMeResponse me;
    me.set_success(true);
    me.set_user_id(kDemoUserId);
    me.set_email("demo@zelvo.test");
    // The demo login signs in with its password: the profile says so.
    me.set_login(kDemoLogin);
    me.set_password_auth_configured(true);
    // Start values as text; profile() replaces both once a balance source is set.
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
    // Id 1 gets the last number 11 and id 3 gets 13, which keeps the servers apart from the
    // routes, whose addresses end in 31 to 34.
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


// Pairs what the server list shows of a route with the link that is given out only when a
// configuration is asked for.
struct DemoRoute {
    RouteOptionInfo option;
    std::string link;  // invented credentials, documentation-range address
};

// Built once, on the first call, and then only read. The initialization of a local static is
// thread-safe, so handlers on several server threads can share the returned reference.
const std::vector<DemoRoute>& demoRoutes() {
    static const std::vector<DemoRoute> routes = [] {
        auto route = [](const char* id, const char* code, const char* name, const char* city, XrayServerRouteMode mode,
                        const char* label, const char* host, const char* user) {
            DemoRoute r;
            r.option.set_route_id(id);
            r.option.set_country_code(code);
            r.option.set_country_name(name);
            r.option.set_city(city);
            r.option.set_mode(mode);
            r.option.add_server_ids(std::string("srv-") + id);
            r.option.add_reliability_tags("stable");
            r.option.set_connectable(true);
            r.option.set_display_label(label);
            // The part after # is the country code, so the two German routes both end in "#DE" and
            // differ in host and user id.
            r.link = std::string("vless://") + user + "@" + host + ":443?type=tcp&security=none#" + code;
            return r;
        };
        // GenerateRouteConnectionConfig looks a route up by country and mode and takes the first
        // match, so each such pair may occur once here. Germany is listed twice because its modes
        // differ.
        return std::vector<DemoRoute>{
            route("route-de-fra", "DE", "Germany", "Frankfurt", XRAY_SERVER_ROUTE_MODE_STANDARD, "Frankfurt",
                  "198.51.100.31", "0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a01"),
            route("route-gb-lon", "GB", "United Kingdom", "London", XRAY_SERVER_ROUTE_MODE_STANDARD, "London",
                  "198.51.100.32", "0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a02"),
            route("route-fr-par", "FR", "France", "Paris", XRAY_SERVER_ROUTE_MODE_STANDARD, "Paris",
                  "198.51.100.33", "0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a03"),
            route("route-de-5g", "DE", "Germany", "Frankfurt", XRAY_SERVER_ROUTE_MODE_ZELVO_5G, "Frankfurt 5G",
                  "198.51.100.34", "0b6f8a52-3c1d-4e7f-9a28-6d5e4c3b2a04"),
        };
    }();
    return routes;
}

// Registers a read call that answers `make()` to the demo session and UNAUTHENTICATED to anyone else.
template <class Request, class Reply>
void signedInRead(FakeBackend& backend, const char* service, const char* call, std::function<Reply()> make) {
    // `make` is copied into the handler and runs again for each signed-in call, so a reply shows
    // the state of that moment. Whatever it captures must live as long as the handler, which is
    // why the callers capture shared pointers by value.
    backend.on<Request, Reply>(service, call, [make](const Request&, const FakeGrpcCall& c) -> FakeReply<Reply> {
        if (!signedIn(c)) return unauthenticated<Reply>();
        return make();
    });
}

// The 64-bit type matters: 18 * kGiB is 19,327,352,832, more than 32 bits can hold.
constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// The credit is derived, so it cannot drift from its parts: "gb-50" has 50 bought and 5 as a gift,
// which gives 55 GB and 55 * kGiB = 59,055,800,320 bytes. The one name given serves for both
// languages.
usermanager::TrafficPackageAction packageAction(const char* id, const char* name, std::uint64_t gb,
                                                std::uint64_t gift, std::int64_t price) {
    usermanager::TrafficPackageAction action;
    action.set_package_id(id);
    action.set_display_name(name);
    action.set_display_name_en(name);
    action.set_purchased_gb(gb);
    action.set_gift_gb(gift);
    action.set_credited_gb(gb + gift);
    action.set_credited_bytes((gb + gift) * kGiB);
    action.set_price_rub(price);
    action.set_active(true);
    action.set_purchase_enabled(true);
    return action;
}

// The same package in the message type of the app snapshot. It is copied from the action, so that
// the two forms agree on sizes and price; the English name and the purchase flag are not carried
// over.
XrayTrafficPackage snapshotPackage(const usermanager::TrafficPackageAction& action) {
    XrayTrafficPackage package;
    package.set_package_id(action.package_id());
    package.set_display_name(action.display_name());
    package.set_purchased_gb(action.purchased_gb());
    package.set_gift_gb(action.gift_gb());
    package.set_credited_gb(action.credited_gb());
    package.set_credited_bytes(action.credited_bytes());
    package.set_price_rub(action.price_rub());
    package.set_active(true);
    return package;
}

// The one list of packages: the billing catalogue, the self-info and the snapshot are all built
// from it, so a package added here appears in each of them.
std::vector<usermanager::TrafficPackageAction> demoPackages() {
    return {packageAction("gb-10", "10 GB", 10, 0, 150), packageAction("gb-50", "50 GB", 50, 5, 600)};
}

// The 5G traffic of the demo account: 18 of 25 GB left, and what was bought during the run on top.
XrayTrafficQuotaState demoQuota(std::uint64_t boughtBytes) {
    // Bought traffic raises the balance and the total alike and leaves the used part alone, so
    // balance + used = total holds. With 55 GiB bought that is 73 + 7 = 80. The balance never
    // falls below 18 GiB here, well above the warning threshold of 2, so the status can be a
    // constant.
    XrayTrafficQuotaState quota;
    quota.set_status(XRAY_QUOTA_STATUS_AVAILABLE);
    quota.set_balance_bytes(18 * kGiB + boughtBytes);
    quota.set_used_bytes(7 * kGiB);
    quota.set_total_bytes(25 * kGiB + boughtBytes);
    quota.set_warning_threshold_bytes(2 * kGiB);
    return quota;
}

usermanager::GetSelfInfoResponse demoSelfInfo(std::uint64_t boughtBytes) {
    // The start profile is enough: the fields taken from it below are not among those that
    // DemoAccounts::profile() changes.
    const auto me = demoProfile();
    const auto quota = demoQuota(boughtBytes);
    usermanager::GetSelfInfoResponse info;
    info.set_success(true);
    info.set_user_id(me.user_id());
    info.set_subscription_id(me.subscription_id());
    info.set_subscription_active(true);
    info.set_subscription_expires_at_unix(me.subscription_expires_at_unix());
    info.set_plan_id(me.plan_id());
    info.set_plan_mode(me.plan_mode());
    info.set_max_devices(me.max_devices());
    info.set_traffic_balance_bytes(quota.balance_bytes());
    info.set_traffic_used_bytes(quota.used_bytes());
    info.set_traffic_total_bytes(quota.total_bytes());
    // The start value; the GetSelfInfo handler overwrites it with the live switch.
    info.set_traffic_auto_topup_enabled(false);
    info.set_quota_status("available");
    for (const auto& action : demoPackages()) *info.add_traffic_package_actions() = action;
    return info;
}

// What each successful sign-in returns, whichever method was used: the same user and the same two
// tokens. The access token is announced for one day and the refresh token for 30, counted from
// now. signedIn() compares the token alone, so these times are for the client to act on.
usermanager::AuthenticateResponse demoSession() {
    usermanager::AuthenticateResponse session;
    session.set_success(true);
    session.set_access_token(kDemoAccessToken);
    session.set_refresh_token(kDemoRefreshToken);
    session.set_user_id(kDemoUserId);
    session.set_access_expires_at_unix(nowUnix() + kDay);
    session.set_refresh_expires_at_unix(nowUnix() + 30 * kDay);
    (*session.mutable_attrs())["email"] = "demo@zelvo.test";
    *session.mutable_device_limit_state() = demoDeviceLimit();
    return session;
}

// The account of kDemoDeviceLimitEmail: two devices in use of two, neither of them this one.
usermanager::DeviceLimitState fullDeviceLimit() {
    usermanager::DeviceLimitState state;
    state.set_included_limit(2);
    state.set_effective_limit(2);
    // Set by hand, so it has to equal the number of add() calls below.
    state.set_active_device_count(2);
    // The last use is given in days before now, so the list keeps its look: the old laptop was
    // always last seen 40 days ago.
    auto add = [&](const char* id, const char* name, const char* platform, std::int64_t daysAgo) {
        auto* device = state.add_devices();
        device->set_device_id(id);
        device->set_device_name(name);
        device->set_platform(platform);
        device->set_last_seen_at_unix(nowUnix() - daysAgo * kDay);
    };
    add("dev-old-laptop", "Old laptop", "macos", 40);
    add("dev-work-phone", "Work phone", "ios", 2);
    return state;
}

// A refusal inside a normal reply: the call itself succeeds, and the client reads the error code.
// unauthenticated() is the other kind, where the call fails.
usermanager::AuthenticateResponse refused(const char* code, const char* message) {
    usermanager::AuthenticateResponse answer;
    answer.set_success(false);
    answer.set_error_code(code);
    answer.set_message(message);
    return answer;
}

// What the demo backend remembers for the length of its run. Calls arrive on the server's threads.
class DemoAccounts {
public:
    // Makes a sign-in code and remembers it under the address. A second request for the same
    // address replaces the first code, so the latest one counts.
    std::string newCode(const std::string& email) {
        std::uniform_int_distribution<int> digits(0, 999999);
        // Taken before the generator is used, since random_ is shared by the server's threads and
        // does not lock by itself.
        std::lock_guard lock(mutex_);
        char code[7];
        // Padded with zeros to six digits, so 42 becomes "000042"; the seventh char of the buffer
        // holds the terminating zero.
        std::snprintf(code, sizeof code, "%06d", digits(random_));
        codes_[email] = code;
        return code;
    }

    // The refusal of a sign-in whose proof does not hold; none when it holds.
    std::optional<usermanager::AuthenticateResponse> check(const usermanager::AuthenticateRequest& request) {
        using namespace usermanager;
        // Held for the whole check: codeMatches() relies on it, and looking up a login and adding
        // it must be one step, or two sign-ins at once could both take the same new login.
        std::lock_guard lock(mutex_);
        switch (request.method()) {
        case AUTH_METHOD_EMAIL_CODE:
            if (!codeMatches(request.email(), request.code())) return refused("email_code_invalid", "invalid code");
            return std::nullopt;
        case AUTH_METHOD_LOGIN_PASSWORD: {
            // Here the e-mail is optional. When the field is set, its code must hold before login
            // and password are looked at; when it is not set, this test is skipped.
            if (request.has_email() && !codeMatches(request.email(), request.code()))
                return refused("email_code_invalid", "invalid code");
            if (request.login().empty()) return refused("request_required", "login required");
            const auto known = passwords_.find(request.login());
            if (known == passwords_.end()) {
                // A new login makes an account when its password is long enough.
                if (request.password().size() < 8) return refused("validation_failed", "password too short");
                // From now on the login is known, so the next sign-in with it needs this same
                // password. setLoginPassword() writes to the same map.
                passwords_[request.login()] = request.password();
                return std::nullopt;
            }
            if (known->second != request.password()) return refused("invalid_credentials", "invalid credentials");
            return std::nullopt;
        }
        case AUTH_METHOD_SEED_PHRASE: {
            // Counts the places where a word begins, that is, a character other than a space after
            // a space or at the start. Leading, trailing and doubled spaces therefore add nothing:
            // " one  two " counts as 2. The words themselves are not compared with any list.
            std::size_t words = 0;
            bool inWord = false;
            for (char c : request.seed_phrase()) {
                if (c != ' ' && !inWord) ++words;
                inWord = c != ' ';
            }
            if (words != 12) return refused("validation_failed", "a phrase has twelve words");
            return std::nullopt;
        }
        // The remaining methods have no proof to test here and pass.
        default:
            return std::nullopt;
        }
    }

    // ---- the account changes of the signed-in demo account ----------------------------------------

    usermanager::SetAccountLoginPasswordResponse setLoginPassword(const std::string& login, const std::string& password) {
        usermanager::SetAccountLoginPasswordResponse answer;
        // Starts as a refusal, so the early returns below need to set only their error code.
        answer.set_success(false);
        // Refuses an empty login and one with an @, a space or a tab: "demo user" is answered
        // invalid_login. The @ keeps a login from looking like an e-mail address.
        if (login.empty() || login.find_first_of("@ \t") != std::string::npos) {
            answer.set_error_code("invalid_login");
            return answer;
        }
        // The same minimum of eight bytes that check() asks of a new login. Change both together.
        if (password.size() < 8) {
            answer.set_error_code("invalid_password");
            return answer;
        }
        // The tests above read the arguments alone, so the lock is needed only from here on.
        std::lock_guard lock(mutex_);
        passwords_[login] = password;  // and from now on a way to sign in
        // What profile() shows from now on. The earlier login keeps its entry in passwords_ and
        // still signs in.
        login_ = login;
        answer.set_success(true);
        answer.set_login(login);
        return answer;
    }

    // A new code for linking `email`; none when the address is refused (with the refusal's code).
    std::optional<std::string> newLinkCode(const std::string& email, std::string& errorCode) {
        // `errorCode` is written just on the two refusals, so the caller may read it only when no
        // code comes back. The address of the full account plays the one that already belongs to
        // somebody else.
        if (email.find('@') == std::string::npos) {
            errorCode = "invalid_email";
            return std::nullopt;
        }
        if (email == kDemoDeviceLimitEmail) {
            errorCode = "email_already_linked";
            return std::nullopt;
        }
        std::uniform_int_distribution<int> digits(0, 999999);
        std::lock_guard lock(mutex_);
        char code[7];
        std::snprintf(code, sizeof code, "%06d", digits(random_));
        // Kept apart from codes_, so a code sent for signing in cannot confirm a link, nor the
        // other way round.
        linkCodes_[email] = code;
        return std::string(code);
    }

    usermanager::ConfirmAccountEmailLinkResponse confirmEmailLink(const std::string& email, const std::string& code) {
        usermanager::ConfirmAccountEmailLinkResponse answer;
        answer.set_success(false);
        // Covers the search, the comparison and the erase together, so a code cannot be replaced
        // or used up by another call in between.
        std::lock_guard lock(mutex_);
        const auto sent = linkCodes_.find(email);
        if (sent == linkCodes_.end()) {
            answer.set_error_code("email_code_not_found");
            return answer;
        }
        // A wrong code leaves the entry in place, so the right one can still be entered
        // afterwards.
        if (sent->second != code) {
            answer.set_error_code("email_code_invalid");
            return answer;
        }
        // A link code works once: confirming again answers email_code_not_found. The iterator is
        // invalid after this line, so what follows uses the `email` argument.
        linkCodes_.erase(sent);
        email_ = email;
        answer.set_success(true);
        answer.set_email(email);
        return answer;
    }

    void linkTelegram() {
        std::lock_guard lock(mutex_);
        telegramLinked_ = true;
    }

    // Where the profile's balance comes from: the demo wallet.
    void setBalanceSource(std::function<std::string()> balance) { balance_ = std::move(balance); }
    // Where the profile's devices come from: the demo devices.
    void setDevicesSource(std::function<usermanager::DeviceLimitState()> devices) { devices_ = std::move(devices); }

    // The demo profile with the changes made during the run.
    usermanager::GetMeResponse profile() {
        // Layers the profile: first the start values, then balance and devices from their sources,
        // and last the changes kept here. The sources are called before mutex_ is taken, so no
        // lock they may use is ever taken inside this one.
        auto me = demoProfile();
        if (balance_) {
            me.set_balance(balance_());
            // Copied from the field just set, not asked again, so the two amounts are equal even
            // if the wallet changes meanwhile.
            me.set_total_balance(me.balance());
        }
        if (devices_) *me.mutable_device_limit_state() = devices_();
        std::lock_guard lock(mutex_);
        // Without a change during the run the optional is empty and the value of demoProfile()
        // stays; the same goes for the e-mail below.
        if (login_) {
            me.set_login(*login_);
            me.set_password_auth_configured(true);
        }
        if (email_) me.set_email(*email_);
        if (telegramLinked_) me.set_telegram_linked(true);
        return me;
    }

private:
    // The caller must hold mutex_. Locking it here as well would deadlock, since std::mutex cannot
    // be taken twice by one thread. An address without a code and an empty code both fail.
    bool codeMatches(const std::string& email, const std::string& code) {
        const auto sent = codes_.find(email);
        return sent != codes_.end() && !code.empty() && sent->second == code;
    }

    // Guards the members below except the two sources at the end.
    std::mutex mutex_;
    std::mt19937 random_{std::random_device{}()};
    // Sign-in codes by e-mail address. A matching code is not removed; it holds until newCode()
    // replaces it.
    std::map<std::string, std::string> codes_;
    // Passwords by login. The demo login is there from the start; check() and setLoginPassword()
    // add more.
    std::map<std::string, std::string> passwords_{{kDemoLogin, kDemoPassword}};
    std::map<std::string, std::string> linkCodes_;
    std::optional<std::string> login_;
    std::optional<std::string> email_;
    bool telegramLinked_ = false;
    // The two sources are written and read without the lock. They must be set before the handlers
    // that call profile() are registered, and installDemoBackendData() keeps that order.
    std::function<std::string()> balance_;
    std::function<usermanager::DeviceLimitState()> devices_;
};

}  // namespace

void printDemoEmailCode(const std::string& email, const std::string& code) {
    // std::endl flushes, so the code shows at once even when the output goes to a pipe or a file.
    std::cout << "e-mail code for " << email << ": " << code << std::endl;
}

// Runs once per backend, from top to bottom: the shared objects first, then the handlers that
// capture them. The local shared pointers end with this function, and the copies in the handlers
// keep the objects alive. An empty `onEmailCode` is allowed: codes are then made and stored but
// told to nobody.
void installDemoBackendData(FakeBackend& backend, DemoEmailCodeSink onEmailCode,
                            std::chrono::milliseconds telegramConfirmAfter, std::string checkoutLink,
                            std::string reportFolder) {
    using namespace usermanager;

    // Debug reports: a manifest without targets (the built-in ones are probed); uploads and bug reports
    // kept for the run, and written where the demo shows them.
    FakeDiagnostics diagnostics(backend, kDemoAccessToken);
    if (!reportFolder.empty())
        diagnostics.keepReportsIn(std::move(reportFolder), [](const std::string& line) { std::cout << line << std::endl; });

    // The same answer for each client and without a session, whatever version the request names.
    backend.on<GetClientVersionPolicyRequest, GetClientVersionPolicyResponse>(
        kUserManager, "GetClientVersionPolicy", [](const auto&, const auto&) {
            GetClientVersionPolicyResponse policy;
            policy.set_success(true);
            policy.set_decision(CLIENT_VERSION_POLICY_DECISION_SUPPORTED);
            policy.set_severity(CLIENT_VERSION_POLICY_SEVERITY_INFO);
            policy.set_latest_version("1.0.0");
            policy.set_latest_build_number(11);
            // 21,600 seconds are six hours.
            policy.set_cache_ttl_seconds(21600);
            return policy;
        });

    // The proofs of the sign-in methods: the codes mailed, the logins made during the run.
    auto accounts = std::make_shared<DemoAccounts>();
    // The balance, its history, the deposits and the purchases from the balance.
    DemoBillingCatalogue catalogue;
    catalogue.checkoutLink = std::move(checkoutLink);
    // Id, then price and days. These repeat the plans of ListSubscriptions below: a plan listed
    // there and left out here would be unknown to the billing.
    catalogue.plans = {{"standard-30", {299, 30}}, {"standard-365", {2990, 365}}, {"zelvo5g-30", {499, 30}}};
    for (const auto& action : demoPackages()) catalogue.packages[action.package_id()] = snapshotPackage(action);
    // The quota with nothing bought, 18 GiB, so the billing starts from the same balance that the
    // snapshot shows.
    catalogue.trafficBalanceBytes = demoQuota(0).balance_bytes();
    // The catalogue is moved away here, so it has to be complete by now. The wallet comes first
    // because the devices, the self-info, the snapshot and the store confirmations below all take
    // it.
    auto wallet = installDemoBilling(backend, &signedIn, std::move(catalogue));
    // Asks the wallet at each profile() call, so the profile follows the balance with no copy to
    // update.
    accounts->setBalanceSource([wallet] { return demoBalanceText(*wallet); });
    auto devices = installDemoDevices(backend, &signedIn, wallet);
    accounts->setDevicesSource([devices] { return demoDeviceState(*devices); });
    backend.on<RequestEmailCodeRequest, RequestEmailCodeResponse>(
        kUserManager, "RequestEmailCode", [accounts, onEmailCode](const RequestEmailCodeRequest& request, const auto&) {
            RequestEmailCodeResponse answer;
            const std::string email = request.email();
            // An @ is all that is asked of an address. The refusals leave `success` unset, which
            // protobuf reads as false.
            if (email.find('@') == std::string::npos) {
                answer.set_error_code("invalid_email");
                answer.set_message("invalid email");
                return answer;
            }
            const std::string code = accounts->newCode(email);
            // Called after the code is stored, and with the lock of the accounts already released,
            // so whoever receives the code can sign in with it straight away.
            if (onEmailCode) onEmailCode(email, code);
            answer.set_success(true);
            return answer;
        });
    // A sign-in whose proof holds gives the demo session, except the e-mail of the full account: that
    // one is refused at the device limit until one of its other devices is removed.
    backend.on<AuthenticateRequest, AuthenticateResponse>(
        kUserManager, "Authenticate", [accounts](const AuthenticateRequest& request, const auto&) {
            // The proof is tested first: the full account, too, hears of its device limit only
            // once its code is right.
            if (auto refusal = accounts->check(request)) return *refusal;
            if (request.email() == kDemoDeviceLimitEmail) {
                AuthenticateResponse refusal;
                refusal.set_success(false);
                refusal.set_error_code("device_limit_exceeded");
                refusal.set_message("device limit exceeded");
                // The client hands this ticket back to ResolveDeviceLimit, as it has no session
                // yet to prove itself with.
                refusal.set_device_limit_ticket(kDemoDeviceLimitTicket);
                *refusal.mutable_device_limit_state() = fullDeviceLimit();
                return refusal;
            }
            return demoSession();
        });
    // Takes demoSession itself, so a sign-in by Telegram ends in the same session as the other
    // methods. When a signed-in user links Telegram instead, the callback sets the flag that
    // profile() reports.
    installDemoTelegramChallenges(backend, &demoSession, telegramConfirmAfter,
                                  {.signedIn = &signedIn, .onLinked = [accounts] { accounts->linkTelegram(); }});

    // The account changes of the security screen, for the demo session only. A code to link an e-mail
    // is printed like the sign-in codes.
    backend.on<SetAccountLoginPasswordRequest, SetAccountLoginPasswordResponse>(
        kUserManager, "SetAccountLoginPassword",
        [accounts](const SetAccountLoginPasswordRequest& request,
                   const FakeGrpcCall& call) -> FakeReply<SetAccountLoginPasswordResponse> {
            // Tested before the accounts are touched, so a call without the session changes
            // nothing.
            if (!signedIn(call)) return unauthenticated<SetAccountLoginPasswordResponse>();
            return accounts->setLoginPassword(request.login(), request.password());
        });
    backend.on<RequestAccountEmailLinkCodeRequest, RequestAccountEmailLinkCodeResponse>(
        kUserManager, "RequestAccountEmailLinkCode",
        [accounts, onEmailCode](const RequestAccountEmailLinkCodeRequest& request,
                                const FakeGrpcCall& call) -> FakeReply<RequestAccountEmailLinkCodeResponse> {
            if (!signedIn(call)) return unauthenticated<RequestAccountEmailLinkCodeResponse>();
            RequestAccountEmailLinkCodeResponse answer;
            std::string refusal;
            const auto code = accounts->newLinkCode(request.email(), refusal);
            // Success follows from whether there is a code, and `refusal` is filled exactly when
            // there is none.
            answer.set_success(code.has_value());
            if (!code) {
                answer.set_error_code(refusal);
                return answer;
            }
            if (onEmailCode) onEmailCode(request.email(), *code);
            answer.set_expires_at_unix(nowUnix() + 10 * 60);
            return answer;
        });
    backend.on<ConfirmAccountEmailLinkRequest, ConfirmAccountEmailLinkResponse>(
        kUserManager, "ConfirmAccountEmailLink",
        [accounts](const ConfirmAccountEmailLinkRequest& request,
                   const FakeGrpcCall& call) -> FakeReply<ConfirmAccountEmailLinkResponse> {
            if (!signedIn(call)) return unauthenticated<ConfirmAccountEmailLinkResponse>();
            return accounts->confirmEmailLink(request.email(), request.code());
        });
    backend.on<ResolveDeviceLimitRequest, AuthenticateResponse>(
        kUserManager, "ResolveDeviceLimit", [](const ResolveDeviceLimitRequest& request, const auto&) {
            // The ticket stands in for the session here. The choice of device in the request is
            // not looked at, and fullDeviceLimit() is built anew each time, so the next
            // Authenticate with that e-mail meets the full limit again.
            if (request.device_limit_ticket() != kDemoDeviceLimitTicket) {
                AuthenticateResponse refusal;
                refusal.set_success(false);
                refusal.set_error_code("device_limit_ticket_invalid");
                return refusal;
            }
            return demoSession();
        });
    backend.on<RefreshTokenRequest, RefreshTokenResponse>(
        kUserManager, "RefreshToken", [](const RefreshTokenRequest& request, const auto&) {
            RefreshTokenResponse session;
            // Anything but the demo refresh token is refused in a normal reply, with `success`
            // left at false.
            if (request.refresh_token() != kDemoRefreshToken) {
                session.set_error_code("invalid_refresh_token");
                session.set_message("The session has ended");
                return session;
            }
            session.set_success(true);
            // Both tokens stay the same and only the announced times move on, so calls still under
            // way with the old access token go through.
            session.set_access_token(kDemoAccessToken);
            session.set_refresh_token(kDemoRefreshToken);
            session.set_user_id(kDemoUserId);
            session.set_access_expires_at_unix(nowUnix() + kDay);
            session.set_refresh_expires_at_unix(nowUnix() + 30 * kDay);
            return session;
        });

    backend.on<GetMeRequest, GetMeResponse>(kUserManager, "GetMe",
                                            [accounts](const auto&, const FakeGrpcCall& call) -> FakeReply<GetMeResponse> {
                                                if (!signedIn(call)) return unauthenticated<GetMeResponse>();
                                                // The live profile, not demoProfile(): changed
                                                // logins, linked addresses, the balance and the
                                                // devices show on the next read.
                                                return accounts->profile();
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

    // The rest of what the app reads at start, all of the same account.
    // Auto-renewal and the traffic auto top-up, as the profile changes them.
    auto switches = installDemoAccountSwitches(backend, &signedIn);
    signedInRead<GetSelfInfoRequest, GetSelfInfoResponse>(backend, kUserManager, "GetSelfInfo", [switches, wallet] {
        // What was bought is asked of the wallet at each call, so a purchase shows in the next
        // self-info.
        auto info = demoSelfInfo(demoTrafficBought(*wallet));
        info.set_traffic_auto_topup_enabled(switches->trafficAutoTopUp());
        return info;
    });
    signedInRead<GetReferralInfoRequest, GetReferralInfoResponse>(backend, kUserManager, "GetReferralInfo", [] {
        GetReferralInfoResponse referral;
        referral.set_success(true);
        referral.set_referral_code("DEMO2026");
        referral.set_referrals_total(2);
        referral.set_referrals_spent_rub("200.00");
        return referral;
    });
    // The service routing catalogue: a few applications of our own, searched by name, bundle id and
    // category, paged as asked. One entry is inactive and one has no bundle id; the client drops both.
    backend.on<SearchServiceRoutingCatalogRequest, SearchServiceRoutingCatalogResponse>(
        kUserManager, "SearchServiceRoutingCatalog",
        [](const SearchServiceRoutingCatalogRequest& request,
           const FakeGrpcCall& c) -> FakeReply<SearchServiceRoutingCatalogResponse> {
            if (!signedIn(c)) return unauthenticated<SearchServiceRoutingCatalogResponse>();
            struct Row {
                const char* bundleId;
                const char* name;
                const char* category;
                bool active;
                bool icon;
            };
            // Static, because `matching` below keeps pointers into this table instead of copies.
            static const Row rows[] = {
                {"com.quennaford.demo.chat", "Demo Chat", "messaging", true, true},
                {"com.quennaford.demo.tube", "Demo Tube", "video", true, true},
                {"com.quennaford.demo.quest", "Demo Quest", "games", true, false},
                {"com.quennaford.demo.retired", "Retired Demo", "games", false, true},
                {"", "Demo Without Id", "video", true, true},
            };
            auto lower = [](std::string text) {
                // std::tolower is undefined for negative values, which a plain char can hold for
                // bytes outside ASCII; hence the cast to unsigned char.
                for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                return text;
            };
            // Lowered once here, and each field is lowered for the comparison, so case does not
            // matter. "video" finds two rows by their category, and an empty query finds all five.
            const std::string query = lower(request.query());
            std::vector<const Row*> matching;
            for (const Row& row : rows)
                if (query.empty() || lower(row.name).find(query) != std::string::npos ||
                    lower(row.bundleId).find(query) != std::string::npos || lower(row.category).find(query) != std::string::npos)
                    matching.push_back(&row);
            // Pages count from 1. An unset page arrives as 0 and means the first, and an unset
            // size means 100.
            const std::uint32_t page = std::max<std::uint32_t>(request.page(), 1);
            const std::uint32_t size = request.page_size() ? request.page_size() : 100;
            SearchServiceRoutingCatalogResponse response;
            response.set_success(true);
            // Widened to size_t before the multiplication, so a large page number does not wrap
            // around in 32 bits. With five matches and a size of 2, page 2 runs over the indexes 2
            // and 3, page 3 gives the last one, and page 4 starts at 6 and stays empty.
            for (std::size_t i = std::size_t(page - 1) * size; i < matching.size() && i < std::size_t(page) * size; ++i) {
                const Row& row = *matching[i];
                auto* entry = response.add_entries();
                entry->set_bundle_id(row.bundleId);
                entry->set_display_name(row.name);
                entry->set_category(row.category);
                entry->set_active(row.active);
                // Without an icon the field stays unset, so the client can tell that there is
                // none, as for Demo Quest.
                if (row.icon) entry->mutable_icon()->set_url(std::string("https://demo.zelvo.test/icons/") + row.name + ".png");
            }
            response.set_page(page);
            response.set_page_size(size);
            // Counts the matches on all pages, not the entries sent, so the client can tell
            // whether to ask for more.
            response.set_total(matching.size());
            return response;
        });
    backend.on<GetSupportInfoRequest, GetSupportInfoResponse>(
        kUserManager, "GetSupportInfo", [](const GetSupportInfoRequest& request, const auto&) {
            GetSupportInfoResponse support;
            support.set_success(true);
            // The language asked for is sent back, while the texts are the same English ones for
            // each. No session is needed, so help can be read before signing in.
            support.set_locale(request.locale());
            support.set_title("Support");
            support.set_description("Write to us and we answer within a day.");
            support.set_working_hours("Every day, 9:00-21:00 UTC");
            auto* link = support.add_links();
            link->set_kind("email");
            link->set_label("E-mail");
            link->set_value("support@zelvo.test");
            link->set_url("mailto:support@zelvo.test");
            return support;
        });
    signedInRead<GetClientAppSnapshotRequest, GetClientAppSnapshotResponse>(
        backend, kXrayManager, "GetClientAppSnapshot", [accounts, devices, switches, wallet] {
            // Gathers in one reply what GetMe, GetSelfInfo and the status calls give one by one.
            // It draws on the same shared objects, so the app sees the same account whichever way
            // it reads.
            GetClientAppSnapshotResponse snapshot;
            snapshot.set_success(true);
            *snapshot.mutable_profile() = accounts->profile();
            // The packages on offer travel with the profile, as the self-info's do.
            for (const auto& action : demoPackages()) *snapshot.mutable_profile()->add_traffic_package_actions() = action;
            *snapshot.add_subscriptions() = plan("standard-30", "Стандарт", "Standard", 299, 30, "standard", false);
            *snapshot.add_subscriptions() = plan("zelvo5g-30", "Zelvo 5G", "Zelvo 5G", 499, 30, "zelvo_5g", true);
            *snapshot.mutable_quota() = demoQuota(demoTrafficBought(*wallet));
            // demoQuota() leaves this flag unset. The reply carries it twice, in the quota and at
            // the top level below, and both take it from the switches.
            snapshot.mutable_quota()->set_traffic_auto_topup_enabled(switches->trafficAutoTopUp());
            for (const auto& action : demoPackages()) *snapshot.add_traffic_packages() = snapshotPackage(action);
            *snapshot.mutable_account_device_limit_state() = demoDeviceState(*devices);
            snapshot.set_channel_reward_claimed(false);
            snapshot.set_channel_reward_status_available(true);
            snapshot.set_auto_renew(switches->autoRenew());
            snapshot.set_card_bound(false);
            snapshot.set_traffic_auto_topup_enabled(switches->trafficAutoTopUp());
            snapshot.set_snapshot_at_unix(nowUnix());
            snapshot.set_schema_version(1);
            return snapshot;
        });

    backend.on<GetServersListRequest, GetServersListResponse>(kXrayServer, "GetServersList", [](const auto&,
                                                                                               const auto&) {
        GetServersListResponse list;
        // Only the option goes out; the link stays behind until a configuration is asked for.
        // Neither the list nor the servers below need a session.
        for (const auto& route : demoRoutes()) *list.add_routes() = route.option;
        *list.add_servers() = server(1, "Frankfurt", XRAY_SERVER_COUNTRY_GERMANY, XRAY_SERVER_CITY_FRANKFURT,
                                     XRAY_SERVER_ROUTE_MODE_STANDARD, false);
        *list.add_servers() = server(2, "Moscow", XRAY_SERVER_COUNTRY_RUSSIA, XRAY_SERVER_CITY_MOSCOW,
                                     XRAY_SERVER_ROUTE_MODE_STANDARD, false);
        *list.add_servers() = server(3, "Frankfurt 5G", XRAY_SERVER_COUNTRY_GERMANY, XRAY_SERVER_CITY_FRANKFURT,
                                     XRAY_SERVER_ROUTE_MODE_ZELVO_5G, true);
        return list;
    });
    // A configuration for each demo route: a share link to a documentation-range address with an
    // invented user id, valid for an hour.
    backend.on<GenerateRouteConnectionConfigRequest, GenerateRouteConnectionConfigResponse>(
        kXrayManager, "GenerateRouteConnectionConfig",
        [wallet](const GenerateRouteConnectionConfigRequest& request,
           const FakeGrpcCall& c) -> FakeReply<GenerateRouteConnectionConfigResponse> {
            if (!signedIn(c)) return unauthenticated<GenerateRouteConnectionConfigResponse>();
            GenerateRouteConnectionConfigResponse answer;
            for (const auto& route : demoRoutes()) {
                // Both have to match, for Germany has a standard and a 5G route. The modes are
                // compared as numbers, so it does not matter whether the two messages use the same
                // enum type.
                if (route.option.country_code() != request.country_code() ||
                    static_cast<int>(route.option.mode()) != static_cast<int>(request.mode()))
                    continue;
                answer.set_success(true);
                // Derived from the route, so asking again gives the same id, such as
                // "conn-route-de-fra".
                answer.set_connection_uuid("conn-" + route.option.route_id());
                answer.set_proxy_uri(route.link);
                auto* display = answer.mutable_display();
                display->set_display_label(route.option.display_label());
                display->set_country_code(route.option.country_code());
                display->set_country_name(route.option.country_name());
                display->set_city(route.option.city());
                // One hour from this call; asking again starts a new hour.
                display->set_expires_at_unix(nowUnix() + 3600);
                *answer.mutable_quota() = demoQuota(demoTrafficBought(*wallet));
                return answer;
            }
            // Reached when no route has the pair asked for: GB with the 5G mode ends here, since
            // London is offered in the standard mode alone.
            answer.set_success(false);
            answer.set_error_code("xray_server_not_found");
            answer.set_message("server not found");
            return answer;
        });

    // Gets the same wallet as the billing and the devices, so there is one state for the whole
    // account.
    installDemoStoreConfirmations(backend, signedIn, wallet);
}

}  // namespace zelvo::testing
