// The support chat controller against a real websocket server over TLS, with the API client's stored
// session; its time limits run in virtual time.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/support/chat/support_chat_controller.h"
#include "engine/async/virtual_scheduler.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_support_chat.h"
#include "testing/fake_websocket_server.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::kDemoAccessToken;
using testing::spinUntil;

constexpr const char* kPath = "/user-manager/support/chat/ws";

class SupportChatControllerTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        storeTokens(kDemoAccessToken, "refresh", "user-1");
    }

    std::unique_ptr<SupportChatController> makeController(QUrl uri = {}) {
        if (uri.isEmpty()) uri = server.url(kPath);
        return std::make_unique<SupportChatController>(SupportChatControllerDependencies{
            client.get(), std::make_shared<SupportChatEndpoint>(uri), scheduler, scheduler->clock()});
    }

    // Starts `task` and keeps it until the end of the test; true once it has finished.
    template <class T>
    std::shared_ptr<bool> start(QCoro::Task<T> task, std::shared_ptr<T> result = nullptr) {
        auto done = std::make_shared<bool>(false);
        auto runner = [](QCoro::Task<T> t, std::shared_ptr<bool> d, std::shared_ptr<T> r) -> QCoro::Task<> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
            } else {
                T value = co_await std::move(t);
                if (r) *r = value;
            }
            *d = true;
        };
        runners.push_back(runner(std::move(task), done, result));
        return done;
    }

    std::shared_ptr<bool> startSend(SupportChatController& chat, const std::string& text, std::shared_ptr<bool> result) {
        auto done = std::make_shared<bool>(false);
        auto runner = [](QCoro::Task<bool> t, std::shared_ptr<bool> d, std::shared_ptr<bool> r) -> QCoro::Task<> {
            *r = co_await std::move(t);
            *d = true;
        };
        runners.push_back(runner(chat.send(text, "en"), done, std::move(result)));
        return done;
    }

    // Waits for the `n`th text frame (from 1) on connection `index` and returns it parsed.
    ChatJson frameReceived(std::size_t index, int n) {
        EXPECT_TRUE(spinUntil([&] {
            return server.connectionCount() > index && server.connection(index).receivedText.size() >= n;
        }));
        if (server.connectionCount() <= index || server.connection(index).receivedText.size() < n) return {};
        return ChatJson::parse(server.connection(index).receivedText.at(n - 1).toStdString());
    }

    // Joins and answers with `snapshot`.
    void joinWith(SupportChatController& chat, const char* snapshot, std::size_t index = 0) {
        auto joined = start(chat.join());
        frameReceived(index, 1);
        server.sendText(index, snapshot);
        ASSERT_TRUE(spinUntil([&] { return *joined; }));
    }

    std::vector<std::string> bodies(const SupportChatController& chat) {
        std::vector<std::string> out;
        for (const auto& m : *chat.messages()) out.push_back(m.message_id() + ":" + m.body());
        return out;
    }

    testing::FakeWebSocketServer server;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::vector<QCoro::Task<>> runners;
};

