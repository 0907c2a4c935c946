/*
 * Fetches the route configuration of one location and turns its share link into a tunnel
 * configuration. A query becomes a request, the facade sends it, the answer is tested for
 * usability, and only then is its link converted and its expiry read. A failed call arrives as an
 * outcome and a failure in the later steps as an exception; both end in the same local function,
 * which logs and rethrows them.
 */
#include "app/connection/route/route_connection_config.h"

#include "engine/core/text.h"
#include "app/connection/route/route_config_error.h"
#include "app/connection/route/route_mode.h"
#include "engine/async/outcome.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "XrayConnectionService";
constexpr const char* kClientName = "zelvo-app";
// Used only in the log line, so changing it does not change how long a call may take.
constexpr int kTimeoutSeconds = 10;  // the facade's call time-out

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

GenerateRouteConnectionConfigRequest buildGenerateRouteConnectionConfigRequest(std::string_view city,
                                                                               std::string_view clientName,
                                                                               std::string_view countryCode,
                                                                               std::string_view displayName,
                                                                               std::string_view locale,
                                                                               std::string_view mode,
                                                                               const std::vector<std::string>& tags) {
    GenerateRouteConnectionConfigRequest request;
    // Country and mode may arrive in any case: " de " is sent as "DE", and a mode text that
    // parseRouteMode does not know is sent as STANDARD.
    request.set_country_code(trimmedUpper(countryCode));
    request.set_city(trimmed(city));
    request.set_mode(parseRouteMode(mode));
    request.set_display_name(trimmed(displayName));
    request.set_locale(trimmed(locale));
    request.set_client_name(std::string(clientName));
    // Tags go out exactly as given, neither trimmed nor freed of duplicates.
    for (const auto& tag : tags) request.add_preferred_reliability_tags(tag);
    return request;
}

bool isUsableRouteConfigAnswer(const GenerateRouteConnectionConfigResponse& answer) {
    // The success flag alone is not enough: an answer with success and a link is still refused
    // when either quota flag is set. An unset quota or display part reads as its default, so its
    // flag counts as false.
    return answer.success() && !trim(answer.proxy_uri()).empty() && !answer.quota().quota_limit_exceeded() &&
           !answer.display().quota_limit_exceeded();
}

std::unique_ptr<RouteConnectionConfigService> RouteConnectionConfigService::createDefault(AppContext& context) {
    return std::make_unique<RouteConnectionConfigService>(ApiClient::instance(),
                                                          TunnelSettings::fromRuntimeSettings(context.settings));
}

RouteConnectionConfigService::RouteConnectionConfigService(ApiClient& client, TunnelSettings tunnel)
    : client_(client), facade_(client), converter_(std::move(tunnel)) {}

QCoro::Task<RouteConnectionConfig> RouteConnectionConfigService::generateRouteConnectionConfig(RouteConfigQuery query) {
    // Normalised before logging, so the log shows the country that is sent; the request builder's
    // second pass changes nothing.
    const std::string country = trimmedUpper(query.countryCode);
    Log::info(kTag, "➡️ Request generateRouteConnectionConfig: country=" + country + " mode=" + query.mode +
                        " host=" + client_.endpoint().host + " port=" + std::to_string(client_.endpoint().port) +
                        " timeout=" + std::to_string(kTimeoutSeconds) + "s");
    auto request = buildGenerateRouteConnectionConfigRequest(query.city, kClientName, country, query.displayName,
                                                             query.locale, query.mode,
                                                             query.preferredReliabilityTags);
    // The facade opens the connection, runs the call with one re-authentication and shuts the
    // connection down before its result arrives here, on every path.
    auto calling = facade_.generateRouteConnectionConfig(std::move(request));
    // settle hands back a failure as a value instead of throwing it, so it can be logged before it
    // is passed on.
    auto called = co_await settle(std::move(calling));

    // Ends by rethrowing and so never returns. The code after it relies on this: called.value() is
    // reached only when the call succeeded.
    auto failed = [](const std::exception_ptr& error) {
        Log::failure(kTag, "❌ generateRouteConnectionConfig failed:", error,
                     "RouteConnectionConfigService::generateRouteConnectionConfig");
        std::rethrow_exception(error);
    };
    if (!called.ok()) failed(called.error());
    const GenerateRouteConnectionConfigResponse& answer = called.value();
    Log::info(kTag, std::string("⬅️ Response generateRouteConnectionConfig: success=") + flag(answer.success()) +
                        ", errorCode=\"" + answer.error_code() + "\", hasMessage=" +
                        flag(!trim(answer.message()).empty()) + ", hasProxy=" +
                        flag(!trim(answer.proxy_uri()).empty()) +
                        ", quotaLimited=" + flag(answer.quota().quota_limit_exceeded()));

    // Covers the refusal of an unusable answer as well as a link the converter cannot read, so
    // both are logged once and leave with their own type.
    try {
        if (!isUsableRouteConfigAnswer(answer))
            throw RouteConfigException(
                prepareConnectionErrorMessage(answer.error_code(), answer.message()).toStdString());
        RouteConnectionConfig result;
        result.config = converter_.convert(answer.proxy_uri());
        // An unset field reads as 0, so 0 or less means that no expiry was given, and
        // RouteConfigCache then keeps the entry until it is dropped. A value of 1700000000 becomes
        // the time that many seconds after the Unix epoch.
        if (answer.display().expires_at_unix() > 0)
            result.expiresAt = std::chrono::system_clock::time_point(std::chrono::seconds(answer.display().expires_at_unix()));
        Log::info(kTag, "🧩 Built Xray config from route proxy URI; config redacted");
        co_return result;
    } catch (...) {
        failed(std::current_exception());
    }
    // No path gets here, since the try block returns and `failed` throws. The throw keeps the
    // coroutine from visibly running off its end without a result.
    throw StateError("unreachable");
}

}  // namespace zelvo
