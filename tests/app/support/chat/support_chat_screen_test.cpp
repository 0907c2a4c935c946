// The support chat screen against the demo backend's chat: a newcomer joins, writes, and gets the
// acknowledgement and the demo agent's answer; clicks go through the real widgets.
#include <gtest/gtest.h>

#include <QChildEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/support/chat/ui/support_chat_screen.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/ui/text_direction.h"
#include "testing/backend/demo_backend_data.h"
#include "testing/backend/demo_support_chat.h"
#include "testing/fake_websocket_server.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::spinUntil;

class SupportChatScreenTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        new QVBoxLayout(window.get());
        window->resize(900, 700);
    }
    void TearDown() override {
        window.reset();
        ApiFixture::TearDown();
    }

    SupportChatScreen* open(AppLanguage language = AppLanguage::en) {
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        auto* screen = new SupportChatScreen(
            SupportChatControllerDependencies{client.get(),
                                              std::make_shared<SupportChatEndpoint>(server.url(testing::DemoSupportChat::kPath)),
                                              scheduler, scheduler->clock()},
            window.get());
        window->layout()->addWidget(screen);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return screen;
    }

    template <class W>
    W* find(SupportChatScreen* screen, const char* name) {
        return screen->findChild<W*>(name);
    }
    std::vector<SupportChatBubble*> bubbles(SupportChatScreen* screen) {
        std::vector<SupportChatBubble*> out;
        for (auto* bubble : screen->findChildren<SupportChatBubble*>("support_chat_bubble"))
            if (bubble->isVisibleTo(screen)) out.push_back(bubble);
        return out;
    }

    testing::FakeWebSocketServer server;
    testing::DemoSupportChat chat{server, std::chrono::milliseconds(0)};
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    std::unique_ptr<QWidget> window;
};

TEST_F(SupportChatScreenTest, ANewcomerWritesAndTheDemoAgentAnswers) {
    storeTokens(testing::kDemoAccessToken, "refresh", "user-1");
    SupportChatScreen* screen = open();
    ASSERT_TRUE(spinUntil([&] { return !screen->controller().loading(); }));
    auto* body = screen->findChild<QStackedWidget*>();
    EXPECT_EQ(body->currentWidget()->objectName(), "support_chat_intro");
    EXPECT_EQ(find<QLabel>(screen, "support_chat_intro_heading")->text(), "Write to support");

    // An empty message sends nothing and keeps the input.
    auto* input = find<QPlainTextEdit>(screen, "support_chat_input");
    auto* send = find<QPushButton>(screen, "support_chat_send");
    input->setPlainText("   ");
    QTest::mouseClick(send, Qt::LeftButton);
    testing::drainEvents();
    EXPECT_EQ(server.connection(0).receivedText.size(), 1);
    EXPECT_EQ(input->toPlainText(), "   ");

    input->setPlainText("<b>My VPN</b>\ndrops");
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return bubbles(screen).size() == 2; }));
    EXPECT_TRUE(input->toPlainText().isEmpty());
    EXPECT_EQ(body->currentWidget()->objectName(), "support_chat_list");
    const auto shown = bubbles(screen);
    EXPECT_TRUE(shown[0]->isOwn());
    EXPECT_FALSE(shown[1]->isOwn());
    auto* ownText = shown[0]->findChild<QLabel*>("body");
    EXPECT_EQ(ownText->text(), "<b>My VPN</b>\ndrops");  // shown as written, never as markup
    EXPECT_EQ(ownText->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown[1]->findChild<QLabel*>("body")->text().toStdString(), testing::DemoSupportChat::agentAnswer("en"));
    EXPECT_LE(shown[0]->width(), SupportChatBubble::kMaxWidth);
    // The user's message sits on the right, support's on the left.
    EXPECT_GT(shown[0]->mapTo(window.get(), QPoint(0, 0)).x(), shown[1]->mapTo(window.get(), QPoint(0, 0)).x());

    // Refresh joins again and gets the same dialog from the server.
    QTest::mouseClick(find<QPushButton>(screen, "support_chat_refresh"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return server.connection(0).receivedText.size() == 3 && !screen->controller().loading(); }));
    testing::drainEvents();
    EXPECT_EQ(bubbles(screen).size(), 2u);
    EXPECT_EQ(chat.messages().size(), 2u);
}

