/*
 * Simulates the system's VPN store and tunnels in memory. Loads and saves work out their result
 * during the call and post the completion to the main thread, whereas starting and stopping act at
 * once and then move the status along through scheduled steps. Entries are found by identifier,
 * and a separate order list keeps listings in the order they were first stored. Scripted errors
 * are looked up per operation and kind, and stay in force until replaced.
 */
#include "testing/system_fakes/fake_vpn_system.h"

#include "engine/async/main_thread.h"

namespace zelvo::system {
namespace {
// Relies on the numeric order of the status constants: everything from connecting to disconnecting
// counts as active.
bool isActive(VpnStatus s) { return s >= vpn_status::connecting && s <= vpn_status::disconnecting; }
}  // namespace

// Default timings: a start shows connecting at once and connected after 500 ms; a stop shows
// disconnecting at once and disconnected after 250 ms.
FakeVpnSystem::FakeVpnSystem(std::shared_ptr<Scheduler> scheduler)
    : scheduler_(std::move(scheduler)),
      startSequence_{{std::chrono::milliseconds(0), vpn_status::connecting},
                     {std::chrono::milliseconds(500), vpn_status::connected}},
      stopSequence_{{std::chrono::milliseconds(0), vpn_status::disconnecting},
                    {std::chrono::milliseconds(250), vpn_status::disconnected}} {}

// Returns a reference, so the no-error case needs a static empty value that outlives the call.
const std::optional<SystemError>& FakeVpnSystem::errorFor(Operation operation, VpnManagerKind kind) const {
    static const std::optional<SystemError> none;
    auto it = errors_.find({operation, kind});
    return it == errors_.end() ? none : it->second;
}

void FakeVpnSystem::loadAll(VpnManagerKind kind, LoadAllCompletion completion) {
    calls_.push_back(std::string("loadAll ") + vpnManagerKindName(kind));
    std::optional<std::vector<VpnConfiguration>> list;
    std::optional<SystemError> error = errorFor(Operation::loadAll, kind);
    // With an error or an absent list the completion gets no list at all, which differs from the
    // empty list given when nothing of this kind is saved.
    if (!error && !absentLists_[kind]) {
        list.emplace();
        for (const auto& id : order_)
            if (entries_.at(id).configuration.kind == kind) list->push_back(entries_.at(id).configuration.deepCopy());
    }
    // The result is moved into the closure, so changes made to the store after the call don't
    // alter what the completion sees.
    detail::postToMainThread([completion = std::move(completion), list = std::move(list), error = std::move(error)]() mutable {
        completion(std::move(list), std::move(error));
    });
}

void FakeVpnSystem::save(VpnConfiguration configuration, SaveCompletion completion) {
    std::optional<SystemError> error = errorFor(Operation::save, configuration.kind);
    std::string id = configuration.identifier;
    calls_.push_back("save " + (id.empty() ? std::string("<new>") : id));
    if (!error) {
        // An unknown identifier is stored as new under its own name; only an empty one gets a
        // generated "fake-" name. Overwriting an existing entry leaves its status alone.
        if (id.empty() || !entries_.count(id)) {
            if (id.empty()) id = "fake-" + std::to_string(nextIdentifier_++);
            order_.push_back(id);
            entries_[id].status = vpn_status::disconnected;
        }
        configuration.identifier = id;
        entries_[id].configuration = std::move(configuration);
    }
    // On failure the completion gets an empty identifier, even if the caller passed one.
    detail::postToMainThread([completion = std::move(completion), id, error = std::move(error)]() mutable {
        completion(error ? std::string() : id, std::move(error));
    });
}

void FakeVpnSystem::load(const std::string& identifier, LoadCompletion completion) {
    calls_.push_back("load " + identifier);
    std::optional<VpnConfiguration> found;
    std::optional<SystemError> error;
    auto it = entries_.find(identifier);
    if (it == entries_.end()) {
        error = SystemError::withDescription("VpnSystem", 2, "The VPN configuration does not exist");
    } else {
        error = errorFor(Operation::load, it->second.configuration.kind);
        if (!error) found = it->second.configuration.deepCopy();
    }
    detail::postToMainThread([completion = std::move(completion), found = std::move(found), error = std::move(error)]() mutable {
        completion(std::move(found), std::move(error));
    });
}

// Scripted reads take precedence over the entry's own status. The last one is never removed: reads
// of {connecting, connected} give connecting, then connected on each later call.
VpnStatus FakeVpnSystem::status(const std::string& identifier) {
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return vpn_status::invalid;
    Entry& entry = it->second;
    ++entry.statusReads;
    if (!entry.reads.empty()) {
        VpnStatus s = entry.reads.front();
        if (entry.reads.size() > 1) entry.reads.pop_front();
        return s;
    }
    return entry.status;
}

// Failures are thrown to the caller directly, unlike those of load and save.
void FakeVpnSystem::startTunnel(const std::string& identifier) {
    calls_.push_back("start " + identifier);
    auto it = entries_.find(identifier);
    if (it == entries_.end()) throw SystemError::withDescription("VpnSystem", 2, "The VPN configuration does not exist");
    if (const auto& error = errorFor(Operation::start, it->second.configuration.kind)) throw *error;
    // With start reads scripted, no timers run; the status then advances by being read, not by
    // time.
    if (!startReads_.empty()) {
        it->second.reads.assign(startReads_.begin(), startReads_.end());
        return;
    }
    play(it->second, startSequence_);
}

// Stopping an unknown or inactive tunnel does nothing, though the call is still recorded.
void FakeVpnSystem::stopTunnel(const std::string& identifier) {
    calls_.push_back("stop " + identifier);
    auto it = entries_.find(identifier);
    if (it == entries_.end() || !isActive(it->second.status)) return;
    play(it->second, stopSequence_);
}

// Pending steps are cancelled first, or an earlier start could overwrite a later stop. With the
// default timings, a stop 100 ms after a start drops the connected step due at 500 ms and reaches
// disconnected at 350 ms. Each delay counts from this call, not from the step before.
void FakeVpnSystem::play(Entry& entry, const std::vector<StatusStep>& steps) {
    for (TimerId id : entry.timers) scheduler_->cancel(id);
    entry.timers.clear();
    const std::string id = entry.configuration.identifier;
    for (const StatusStep& step : steps) {
        if (step.after.count() <= 0) {
            entry.status = step.status;
            continue;
        }
        // The closure checks `alive` before using `this`, since the scheduler may hold it longer
        // than the fake lives. It looks the entry up again by identifier instead of keeping a
        // reference.
        entry.timers.push_back(scheduler_->schedule(step.after, [this, alive = std::weak_ptr<bool>(alive_), id, s = step.status] {
            if (alive.expired()) return;
            auto it = entries_.find(id);
            if (it != entries_.end()) it->second.status = s;
        }));
    }
}

// Puts a configuration in place directly, without a recorded call or a completion. Reusing an
// identifier replaces the entry's configuration and status but keeps its place in the order.
std::string FakeVpnSystem::addSaved(VpnConfiguration configuration, VpnStatus status) {
    if (configuration.identifier.empty()) configuration.identifier = "fake-" + std::to_string(nextIdentifier_++);
    const std::string id = configuration.identifier;
    if (!entries_.count(id)) order_.push_back(id);
    Entry& entry = entries_[id];
    entry.configuration = std::move(configuration);
    entry.status = status;
    return id;
}

// Cancels steps still pending, so they can't overwrite the status set here.
void FakeVpnSystem::setStatus(const std::string& identifier, VpnStatus status) {
    auto it = entries_.find(identifier);
    if (it == entries_.end()) return;
    for (TimerId id : it->second.timers) scheduler_->cancel(id);
    it->second.timers.clear();
    it->second.status = status;
}

void FakeVpnSystem::setStatusReads(const std::string& identifier, std::vector<VpnStatus> reads) {
    auto it = entries_.find(identifier);
    // An empty list removes the script, and status() goes back to the entry's own status.
    if (it != entries_.end()) it->second.reads.assign(reads.begin(), reads.end());
}

void FakeVpnSystem::setError(Operation operation, VpnManagerKind kind, std::optional<SystemError> error) {
    errors_[{operation, kind}] = std::move(error);
}

void FakeVpnSystem::setLoadAllAbsent(VpnManagerKind kind, bool absent) { absentLists_[kind] = absent; }

std::vector<VpnConfiguration> FakeVpnSystem::saved(VpnManagerKind kind) const {
    std::vector<VpnConfiguration> out;
    for (const auto& id : order_)
        if (entries_.at(id).configuration.kind == kind) out.push_back(entries_.at(id).configuration.deepCopy());
    return out;
}

// Points at the stored configuration, not a copy, so a later save under the same identifier shows
// through it. Null when the identifier is unknown.
const VpnConfiguration* FakeVpnSystem::configuration(const std::string& identifier) const {
    auto it = entries_.find(identifier);
    return it == entries_.end() ? nullptr : &it->second.configuration;
}

// Unlike status(), this neither consumes a scripted read nor counts as one.
VpnStatus FakeVpnSystem::currentStatus(const std::string& identifier) const {
    auto it = entries_.find(identifier);
    return it == entries_.end() ? vpn_status::invalid : it->second.status;
}

int FakeVpnSystem::statusReads(const std::string& identifier) const {
    auto it = entries_.find(identifier);
    return it == entries_.end() ? 0 : it->second.statusReads;
}

}  // namespace zelvo::system
