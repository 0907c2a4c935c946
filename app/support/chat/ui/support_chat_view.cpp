/*
 * Shows the chat as a header, a stack of three pages (loading, message list, introduction) and an
 * input with a send button, and reports the user's actions as signals. State comes in through
 * present(), which compares the new model with the one held and rebuilds notices, icons and
 * bubbles only where they differ. bubbles_[i] stands for message i, so the list is updated by
 * difference and unchanged bubbles stay. Bubbles cache their measurements for the layout.
 * Scrolling to the end waits for the layout, and scrollPending_ ensures that only one of its two
 * triggers acts.
 */
#include "app/support/chat/ui/support_chat_view.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/support/support_icons.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr int kOuterMargin = 20;
constexpr int kListSpacing = 10;
constexpr int kIconSize = 22;
constexpr int kSmallProgress = 18;
constexpr int kIntroIcon = 48;
constexpr int kScrollMs = 180;

// The texts stand in the order English, Russian, Chinese, Arabic, here and in the constants below.
constexpr LocalizedText kBack{"Back", "Назад", "返回", "رجوع"};
constexpr LocalizedText kTitle{"Support chat", "Чат поддержки", "支持聊天", "دردشة الدعم"};
constexpr LocalizedText kRefresh{"Refresh chat", "Обновить чат", "刷新聊天", "تحديث الدردشة"};
constexpr LocalizedText kIntroHeading{"Write to support", "Напишите в поддержку", "联系支持", "اكتب للدعم"};
constexpr LocalizedText kIntroText{
    "Describe the issue. The same dialog is available to support admins and your linked Telegram chat.",
    "Опишите проблему. Этот же диалог увидят админы поддержки и ваш привязанный Telegram-чат.",
    "描述问题。支持管理员和已绑定的 Telegram 聊天都会看到同一个对话。",
    "اشرح المشكلة. سيرى مشرفو الدعم ودردشة Telegram المرتبطة نفس الحوار."};
constexpr LocalizedText kNeedsSession{
    "Sign in to your account to chat with support.", "Войдите в аккаунт, чтобы писать в чат поддержки.",
    "请登录您的账户以使用支持聊天。", "سجّل الدخول إلى حسابك للدردشة مع الدعم."};
constexpr LocalizedText kHint{"Message to support", "Сообщение в поддержку", "发送给支持的消息", "رسالة إلى الدعم"};

// Keeps the alpha channel, which style sheets read first: opaque red becomes #ffff0000.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Without this QLabel guesses the format, and a message such as <b>hi</b> would be rendered as
    // markup instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setWordWrap(true);
    return label;
}

QPushButton* roundButton(QWidget* parent, const char* name) {
    const ColorScheme& scheme = appColorScheme();
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setCursor(Qt::PointingHandCursor);
    // The radius is half the fixed size of 40, which makes the hover background a circle.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 20px; background: transparent; }"
                                         " QPushButton:hover { background: %1; }")
                              .arg(css(scheme.surfaceContainerHigh)));
    return button;
}

// The first kMaxShownChars characters of `bytes` (UTF-8), with an ellipsis when there is more: laying
// out more would hold up the window. Cut before decoding: at most four bytes of UTF-8 a character.
QString shownText(const std::string& bytes) {
    constexpr int kMaxChars = SupportChatBubble::kMaxShownChars;
    // With a limit of 10, at most 44 bytes are decoded. Even at three bytes a character that gives
    // 14 UTF-16 units, so a character split by the byte cut lies beyond the ten that are kept.
    const std::size_t decoded = std::min<std::size_t>(bytes.size(), 4 * kMaxChars + 4);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(decoded));
    if (text.size() > kMaxChars || bytes.size() > decoded) {
        qsizetype cut = std::min<qsizetype>(text.size(), kMaxChars);
        // A character outside the basic plane takes two units. When the limit falls between them,
        // the first half goes too, or a broken character would stand before the ellipsis.
        if (cut > 0 && text.at(cut - 1).isHighSurrogate()) --cut;
        text.truncate(cut);
        text += QChar(0x2026);
    }
    return text;
}

// Removes every item of `layout`, deleting its widgets.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() waits for the event loop, so the widget is hidden now; otherwise it
            // could still be painted next to its replacement.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace

// ---- notice and bubble ---------------------------------------------------------------------------