TEST_F(SupportChatControllerTest, JoinSendsTheBearerTokenAndShowsTheSnapshot) {
    auto chat = makeController();
    QSignalSpy changes(chat.get(), &SupportChatController::changed);
    auto joined = start(chat->join());
    EXPECT_TRUE(chat->loading());
    const ChatJson join = frameReceived(0, 1);
    EXPECT_EQ(join.dump(), R"({"type":"join","page_size":100,"page":1,"mark_read":true})");
    EXPECT_EQ(server.connection(0).path, kPath);
    EXPECT_EQ(server.connection(0).header("authorization"), QByteArray("Bearer ") + kDemoAccessToken);

    server.sendText(0, R"({"type":"SNAPSHOT","dialog":{"ticket_id":"t-1"},"messages":[
        {"message_id":"m-1","author_type":"user","body":"Hi"},{"body":"no id"},7,
        {"messageId":"m-2","authorType":"support","body":"Hello"}]})");
    ASSERT_TRUE(spinUntil([&] { return *joined; }));
    EXPECT_FALSE(chat->loading());
    EXPECT_FALSE(chat->errorText());
    EXPECT_EQ(bodies(*chat), (std::vector<std::string>{"m-1:Hi", "m-2:Hello"}));
    EXPECT_GE(changes.count(), 2);

    // A successful snapshot whose "messages" is not an array empties the list; other types change nothing.
    const auto before = chat->messages();
    server.sendText(0, R"({"type":"typing","messages":[]})");
    joinWith(*chat, R"({"type":"snapshot","success":"true","messages":{"m":1}})");
    EXPECT_EQ(before->size(), 2u);  // a list handed out never changes
    EXPECT_TRUE(chat->messages()->empty());
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST_F(SupportChatControllerTest, SendIsAcknowledgedByItsIdAndPushedRepliesAreUpserted) {
    auto chat = makeController();
    joinWith(*chat, R"({"type":"snapshot","messages":[{"message_id":"m-1","author_type":"support","body":"Hello"}]})");

    // Nothing goes out for empty text.
    auto emptyResult = std::make_shared<bool>(true);
    auto emptyDone = startSend(*chat, " \n\t ", emptyResult);
    EXPECT_TRUE(*emptyDone);
    EXPECT_FALSE(*emptyResult);

    auto accepted = std::make_shared<bool>(false);
    auto sent = startSend(*chat, "  My VPN drops  ", accepted);
    EXPECT_TRUE(chat->sending());
    // A second send while one runs yields false at once.
    auto second = std::make_shared<bool>(true);
    EXPECT_TRUE(*startSend(*chat, "again", second));
    EXPECT_FALSE(*second);

    const ChatJson message = frameReceived(0, 2);
    EXPECT_EQ(message["type"], "message");
    EXPECT_EQ(message["body"], "My VPN drops");
    EXPECT_EQ(message["locale"], "en");
    const std::string id = message["client_message_id"];
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            scheduler->clock()->now().time_since_epoch()).count();
    EXPECT_EQ(id, "app-" + std::to_string(micros));
    EXPECT_EQ(message.dump().find(R"({"type":"message","body":)"), 0u);

    // A pushed reply (no client message id) completes nothing.
    server.sendText(0, R"({"type":"message","support_message":{"message_id":"m-2","author_type":"support","body":"Typing..."}})");
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->size() == 2; }));
    EXPECT_FALSE(*sent);

    server.sendText(0, QString::fromStdString(R"({"type":"message","success":true,"client_message_id":")" + id +
                                              R"(","support_message":{"message_id":"m-3","author_type":"user","body":"My VPN drops"}})"));
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_TRUE(*accepted);
    EXPECT_FALSE(chat->sending());
    // The same id again replaces the message where it stands.
    server.sendText(0, R"({"type":"message","support_message":{"message_id":"m-2","author_type":"support","body":"We are on it"}})");
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->at(1).body() == "We are on it"; }));
    EXPECT_EQ(bodies(*chat), (std::vector<std::string>{"m-1:Hello", "m-2:We are on it", "m-3:My VPN drops"}));
}

TEST_F(SupportChatControllerTest, ErrorFramesAndFailedFramesSetTheErrorText) {
    auto chat = makeController();
    joinWith(*chat, R"({"type":"snapshot","messages":[{"message_id":"m-1","body":"Hello"}]})");

    // A failed message frame makes its send yield false, with the server's text.
    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "first", accepted);
    std::string id = frameReceived(0, 2)["client_message_id"];
    server.sendText(0, QString::fromStdString(R"({"type":"message","success":false,"message":" ","error_code":"rate_limited","client_message_id":")" + id + "\"}"));
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(chat->errorText(), "rate_limited");

    // An error frame without an id ends the join in flight and leaves a pending send waiting.
    accepted = std::make_shared<bool>(true);
    sent = startSend(*chat, "second", accepted);
    id = frameReceived(0, 3)["client_message_id"];
    auto joined = start(chat->join());
    frameReceived(0, 4);
    server.sendText(0, R"({"type":"error","message":"Ticket is closed"})");
    ASSERT_TRUE(spinUntil([&] { return *joined; }));
    EXPECT_EQ(chat->errorText(), "Ticket is closed");
    EXPECT_FALSE(*sent);
    server.sendText(0, QString::fromStdString(R"({"type":"error","message":"Too long","client_message_id":")" + id + "\"}"));
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_FALSE(*accepted);

    // A failed snapshot keeps the messages.
    joinWith(*chat, R"({"type":"snapshot","success":false,"error_code":"dialog_unavailable","messages":[]})");
    EXPECT_EQ(chat->errorText(), "dialog_unavailable");
    EXPECT_EQ(chat->messages()->size(), 1u);
    EXPECT_TRUE(chat->isConnected());
}

