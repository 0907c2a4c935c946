// Raw messages between App and the program, by channel name. Method channels are built on top.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvo {

using ByteBuffer = std::vector<std::uint8_t>;
// Sends the reply to one message. May be called from any thread; the reply reaches the sender on the
// main thread. An empty reply means "no handler / not implemented".
using BinaryReply = std::function<void(ByteBuffer reply)>;
using BinaryMessageHandler = std::function<void(const ByteBuffer& message, BinaryReply reply)>;

class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;
    // Sends a message to the other side's handler for `channel`; `reply` runs on the main thread.
    virtual void send(const std::string& channel, ByteBuffer message, BinaryReply reply) = 0;
    // Sets (or with an empty handler removes) this side's handler for `channel`. A second set-up on
    // the same name replaces the first.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace zelvo