SupportChatNotice::SupportChatNotice(const std::string& text, QWidget* parent) : QFrame(parent) {
    const ColorScheme& scheme = appColorScheme();
    setObjectName("support_chat_notice");
    // The background is tied to the object name and so stays on the frame, while the QLabel rule
    // reaches the labels inside it.
    setStyleSheet(QStringLiteral("QFrame#support_chat_notice { background: %1; border-radius: 12px; }"
                                 " QLabel { color: %2; }")
                      .arg(css(scheme.errorContainer), css(scheme.onErrorContainer)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kSmall);
    auto* icon = new QLabel(this);
    icon->setPixmap(supportIconPixmap(SupportIcon::error, scheme.onErrorContainer, 20));
    icon->setFixedSize(20, 20);
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* label = plainLabel(this, "text");
    // Error texts can be long as well, so they get the same cut as message bodies.
    label->setText(shownText(text));
    row->addWidget(label, 1);
}

namespace {

// heightForWidth(), sizeHint() and resizeEvent() must all use these margins, or the height
// promised to the list would not fit the body as it is placed.
const QMargins kBubbleMargins(14, 10, 14, 10);

}  // namespace

SupportChatBubble::SupportChatBubble(const usermanager::SupportDialogMessageInfo& message, QWidget* parent)
    : QFrame(parent), own_(false) {
    setObjectName("support_chat_bubble");
    setMaximumWidth(kMaxWidth);
    QLabel* body = plainLabel(this, "body");
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setOpenExternalLinks(false);
    // Set before setMessage(), because applying a style sheet can come back through changeEvent()
    // to measure(), which reads body_.
    body_ = body;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The bubble has no layout of its own, so this flag is what makes the list's layout ask for
    // heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMessage(message);
}

void SupportChatBubble::setMessage(const usermanager::SupportDialogMessageInfo& message) {
    const bool own = toLowerAscii(message.author_type()) == "user";
    // styled_ lets the first message through even when its side equals the initial own_; later the
    // style sheet is set again only when the side changes.
    if (!styled_ || own != own_) {
        own_ = own;
        applyStyle();
    }
    const QString text = shownText(message.body());
    // The comparison is between shown texts, so a change beyond the cut costs no new measuring.
    if (body_->text() == text) return;
    body_->setText(text);
    measure();
}

// The body's widest line and its heights are worked out once per text (and font) here: the list asks
// every bubble for them each time it lays out, which a flood of messages makes many times a second.
void SupportChatBubble::measure() {
    widest_ = 0;
    const QFontMetrics metrics = body_->fontMetrics();
    for (const QString& line : body_->text().split('\n')) widest_ = std::max(widest_, metrics.horizontalAdvance(line));
    // Both slots are emptied: -1 stands for no width, and a height kept from the old text or font
    // would otherwise be returned.
    heights_.fill({-1, 0});
    // Tells the list's layout that the size hint has changed; it does not ask again by itself.
    updateGeometry();
}

void SupportChatBubble::applyStyle() {
    const ColorScheme& scheme = appColorScheme();
    setProperty("ownMessage", own_);
    const QColor background = own_ ? scheme.primaryContainer : scheme.surfaceContainerHigh;
    const QColor ink = own_ ? scheme.onPrimaryContainer : scheme.onSurface;
    setStyleSheet(QStringLiteral("QFrame#support_chat_bubble { background: %1; border-radius: 16px; } QLabel { color: %2; }")
                      .arg(css(background), css(ink)));
    styled_ = true;
}

int SupportChatBubble::heightForWidth(int width) const {
    for (const auto& [w, h] : heights_)
        if (w == width) return h;
    // For a width of 300 the text gets 300 - 14 - 14 = 272 pixels, and the result is the body's
    // height there plus 10 + 10. The lower bound of 1 keeps a very narrow bubble from asking for a
    // zero or negative width.
    const int textWidth = std::max(1, width - kBubbleMargins.left() - kBubbleMargins.right());
    const int height = body_->heightForWidth(textWidth) + kBubbleMargins.top() + kBubbleMargins.bottom();
    // The two widths asked last: the one the list gives and the one the bubble would like.
    heights_[1] = heights_[0];
    // The newest width goes in front and the older one moves back, so two alternating widths are
    // both answered from the cache.
    heights_[0] = {width, height};
    return height;
}

// As wide as the longest line of the body needs, at most kMaxWidth; a narrower list makes it narrower
// and the body wraps.
QSize SupportChatBubble::sizeHint() const {
    // A longest line of 100 pixels gives 100 + 14 + 14 + 2 = 130, unless kMaxWidth is smaller.
    const int width = std::min(kMaxWidth, widest_ + kBubbleMargins.left() + kBubbleMargins.right() + 2);
    return {width, heightForWidth(width)};
}

QSize SupportChatBubble::minimumSizeHint() const {
    // One line of text plus the margins; the list may squeeze a bubble down to this, whatever the
    // length of its body.
    return {48, body_->fontMetrics().lineSpacing() + kBubbleMargins.top() + kBubbleMargins.bottom()};
}

void SupportChatBubble::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The body is placed by hand, so it has to follow each change of the bubble's size.
    body_->setGeometry(rect().marginsRemoved(kBubbleMargins));
}

