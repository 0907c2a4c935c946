/*
 * Binds one chat controller to one chat view. Actions on the view start controller coroutines or
 * ask for the screen to be closed, and each change of the controller leads to a render that hands
 * the view a complete model. renderPending_ folds the changes of one event loop turn into one
 * render. The page passes the screen's close request on to the navigator.
 */
#include "app/support/chat/ui/support_chat_screen.h"

#include <QVBoxLayout>

#include "app/api/session/api_client.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/core/app_context.h"
#include "engine/async/spawn.h"
#include "engine/ui/navigator.h"

namespace zelvo {

SupportChatControllerDependencies defaultSupportChatDependencies() {
    AppContext& context = AppContext::current();
    return SupportChatControllerDependencies{&ApiClient::instance(),
                                             std::make_shared<SupportChatEndpoint>(supportChatUri(context.settings)),
                                             context.scheduler, context.clock};
}

SupportChatScreen::SupportChatScreen(SupportChatControllerDependencies dependencies, QWidget* parent)
    : QWidget(parent), controller_(std::make_unique<SupportChatController>(std::move(dependencies))) {
    setObjectName("supportChatScreen");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SupportChatView(this);
    layout->addWidget(view_);
    connect(controller_.get(), &SupportChatController::changed, this, [this] { scheduleRender(); });
    connect(view_, &SupportChatView::backRequested, this, &SupportChatScreen::closeRequested);
    connect(view_, &SupportChatView::refreshRequested, this, [this] {
        spawn(controller_->join(), "SupportChatScreen.join");
    });
    connect(view_, &SupportChatView::sendRequested, this, [this] {
        spawn(sendFromComposer(), "SupportChatScreen.send");
    });
    // Gives the view its first model directly, before join() starts to change the controller.
    render();
    spawn(controller_->join(), "SupportChatScreen.join");
}

// Runs while view_ still exists, since child widgets are deleted later, in the QWidget destructor.
SupportChatScreen::~SupportChatScreen() { controller_->dispose(); }

QCoro::Task<> SupportChatScreen::sendFromComposer() {
    // Taken before the wait: the screen may be destroyed meanwhile, and no member may be touched
    // afterwards until the token is checked.
    const auto alive = alive_.token();
    const std::string locale = AppLocalizations::of(this).localeName();
    auto sending = controller_->send(view_->inputText().toStdString(), locale);
    const bool accepted = co_await std::move(sending);
    if (!alive) co_return;
    if (accepted) view_->clearInput();
}

// Every frame that arrives in one turn of the event loop changes the controller; the view is brought
// to its latest state once, on the next turn, so that a flood of frames costs one update a turn.
void SupportChatScreen::scheduleRender() {
    if (renderPending_) return;
    renderPending_ = true;
    // With this as the context, Qt drops the queued call if the screen is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before render(), so that a change made during it queues another render.
        renderPending_ = false;
        render();
    }, Qt::QueuedConnection);
}

void SupportChatScreen::render() {
    view_->present({controller_->loading(), controller_->sending(), controller_->errorText(), controller_->messages(),
                    controller_->needsSession()});
}

SupportChatPage::SupportChatPage(SupportChatControllerDependencies dependencies, QWidget* parent) : Page(parent) {
    setObjectName("supportChatPage");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new SupportChatScreen(std::move(dependencies), this);
    layout->addWidget(screen_);
    connect(screen_, &SupportChatScreen::closeRequested, this, [this] { close(); });
}

void SupportChatPage::close() {
    leaveNavigator();
}

}  // namespace zelvo
