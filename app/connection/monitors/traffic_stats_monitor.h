// Download and upload speeds of the connected tunnel: every second the monitor reads the tunnel's
// cumulative byte counters from the program ("getTrafficStats" on the VPN channel) and turns the
// difference to the previous reading into megabits per second.
//
// A tick that finds a reading still in flight is skipped, so readings never overlap. A counter that
// went backwards (a new tunnel) gives 0 for that direction. A reading that fails, times out (1 s) or
// finds no counters publishes an active snapshot without numbers. Readings that finish after reset()
// belong to a run that is over and are dropped; while such a reading is still out (at most the 1 s
// limit), a new run's first tick is skipped like any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "engine/async/alive_guard.h"
#include "engine/async/clock.h"
#include "engine/async/observable.h"
#include "engine/async/scheduler.h"
#include "engine/channels/binary_messenger.h"
#include "engine/core/singleton.h"

namespace zelvo {

// Cumulative byte counts of the tunnel since it came up, as the program reports them.
struct NativeTrafficCounters {
    std::int64_t receivedBytes = 0;
    std::int64_t sentBytes = 0;
    bool operator==(const NativeTrafficCounters&) const = default;
};

struct TrafficStatsSnapshot {
    bool active = false;
    std::optional<double> downloadMbps;
    std::optional<double> uploadMbps;
    std::optional<std::int64_t> receivedBytes;
    std::optional<std::int64_t> sentBytes;

    static TrafficStatsSnapshot inactive() { return {}; }
    static TrafficStatsSnapshot activeWithoutNumbers() {
        TrafficStatsSnapshot s;
        s.active = true;
        return s;
    }
    bool operator==(const TrafficStatsSnapshot&) const = default;
};

// One "getTrafficStats" call on the VPN channel with a 1 s limit. Each counter is taken when it is an
// integer, else when it is text holding a whole number, else 0. No answer, no handler, an error
// answer or the time-out give none; any other failure is thrown.
QCoro::Task<std::optional<NativeTrafficCounters>> readNativeTrafficCounters(std::shared_ptr<BinaryMessenger> messenger,
                                                                            std::shared_ptr<Scheduler> scheduler);

class TrafficStatsMonitor : public Singleton<TrafficStatsMonitor> {
public:
    using CounterReader = std::function<QCoro::Task<std::optional<NativeTrafficCounters>>()>;

    struct Dependencies {
        std::shared_ptr<Scheduler> scheduler;
        std::shared_ptr<Clock> clock;  // its monotonic time measures the time between readings
        std::shared_ptr<BinaryMessenger> messenger;  // App's side of the VPN channel
        CounterReader reader;  // readNativeTrafficCounters over `messenger` when empty
    };

    static constexpr std::chrono::seconds kPollInterval{1};
    static constexpr std::chrono::seconds kReadLimit{1};

    static std::unique_ptr<TrafficStatsMonitor> createDefault(AppContext& context);

    explicit TrafficStatsMonitor(Dependencies dependencies);
    ~TrafficStatsMonitor();
    TrafficStatsMonitor(const TrafficStatsMonitor&) = delete;
    TrafficStatsMonitor& operator=(const TrafficStatsMonitor&) = delete;

    // Starts over: forgets the previous reading, publishes an active snapshot without numbers, reads
    // at once and then every second.
    void start();
    // One reading (nothing while another is in flight).
    QCoro::Task<> poll();
    // Stops reading and publishes the inactive snapshot.
    void reset();

    ObservableView<TrafficStatsSnapshot> stats() const { return stats_.view(); }

private:
    void cancelTimer();

    Dependencies deps_;
    Observable<TrafficStatsSnapshot> stats_{TrafficStatsSnapshot::inactive()};
    std::optional<TimerId> timer_;
    std::optional<NativeTrafficCounters> previousCounters_;
    std::optional<std::chrono::steady_clock::time_point> previousTime_;
    bool polling_ = false;
    std::uint64_t run_ = 0;  // counts start()s and reset()s, so a late reading knows it is stale
    AliveGuard alive_;
};

}  // namespace zelvo