TEST_F(SupportChatScreenTest, TheListFollowsMessagesByTheirChangeAndAFloodStaysBounded) {
    storeTokens(testing::kDemoAccessToken, "refresh", "user-1");
    SupportChatScreen* screen = open();
    ASSERT_TRUE(spinUntil([&] { return !screen->controller().loading() && screen->controller().isConnected(); }));
    auto push = [&](const std::string& id, const std::string& body, const char* author = "support") {
        server.sendText(0, QString::fromStdString(R"({"type":"message","support_message":{"message_id":")" + id +
                                                  R"(","author_type":")" + author + R"(","body":")" + body + R"("}})"));
    };
    push("m-1", "one");
    push("m-2", "two");
    ASSERT_TRUE(spinUntil([&] { return bubbles(screen).size() == 2; }));
    const QPointer<SupportChatBubble> first = bubbles(screen)[0], second = bubbles(screen)[1];

    // A new message adds one bubble; a replaced one is filled again where it stands; the others stay.
    push("m-3", "three");
    push("m-2", "two, edited", "user");
    ASSERT_TRUE(spinUntil([&] { return bubbles(screen).size() == 3 && second && second->isOwn(); }));
    testing::drainEvents();
    EXPECT_EQ(bubbles(screen)[0], first.data());
    EXPECT_EQ(bubbles(screen)[1], second.data());
    EXPECT_EQ(second->findChild<QLabel*>("body")->text(), "two, edited");

    // A flood: the dialog keeps its newest messages, and the bubbles of those that stay are the same.
    const std::size_t flood = SupportChatController::kMaxMessages + 50;
    for (std::size_t i = 0; i < flood; ++i) push("f-" + std::to_string(i), "flood " + std::to_string(i));
    ASSERT_TRUE(spinUntil([&] { return screen->controller().messages()->back().message_id() == "f-" + std::to_string(flood - 1); }));
    testing::drainEvents();
    const auto shown = bubbles(screen);
    ASSERT_EQ(shown.size(), SupportChatController::kMaxMessages);
    // The bubble of a message that went is gone, or shows a message that stays.
    if (first) EXPECT_EQ(first.data(), shown.front());
    EXPECT_EQ(shown.front()->findChild<QLabel*>("body")->text(), "flood 50");
    // Nothing is left behind of the bubbles that went, shown or not.
    EXPECT_EQ(static_cast<std::size_t>(screen->findChildren<QWidget*>("support_chat_bubble").size()), SupportChatController::kMaxMessages);

    // A very long message lays out its beginning only.
    push("long", std::string(1 << 20, 'w'));
    ASSERT_TRUE(spinUntil([&] { return screen->controller().messages()->back().message_id() == "long"; }));
    testing::drainEvents();
    const QString longText = bubbles(screen).back()->findChild<QLabel*>("body")->text();
    EXPECT_EQ(longText.size(), SupportChatBubble::kMaxShownChars + 1);
    EXPECT_TRUE(longText.endsWith(QChar(0x2026)));
}

TEST_F(SupportChatScreenTest, AnUnknownTokenShowsTheServersErrorAsANotice) {
    storeTokens("not-the-demo-token", "refresh", "user-1");
    SupportChatScreen* screen = open(AppLanguage::ar);
    ASSERT_TRUE(spinUntil([&] { return !screen->controller().loading() && !screen->controller().isConnected(); }));
    auto* notice = screen->findChild<SupportChatNotice*>("support_chat_notice");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->findChild<QLabel*>("text")->text(), "Sign in again to reach support.");
    EXPECT_EQ(find<QLabel>(screen, "support_chat_title")->text(), "دردشة الدعم");
    EXPECT_EQ(screen->layoutDirection(), Qt::RightToLeft);
}

// Counts the widgets put into the list (bubbles, and a notice when there is an error), shown or not.
class WidgetCounter : public QObject {
public:
    explicit WidgetCounter(QObject* list) { list->installEventFilter(this); }
    std::size_t made = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) ++made;
        return false;
    }
};

