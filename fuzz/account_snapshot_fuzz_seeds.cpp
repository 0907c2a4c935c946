// Writes an app snapshot, a self-info with its profile, a route quota and a purchase answer (invented
// ids and names) as the first corpus of account_snapshot_fuzz.
#include <fstream>
#include <string>

#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/xray.pb.h"

namespace {

// Builds four protobuf messages in memory and writes each to its own file as one selector byte
// followed by the serialized message. The selector goes out as a raw byte, so 0 is a zero byte and
// not the digit, and binary mode keeps a 0x0A inside a message from being widened on Windows. The
// target folder comes from the single argument and must exist already, since opening a file
// creates no folders. The order in main matters once: the self-info seed reuses the profile that
// lives inside the snapshot.
void write(const std::string& path, char selector, const std::string& wire) {
    std::ofstream(path, std::ios::binary) << selector << wire;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];

    GetClientAppSnapshotResponse snapshot;
    snapshot.set_success(true);
    auto* profile = snapshot.mutable_profile();
    profile->set_success(true);
    profile->set_user_id("user-1");
    profile->set_email("user@example.com");
    profile->set_subscription_active(true);
    profile->set_subscription_expires_at_unix(1800000000);
    auto* plan = snapshot.add_subscriptions();
    plan->set_id("plan-5g");
    plan->set_price(299);
    plan->set_plan_mode("ZELVO_5G");
    plan->set_included_traffic_gb(50);
    auto* route = snapshot.add_routes();
    route->mutable_route()->set_route_id("route-42");
    route->mutable_route()->set_country_code("de");
    route->mutable_route()->set_city("Berlin");
    route->mutable_display()->set_country_name("Germany");
    route->mutable_display()->set_country_code("DE");
    route->set_connectable(true);
    snapshot.mutable_quota()->set_status(XRAY_QUOTA_STATUS_LOW);
    snapshot.mutable_quota()->set_balance_bytes(1000);
    snapshot.mutable_quota()->set_total_bytes(5000);
    snapshot.set_auto_renew(true);
    write(dir + "/snapshot", 0, snapshot.SerializeAsString());

    usermanager::GetSelfInfoResponse selfInfo;
    selfInfo.set_success(true);
    selfInfo.set_user_id("user-1");
    selfInfo.set_subscription_active(true);
    selfInfo.set_plan_mode("ZELVO_5G");
    selfInfo.set_traffic_balance_bytes(123456);
    selfInfo.set_quota_status("low");
    selfInfo.add_traffic_package_actions()->set_package_id("pack-10");
    const std::string selfInfoWire = selfInfo.SerializeAsString();
    // This seed carries two messages, so the self-info is preceded by its own size in one byte.
    // That size must stay below 256: 300 bytes would be recorded as 44. The profile needs no size
    // because it runs to the end, and its pointer is valid as long as the snapshot lives.
    write(dir + "/self-info", 1, std::string(1, static_cast<char>(selfInfoWire.size())) + selfInfoWire +
                                     profile->SerializeAsString());

    XrayTrafficQuotaState quota;
    quota.set_status(XRAY_QUOTA_STATUS_EXHAUSTED);
    quota.set_used_bytes(5000);
    quota.set_quota_limit_exceeded(true);
    write(dir + "/quota", 2, quota.SerializeAsString());

    PurchaseTrafficPackageWithBalanceResponse purchase;
    purchase.set_success(true);
    purchase.mutable_package()->set_package_id("pack-10");
    // The value is 10 * 2^30, above the 32-bit range, hence the unsigned 64-bit literal.
    purchase.mutable_package()->set_credited_bytes(10737418240ULL);
    write(dir + "/purchase", 3, purchase.SerializeAsString());
    return 0;
}
