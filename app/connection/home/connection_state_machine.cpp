#include "app/connection/home/connection_state_machine.h"

#include "engine/core/logger.h"

namespace zelvo {

namespace {

constexpr LocalizedText kConnecting{"Connecting...", "Подключаем...", "正在连接...", "جارٍ الاتصال..."};
constexpr LocalizedText kConnected{"Connected", "Подключено", "已连接", "متصل"};
constexpr LocalizedText kDisconnected{"Disconnected", "Отключено", "未连接", "غير متصل"};
constexpr LocalizedText kDisconnecting{"Disconnecting...", "Отключение...", "正在断开...", "جارٍ قطع الاتصال..."};

HomeConnectionState idleIn(ConnectionPhase phase, QString note) {
    return HomeConnectionState{phase, false, false, false, std::move(note)};
}

}  // namespace

QString connectingNote(const AppLocalizations& texts) { return pick(texts, kConnecting); }
QString connectedNote(const AppLocalizations& texts) { return pick(texts, kConnected); }
QString disconnectedNote(const AppLocalizations& texts) { return pick(texts, kDisconnected); }
QString disconnectingNote(const AppLocalizations& texts) { return pick(texts, kDisconnecting); }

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

HomeConnectionState nextConnectionState(const HomeConnectionState& state, const ConnectionInput& input,
                                        const AppLocalizations& texts) {
    switch (input.trigger) {
        case ConnectionTrigger::connectStarted:
            return HomeConnectionState{ConnectionPhase::connecting, state.connected, true, false, connectingNote(texts)};
        case ConnectionTrigger::connectSucceeded:
            return HomeConnectionState{ConnectionPhase::connected, true, false, false, connectedNote(texts)};
        case ConnectionTrigger::connectFailed:
            return idleIn(ConnectionPhase::failed, input.note);
        case ConnectionTrigger::subscriptionRequired:
        case ConnectionTrigger::disconnectFinished:
        case ConnectionTrigger::connectionDropped:
            return idleIn(ConnectionPhase::disconnected, disconnectedNote(texts));
        case ConnectionTrigger::disconnectStarted:
            return HomeConnectionState{ConnectionPhase::disconnecting, state.connected, true, true,
                                       disconnectingNote(texts)};
        case ConnectionTrigger::tunnelReported: {
            HomeConnectionState next = state;
            next.connected = input.up;
            next.statusNote = input.up ? connectedNote(texts) : disconnectedNote(texts);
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
            if (input.up) return HomeConnectionState{ConnectionPhase::connected, true, false, false, connectedNote(texts)};
            return idleIn(ConnectionPhase::disconnected, disconnectedNote(texts));
        case ConnectionTrigger::crashed:
            return idleIn(ConnectionPhase::stopped, state.statusNote);
        case ConnectionTrigger::noteReplaced: {
            HomeConnectionState next = state;
            next.statusNote = input.note;
            return next;
        }
    }
    return state;
}

void ConnectionStateMachine::apply(const ConnectionInput& input, std::string_view reason,
                                   const AppLocalizations& texts) {
    const HomeConnectionState& before = state_.value();
    HomeConnectionState next = nextConnectionState(before, input, texts);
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
    state_.set(std::move(next));
}

}  // namespace zelvo
