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
// (the notes of automatic reconnection) changes the note alone. While a reconnection is pending, a
// report of the tunnel down (tunnelReported, statusFound, connectionDropped) keeps the waiting note.
//
// The note is kept as what it says (a StatusNote), never as text: the view writes it in the language it
// shows, so a language change reaches a note already shown.
#pragma once

#include <QString>

#include <chrono>
#include <exception>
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

// The status note: what it says, written out by statusNoteText in a language.
struct StatusNote {
    enum class Kind {
        none,
        connecting,
        connected,
        disconnected,
        disconnecting,
        // The connect failures' texts (connectErrorNote).
        anotherVpn,
        networkUnavailable,
        couldNotConnect,
        // Automatic reconnection: waiting `delay`, or given up.
        restoring,
        couldNotRestore,
    };
    Kind kind = Kind::none;
    std::chrono::seconds delay{0};  // restoring only

    bool operator==(const StatusNote&) const = default;
};

// The note in the language of `texts` ("" for none).
QString statusNoteText(const StatusNote& note, const AppLocalizations& texts);
// The note of a connect failure: another VPN, the network (its text form names the network, a
// time-out or an unavailable service), else a plain failure.
StatusNote connectErrorNote(const std::exception_ptr& error);

struct ConnectionInput {
    ConnectionInput(ConnectionTrigger trigger, bool up = false, StatusNote note = {})
        : trigger(trigger), up(up), note(note) {}
    ConnectionTrigger trigger;
    bool up = false;
    StatusNote note;
    // An automatic reconnection is waiting: a report of the tunnel down keeps its note.
    bool reconnectPending = false;
};

struct HomeConnectionState {
    ConnectionPhase phase = ConnectionPhase::initial;
    bool connected = false;
    bool busy = false;
    bool disconnecting = false;
    StatusNote statusNote;

    bool operator==(const HomeConnectionState&) const = default;
};

// The state after `input`. The whole table lives here.
HomeConnectionState nextConnectionState(const HomeConnectionState& state, const ConnectionInput& input);

class ConnectionStateMachine {
public:
    ConnectionStateMachine() = default;
    ConnectionStateMachine(const ConnectionStateMachine&) = delete;
    ConnectionStateMachine& operator=(const ConnectionStateMachine&) = delete;

    const HomeConnectionState& state() const { return state_.value(); }
    ObservableView<HomeConnectionState> view() const { return state_.view(); }

    // The one transition function: computes the next state, logs "<from> -> <to> on <trigger>:
    // <reason>" and publishes it (listeners are told before this returns). An input that changes
    // nothing is neither logged nor published.
    void apply(const ConnectionInput& input, std::string_view reason);

private:
    Observable<HomeConnectionState> state_;
};

}  // namespace zelvo
