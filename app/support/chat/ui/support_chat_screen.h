// The support chat as a screen: a SupportChatController made for it, bound to a SupportChatView. The
// view follows the controller's latest state: the changes of one turn of the event loop (a burst of
// frames) are shown as one, on the next turn.
// Joining starts when the screen is made; Refresh joins again; Send passes the input and the
// interface's language code to the controller and clears the input only when the server accepted the
// message. Closing the screen disposes the controller (and its connection).
//
// SupportChatPage is the screen as a navigator page: its back button pops it.
#pragma once

#include <memory>

#include "app/support/chat/support_chat_controller.h"
#include "app/support/chat/ui/support_chat_view.h"
#include "engine/async/alive_guard.h"
#include "engine/ui/page.h"

namespace zelvo {

// The chat of the running app: the process-wide API client, the address from the run-time settings,
// the app's scheduler and clock.
SupportChatControllerDependencies defaultSupportChatDependencies();

class SupportChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportChatScreen(SupportChatControllerDependencies dependencies, QWidget* parent = nullptr);
    ~SupportChatScreen() override;

    SupportChatController& controller() { return *controller_; }
    SupportChatView& view() { return *view_; }
    // The send button's work; completes when the controller has its answer.
    QCoro::Task<> sendFromComposer();

signals:
    void closeRequested();

private:
    void scheduleRender();
    void render();

    std::unique_ptr<SupportChatController> controller_;
    SupportChatView* view_;
    bool renderPending_ = false;
    AliveGuard alive_;
};

class SupportChatPage : public Page {
    Q_OBJECT
public:
    explicit SupportChatPage(SupportChatControllerDependencies dependencies, QWidget* parent = nullptr);
    SupportChatScreen& screen() { return *screen_; }
    void close();

private:
    SupportChatScreen* screen_;
};

}  // namespace zelvo
