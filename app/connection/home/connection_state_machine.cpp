/*
 * Turns triggers into home screen states and puts status notes into words. nextConnectionState
 * works only from its two arguments, the old state and one input, and gives the new state; apply
 * runs it on the held value, drops an equal result, logs the change and then publishes it. Errors
 * enter through connectErrorNote, which reduces an exception to one of three note kinds. Words are
 * chosen late: statusNoteText is handed a kind and a language, so nothing in the held state
 * depends on the language.
 */
#include "app/connection/home/connection_state_machine.h"

#include <algorithm>

#include "app/connection/conflict/vpn_conflict_exception.h"
#include "app/connection/home/home_texts.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"

namespace zelvo {

namespace {

// The four texts stand in one fixed order, English, Russian, Chinese, Arabic; an entry in another
// order would show the wrong language.
constexpr LocalizedText kConnecting{"Connecting...", "Подключаем...", "正在连接...", "جارٍ الاتصال..."};
constexpr LocalizedText kConnected{"Connected", "Подключено", "已连接", "متصل"};
constexpr LocalizedText kDisconnected{"Disconnected", "Отключено", "未连接", "غير متصل"};
constexpr LocalizedText kDisconnecting{"Disconnecting...", "Отключение...", "正在断开...", "جارٍ قطع الاتصال..."};

using Note = StatusNote::Kind;

// Clears connected, busy and disconnecting together. Clearing busy is what lets the home screen
// begin its next sequence, since connect and disconnect return at once while it is set.
HomeConnectionState idleIn(ConnectionPhase phase, StatusNote note) {
    return HomeConnectionState{phase, false, false, false, note};
}

// A report of the tunnel down: "Disconnected", unless a reconnection waits and keeps its note.
StatusNote downNote(const HomeConnectionState& state, const ConnectionInput& input) {
    // With "restoring" on show and a reconnection pending, a down report gives that same note with
    // its delay; with none pending, it gives "Disconnected".
    return input.reconnectPending ? state.statusNote : StatusNote{Note::disconnected};
}

}  // namespace

// The kind alone picks the text, except for restoring, which also writes out note.delay.
QString statusNoteText(const StatusNote& note, const AppLocalizations& texts) {
    switch (note.kind) {
        case Note::none: return {};
        case Note::connecting: return pick(texts, kConnecting);
        case Note::connected: return pick(texts, kConnected);
        case Note::disconnected: return pick(texts, kDisconnected);
        case Note::disconnecting: return pick(texts, kDisconnecting);
        case Note::anotherVpn: return home_texts::anotherVpnBlocking(texts);
        case Note::networkUnavailable: return home_texts::networkUnavailable(texts);
        case Note::couldNotConnect: return home_texts::couldNotConnect(texts);
        case Note::restoring: return home_texts::restoringIn(texts, note.delay);
        case Note::couldNotRestore: return home_texts::couldNotRestore(texts);
    }
    // Reached only by a value outside the enum, which then reads as no note.
    return {};
}

StatusNote connectErrorNote(const std::exception_ptr& error) {
    // Tested before the words below, so a conflict whose text happens to contain "network" is
    // still reported as another VPN.
    if (isVpnConflictError(error)) return {Note::anotherVpn};
    std::string text = describe(error).textForm;
    // Lower-cased so that "Timeout" matches "timeout". The unsigned char parameter matters:
    // std::tolower is undefined for the negative values that bytes of non-English text can have as
    // plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text.find("network") != std::string::npos || text.find("timeout") != std::string::npos ||
        text.find("unavailable") != std::string::npos)
        return {Note::networkUnavailable};
    return {Note::couldNotConnect};
}

// Fixed English for the log line in apply, whatever language the screen shows.
std::string_view connectionPhaseName(ConnectionPhase phase) {
    switch (phase) {
        case ConnectionPhase::initial: return "initial";
        case ConnectionPhase::connecting: return "connecting";
        case ConnectionPhase::connected: return "connected";
        case ConnectionPhase::disconnecting: return "disconnecting";
        case ConnectionPhase::disconnected: return "disconnected";
        case ConnectionPhase::failed: return "failed";
        case ConnectionPhase::stopped: return "stopped";
    }
    return "initial";
}

