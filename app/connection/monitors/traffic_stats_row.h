// The traffic statistics of the connected location: three tiles side by side, each a value over a
// small label: Ping (the location's latency), Download and Upload (the traffic monitor's speeds). The
// row redraws itself on every snapshot the monitor publishes, not with the whole home screen.
// "Ping", " ms" and the Latin speed units stay as they are in Chinese and Arabic.
#pragma once

#include <optional>

#include "app/connection/monitors/traffic_stats_monitor.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"


namespace zelvo {

class ClampedText;
class HomePageState;

class TrafficStatsRow : public ScreenView {
    Q_OBJECT
public:
    // Follows `stats` while the row lives; the observable must outlive it.
    explicit TrafficStatsRow(ObservableView<TrafficStatsSnapshot> stats, QWidget* parent = nullptr);

    // The selected location's latency in milliseconds; none while unknown.
    void setLatency(std::optional<int> latencyMs);

    ClampedText* pingValue() const { return pingValue_; }
    ClampedText* downloadValue() const { return downloadValue_; }
    ClampedText* uploadValue() const { return uploadValue_; }

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    ObservableView<TrafficStatsSnapshot> stats_;
    Subscription subscription_;
    std::optional<int> latencyMs_;
    ClampedText* pingValue_;
    ClampedText* pingLabel_;
    ClampedText* downloadValue_;
    ClampedText* downloadLabel_;
    ClampedText* uploadValue_;
    ClampedText* uploadLabel_;
};

// A row over `monitor` whose ping follows `state`'s selected location.
TrafficStatsRow* createHomeTrafficStatsRow(HomePageState& state, TrafficStatsMonitor& monitor, QWidget* parent = nullptr);

}  // namespace zelvo
