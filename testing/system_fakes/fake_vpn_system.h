// A scriptable system VPN for tests, in the time of the Scheduler it is given (virtual time in tests).
//
// - Saved configurations of any provider can be put in place (addSaved), including other programs'.
// - A start plays the start sequence (default: connecting at once, connected 500 ms later); a stop of
//   an active connection plays the stop sequence (default: disconnecting at once, disconnected 250 ms
//   later). A step "after" is counted from the request; a new request cancels the steps left.
// - setStatusReads() (or setStartStatusReads(), armed by each start) scripts the values of the next
//   status reads one by one, overriding the timed status; the last one stays.
// - setError() makes every call of an operation on configurations of one kind fail until cleared.
// - Every request is recorded in calls(); status reads are counted per configuration.
// Completions are posted to the main thread, as the real system delivers them.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/async/scheduler.h"
#include "macos/system/vpn/vpn_system.h"

namespace zelvo::system {

class FakeVpnSystem : public VpnSystem {
public:
    enum class Operation { loadAll, save, load, start };
    struct StatusStep {
        std::chrono::milliseconds after;
        VpnStatus status;
    };

    explicit FakeVpnSystem(std::shared_ptr<Scheduler> scheduler);

    void loadAll(VpnManagerKind kind, LoadAllCompletion completion) override;
    void save(VpnConfiguration configuration, SaveCompletion completion) override;
    void load(const std::string& identifier, LoadCompletion completion) override;
    VpnStatus status(const std::string& identifier) override;
    void startTunnel(const std::string& identifier) override;
    void stopTunnel(const std::string& identifier) override;

    // Scripting.
    std::string addSaved(VpnConfiguration configuration, VpnStatus status = vpn_status::disconnected);
    void setStatus(const std::string& identifier, VpnStatus status);
    void setStatusReads(const std::string& identifier, std::vector<VpnStatus> reads);
    void setStartSequence(std::vector<StatusStep> steps) { startSequence_ = std::move(steps); }
    void setStopSequence(std::vector<StatusStep> steps) { stopSequence_ = std::move(steps); }
    // Status reads scripted anew on every start (after the request), instead of the timed sequence.
    void setStartStatusReads(std::vector<VpnStatus> reads) { startReads_ = std::move(reads); }
    void setError(Operation operation, VpnManagerKind kind, std::optional<SystemError> error);
    // loadAll of `kind` answers with no list and no error.
    void setLoadAllAbsent(VpnManagerKind kind, bool absent);

    // Inspection.
    std::vector<VpnConfiguration> saved(VpnManagerKind kind) const;
    const VpnConfiguration* configuration(const std::string& identifier) const;
    // The status without consuming a scripted read.
    VpnStatus currentStatus(const std::string& identifier) const;
    int statusReads(const std::string& identifier) const;
    // "loadAll tunnelProvider", "save <id>", "load <id>", "start <id>", "stop <id>", in order.
    const std::vector<std::string>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }

private:
    struct Entry {
        VpnConfiguration configuration;
        VpnStatus status = vpn_status::disconnected;
        std::deque<VpnStatus> reads;
        std::vector<TimerId> timers;
        int statusReads = 0;
    };

    const std::optional<SystemError>& errorFor(Operation operation, VpnManagerKind kind) const;
    void play(Entry& entry, const std::vector<StatusStep>& steps);

    std::shared_ptr<Scheduler> scheduler_;
    std::vector<std::string> order_;  // identifiers in the order saved
    std::map<std::string, Entry> entries_;
    std::map<std::pair<Operation, VpnManagerKind>, std::optional<SystemError>> errors_;
    std::map<VpnManagerKind, bool> absentLists_;
    std::vector<StatusStep> startSequence_;
    std::vector<StatusStep> stopSequence_;
    std::vector<VpnStatus> startReads_;
    std::vector<std::string> calls_;
    int nextIdentifier_ = 1;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zelvo::system
