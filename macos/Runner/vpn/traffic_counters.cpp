/*
 * Answers how many bytes the VPN has received and sent. readTunnelTrafficStats first tries the app
 * proxy's figures through readAppProxyTrafficStats and turns to the network interfaces when there
 * are none. Both ways end in counters(), so the answer has one shape, and zeros stand for "nothing
 * found".
 */
#include "macos/Runner/vpn/traffic_counters.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "contracts/vpn_channel_contract.h"
#include "macos/system/app_group/shared_defaults.h"

namespace zelvo {
namespace {
namespace traffic_key = contracts::vpn_channel::traffic;

EncodableMap counters(std::int64_t received, std::int64_t sent) {
    return EncodableMap{{traffic_key::kReceivedBytes, EncodableValue(received)}, {traffic_key::kSentBytes, EncodableValue(sent)}};
}
}  // namespace

TrafficCounters::TrafficCounters(std::shared_ptr<system::AppGroupContainers> appGroups, std::string appGroup,
                                 std::shared_ptr<system::InterfaceAddresses> interfaces)
    : appGroups_(std::move(appGroups)), appGroup_(std::move(appGroup)), interfaces_(std::move(interfaces)) {}

std::optional<EncodableMap> TrafficCounters::readAppProxyTrafficStats() const {
    if (!appGroups_) return std::nullopt;
    auto defaults = system::SharedDefaults::open(*appGroups_, appGroup_);
    if (!defaults) return std::nullopt;
    const system::SharedDefaults::Snapshot values = defaults->snapshot();
    if (!values.boolValue(appProxyTrafficActiveKey)) return std::nullopt;
    // Written as a negated comparison so that a NaN time stamp is refused along with zero and
    // negative ones.
    if (!(values.doubleValue(appProxyTrafficUpdatedAtKey) > 0)) return std::nullopt;
    // A negative stored counter is reported as 0.
    return counters(std::max<std::int64_t>(0, values.integerValue(appProxyTrafficReceivedKey)),
                    std::max<std::int64_t>(0, values.integerValue(appProxyTrafficSentKey)));
}

EncodableMap TrafficCounters::readTunnelTrafficStats() const {
    if (auto proxy = readAppProxyTrafficStats()) return *proxy;
    auto entries = interfaces_ ? interfaces_->list() : std::nullopt;
    if (!entries) return counters(0, 0);

    using Family = system::InterfaceAddress::Family;
    // Two passes are needed: the address sits on an interface's inet entry, the byte counters on
    // its link entry, and the name joins them. Each name is kept once.
    std::vector<std::string> tunnels;
    for (const auto& entry : *entries)
        if (entry.name.rfind("utun", 0) == 0 && entry.family == Family::inet && entry.address == "10.5.5.2" &&
            std::find(tunnels.begin(), tunnels.end(), entry.name) == tunnels.end())
            tunnels.push_back(entry.name);
    if (tunnels.empty()) return counters(0, 0);

    // Saturating sums: the answer never wraps.
    auto add = [](std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; };
    std::uint64_t received = 0, sent = 0;
    for (const auto& entry : *entries) {
        if (entry.family != Family::link || !entry.statistics) continue;
        if (std::find(tunnels.begin(), tunnels.end(), entry.name) == tunnels.end()) continue;
        received = add(received, entry.statistics->inputBytes);
        sent = add(sent, entry.statistics->outputBytes);
    }
    // The sums are unsigned but the answer is int64, so a larger sum is cut to 9223372036854775807
    // instead of turning negative.
    constexpr std::uint64_t kMax = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    return counters(std::int64_t(std::min(received, kMax)), std::int64_t(std::min(sent, kMax)));
}

}  // namespace zelvo
