// The home screen's connection state as one explicit machine.
//
// The phase says which of the visible states the home screen is in; the flags the view reads
// (connected, busy, disconnecting) and the status note are part of the same value, so one update
// changes all of them together and the view never sees a half-changed state. Every change goes
// through ConnectionStateMachine::apply, which logs the transition with its reason (tag "HomePage").
//
//   phase          connected  busy   disconnecting  note                 entered by
//   initial        false      false  false          ""                   creation
//   connecting     kept       true   false          "Connecting..."      connectStarted
//   connected      true       false  false          "Connected"          connectSucceeded, statusFound(up),
//                                                                        tunnelReported(up) outside a sequence
//   disconnecting  kept       true   true           "Disconnecting..."   disconnectStarted
//   disconnected   false      false  false          "Disconnected"       disconnectFinished, statusFound(down),
//                                                                        connectionDropped, subscriptionRequired,
//                                                                        tunnelReported(down) outside a sequence
//   failed         false      false  false          the error text       connectFailed
//   stopped        false      false  false          kept                 crashed
//
// tunnelReported during a sequence (busy set) keeps the phase: it sets `connected` and the note, and
// clears `disconnecting` when the tunnel is up; the sequence's own end decides the phase. noteReplaced
// (the waiting text of automatic reconnection) changes the note alone.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "app/shell/l10n/app_localizations.h"
#include "engine/async/observable.h"

namespace zelvo {

enum class ConnectionPhase { initial, connecting, connected, disconnecting, disconnected, failed, stopped };

std::string_view connectionPhaseName(ConnectionPhase phase);

enum class ConnectionTrigger {
    connectStarted,
    connectSucceeded,
    connectFailed,         // note: the error's user text
    subscriptionRequired,  // a connect refused for a missing subscription
    disconnectStarted,
    disconnectFinished,
    tunnelReported,        // the engine's connection-state event; `up` says which
    statusFound,           // the native status sync; `up` says which
    connectionDropped,     // the health monitor found the tunnel down
    crashed,
    noteReplaced,          // note: the new text
};

std::string_view connectionTriggerName(ConnectionTrigger trigger);

struct ConnectionInput {
    ConnectionInput(ConnectionTrigger trigger, bool up = false, QString note = {})
        : trigger(trigger), up(up), note(std::move(note)) {}
    ConnectionTrigger trigger;
    bool up = false;
    QString note;
};

struct HomeConnectionState {
    ConnectionPhase phase = ConnectionPhase::initial;
    bool connected = false;
    bool busy = false;
    bool disconnecting = false;
    QString statusNote;

    bool operator==(const HomeConnectionState&) const = default;
};

// The state after `input`, with the notes in `texts`' language. The whole table lives here.
HomeConnectionState nextConnectionState(const HomeConnectionState& state, const ConnectionInput& input,
                                        const AppLocalizations& texts);

// The notes of the table, in the language of `texts`.
QString connectingNote(const AppLocalizations& texts);
QString connectedNote(const AppLocalizations& texts);
QString disconnectedNote(const AppLocalizations& texts);
QString disconnectingNote(const AppLocalizations& texts);

class ConnectionStateMachine {
public:
    ConnectionStateMachine() = default;
    ConnectionStateMachine(const ConnectionStateMachine&) = delete;
    ConnectionStateMachine& operator=(const ConnectionStateMachine&) = delete;

    const HomeConnectionState& state() const { return state_.value(); }
    ObservableView<HomeConnectionState> view() const { return state_.view(); }

    // The one transition function: computes the next state, logs "<from> -> <to> on <trigger>:
    // <reason>" and publishes it (listeners are told before this returns).
    void apply(const ConnectionInput& input, std::string_view reason, const AppLocalizations& texts);

private:
    Observable<HomeConnectionState> state_;
};

}  // namespace zelvo
