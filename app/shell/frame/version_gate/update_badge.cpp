/*
 * Draws a one-row strip of icon, title and button from a held copy of the policy state. Policy
 * changes and language changes both end in render(), which recomputes the title and the button's
 * label from state_ and the current catalogue. The button takes its address when it is made, so a
 * new address means a new button, whereas a new title only needs another render().
 */
#include "app/shell/frame/version_gate/update_badge.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

#include "app/shell/frame/version_gate/update_prompt_texts.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/update/update_button.h"

namespace zelvo {
namespace {

constexpr int kIconPixels = 20;

// Turns a failed catalogue lookup into null, so that render() can go on with the fixed English
// texts instead of throwing.
const AppLocalizations* catalogueOf(const QWidget* view) {
    try {
        return &AppLocalizations::of(view);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

UpdateBadge::UpdateBadge(ClientVersionPolicyState state, ExternalUrlOpener urlOpener, DesktopUpdater updater,
                         QWidget* parent)
    : ScreenView(parent), state_(std::move(state)), urlOpener_(std::move(urlOpener)), updater_(std::move(updater)) {
    setObjectName("updateBadge");
    setAutoFillBackground(true);
    QPalette strip = palette();
    strip.setColor(QPalette::Window, appColorScheme().primaryContainer);
    strip.setColor(QPalette::WindowText, appColorScheme().onPrimaryContainer);
    setPalette(strip);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kLarge, spacing::kSmall, spacing::kLarge, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    auto* icon = new QLabel(this);
    icon->setObjectName("updateBadgeIcon");
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowUp).pixmap(kIconPixels, kIconPixels));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    title_ = new QLabel(this);
    title_->setObjectName("updateBadgeTitle");
    title_->setTextFormat(Qt::PlainText);  // the policy's title comes from the server
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setMaximumHeight(QFontMetrics(bold).lineSpacing() * kTitleMaxLines);
    row->addWidget(title_, 1, Qt::AlignVCenter);
    rebuildButton();
    retranslateNow();
}

void UpdateBadge::setPolicyState(ClientVersionPolicyState state) {
    const bool addressChanged = state.updateUrl() != state_.updateUrl();
    // Stored before rebuildButton(), which reads the address from state_; the comparison above
    // therefore has to be made first.
    state_ = std::move(state);
    if (addressChanged) rebuildButton();
    render();
}

void UpdateBadge::rebuildButton() {
    // On the first call button_ is still null and the delete does nothing. Later the old button
    // leaves the layout as it is destroyed, so the new one added at the end of the row again sits
    // right of the title.
    delete button_;
    UpdateButtonOptions options;
    options.updateUrl = state_.updateUrl();
    options.compact = true;
    options.urlOpener = urlOpener_;
    options.updater = updater_;
    button_ = new UpdateButton(std::move(options), this);
    static_cast<QHBoxLayout*>(layout())->addWidget(button_, 0, Qt::AlignVCenter);
    render();
}

void UpdateBadge::retranslate(const AppLocalizations&) { render(); }

void UpdateBadge::render() {
    const AppLocalizations* texts = catalogueOf(this);
    const QString title = updatePromptTitle(state_, texts);
    // Cut after four lines with an ellipsis.
    const QFontMetrics metrics(title_->font());
    // The floor of 120 keeps the measurement usable while the label is still narrow or not yet
    // laid out.
    const int width = std::max(title_->width(), 120);
    QString shown = title;
    // Measures the wrapped height at this width. With a line spacing of 16 the limit is 64, so a
    // title wrapping to five lines (80) is cut and one of four lines is kept whole.
    if (metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, title).height() >
        metrics.lineSpacing() * kTitleMaxLines)
        shown = metrics.elidedText(title, Qt::ElideRight, width * kTitleMaxLines - metrics.averageCharWidth() * 4);
    title_->setText(shown);
    // The tooltip carries the uncut title, so the elided part can still be read.
    title_->setToolTip(title);
    if (button_) button_->setLabel(badgeUpdateLabel(texts));
}

}  // namespace zelvo
