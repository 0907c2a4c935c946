/*
 * Sends the calls of the route service through the ApiClient's runAuthorized, all with the same
 * time limit. The snapshot and the route configuration fill or forward a request and hand back the
 * client's task. The purchase is a coroutine of its own, because it logs the outcome before
 * passing it on. A purchase answer can also be built locally, in the same type as the server's.
 */
#include "app/api/facades/xray_connection_service.h"

#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTag = "XrayConnectionService";
constexpr auto kCallTimeout = 10s;

}  // namespace

PurchaseTrafficPackageWithBalanceResponse purchaseTrafficPackageFailure(std::string errorCode, std::string message,
                                                                        std::optional<bool> insufficientFunds) {
    PurchaseTrafficPackageWithBalanceResponse answer;
    answer.set_success(false);
    answer.set_message(std::move(message));
    if (insufficientFunds) answer.set_insufficient_funds(true);
    answer.set_error_code(std::move(errorCode));
    return answer;
}

std::unique_ptr<XrayConnectionService> XrayConnectionService::createDefault(AppContext&) {
    return std::make_unique<XrayConnectionService>(ApiClient::instance());
}

// Keeps a reference, so the client must outlive this service and the calls it has started.
XrayConnectionService::XrayConnectionService(ApiClient& client) : client_(client) {}

QCoro::Task<GetClientAppSnapshotResponse> XrayConnectionService::getClientAppSnapshot() {
    GetClientAppSnapshotRequest request;
    request.set_locale("");
    request.add_capabilities("route_modes_v1");
    request.add_capabilities("app_snapshot_v1");
    // The client's task is returned as it is: a failure reaches the caller without a log line from
    // this class.
    return client_.runAuthorized<XrayManager>(&XrayManager::Stub::async::GetClientAppSnapshot, std::move(request),
                                              kCallTimeout);
}

QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> XrayConnectionService::purchaseTrafficPackageWithBalance(
    std::string idempotencyKey, std::string packageId) {
    // The log and the request use the same trimmed id, so that the two can be matched.
    const std::string id = trimmed(packageId);
    Log::info(kTag, "➡️ Request purchaseTrafficPackageWithBalance: packageId=" + id + " host=" +
                        client_.endpoint().host + " port=" + std::to_string(client_.endpoint().port) +
                        " timeout=" + std::to_string(kCallTimeout.count()) + "s");
    PurchaseTrafficPackageWithBalanceRequest request;
    request.set_package_id(id);
    request.set_idempotency_key(std::move(idempotencyKey));
    auto calling = client_.runAuthorized<XrayManager>(&XrayManager::Stub::async::PurchaseTrafficPackageWithBalance,
                                                      std::move(request), kCallTimeout);
    // Settled rather than awaited directly, so that a failure can be logged before it goes on.
    auto outcome = co_await settle(std::move(calling));
    if (!outcome.ok()) {
        Log::failure(kTag, "❌ purchaseTrafficPackageWithBalance failed:", outcome.error(),
                     "XrayConnectionService::purchaseTrafficPackageWithBalance");
        // The caller gets the failure itself; no local failure answer is put in its place.
        outcome.rethrow();
    }
    // An answer with success=false arrives here too: a refused purchase is an ordinary answer, not
    // an exception. The reference serves the log line and is not used after the move below.
    const auto& answer = outcome.value();
    Log::info(kTag, std::string("⬅️ Response purchaseTrafficPackageWithBalance: success=") +
                        (answer.success() ? "true" : "false") + ", errorCode=\"" + answer.error_code() +
                        "\", insufficientFunds=" + (answer.insufficient_funds() ? "true" : "false"));
    co_return std::move(outcome).value();
}

QCoro::Task<GenerateRouteConnectionConfigResponse> XrayConnectionService::generateRouteConnectionConfig(
    GenerateRouteConnectionConfigRequest request) {
    return client_.runAuthorized<XrayManager>(&XrayManager::Stub::async::GenerateRouteConnectionConfig,
                                              std::move(request), kCallTimeout);
}

}  // namespace zelvo