std::string_view connectionTriggerName(ConnectionTrigger trigger) {
    switch (trigger) {
        case ConnectionTrigger::connectStarted: return "connect started";
        case ConnectionTrigger::connectSucceeded: return "connect succeeded";
        case ConnectionTrigger::connectFailed: return "connect failed";
        case ConnectionTrigger::subscriptionRequired: return "subscription required";
        case ConnectionTrigger::disconnectStarted: return "disconnect started";
        case ConnectionTrigger::disconnectFinished: return "disconnect finished";
        case ConnectionTrigger::tunnelReported: return "tunnel reported";
        case ConnectionTrigger::statusFound: return "status found";
        case ConnectionTrigger::connectionDropped: return "connection dropped";
        case ConnectionTrigger::crashed: return "crashed";
        case ConnectionTrigger::noteReplaced: return "note replaced";
    }
    return "unknown";
}

// Of the input, `up` is read only by tunnelReported and statusFound, `note` only by connectFailed
// and noteReplaced, and reconnectPending only through downNote; other triggers ignore them.
HomeConnectionState nextConnectionState(const HomeConnectionState& state, const ConnectionInput& input) {
    switch (input.trigger) {
        case ConnectionTrigger::connectStarted:
            // connected is carried over because a restart for new routing settings begins here
            // with the tunnel still up.
            return HomeConnectionState{ConnectionPhase::connecting, state.connected, true, false, {Note::connecting}};
        case ConnectionTrigger::connectSucceeded:
            return HomeConnectionState{ConnectionPhase::connected, true, false, false, {Note::connected}};
        case ConnectionTrigger::connectFailed:
            return idleIn(ConnectionPhase::failed, input.note);
        case ConnectionTrigger::subscriptionRequired:
        case ConnectionTrigger::disconnectFinished:
            // Set outright and not through downNote: the end of a disconnect shows "Disconnected"
            // even if a reconnection is pending.
            return idleIn(ConnectionPhase::disconnected, {Note::disconnected});
        case ConnectionTrigger::connectionDropped:
            return idleIn(ConnectionPhase::disconnected, downNote(state, input));
        case ConnectionTrigger::disconnectStarted:
            return HomeConnectionState{ConnectionPhase::disconnecting, state.connected, true, true, {Note::disconnecting}};
        case ConnectionTrigger::tunnelReported: {
            // Example during a connect: {connecting, connected=false, busy=true} with up gives
            // {connecting, connected=true, busy=true} and the note "Connected"; connectSucceeded
            // later moves the phase and clears busy.
            HomeConnectionState next = state;
            next.connected = input.up;
            next.statusNote = input.up ? StatusNote{Note::connected} : downNote(state, input);
            if (input.up) next.disconnecting = false;
            if (!state.busy) {
                // No sequence runs: the engine's word decides the phase.
                next.busy = false;
                next.disconnecting = false;
                next.phase = input.up ? ConnectionPhase::connected : ConnectionPhase::disconnected;
            }
            return next;
        }
        case ConnectionTrigger::statusFound:
            // Unlike tunnelReported, this settles the phase and clears busy without looking at
            // state.busy, so the caller has to choose when to report a found status.
            if (input.up) return HomeConnectionState{ConnectionPhase::connected, true, false, false, {Note::connected}};
            return idleIn(ConnectionPhase::disconnected, downNote(state, input));
        case ConnectionTrigger::crashed:
            return idleIn(ConnectionPhase::stopped, state.statusNote);
        case ConnectionTrigger::noteReplaced: {
            HomeConnectionState next = state;
            next.statusNote = input.note;
            return next;
        }
    }
    // Reached only by a trigger outside the enum; the unchanged state makes apply do nothing.
    return state;
}

void ConnectionStateMachine::apply(const ConnectionInput& input, std::string_view reason) {
    // A reference into state_, so whatever is needed of the old state has to be read before the
    // set at the end.
    const HomeConnectionState& before = state_.value();
    HomeConnectionState next = nextConnectionState(before, input);
    // Nothing changes (the engine says again what it said, a note that is already shown): no
    // transition, so nothing to log or publish.
    if (next == before) return;
    std::string line = "Connection ";
    line += connectionPhaseName(before.phase);
    line += " -> ";
    line += connectionPhaseName(next.phase);
    line += " on ";
    line += connectionTriggerName(input.trigger);
    if (input.trigger == ConnectionTrigger::tunnelReported || input.trigger == ConnectionTrigger::statusFound)
        line += input.up ? " (up)" : " (down)";
    line += ": ";
    line += reason;
    line += " [connected=" + std::string(next.connected ? "true" : "false") +
            ", busy=" + std::string(next.busy ? "true" : "false") +
            ", disconnecting=" + std::string(next.disconnecting ? "true" : "false") + "]";
    Log::info("HomePage", line);
    // Published last: the line for this transition is already in the log when a listener reacts
    // and logs something of its own.
    state_.set(std::move(next));
}

}  // namespace zelvo