TEST_F(SupportChatControllerTest, UndecodableFramesEndWaitsButKeepTheConnection) {
    auto chat = makeController();
    joinWith(*chat, R"({"type":"snapshot","messages":[]})");
    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "hello", accepted);
    frameReceived(0, 2);
    server.sendBinary(0, QByteArray("{\"type\":\"snapshot\",\"x\":\"\xC3\x28\"}"));
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_FALSE(*accepted);
    ASSERT_TRUE(chat->errorText());
    EXPECT_EQ(*chat->errorText(), "FormatException: a chat frame is not valid UTF-8");
    EXPECT_TRUE(chat->isConnected());

    // A binary frame in good UTF-8 is a frame like any other; text that is not JSON is an error.
    server.sendBinary(0, QByteArray(R"({"type":"message","support_message":{"message_id":"m-9","body":"Привет"}})"));
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->size() == 1; }));
    EXPECT_EQ(chat->messages()->front().body(), "Привет");
    server.sendText(0, "not json");
    ASSERT_TRUE(spinUntil([&] { return chat->errorText() == std::optional<std::string>("FormatException: a chat frame is not JSON"); }));
    EXPECT_TRUE(chat->isConnected());
}

TEST_F(SupportChatControllerTest, HostileFramesAreRefusedAndTheDialogStaysBounded) {
    auto chat = makeController();
    joinWith(*chat, R"({"type":"snapshot","messages":[{"message_id":"m-1","body":"Hello"}]})");
    // An error text nested 100,000 deep is refused before it is read: an error, not a crash.
    server.sendText(0, QString(R"({"type":"error","message":)") + QString(100000, '[') + QString(100000, ']') + "}");
    ASSERT_TRUE(spinUntil([&] { return chat->errorText().has_value(); }));
    EXPECT_EQ(*chat->errorText(), "FormatException: a chat frame is nested too deeply");
    EXPECT_TRUE(chat->isConnected());

    // A snapshot larger than the dialog keeps its newest messages.
    std::string snapshot = R"({"type":"snapshot","messages":[)";
    const std::size_t count = SupportChatController::kMaxMessages + 100;
    for (std::size_t i = 0; i < count; ++i)
        snapshot += (i ? "," : "") + std::string(R"({"message_id":"m-)") + std::to_string(i) + R"(","body":"b"})";
    snapshot += "]}";
    auto joined = start(chat->join());
    frameReceived(0, 2);
    server.sendText(0, QString::fromStdString(snapshot));
    ASSERT_TRUE(spinUntil([&] { return *joined; }));
    ASSERT_EQ(chat->messages()->size(), SupportChatController::kMaxMessages);
    EXPECT_EQ(chat->messages()->front().message_id(), "m-100");
    EXPECT_EQ(chat->messages()->back().message_id(), "m-" + std::to_string(count - 1));
    // A pushed message joins at the end and the oldest goes.
    server.sendText(0, R"({"type":"message","support_message":{"message_id":"m-new","body":"x"}})");
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->back().message_id() == "m-new"; }));
    EXPECT_EQ(chat->messages()->size(), SupportChatController::kMaxMessages);
    EXPECT_EQ(chat->messages()->front().message_id(), "m-101");
    // Bodies count too: large ones let the older ones go, the newest always stays.
    const std::string large(SupportChatController::kMaxDialogBytes / 2 - 1024, 'L');
    for (const char* id : {"big-1", "big-2", "big-3"})
        server.sendText(0, QString::fromStdString(std::string(R"({"type":"message","support_message":{"message_id":")") + id +
                                                  R"(","body":")" + large + R"("}})"));
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->back().message_id() == "big-3"; }));
    EXPECT_EQ(bodies(*chat).size(), 2u);
    EXPECT_EQ(chat->messages()->front().message_id(), "big-2");
    // Every text a message keeps is bounded and counts: a long author type, ticket or source is cut,
    // and what is left of it still takes its share of the dialog.
    const std::string wide(SupportChatController::kMaxDialogBytes / 2 - 64, 'W');
    const std::string longField(64 * 1024, 'u');
    for (const char* id : {"wide-1", "wide-2"})
        server.sendText(0, QString::fromStdString(std::string(R"({"type":"message","support_message":{"message_id":")") + id +
                                                  R"(","author_type":")" + longField + R"(","ticket_id":")" + longField +
                                                  R"(","source":")" + longField + R"(","body":")" + wide + R"("}})"));
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->back().message_id() == "wide-2"; }));
    ASSERT_EQ(bodies(*chat), (std::vector<std::string>{"wide-2:" + wide}));
    for (const std::string& field : {chat->messages()->back().author_type(), chat->messages()->back().ticket_id(),
                                     chat->messages()->back().source()})
        EXPECT_EQ(field, longField.substr(0, kMaxChatFieldBytes));

    // A message larger than any frame is refused by the socket as it comes: the connection ends.
    server.sendText(0, QString(static_cast<qsizetype>(kMaxChatFrameBytes) + 1, 'x'));
    ASSERT_TRUE(spinUntil([&] { return !chat->isConnected(); }));
    EXPECT_EQ(server.connection(0).closeCode, QWebSocketProtocol::CloseCodeTooMuchData);
    EXPECT_EQ(chat->messages()->size(), 1u);
}

