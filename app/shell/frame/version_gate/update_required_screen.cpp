/*
 * Builds a centred column of icon, title, text, update button and a row of flat actions, and keeps
 * it in step with the policy and the session. Policy publications, account status changes and
 * language changes all lead to render(), which rewrites every text and decides which actions are
 * visible. Support, diagnostics and logout run as spawned tasks that can outlive the screen, so
 * code resuming after a wait checks an alive token before it touches the screen.
 */
#include "app/shell/frame/version_gate/update_required_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/account/store/account_store.h"
#include "app/shell/frame/version_gate/update_prompt_texts.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/update/update_button.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/logger.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr int kTileSize = 72;
constexpr int kTileIcon = 36;
constexpr int kTileRadius = 20;

// Gives null when no catalogue can be found for the view; the prompt text functions then answer in
// fixed English.
const AppLocalizations* catalogueOf(const QWidget* view) {
    try {
        return &AppLocalizations::of(view);
    } catch (...) {
        return nullptr;
    }
}

// The rounded tile with the update icon.
class IconTile : public QWidget {
public:
    explicit IconTile(QWidget* parent) : QWidget(parent) {
        setObjectName("updateRequiredIcon");
        setFixedSize(kTileSize, kTileSize);
    }

protected:
    // Colours and icon are looked up on each paint. The icon is centred by halving what is left of
    // the tile: (72 - 36) / 2 = 18 pixels on each side.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appColorScheme().primaryContainer);
        painter.drawRoundedRect(rect(), kTileRadius, kTileRadius);
        const QPixmap icon = style()->standardIcon(QStyle::SP_ArrowUp).pixmap(kTileIcon, kTileIcon);
        painter.drawPixmap((width() - kTileIcon) / 2, (height() - kTileIcon) / 2, icon);
    }
};

// Makes a button that looks like a link: flat, with the primary colour as its text. The caption
// stays empty until render() sets it.
QPushButton* textAction(const char* name, QWidget* parent) {
    auto* action = new QPushButton(parent);
    action->setObjectName(name);
    action->setFlat(true);
    action->setCursor(Qt::PointingHandCursor);
    QPalette link = action->palette();
    link.setColor(QPalette::ButtonText, appColorScheme().primary);
    action->setPalette(link);
    return action;
}

}  // namespace

UpdateRequiredScreen::UpdateRequiredScreen(ClientVersionPolicyState state,
                                           UpdateRequiredScreenDependencies dependencies, QWidget* parent)
    : ScreenView(parent), state_(std::move(state)), dependencies_(std::move(dependencies)) {
    setObjectName("updateRequiredScreen");
    applyAppTheme(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge);
    outer->addStretch(1);
    content_ = new QWidget(this);
    content_->setObjectName("updateRequiredContent");
    content_->setMaximumWidth(kMaxContentWidth);
    // As wide as the window allows up to the maximum, centred by stretches.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // The factor of 100 against 1 and 1 gives the content nearly all the width until it reaches
    // its maximum of 430. In a wider window the remainder goes to the two equal stretches, which
    // keeps the column centred.
    centred->addWidget(content_, 100);
    centred->addStretch(1);
    outer->addLayout(centred);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing::kLarge);
    column->addWidget(new IconTile(content_), 0, Qt::AlignHCenter);
    title_ = new QLabel(content_);
    title_->setObjectName("updateRequiredTitle");
    title_->setTextFormat(Qt::PlainText);  // server texts are shown as received
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    QFont large = title_->font();
    large.setPointSizeF(large.pointSizeF() * typescale::kTitle);
    large.setBold(true);
    title_->setFont(large);
    column->addWidget(title_);
    text_ = new QLabel(content_);
    text_->setObjectName("updateRequiredText");
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignCenter);
    QPalette muted = text_->palette();
    muted.setColor(QPalette::WindowText, appColorScheme().onSurfaceVariant);
    text_->setPalette(muted);
    column->addWidget(text_);
    // Runs before the three actions exist. Their pointers are still null, so the rebuild skips its
    // own render(), which would dereference them.
    rebuildUpdateButton();

    auto* actions = new QHBoxLayout;
    actions->setSpacing(spacing::kSmall);
    actions->addStretch(1);
    support_ = textAction("updateRequiredSupport", content_);
    diagnostics_ = textAction("updateRequiredDiagnostics", content_);
    logOut_ = textAction("updateRequiredLogOut", content_);
    for (QPushButton* action : {support_, diagnostics_, logOut_}) actions->addWidget(action);
    actions->addStretch(1);
    column->addLayout(actions);

    connect(support_, &QPushButton::clicked, this, [this] {
        const std::string address = state_.supportUrl();
        // render() hides the action when there is no address, but the opener may be an empty
        // std::function, and calling that would throw.
        if (address.empty() || !dependencies_.urlOpener) return;
        // Its answer is not needed: a refused or failed opening changes nothing here.
        spawn(settle(dependencies_.urlOpener(address)), "UpdateRequiredScreen.support");
    });
    connect(diagnostics_, &QPushButton::clicked, this,
            [this] { spawn(sendDiagnostics(), "UpdateRequiredScreen.sendDiagnostics"); });
    connect(logOut_, &QPushButton::clicked, this, [this] {
        // The screen stays; once the session is gone the action goes.
        spawn(
            [this, alive = alive_.token()]() -> QCoro::Task<> {
                auto leaving = dependencies_.accountStore.logout();
                co_await std::move(leaving);
                // The screen may be destroyed while logout() is pending, so this is touched only
                // if the token still holds. If logout() throws, this line is not reached.
                if (alive) render();
            },
            "UpdateRequiredScreen.logOut");
    });
    // Log out is shown only while a session exists, so each status change renders again. This also
    // covers a session that begins or ends by some way other than the button here.
    statusSubscription_ = dependencies_.accountStore.status().subscribe(alive_.guard([this](AuthGateStatus) { render(); }));
    render();
    retranslateNow();
}