// A burst of frames is shown as the dialog it leaves: the frames that arrive in one turn change the
// view once, so the bubbles of messages let go within that turn are never made. (One bubble a frame
// when each frame changes the view; the burst is large enough to come in turns of more frames than
// the dialog holds.)
TEST_F(SupportChatScreenTest, ABurstOfFramesChangesTheViewOnce) {
    storeTokens(testing::kDemoAccessToken, "refresh", "user-1");
    SupportChatScreen* screen = open();
    ASSERT_TRUE(spinUntil([&] { return !screen->controller().loading() && screen->controller().isConnected(); }));
    WidgetCounter counter(screen->findChild<QWidget*>("support_chat_list_column"));
    const std::size_t burst = 6 * SupportChatController::kMaxMessages;
    for (std::size_t i = 0; i < burst; ++i)
        server.sendText(0, QString::fromStdString(R"({"type":"message","support_message":{"message_id":"b-)" + std::to_string(i) +
                                                  R"(","body":"burst )" + std::to_string(i) + R"("}})"));
    const std::string last = "b-" + std::to_string(burst - 1);
    ASSERT_TRUE(spinUntil([&] {
        const auto messages = screen->controller().messages();
        return !messages->empty() && messages->back().message_id() == last;
    }));
    testing::drainEvents();
    const auto shown = bubbles(screen);
    ASSERT_EQ(shown.size(), SupportChatController::kMaxMessages);
    EXPECT_EQ(shown.back()->findChild<QLabel*>("body")->text().toStdString(), "burst " + std::to_string(burst - 1));
    EXPECT_LT(counter.made, burst);
}

// Without a session the chat says, in the user's language, that it needs a signed-in account.
TEST_F(SupportChatScreenTest, ASignedOutChatSaysSoInTheUsersLanguage) {
    const struct {
        AppLanguage language;
        const char* notice;
    } cases[] = {
        {AppLanguage::en, "Sign in to your account to chat with support."},
        {AppLanguage::ru, "Войдите в аккаунт, чтобы писать в чат поддержки."},
        {AppLanguage::zh, "请登录您的账户以使用支持聊天。"},
        {AppLanguage::ar, "سجّل الدخول إلى حسابك للدردشة مع الدعم."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(languageCode(c.language));
        SupportChatScreen* screen = open(c.language);
        SupportChatNotice* notice = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            for (auto* shown : screen->findChildren<SupportChatNotice*>("support_chat_notice"))
                if (shown->isVisible()) notice = shown;
            return !screen->controller().loading() && notice;
        }));
        EXPECT_EQ(notice->findChild<QLabel*>("text")->text().toStdString(), c.notice);
        EXPECT_TRUE(find<QWidget>(screen, "support_chat_intro")->isVisible());
        delete screen;
    }
    EXPECT_EQ(server.connectionCount(), 0u);
}

// A long error from the server shows its beginning, as a long message does.
TEST_F(SupportChatScreenTest, ALongErrorShowsItsBeginning) {
    storeTokens(testing::kDemoAccessToken, "refresh", "user-1");
    SupportChatScreen* screen = open();
    ASSERT_TRUE(spinUntil([&] { return !screen->controller().loading() && screen->controller().isConnected(); }));
    server.sendText(0, QString::fromStdString(R"({"type":"error","message":")" + std::string(1 << 20, 'e') + R"("})"));
    SupportChatNotice* notice = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        notice = screen->findChild<SupportChatNotice*>("support_chat_notice");
        return notice != nullptr;
    }));
    const QString text = notice->findChild<QLabel*>("text")->text();
    EXPECT_EQ(text.size(), SupportChatBubble::kMaxShownChars + 1);
    EXPECT_EQ(text.toStdString(), (QString(SupportChatBubble::kMaxShownChars, 'e') + QChar(0x2026)).toStdString());
}

TEST_F(SupportChatScreenTest, ClosingTheScreenClosesTheConnection) {
    storeTokens(testing::kDemoAccessToken, "refresh", "user-1");
    SupportChatScreen* screen = open();
    ASSERT_TRUE(spinUntil([&] { return !screen->controller().loading() && screen->controller().isConnected(); }));
    bool closeAsked = false;
    QObject::connect(screen, &SupportChatScreen::closeRequested, [&] { closeAsked = true; });
    QTest::mouseClick(find<QPushButton>(screen, "support_chat_back"), Qt::LeftButton);
    EXPECT_TRUE(closeAsked);
    delete screen;
    ASSERT_TRUE(spinUntil([&] { return !server.connection(0).open; }));
}

}  // namespace
}  // namespace zelvo
