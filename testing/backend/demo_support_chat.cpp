/*
 * Plays the support side of a chat over the fake WebSocket server. The server's callbacks lead to
 * accept(), which decides once per connection whether it is admitted, and to receive(), which
 * answers join and message frames. Messages go into one history shared by all connections, and a
 * timer adds the operator's reply later. No lock is taken, so callbacks and timers have to run on
 * one thread.
 */
#include "testing/backend/demo_support_chat.h"

#include <QDateTime>
#include <QTimer>

#include "testing/backend/demo_backend_data.h"
#include "testing/fake_websocket_server.h"

namespace zelvo::testing {

using Json = nlohmann::ordered_json;

namespace {

std::int64_t nowUnix() { return QDateTime::currentSecsSinceEpoch(); }

// The client message id is left out when empty, as for frames that failed before an id was read.
Json errorFrame(const std::string& clientMessageId, const std::string& message, const std::string& code) {
    Json frame = Json::object();
    frame["type"] = "error";
    if (!clientMessageId.empty()) frame["client_message_id"] = clientMessageId;
    frame["message"] = message;
    frame["error_code"] = code;
    return frame;
}

}  // namespace

// The callbacks hold a plain this and take the server's only two slots, so a server serves one
// chat at a time and must outlive it.
DemoSupportChat::DemoSupportChat(FakeWebSocketServer& server, std::chrono::milliseconds answerAfter)
    : server_(server), answerAfter_(answerAfter), timers_(std::make_unique<QObject>()) {
    server_.onConnection = [this](std::size_t index) { accept(index); };
    server_.onText = [this](std::size_t index, const QString& text) { receive(index, text); };
}

// Clears the callbacks so the server cannot call a destroyed chat. Replies still waiting are
// dropped when timers_ goes, since it is their context object.
DemoSupportChat::~DemoSupportChat() {
    server_.onConnection = nullptr;
    server_.onText = nullptr;
}

// Matches by prefix, so "ru" and "ru-RU" get the Russian text; other locales and an empty one get
// the English.
std::string DemoSupportChat::agentAnswer(const std::string& locale) {
    if (locale.rfind("ru", 0) == 0)
        return "Спасибо, мы получили ваше сообщение. Оператор ответит здесь в ближайшее время.";
    return "Thanks, we got your message. An operator will answer here shortly.";
}

void DemoSupportChat::accept(std::size_t index) {
    const auto& connection = server_.connection(index);
    const bool admitted = connection.path == kPath &&
                          connection.header("authorization") == QByteArray("Bearer ") + kDemoAccessToken;
    // Slots are indexed by connection and grow on demand: index 2 on an empty list makes three
    // slots, the skipped ones not admitted.
    if (admitted_.size() <= index) admitted_.resize(index + 1, false);
    admitted_[index] = admitted;
    if (admitted) return;
    // Sent before the close, because send() drops frames for a connection that is no longer open.
    send(index, errorFrame({}, "Sign in again to reach support.", "unauthenticated"));
    server_.close(index, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthenticated"));
}

void DemoSupportChat::receive(std::size_t index, const QString& text) {
    // The bounds check has to come first, as it protects the lookup after it. Frames from a
    // refused or closed connection are ignored without an answer.
    if (index >= admitted_.size() || !admitted_[index] || !server_.connection(index).open) return;
    Json frame;
    try {
        frame = Json::parse(text.toStdString());
    } catch (const nlohmann::json::exception&) {
        send(index, errorFrame({}, "The frame is not JSON.", "bad_frame"));
        return;
    }
    // Valid JSON that is not an object, such as [1], gets an empty type and ends as an unknown
    // frame type.
    const std::string type = frame.is_object() ? frame.value("type", std::string()) : std::string();
    if (type == "join") {
        Json snapshot = Json::object();
        snapshot["type"] = "snapshot";
        snapshot["success"] = true;
        snapshot["dialog"] = dialog();
        snapshot["messages"] = messages_;
        send(index, snapshot);
        return;
    }
    if (type != "message") {
        send(index, errorFrame({}, "Unknown frame type.", "bad_frame"));
        return;
    }
    const std::string id = frame.value("client_message_id", std::string());
    const std::string body = frame.value("body", std::string());
    const std::string locale = frame.value("locale", std::string());
    // Checked after the id is read, so the client can tell which message failed. Nothing is
    // stored, and the id stays free for another try.
    if (body.empty()) {
        send(index, errorFrame(id, "The message is empty.", "empty_message"));
        return;
    }
    Json ack = Json::object();
    ack["type"] = "message";
    ack["success"] = true;
    ack["client_message_id"] = id;
    // A repeat of a message already stored (sent again after its answer was late) is answered with
    // that message and stored no second time.
    if (const auto stored = id.empty() ? acceptedIds_.end() : acceptedIds_.find(id); stored != acceptedIds_.end()) {
        ack["support_message"] = messages_.at(stored->second);
        ack["dialog"] = dialog();
        send(index, ack);
        return;
    }
    ack["support_message"] = addMessage("user", body);
    // Keeps the position of the message just added. The history only grows at its end, so the
    // position stays valid for later repeats.
    if (!id.empty()) acceptedIds_.emplace(id, messages_.size() - 1);
    // Taken after addMessage() so that the preview shows this message.
    ack["dialog"] = dialog();
    send(index, ack);
    QTimer::singleShot(answerAfter_, timers_.get(), [this, index, locale] {
        // The client may have left during the delay; the reply is then neither sent nor added to
        // the history.
        if (!server_.connection(index).open) return;
        Json answer = Json::object();
        answer["type"] = "message";
        answer["success"] = true;
        answer["support_message"] = addMessage("support", agentAnswer(locale));
        answer["dialog"] = dialog();
        send(index, answer);
    });
}

Json DemoSupportChat::addMessage(const std::string& author, const std::string& body) {
    Json message = Json::object();
    // Numbered from the size before the append, so the first message is "demo-msg-1", with user
    // and support sharing one sequence.
    message["message_id"] = "demo-msg-" + std::to_string(messages_.size() + 1);
    message["ticket_id"] = kTicketId;
    message["author_type"] = author;
    message["body"] = body;
    message["source"] = author == "user" ? "app" : "support";
    message["delivery_state"] = "delivered";
    message["created_at_unix"] = nowUnix();
    messages_.push_back(message);
    return message;
}

// Built anew from the history at each call; with no messages the preview is empty.
Json DemoSupportChat::dialog() const {
    Json d = Json::object();
    d["ticket_id"] = kTicketId;
    d["status"] = "open";
    d["source"] = "app";
    d["last_message_preview"] = messages_.empty() ? std::string() : messages_.back().value("body", std::string());
    d["unread_user_count"] = 0;
    return d;
}

void DemoSupportChat::send(std::size_t index, const Json& frame) {
    if (server_.connection(index).open) server_.sendText(index, QString::fromStdString(frame.dump()));
}

}  // namespace zelvo::testing