// A message over the limit is refused as it arrives and the connection ends: the user sees that the
// connection failed, the waits end, and the next join connects again.
TEST_F(SupportChatControllerTest, ARefusedFrameIsAConnectionFailureAndTheNextJoinReconnects) {
    auto chat = makeController();
    joinWith(*chat, R"({"type":"snapshot","messages":[{"message_id":"m-1","body":"Hello"}]})");
    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "hello", accepted);
    frameReceived(0, 2);
    server.sendText(0, QString(static_cast<qsizetype>(kMaxChatFrameBytes) + 1, 'x'));
    ASSERT_TRUE(spinUntil([&] { return *sent && !chat->isConnected(); }));
    EXPECT_FALSE(*accepted);
    // The socket's own words, as for any failure of the connection ("Maximum framesize exceeded." or
    // "Received message is too big.", by how the server cut the message into frames).
    ASSERT_TRUE(chat->errorText());
    EXPECT_EQ(chat->errorText()->rfind("WebSocketChannelException: ", 0), 0u) << *chat->errorText();
    EXPECT_GT(chat->errorText()->size(), std::string("WebSocketChannelException: ").size());
    EXPECT_EQ(chat->messages()->size(), 1u);

    joinWith(*chat, R"({"type":"snapshot","messages":[{"message_id":"m-1","body":"Hello"},{"message_id":"m-2","body":"Again"}]})", 1);
    EXPECT_TRUE(chat->isConnected());
    EXPECT_FALSE(chat->errorText());
    EXPECT_EQ(chat->messages()->size(), 2u);
}

TEST_F(SupportChatControllerTest, TheServerClosingEndsWaitsAndTheNextJoinReconnects) {
    auto chat = makeController();
    joinWith(*chat, R"({"type":"snapshot","messages":[{"message_id":"m-1","body":"Hello"}]})");
    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "hello", accepted);
    frameReceived(0, 2);
    server.close(0);
    ASSERT_TRUE(spinUntil([&] { return *sent && !chat->isConnected(); }));
    EXPECT_FALSE(*accepted);
    EXPECT_FALSE(chat->errorText());  // a closed connection leaves no error text
    EXPECT_EQ(chat->messages()->size(), 1u);

    joinWith(*chat, R"({"type":"snapshot","messages":[]})", 1);
    EXPECT_EQ(server.connectionCount(), 2u);
    EXPECT_TRUE(chat->isConnected());
    EXPECT_EQ(server.connection(1).header("authorization"), QByteArray("Bearer ") + kDemoAccessToken);
}

