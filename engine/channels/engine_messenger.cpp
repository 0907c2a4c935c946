#include "engine/channels/engine_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/core/logger.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "BinaryMessenger";

// Runs `fn` on the main thread from the event loop, whichever thread posts it.
void postToMain(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Log::warning(kTag, "No application object: a queued message or reply was dropped");
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void postReply(BinaryReply reply, ByteBuffer bytes, const std::string& channel) {
    if (!reply) return;
    postToMain([reply = std::move(reply), bytes = std::move(bytes), channel]() mutable {
        try {
            reply(std::move(bytes));
        } catch (...) {
            Log::failure(kTag, "A reply callback on channel \"" + channel + "\" threw", std::current_exception());
        }
    });
}

// The one reply a handler owes for one message. Shared by every copy of the reply function it was given.
class PendingReply {
public:
    PendingReply(std::string channel, BinaryReply senderReply)
        : channel_(std::move(channel)), senderReply_(std::move(senderReply)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply() {
        if (answered_.load()) return;
        Log::warning(kTag, "A message on channel \"" + channel_ + "\" was dropped without a reply; answering empty");
        postReply(std::move(senderReply_), {}, channel_);
    }

    void answer(ByteBuffer bytes) {
        if (answered_.exchange(true)) {
            Log::warning(kTag, "A second reply to one message on channel \"" + channel_ + "\" was refused");
            return;
        }
        postReply(std::move(senderReply_), std::move(bytes), channel_);
    }

private:
    std::string channel_;
    BinaryReply senderReply_;
    std::atomic<bool> answered_{false};
};

}  // namespace

struct EngineMessenger::Hub {
    std::mutex mutex;
    // Handlers by side (0 = app, 1 = host), then channel. Shared so that a handler replaced during its
    // own call stays alive until it returns.
    std::unordered_map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers[2];

    std::shared_ptr<BinaryMessageHandler> handler(int side, const std::string& channel) {
        std::lock_guard lock(mutex);
        auto it = handlers[side].find(channel);
        return it == handlers[side].end() ? nullptr : it->second;
    }

    // On the main thread: hands one message to the receiving side's handler.
    static void deliver(const std::shared_ptr<Hub>& hub, int side, const std::string& channel, const ByteBuffer& message,
                        BinaryReply reply) {
        const auto handler = hub->handler(side, channel);
        if (!handler) {
            postReply(std::move(reply), {}, channel);
            return;
        }
        auto pending = std::make_shared<PendingReply>(channel, std::move(reply));
        try {
            (*handler)(message, [pending](ByteBuffer bytes) { pending->answer(std::move(bytes)); });
        } catch (...) {
            // A reply the handler did not keep answers empty when `pending` goes.
            Log::failure(kTag, "The handler for channel \"" + channel + "\" threw", std::current_exception());
        }
    }
};

namespace {

class MessengerEnd final : public BinaryMessenger {
public:
    MessengerEnd(std::shared_ptr<EngineMessenger::Hub> hub, int side) : hub_(std::move(hub)), side_(side) {}

    void send(const std::string& channel, ByteBuffer message, BinaryReply reply) override {
        postToMain([hub = hub_, target = 1 - side_, channel, message = std::move(message),
                    reply = std::move(reply)]() mutable {
            EngineMessenger::Hub::deliver(hub, target, channel, message, std::move(reply));
        });
    }

    void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
        std::lock_guard lock(hub_->mutex);
        auto& mine = hub_->handlers[side_];
        if (handler)
            mine[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
        else
            mine.erase(channel);
    }

private:
    std::shared_ptr<EngineMessenger::Hub> hub_;
    int side_;
};

}  // namespace

EngineMessenger::EngineMessenger()
    : hub_(std::make_shared<Hub>()),
      app_(std::make_shared<MessengerEnd>(hub_, 0)),
      host_(std::make_shared<MessengerEnd>(hub_, 1)) {}

EngineMessenger::~EngineMessenger() = default;

}  // namespace zelvo