void SupportChatBubble::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // A new font or style changes the line widths and wrapped heights without any change of text,
    // so the cached values are worked out again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) measure();
}

// ---- view ----------------------------------------------------------------------------------------

SupportChatView::SupportChatView(QWidget* parent) : ScreenView(parent) {
    const ColorScheme& scheme = appColorScheme();
    setObjectName("supportChat");
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The content takes all the width up to kContentMaxWidth; beyond that the two empty stretches
    // share the rest, which centres it.
    outer->addStretch(0);
    auto* content = new QWidget(this);
    content->setMaximumWidth(kContentMaxWidth);
    outer->addWidget(content, 1);
    outer->addStretch(0);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kOuterMargin, spacing::kMedium, kOuterMargin, kOuterMargin);
    column->setSpacing(spacing::kMedium);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kSmall);
    back_ = roundButton(content, "support_chat_back");
    header->addWidget(back_);
    title_ = plainLabel(content, "support_chat_title");
    title_->setWordWrap(false);
    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    titleFont.setBold(true);
    title_->setFont(titleFont);
    header->addWidget(title_, 1);
    refresh_ = roundButton(content, "support_chat_refresh");
    auto* refreshLayout = new QHBoxLayout(refresh_);
    refreshLayout->setContentsMargins(0, 0, 0, 0);
    refreshBusy_ = new BusyIndicator(kSmallProgress, refresh_, scheme.primary);
    // The indicator lies on top of the button, and mouse events over it have to reach the button.
    refreshBusy_->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshLayout->addWidget(refreshBusy_, 0, Qt::AlignCenter);
    refreshBusy_->hide();
    header->addWidget(refresh_);
    column->addLayout(header);

    // Body: loading, list or introduction.
    body_ = new QStackedWidget(content);
    loadingPage_ = new QWidget(body_);
    auto* loadingLayout = new QVBoxLayout(loadingPage_);
    auto* loadingBusy = new BusyIndicator(32, loadingPage_, scheme.primary);
    loadingBusy->setObjectName("support_chat_loading");
    loadingLayout->addWidget(loadingBusy, 0, Qt::AlignCenter);
    body_->addWidget(loadingPage_);

    list_ = new QScrollArea(body_);
    list_->setObjectName("support_chat_list");
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    withoutPanGesture(list_);
    listColumn_ = new QWidget(list_);
    listColumn_->setObjectName("support_chat_list_column");
    listLayout_ = new QVBoxLayout(listColumn_);
    listLayout_->setContentsMargins(0, 0, spacing::kSmall, 0);
    listLayout_->setSpacing(kListSpacing);
    listNoticeSlot_ = new QVBoxLayout;
    listNoticeSlot_->setContentsMargins(0, 0, 0, 0);
    // updateList() relies on this order: the notice slot is item 0, the bubbles follow from item
    // 1, and the stretch stays last, taking up the free height below a short list.
    listLayout_->addLayout(listNoticeSlot_);
    listLayout_->addStretch(1);
    list_->setWidget(listColumn_);
    body_->addWidget(list_);

    intro_ = new QWidget(body_);
    intro_->setObjectName("support_chat_intro");
    auto* introLayout = new QVBoxLayout(intro_);
    introLayout->setSpacing(spacing::kMedium);
    introLayout->addStretch(1);
    auto* introIcon = new QLabel(intro_);
    introIcon->setPixmap(supportIconPixmap(SupportIcon::chat, scheme.primary, kIntroIcon));
    introIcon->setFixedSize(kIntroIcon, kIntroIcon);
    introLayout->addWidget(introIcon, 0, Qt::AlignHCenter);
    introHeading_ = plainLabel(intro_, "support_chat_intro_heading");
    introHeading_->setAlignment(Qt::AlignCenter);
    QFont headingFont = introHeading_->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    headingFont.setBold(true);
    introHeading_->setFont(headingFont);
    introLayout->addWidget(introHeading_);
    introText_ = plainLabel(intro_, "support_chat_intro_text");
    introText_->setAlignment(Qt::AlignCenter);
    introText_->setStyleSheet(QStringLiteral("color: %1;").arg(css(scheme.onSurfaceVariant)));
    introLayout->addWidget(introText_);
    introNoticeSlot_ = new QVBoxLayout;
    introLayout->addLayout(introNoticeSlot_);
    introLayout->addStretch(1);
    body_->addWidget(intro_);
    // The introduction is the page shown until the first present() chooses one.
    body_->setCurrentWidget(intro_);
    column->addWidget(body_, 1);

    // Composer.
    auto* composer = new QHBoxLayout;
    composer->setSpacing(spacing::kSmall);
    input_ = new QPlainTextEdit(content);
    input_->setObjectName("support_chat_input");
    input_->setTabChangesFocus(true);
    withoutPanGesture(input_);
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 12px; padding: 4px 8px; }"
                                         " QPlainTextEdit:focus { border-color: %4; }")
                              .arg(css(scheme.surfaceContainerHighest), css(scheme.onSurface),
                                   css(scheme.outlineVariant), css(scheme.primary)));
    composer->addWidget(input_, 1);
    send_ = new QPushButton(content);
    send_->setObjectName("support_chat_send");
    send_->setFixedSize(kSendButtonSize, kSendButtonSize);
    send_->setIconSize(QSize(kIconSize, kIconSize));
    send_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; }"
                                        " QPushButton:disabled { background: %2; }")
                             .arg(css(scheme.primary), css(scheme.surfaceContainerHighest)));
    auto* sendLayout = new QHBoxLayout(send_);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    sendBusy_ = new BusyIndicator(kSmallProgress, send_, scheme.onSurfaceVariant);
    sendBusy_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sendLayout->addWidget(sendBusy_, 0, Qt::AlignCenter);
    sendBusy_->hide();
    composer->addWidget(send_, 0, Qt::AlignBottom);
    column->addLayout(composer);

    scroll_ = new QPropertyAnimation(list_->verticalScrollBar(), "value", this);
    scroll_->setDuration(kScrollMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // These are the control points of the CSS ease-out curve: quick at first, slowing towards the
    // end.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    scroll_->setEasingCurve(easeOut);

    connect(list_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        // The range also changes when the window is resized; without a pending request the list
        // then stays where the user left it.
        if (scrollPending_) runPendingScroll();
    });
    connect(back_, &QPushButton::clicked, this, &SupportChatView::backRequested);
    connect(refresh_, &QPushButton::clicked, this, &SupportChatView::refreshRequested);
    connect(send_, &QPushButton::clicked, this, [this] { emit sendRequested(inputText()); });
    connect(input_->document(), &QTextDocument::contentsChanged, this, [this] { fitInput(); });
    fitInput();
    // Comes last, because retranslate() writes to the widgets created above.
    retranslateNow();
}