TEST_F(SupportChatControllerTest, TimeLimitsRunOutInVirtualTime) {
    auto chat = makeController();
    auto joined = start(chat->join());
    frameReceived(0, 1);
    scheduler->advance(std::chrono::seconds(11));
    testing::drainEvents();
    EXPECT_FALSE(*joined);
    scheduler->advance(std::chrono::seconds(1));
    ASSERT_TRUE(spinUntil([&] { return *joined; }));
    EXPECT_EQ(chat->errorText(), "support chat did not respond");
    EXPECT_TRUE(chat->isConnected());  // the connection stays open

    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "hello", accepted);
    const std::string id = frameReceived(0, 2)["client_message_id"];
    scheduler->advance(std::chrono::seconds(15));
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(chat->errorText(), "support chat did not acknowledge the message");
    EXPECT_FALSE(chat->sending());

    // A late answer for the expired id completes nothing, but its message is still added.
    server.sendText(0, QString::fromStdString(R"({"type":"message","client_message_id":")" + id +
                                              R"(","support_message":{"message_id":"m-1","author_type":"user","body":"hello"}})"));
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->size() == 1; }));
    EXPECT_FALSE(chat->errorText());
}

// A backend that was only slow delivers a message whose send timed out: sending the same text again
// carries the same client message id, and the demo server answers it with the stored message instead
// of storing a second one. Another text gets an id of its own.
TEST_F(SupportChatControllerTest, SendingAgainAfterATimeOutRepeatsTheIdAndTheServerDropsTheRepeat) {
    testing::DemoSupportChat demo{server, std::chrono::hours(1)};  // the agent stays silent
    // The backend holds the first message frame back until the test lets it through.
    std::vector<std::pair<std::size_t, QString>> held;
    auto deliver = server.onText;
    server.onText = [&held](std::size_t index, const QString& text) { held.emplace_back(index, text); };
    auto chat = makeController();

    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, " hello ", accepted);
    const std::string first = frameReceived(0, 1)["client_message_id"];
    scheduler->advance(std::chrono::seconds(15));
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    ASSERT_FALSE(*accepted);
    ASSERT_EQ(chat->errorText(), "support chat did not acknowledge the message");
    // It arrives after all.
    server.onText = deliver;
    for (const auto& [index, text] : held) deliver(index, text);
    ASSERT_TRUE(spinUntil([&] { return chat->messages()->size() == 1; }));

    sent = startSend(*chat, "hello", accepted);
    const ChatJson again = frameReceived(0, 2);
    EXPECT_EQ(again["client_message_id"], first);
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_TRUE(*accepted);
    EXPECT_EQ(demo.messages().size(), 1u);
    EXPECT_EQ(chat->messages()->size(), 1u);

    sent = startSend(*chat, "hello", accepted);
    EXPECT_NE(frameReceived(0, 3)["client_message_id"], first);  // answered: a new message now
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_EQ(demo.messages().size(), 2u);
    EXPECT_EQ(chat->messages()->size(), 2u);
}

TEST_F(SupportChatControllerTest, AJoinAndASendShareOneConnectionAttempt) {
    auto chat = makeController();
    auto joined = start(chat->join());
    auto accepted = std::make_shared<bool>(false);
    auto sent = startSend(*chat, "hello", accepted);
    frameReceived(0, 2);
    ASSERT_TRUE(spinUntil([&] { return server.connectionCount() >= 1; }));
    testing::drainEvents();
    EXPECT_EQ(server.connectionCount(), 1u);
    // A second join while the first runs waits for it and ends with it.
    auto joinedAgain = start(chat->join());
    server.sendText(0, R"({"type":"snapshot","messages":[]})");
    ASSERT_TRUE(spinUntil([&] { return *joined && *joinedAgain; }));
    EXPECT_EQ(server.connection(0).receivedText.size(), 2);
}

