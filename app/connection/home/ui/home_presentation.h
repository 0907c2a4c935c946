// What the home screen shows, worked out from plain values: the connection phase the views draw, the
// traffic and session texts, the traffic badge, the route badges and the latency tier. No widgets here.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/account/snapshot/traffic_plan.h"
#include "app/connection/home/connection_state_machine.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/connection/locations/server_entry.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

// The phase the views draw, from the controller's flags: a running disconnect wins, then a running
// connect (busy and not yet connected), then the tunnel being up.
enum class VisiblePhase { disconnected, connecting, connected, disconnecting };
VisiblePhase visiblePhaseOf(bool connected, bool busy, bool disconnecting);

// A byte count in GiB as the badges write it: no decimals from 100, one from 10 (none when whole),
// one from 1, two below 1, "0" for nothing (or less).
QString formatTrafficGb(std::int64_t bytes);

// Seconds as HH:MM:SS, each part at least two digits; the hours grow past two digits.
QString formatSessionTime(std::int64_t seconds);

inline constexpr std::int64_t kLowTrafficBytes = 1073741824;  // 1 GiB

enum class TrafficBadgeKind { ended, low, balance };
TrafficBadgeKind trafficBadgeKindOf(const TrafficPlanState& plan, bool selectedQuotaExceeded);

struct ChipLook {
    QString text;
    QColor colour;
};

// The traffic badge's text and colour.
ChipLook trafficBadgeLook(const TrafficPlanState& plan, bool selectedQuotaExceeded, const AppLocalizations& texts);

// The status pill's text and colour.
ChipLook statusPillLook(VisiblePhase phase, const AppLocalizations& texts);

// The route badges of a location, in order: its mode (fast or gaming) and whether it can be used now.
std::vector<ChipLook> routeBadgeLooks(const ServerEntry& entry, const AppLocalizations& texts);

// The latency pill: "..." in grey until measured, else the milliseconds by tier.
ChipLook latencyPillLook(std::optional<int> latencyMs);

// The status text under the connect button.
QString homeStatusText(VisiblePhase phase, bool hasSelection, const AppLocalizations& texts);

// The card's background colours by phase.
const homecolours::Gradient& cardGradientOf(VisiblePhase phase);

// Whether the controller's note belongs under the location panel: there is one, and it is neither
// "Connected" nor "Disconnected".
bool showsStatusNote(const StatusNote& note);

}  // namespace zelvo