QString SupportChatView::inputText() const { return input_->toPlainText(); }

void SupportChatView::clearInput() { input_->clear(); }

// Two lines at least, four at most; a longer text scrolls inside the input.
void SupportChatView::fitInput() {
    const QFontMetrics metrics(input_->font());
    int lines = 0;
    const int width = std::max(1, input_->viewport()->width() - 8);
    for (QTextBlock block = input_->document()->begin(); block.isValid(); block = block.next()) {
        const int w = metrics.horizontalAdvance(block.text());
        lines += std::max(1, (w + width - 1) / width);
    }
    lines = std::clamp(lines, 2, 4);
    // Three rows with a line spacing of 16 give 48 + 8 + 12 = 68 pixels.
    const int height = lines * metrics.lineSpacing() + 2 * 4 + 2 * 6;
    if (input_->height() != height) input_->setFixedHeight(height);
}

void SupportChatView::present(const SupportChatViewModel& model) {
    // This compares the list pointers, not the messages, so a list altered in place would go
    // unnoticed; a change has to arrive as a new list.
    const bool messagesChanged = !hasModel_ || model.messages != model_.messages;
    const bool errorChanged =
        !hasModel_ || model.errorText != model_.errorText || model.needsSession != model_.needsSession;
    const bool busyChanged = !hasModel_ || model.loading != model_.loading || model.sending != model_.sending;
    // Keeps the old list alive after model_ is overwritten, because updateList() needs it for the
    // comparison.
    const SupportChatMessages before = hasModel_ ? model_.messages : nullptr;
    model_ = model;
    hasModel_ = true;

    refresh_->setEnabled(!model.loading);
    refreshBusy_->setVisible(model.loading);
    send_->setEnabled(!model.sending);
    sendBusy_->setVisible(model.sending);
    if (busyChanged) updateIcons();

    // The list's bubbles always stand for the messages held, shown or not.
    if (errorChanged) {
        rebuildListNotice();
        rebuildIntroNotice();
    }
    if (messagesChanged) updateList(before);
    const bool hasMessages = model.messages && !model.messages->empty();
    // The loading page is for an empty chat only. When messages are already held, a refresh leaves
    // them in view and just turns the header's indicator.
    if (model.loading && !hasMessages) {
        body_->setCurrentWidget(loadingPage_);
    } else if (hasMessages) {
        body_->setCurrentWidget(list_);
        scrollToEnd();
    } else {
        body_->setCurrentWidget(intro_);
    }
}

