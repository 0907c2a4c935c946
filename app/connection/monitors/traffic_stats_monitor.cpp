/*
 * Samples the tunnel's byte counters over the VPN channel and publishes speeds worked out from two
 * successive samples. start() and its periodic timer both spawn poll(), which awaits the reader,
 * drops an answer from an older run and otherwise keeps the counters and their time for the next
 * difference. start() and reset() raise run_ and clear the previous sample, so no speed spans two
 * runs. The first good reading of a run therefore publishes byte totals without speeds.
 */
#include "app/connection/monitors/traffic_stats_monitor.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "contracts/vpn_channel_contract.h"
#include "engine/async/spawn.h"
#include "engine/async/with_timeout.h"
#include "engine/channels/method_channel.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

namespace vpn = contracts::vpn_channel;

// An integer as it is; text holding a whole number (surrounding blanks and a sign allowed) as that
// number; anything else 0.
std::int64_t counterValue(const EncodableValue* value) {
    if (!value) return 0;
    if (auto number = value->asInteger()) return *number;
    const std::string* text = value->asString();
    if (!text) return 0;
    std::string_view digits(*text);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.back()))) digits.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is removed by hand: " +42
    // " gives 42.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // The whole text has to be used up, so "12kB" gives 0 and not 12. A number too large for 64
    // bits also gives 0.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return 0;
    return parsed;
}

// The caller must pass seconds above zero. The counters are subtracted as doubles, so extreme
// values cannot overflow. Example: 1,250,000 more bytes in 1 s are 10,000,000 bits, which gives
// 10.
double megabitsPerSecond(std::int64_t now, std::int64_t before, double seconds) {
    const double bytes = std::max<double>(0, double(now) - double(before));
    return bytes * 8 / seconds / 1'000'000;
}

}  // namespace

// Both pointers are taken by value so that the coroutine frame keeps the messenger and the
// scheduler alive while the call is out.
QCoro::Task<std::optional<NativeTrafficCounters>> readNativeTrafficCounters(std::shared_ptr<BinaryMessenger> messenger,
                                                                            std::shared_ptr<Scheduler> scheduler) {
    const MethodChannel channel(vpn::kChannel, std::move(messenger));
    EncodableValue answer;
    try {
        auto call = channel.invokeMethod(vpn::method::kGetTrafficStats);
        auto limited = withTimeout(std::move(call), TrafficStatsMonitor::kReadLimit, *scheduler, "getTrafficStats");
        answer = co_await std::move(limited);
    } catch (const MissingPluginError&) {
        co_return std::nullopt;
    } catch (const PlatformError&) {
        co_return std::nullopt;
    } catch (const TimeoutError&) {
        co_return std::nullopt;
    }
    if (answer.isNull()) co_return std::nullopt;
    const EncodableMap* map = answer.asMap();
    // A null answer or an empty map means there are no counters yet, but another type breaks the
    // channel's contract and is thrown.
    if (!map) throw FormatError("getTrafficStats answered with something other than a map");
    if (map->empty()) co_return std::nullopt;
    co_return NativeTrafficCounters{counterValue(map->find(vpn::traffic::kReceivedBytes)),
                                    counterValue(map->find(vpn::traffic::kSentBytes))};
}

std::unique_ptr<TrafficStatsMonitor> TrafficStatsMonitor::createDefault(AppContext& context) {
    if (!context.scheduler || !context.clock || !context.messenger)
        throw StateError("TrafficStatsMonitor needs the scheduler, clock and messenger of the app context");
    return std::make_unique<TrafficStatsMonitor>(Dependencies{context.scheduler, context.clock, context.messenger, {}});
}

TrafficStatsMonitor::TrafficStatsMonitor(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.scheduler || !deps_.clock) throw StateError("TrafficStatsMonitor needs a scheduler and a clock");
    if (!deps_.reader) {
        if (!deps_.messenger) throw StateError("TrafficStatsMonitor needs a messenger or a counter reader");
        // The lambda captures the two shared pointers and not the monitor, so a reading under way
        // can outlive the monitor.
        deps_.reader = [messenger = deps_.messenger, scheduler = deps_.scheduler] {
            return readNativeTrafficCounters(messenger, scheduler);
        };
    }
}

TrafficStatsMonitor::~TrafficStatsMonitor() { cancelTimer(); }

void TrafficStatsMonitor::cancelTimer() {
    if (timer_) deps_.scheduler->cancel(*timer_);
    timer_.reset();
}

void TrafficStatsMonitor::start() {
    // start() may be called while running; without this the old periodic timer would keep ticking
    // beside the new one.
    cancelTimer();
    ++run_;
    previousCounters_.reset();
    previousTime_.reset();
    stats_.set(TrafficStatsSnapshot::activeWithoutNumbers());
    spawn(poll(), "TrafficStatsMonitor.poll");
    timer_ = deps_.scheduler->schedulePeriodic(kPollInterval, alive_.guard([this] { spawn(poll(), "TrafficStatsMonitor.poll"); }));
}

void TrafficStatsMonitor::reset() {
    cancelTimer();
    ++run_;
    previousCounters_.reset();
    previousTime_.reset();
    stats_.set(TrafficStatsSnapshot::inactive());
}

QCoro::Task<> TrafficStatsMonitor::poll() {
    if (polling_) co_return;
    polling_ = true;
    const auto alive = alive_.token();
    const std::uint64_t run = run_;
    // The time is taken before the request goes out, so each interval runs from request to request
    // and leaves out how long the answer took.
    const auto now = deps_.clock->monotonicNow();
    auto reading = settle(deps_.reader());
    auto outcome = co_await std::move(reading);
    // After the await the monitor may be gone, so this test comes before any member is touched.
    if (!alive) co_return;
    // The flag is released before the run is compared. A stale answer has to release it too, or
    // every later tick would be skipped.
    polling_ = false;
    if (run != run_) co_return;  // reset or restarted meanwhile

    // The previous sample is kept on a failure, so the next good reading averages over the gap.
    // With readings at 0 s and 2 s and a failure at 1 s, 2,500,000 bytes over 2 s give 10 Mbps.
    if (!outcome.ok() || !outcome.value()) {
        stats_.set(TrafficStatsSnapshot::activeWithoutNumbers());
        co_return;
    }
    const NativeTrafficCounters counters = *outcome.value();
    std::optional<double> download, upload;
    if (previousCounters_ && previousTime_) {
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - *previousTime_).count();
        const double seconds = double(micros) / 1'000'000;
        // Two polls at the same clock value would divide by zero, so they publish totals without
        // speeds.
        if (seconds > 0) {
            download = megabitsPerSecond(counters.receivedBytes, previousCounters_->receivedBytes, seconds);
            upload = megabitsPerSecond(counters.sentBytes, previousCounters_->sentBytes, seconds);
        }
    }
    previousCounters_ = counters;
    previousTime_ = now;
    stats_.set(TrafficStatsSnapshot{true, download, upload, counters.receivedBytes, counters.sentBytes});
}

}  // namespace zelvo
