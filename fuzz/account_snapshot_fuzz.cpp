// Backend answers as they are mapped onto the signed-in account: any bytes the wire may carry for an
// app snapshot, a self-info with its profile, a route quota or a traffic purchase are applied to an
// account that already holds data, never crashing; the mapped catalogue and plans are well formed.
//   input: one selector byte, then the message's wire form
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/account/snapshot/account_snapshot_state.h"
#include "app/account/snapshot/country.h"
#include "app/account/snapshot/profile_mapping.h"

namespace {

using namespace zelvo;

// An account that already holds a plan with numbers, so that merges have something to keep.
AccountSnapshotState knownAccount() {
    AccountSnapshotState state;
    state.status = AuthGateStatus::authorized;
    state.trafficPlan.planMode = "ZELVO_5G";
    state.trafficPlan.trafficBalanceBytes = 1 << 30;
    state.trafficPlan.trafficTotalBytes = 2LL << 30;
    state.identityLabel = "user@example.com";
    return state;
}

constexpr std::int64_t kNow = 1767225600;  // 2026-01-01

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const void* wire = data + 1;
    const int length = static_cast<int>(size - 1);
    AccountSnapshotState state = knownAccount();
    switch (selector % 4) {
        case 0: {
            GetClientAppSnapshotResponse snapshot;
            if (!snapshot.ParseFromArray(wire, length)) return 0;
            const usermanager::GetSelfInfoResponse selfInfo = selfInfoFromAppSnapshot(snapshot);
            state.applyClientAppSnapshot(snapshot, selfInfo, kNow);
            for (const ServerMap& server : serverCatalogueMaps(snapshot.routes())) (void)server;
            for (const auto& route : snapshot.routes()) {
                normalizeCountryCode(route.route().country_code());
                countryFlagEmoji(route.display().country_code());
                countryDisplayName(route.display().country_name(), route.display().country_code());
                routeNumericId(route.route().route_id());
            }
            break;
        }
        case 1: {
            // A self-info, then the profile fetched for it (the rest of the bytes after a length byte).
            if (length < 1) return 0;
            const int first = std::min<int>(data[1], length - 1);
            usermanager::GetSelfInfoResponse selfInfo;
            usermanager::GetMeResponse profile;
            if (!selfInfo.ParseFromArray(data + 2, first)) return 0;
            const bool withProfile = profile.ParseFromArray(data + 2 + first, length - 1 - first);
            state.applySelfInfo(selfInfo, withProfile ? &profile : nullptr, kNow);
            profileIdentityLabel(profile);
            isPlaceholderEmail(profile.email());
            state.applySelfInfoOnly(selfInfo);
            break;
        }
        case 2: {
            XrayTrafficQuotaState quota;
            if (!quota.ParseFromArray(wire, length)) return 0;
            state.applyTrafficQuota(quota);
            break;
        }
        case 3: {
            PurchaseTrafficPackageWithBalanceResponse purchase;
            if (!purchase.ParseFromArray(wire, length)) return 0;
            state.applyPurchasedTrafficPackage(purchase, 5LL << 30);
            break;
        }
    }
    state.trafficPlan.hasTrafficInfo();
    return 0;
}