TEST_F(SupportChatControllerTest, NoSessionAndPlainAddressesOpenNothing) {
    testing::runTask(client->clearTokens());
    auto chat = makeController();
    auto joined = start(chat->join());
    ASSERT_TRUE(spinUntil([&] { return *joined; }));
    // The screen says it in the user's language; the description stays for the record.
    EXPECT_TRUE(chat->needsSession());
    EXPECT_EQ(chat->errorText(), "Bad state: support chat requires an active session");
    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "hello", accepted);
    ASSERT_TRUE(spinUntil([&] { return *sent; }));
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(server.connectionCount(), 0u);

    // The token never travels in the clear: ws is refused unless it stays on this machine.
    EXPECT_FALSE(isAllowedSupportChatUri(QUrl("ws://api.zelvo.app/user-manager/support/chat/ws")));
    EXPECT_FALSE(isAllowedSupportChatUri(QUrl("https://api.zelvo.app/user-manager/support/chat/ws")));
    EXPECT_TRUE(isAllowedSupportChatUri(QUrl("wss://api.zelvo.app/user-manager/support/chat/ws")));
    EXPECT_TRUE(isAllowedSupportChatUri(QUrl("ws://127.0.0.1:8080/x")));
    EXPECT_TRUE(isAllowedSupportChatUri(QUrl("ws://[::1]:8080/x")));
    storeTokens(kDemoAccessToken, "refresh", "user-1");
    auto plain = makeController(QUrl("ws://example.org/user-manager/support/chat/ws"));
    auto plainJoined = start(plain->join());
    ASSERT_TRUE(spinUntil([&] { return *plainJoined; }));
    EXPECT_EQ(plain->errorText(), "Bad state: support chat needs a wss address");
    EXPECT_FALSE(plain->needsSession());
    // Signed in since: the next join connects, and the error goes with the session's.
    server.onText = [this](std::size_t index, const QString&) { server.sendText(index, R"({"type":"snapshot","messages":[]})"); };
    auto joinedAgain = start(chat->join());
    ASSERT_TRUE(spinUntil([&] { return *joinedAgain; }));
    EXPECT_TRUE(chat->isConnected());
    EXPECT_FALSE(chat->needsSession());
    EXPECT_FALSE(chat->errorText());
}

TEST_F(SupportChatControllerTest, TheAddressComesFromTheApiHostUnlessASettingNamesOne) {
    EXPECT_EQ(supportChatUri("", "api.zelvo.app").toString(), "wss://api.zelvo.app/user-manager/support/chat/ws");
    EXPECT_EQ(supportChatUri("  wss://chat.zelvo.app:8443/ws ", "api.zelvo.app").toString(), "wss://chat.zelvo.app:8443/ws");
    RuntimeSettings settings(supportChatSettingDefinitions());
    EXPECT_THROW(settings.set("support_chat_url", "ws://chat.zelvo.app/ws"), FormatError);
    settings.set("support_chat_url", "ws://127.0.0.1:9000/ws");
    EXPECT_EQ(settings.value("support_chat_url"), "ws://127.0.0.1:9000/ws");
}

TEST_F(SupportChatControllerTest, DisposeEndsWaitsClosesTheSocketAndStopsNotifying) {
    auto chat = makeController();
    auto joined = start(chat->join());
    frameReceived(0, 1);
    auto accepted = std::make_shared<bool>(true);
    auto sent = startSend(*chat, "hello", accepted);
    frameReceived(0, 2);
    QSignalSpy changes(chat.get(), &SupportChatController::changed);
    chat->dispose();
    ASSERT_TRUE(spinUntil([&] { return *joined && *sent && !server.connection(0).open; }));
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(server.connection(0).closeCode, QWebSocketProtocol::CloseCodeNormal);
}

}  // namespace
}  // namespace zelvo
