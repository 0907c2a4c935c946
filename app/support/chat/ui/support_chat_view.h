// The support chat's widgets, fed what the controller holds (SupportChatViewModel):
//
//   header     back button, "Support chat", refresh button ("Refresh chat"; a small progress
//              indicator and disabled while loading)
//   body       loading with no messages: a centred progress indicator; messages: a list with the error
//              notice first, then one bubble per message; otherwise the introduction ("Write to
//              support") and the error notice
//   composer   a two-to-four-line input ("Message to support"; Enter makes a new line) and a 46-pixel
//              send button, disabled with a progress indicator while sending
//
// Content is at most 900 pixels wide, centred. Bubbles are at most 620 wide: the user's own on the
// right in the accent colour, support's on the left on a neutral background; only the body is shown,
// as plain text, its first kMaxShownChars characters at most. The error notice shows the error text cut
// the same way, or, when the chat has no session to open, says in the user's language that it needs a
// signed-in account. After every update that shows the list, it scrolls to its end (180 ms, ease-out).
//
// The list follows the messages by their change: bubbles of messages that stay are kept, a changed
// message's bubble is filled again in place, and only new messages get new bubbles.
//
// Object names for tests: "support_chat_back", "support_chat_refresh", "support_chat_list",
// "support_chat_intro", "support_chat_notice", "support_chat_bubble" (each bubble, property
// "ownMessage"), "support_chat_input", "support_chat_send", "support_chat_loading".
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <QFrame>

#include "app/shell/ui/screen_view.h"
#include "app/support/chat/support_chat_controller.h"

class QLabel;
class QPlainTextEdit;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace zelvo {

class BusyIndicator;

struct SupportChatViewModel {
    bool loading = false;
    bool sending = false;
    std::optional<std::string> errorText;
    SupportChatMessages messages;
    // The error is the missing session: the notice says that the chat needs a signed-in account, in
    // the user's language, instead of errorText.
    bool needsSession = false;
};

// The text (UTF-8) beside an error icon on a tinted background; like a bubble's body, its first
// SupportChatBubble::kMaxShownChars characters at most.
class SupportChatNotice : public QFrame {
public:
    SupportChatNotice(const std::string& text, QWidget* parent = nullptr);
};

class SupportChatBubble : public QFrame {
public:
    static constexpr int kMaxWidth = 620;
    // A longer body is cut there, with an ellipsis: laying out more would hold up the window.
    static constexpr int kMaxShownChars = 4000;
    SupportChatBubble(const usermanager::SupportDialogMessageInfo& message, QWidget* parent = nullptr);
    void setMessage(const usermanager::SupportDialogMessageInfo& message);
    bool isOwn() const { return own_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyStyle();
    void measure();

    bool own_;
    bool styled_ = false;
    QLabel* body_ = nullptr;
    int widest_ = 0;
    mutable std::array<std::pair<int, int>, 2> heights_{{{-1, 0}, {-1, 0}}};  // width to height, the last two asked
};

class SupportChatView : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kContentMaxWidth = 900;
    static constexpr int kSendButtonSize = 46;

    explicit SupportChatView(QWidget* parent = nullptr);

    void present(const SupportChatViewModel& model);
    QString inputText() const;
    void clearInput();
    QPlainTextEdit* input() const { return input_; }

signals:
    void backRequested();
    void refreshRequested();
    void sendRequested(const QString& text);

protected:
    void retranslate(const AppLocalizations& texts) override;
    // A view put under the frame after its last language change draws its texts when shown.
    void showEvent(QShowEvent* event) override;

private:
    void updateIcons();
    void updateList(const SupportChatMessages& before);
    void rebuildListNotice();
    void removeBubbles(std::size_t from, std::size_t count);
    void rebuildIntroNotice();
    // The notice's text; empty for none.
    std::string noticeText() const;
    void scrollToEnd();
    void runPendingScroll();
    void fitInput();

    SupportChatViewModel model_;
    bool hasModel_ = false;
    QPushButton* back_;
    QLabel* title_;
    QPushButton* refresh_;
    BusyIndicator* refreshBusy_;
    QStackedWidget* body_;
    QWidget* loadingPage_;
    QScrollArea* list_;
    QWidget* listColumn_;
    QVBoxLayout* listLayout_;
    QVBoxLayout* listNoticeSlot_;
    std::vector<SupportChatBubble*> bubbles_;  // in list order, after the notice slot
    QWidget* intro_;
    QLabel* introHeading_;
    QLabel* introText_;
    QVBoxLayout* introNoticeSlot_;
    QPlainTextEdit* input_;
    QPushButton* send_;
    BusyIndicator* sendBusy_;
    QPropertyAnimation* scroll_;
    bool scrollPending_ = false;
};

}  // namespace zelvo
