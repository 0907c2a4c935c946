// The facade of the route service (XrayManager): the account snapshot, traffic-package purchases from
// the balance and route connection configurations. Every call runs authorized, 10 s, on a connection
// of its own; answers are given as received.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/api/schema/xray.grpc.pb.h"
#include "app/api/session/api_client.h"
#include "engine/core/singleton.h"

namespace zelvo {

// A purchase answer built here, for a purchase that was not sent or that failed.
PurchaseTrafficPackageWithBalanceResponse purchaseTrafficPackageFailure(std::string errorCode, std::string message,
                                                                        std::optional<bool> insufficientFunds = {});

class XrayConnectionService : public Singleton<XrayConnectionService> {
public:
    static std::unique_ptr<XrayConnectionService> createDefault(AppContext& context);

    explicit XrayConnectionService(ApiClient& client);

    // `locale` empty; the capabilities route_modes_v1 and app_snapshot_v1.
    QCoro::Task<GetClientAppSnapshotResponse> getClientAppSnapshot();
    // The package id is trimmed. Request, answer and failure are logged (ids and flags only).
    QCoro::Task<PurchaseTrafficPackageWithBalanceResponse> purchaseTrafficPackageWithBalance(std::string idempotencyKey,
                                                                                            std::string packageId);
    // The request as the route configuration builds it.
    QCoro::Task<GenerateRouteConnectionConfigResponse> generateRouteConnectionConfig(
        GenerateRouteConnectionConfigRequest request);

private:
    ApiClient& client_;
};

}  // namespace zelvo