namespace {

bool sameMessage(const usermanager::SupportDialogMessageInfo& a, const usermanager::SupportDialogMessageInfo& b) {
    // Only these fields decide whether a bubble is filled again; a change in any other field of
    // the message leaves it as it is.
    return a.message_id() == b.message_id() && a.author_type() == b.author_type() && a.body() == b.body();
}

}  // namespace

std::string SupportChatView::noticeText() const {
    // A missing session takes precedence over an error text. The wording is picked for the
    // language in force at the time of the call.
    if (model_.needsSession) {
        const AppLocalizations* texts = AppLocalizations::find(this);
        return pick(texts, kNeedsSession, kNeedsSession.en).toStdString();
    }
    return model_.errorText.value_or(std::string());
}

// The list and the introduction each hold their own copy of the notice, so it is visible on
// whichever of the two pages is shown.
void SupportChatView::rebuildListNotice() {
    clearLayout(listNoticeSlot_);
    if (const std::string text = noticeText(); !text.empty())
        listNoticeSlot_->addWidget(new SupportChatNotice(text, listColumn_));
}

// Brings the bubbles in line with the messages, by the change from the list shown before: messages
// let go at the front take their bubbles with them, a message that differs from the one shown at its
// place fills that bubble again, and messages past the end get new bubbles.
void SupportChatView::updateList(const SupportChatMessages& before) {
    static const std::vector<usermanager::SupportDialogMessageInfo> none;
    const auto& now = model_.messages ? *model_.messages : none;
    // The old list is of use only if it matches the bubbles one to one. Otherwise it counts as
    // empty, all bubbles are removed and the list is built afresh.
    const auto& shown = before && before->size() == bubbles_.size() ? *before : none;
    if (shown.size() != bubbles_.size()) removeBubbles(0, bubbles_.size());

    std::size_t dropped = 0;
    // With a b c d shown and c d e arriving, c is found at index 2, so the bubbles of a and b go,
    // c and d stay and e gets a new one. If the new first message is not found, dropped stays 0
    // and the bubbles are refilled in place.
    if (!shown.empty() && !now.empty() && !sameMessage(shown.front(), now.front())) {
        for (std::size_t i = 1; i < shown.size(); ++i) {
            if (sameMessage(shown[i], now.front())) {
                dropped = i;
                break;
            }
        }
    }
    removeBubbles(0, dropped);
    const std::size_t kept = std::min(bubbles_.size(), now.size());
    for (std::size_t i = 0; i < kept; ++i) {
        // After the removal bubbles_[i] belongs to shown[dropped + i], and kept is at most the
        // number of bubbles left, so the index stays within shown.
        if (sameMessage(shown[dropped + i], now[i])) continue;
        SupportChatBubble* bubble = bubbles_[i];
        const bool wasOwn = bubble->isOwn();
        bubble->setMessage(now[i]);
        // The side is stored in the layout, not in the bubble, so a message whose author changed
        // has to be aligned again.
        if (bubble->isOwn() != wasOwn)
            listLayout_->setAlignment(bubble, bubble->isOwn() ? (Qt::AlignRight | Qt::AlignAbsolute) : (Qt::AlignLeft | Qt::AlignAbsolute));
    }
    // Bubbles past the end of a shorter list go here; an empty list removes them all, since kept
    // is then 0.
    removeBubbles(kept, bubbles_.size() - kept);
    for (std::size_t i = bubbles_.size(); i < now.size(); ++i) {
        auto* bubble = new SupportChatBubble(now[i], listColumn_);
        // The user's own messages on the right, support's on the left, in either reading direction.
        const Qt::Alignment side = bubble->isOwn() ? (Qt::AlignRight | Qt::AlignAbsolute) : (Qt::AlignLeft | Qt::AlignAbsolute);
        // After the notice slot and the bubbles, before the closing stretch.
        listLayout_->insertWidget(static_cast<int>(1 + bubbles_.size()), bubble, 0, side);
        // The insert position is computed from bubbles_.size(), so both must grow together: with
        // three bubbles the next one goes to index 4.
        bubbles_.push_back(bubble);
    }
}