// Stops status callbacks before the members they would render are destroyed.
UpdateRequiredScreen::~UpdateRequiredScreen() { statusSubscription_.cancel(); }

void UpdateRequiredScreen::setPolicyState(ClientVersionPolicyState state) {
    // Compared before state_ is overwritten. An unchanged address keeps the existing button, and
    // with it whatever that button is doing.
    const bool addressChanged = state.updateUrl() != state_.updateUrl();
    state_ = std::move(state);
    if (addressChanged) rebuildUpdateButton();
    render();
}

void UpdateRequiredScreen::rebuildUpdateButton() {
    auto* column = static_cast<QVBoxLayout*>(content_->layout());
    int index = 3;  // after the tile, the title and the text
    if (updateButton_) {
        // The position has to be read before the delete, because a destroyed widget drops out of
        // the layout and could no longer be found. Inserting at the same index keeps the button
        // between the text and the actions.
        index = column->indexOf(updateButton_);
        delete updateButton_;
    }
    UpdateButtonOptions options;
    options.updateUrl = state_.updateUrl();
    options.urlOpener = dependencies_.urlOpener;
    options.updater = dependencies_.updater;
    updateButton_ = new UpdateButton(std::move(options), content_);
    column->insertWidget(index, updateButton_);
    // support_ serves as the sign that the constructor has got past the first rebuild. On later
    // calls the new button still needs its label, which render() sets.
    if (support_) render();  // the constructor renders once everything is built
}

QCoro::Task<> UpdateRequiredScreen::sendDiagnostics() {
    // Taken before the first suspension; after it, this may already be gone.
    const auto alive = alive_.token();
    const AppLocalizations* texts = catalogueOf(this);
    QWidget* host = window();
    // The snack bar belongs to the window, not to this screen, so the window is tracked
    // separately. The QPointer turns null if the window is destroyed during the upload.
    QPointer<QWidget> hostAlive = host;
    // Stays false when no uploader was supplied, so the user then gets the failure message rather
    // than no answer.
    bool sent = false;
    if (dependencies_.uploadDiagnostics) {
        // settle() turns a thrown error into an outcome, so a failed upload is logged and still
        // reaches the snack bar below.
        auto uploading = settle(dependencies_.uploadDiagnostics());
        const auto outcome = co_await std::move(uploading);
        sent = outcome.ok();
        if (!sent) Log::failure("UpdateRequiredScreen", "⚠️ Diagnostics upload failed:", outcome.error());
    }
    // Both have to be alive: the gate can remove this screen while its window stays open, and then
    // no message is shown.
    if (!alive || !hostAlive) co_return;
    SnackBar::showOn(hostAlive, sent ? diagnosticsSentText(texts) : diagnosticsFailedText(texts));
}

void UpdateRequiredScreen::retranslate(const AppLocalizations&) { render(); }

void UpdateRequiredScreen::render() {
    const AppLocalizations* texts = catalogueOf(this);
    title_->setText(updatePromptTitle(state_, texts));
    text_->setText(updatePromptText(state_, texts));
    // updateButton_ is null-checked here, but the three actions below are not, so render() must
    // not run before the constructor has created them.
    if (updateButton_) updateButton_->setLabel(screenUpdateLabel(texts));
    support_->setText(supportLabel(texts));
    diagnostics_->setText(sendDiagnosticsLabel(texts));
    logOut_->setText(logOutLabel(texts));
    support_->setVisible(!state_.supportUrl().empty());
    // Read afresh from the store each time, so nothing about the session is cached in the screen.
    logOut_->setVisible(dependencies_.accountStore.hasSession());
}

}  // namespace zelvo
