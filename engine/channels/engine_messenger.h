// The in-process messenger between App and the program: two ends, each a BinaryMessenger. A message sent
// on one end reaches the handler set for that channel on the other end.
//
// Delivery is always queued onto the main (GUI) thread: the handler never runs inside send(), and send()
// may be called from any thread. The handler's reply may be called from any thread, once; the sender's
// reply callback then runs on the main thread, also queued. A channel without a handler on the other end
// answers with an empty reply. A second reply to one message is refused and logged; a reply function
// dropped unanswered (its last copy destroyed) answers empty and logs a warning, so no sender waits
// forever.
#pragma once

#include <memory>

#include "engine/channels/binary_messenger.h"

namespace zelvo {

class EngineMessenger {
public:
    EngineMessenger();
    ~EngineMessenger();
    EngineMessenger(const EngineMessenger&) = delete;
    EngineMessenger& operator=(const EngineMessenger&) = delete;

    // App's end: its messages go to the host's handlers, and it serves the host's messages.
    std::shared_ptr<BinaryMessenger> appSide() const { return app_; }
    // The program's (host's) end.
    std::shared_ptr<BinaryMessenger> hostSide() const { return host_; }

    struct Hub;

private:
    std::shared_ptr<Hub> hub_;
    std::shared_ptr<BinaryMessenger> app_;
    std::shared_ptr<BinaryMessenger> host_;
};

}  // namespace zelvo