void SupportChatView::removeBubbles(std::size_t from, std::size_t count) {
    if (count == 0) return;
    for (std::size_t i = from; i < from + count; ++i) {
        listLayout_->removeWidget(bubbles_[i]);
        // Deleted at once, not by deleteLater(), so no bubble outlives its entry in bubbles_. The
        // entries are erased only after the loop, which keeps the indexes steady during it.
        delete bubbles_[i];
    }
    bubbles_.erase(bubbles_.begin() + static_cast<std::ptrdiff_t>(from), bubbles_.begin() + static_cast<std::ptrdiff_t>(from + count));
}

void SupportChatView::rebuildIntroNotice() {
    clearLayout(introNoticeSlot_);
    if (const std::string text = noticeText(); !text.empty())
        introNoticeSlot_->addWidget(new SupportChatNotice(text, intro_));
}

// After the list has laid out its new items: the scroll bar's range changes then, or, when the
// layout changed nothing, on the next turn of the event loop.
void SupportChatView::scrollToEnd() {
    // Several calls before the layout settles lead to one scroll, because the first trigger to run
    // clears the flag.
    scrollPending_ = true;
    QMetaObject::invokeMethod(this, [this] { runPendingScroll(); }, Qt::QueuedConnection);
}

void SupportChatView::runPendingScroll() {
    if (!scrollPending_) return;
    // Cleared before the checks below, so a request that meets a hidden view or another page is
    // dropped, not kept for later.
    scrollPending_ = false;
    if (!isVisible() || body_->currentWidget() != list_) return;
    QScrollBar* bar = list_->verticalScrollBar();
    if (bar->value() == bar->maximum()) return;
    // An animation still running towards an older end is replaced by one from the present position
    // to the new maximum.
    scroll_->stop();
    scroll_->setStartValue(bar->value());
    scroll_->setEndValue(bar->maximum());
    scroll_->start();
}

// Arrows point the reading way; the busy indicators stand in for the icons while they turn.
void SupportChatView::updateIcons() {
    // Called for a change of the busy flags and for a change of language, so the icons follow both
    // the model and the reading direction.
    const ColorScheme& scheme = appColorScheme();
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    back_->setIcon(supportIcon(SupportIcon::back, scheme.onSurface, kIconSize, mirrored));
    refresh_->setIcon(model_.loading ? QIcon() : supportIcon(SupportIcon::refresh, scheme.onSurfaceVariant, kIconSize));
    send_->setIcon(model_.sending ? QIcon() : supportIcon(SupportIcon::send, scheme.onPrimary, kIconSize, mirrored));
}

void SupportChatView::showEvent(QShowEvent* event) {
    retranslateNow();
    ScreenView::showEvent(event);
}

void SupportChatView::retranslate(const AppLocalizations& texts) {
    updateIcons();
    back_->setToolTip(pick(texts, kBack));
    // The button shows only an icon, so assistive tools get their name for it from here.
    back_->setAccessibleName(back_->toolTip());
    title_->setText(pick(texts, kTitle));
    refresh_->setToolTip(pick(texts, kRefresh));
    refresh_->setAccessibleName(refresh_->toolTip());
    introHeading_->setText(pick(texts, kIntroHeading));
    introText_->setText(pick(texts, kIntroText));
    input_->setPlaceholderText(pick(texts, kHint));
    input_->setAccessibleName(input_->placeholderText());
    // The sign-in notice was worded in the earlier language and has to be built again, while an
    // error text is shown as received and can stay. hasModel_ is false during the constructor's
    // call, when there is no notice yet.
    if (hasModel_ && model_.needsSession) {
        rebuildListNotice();
        rebuildIntroNotice();
    }
}

}  // namespace zelvo
