// The support chat of the demo backend on a FakeWebSocketServer: it speaks the chat's frames for the
// holder of the demo access token and keeps one dialog for the run. A join gets the dialog's
// messages (none for a newcomer); a message is stored and acknowledged with its client message id (a
// repeat of an id is answered with the message stored for it, not stored again),
// and the demo support agent answers it after `answerAfter` with a message of its own. Any other
// bearer token gets an error frame and a closed connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

namespace zelvo::testing {

class FakeWebSocketServer;

class DemoSupportChat {
public:
    static constexpr const char* kPath = "/user-manager/support/chat/ws";
    static constexpr const char* kTicketId = "demo-ticket-1";

    explicit DemoSupportChat(FakeWebSocketServer& server,
                             std::chrono::milliseconds answerAfter = std::chrono::milliseconds(1500));
    ~DemoSupportChat();
    DemoSupportChat(const DemoSupportChat&) = delete;
    DemoSupportChat& operator=(const DemoSupportChat&) = delete;

    // The dialog so far, oldest first: message objects as the frames carry them.
    const std::vector<nlohmann::ordered_json>& messages() const { return messages_; }
    // The agent's answer to a message in `locale`.
    static std::string agentAnswer(const std::string& locale);

private:
    void accept(std::size_t index);
    void receive(std::size_t index, const QString& text);
    nlohmann::ordered_json addMessage(const std::string& author, const std::string& body);
    nlohmann::ordered_json dialog() const;
    void send(std::size_t index, const nlohmann::ordered_json& frame);

    FakeWebSocketServer& server_;
    std::chrono::milliseconds answerAfter_;
    std::vector<nlohmann::ordered_json> messages_;
    std::map<std::string, std::size_t> acceptedIds_;  // client message id -> its stored message
    std::vector<bool> admitted_;
    std::unique_ptr<QObject> timers_;  // the agent's pending answers die with the chat
};

}  // namespace zelvo::testing
