/*
 * Builds the plans sheet from Qt widgets and keeps it in step with a PlansSheetState. Clicks
 * travel as signals from the cards to the sheet, which starts the state's coroutines; the state's
 * observables answer through subscriptions that redraw the sheet, its busy buttons or the bonus
 * card. The constructors lay out widgets without texts, and the retranslate methods fill them, so
 * a language change rebuilds nothing. Only the plan cards are deleted and made again, when the
 * list differs from the one drawn. showPlansSheet wraps the widget in a modal sheet and waits for
 * its end.
 */
#include "app/billing/plans/ui/plans_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/billing/plans/plan_names.h"
#include "app/billing/plans/plan_offer.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/icon_label_button.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/plain_label.h"
#include "app/shell/ui/sheet_parts.h"
#include "app/shell/ui/shimmer_sweep.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

constexpr int kCardRadius = 20;
constexpr int kIconSize = 18;
constexpr ShimmerSweepStyle kHeaderSweep{std::chrono::milliseconds(2500), 0.2, 20, true};
constexpr ShimmerSweepStyle kButtonSweep{std::chrono::milliseconds(2000), 0.22, 14, true};

// The two accent gradients the cards alternate.
QLinearGradient accentGradient(int position, const QRectF& box) {
    const ColorScheme& scheme = appColorScheme();
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    // Even positions take the primary pair and odd ones the tertiary pair, so neighbouring cards
    // differ: positions 0, 1, 2 give primary, tertiary, primary.
    if (position % 2 == 0) {
        gradient.setColorAt(0, scheme.primary);
        gradient.setColorAt(1, scheme.primaryContainer);
    } else {
        gradient.setColorAt(0, scheme.tertiary);
        gradient.setColorAt(1, scheme.tertiaryContainer);
    }
    return gradient;
}

// A label that draws its one line smaller when it would not fit (the price).
class FittingLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QFont font = this->font();
        const int available = contentsRect().width();
        // Each step takes a tenth off the size until the line fits: a text 200 wide in 150 goes
        // through about 180 and 162 to 146, three steps. The limit of 12 stops at about 28% of the
        // first size (0.9 to the 12th), so a label with almost no width can't loop on; its text
        // may then still be too wide.
        for (int i = 0; i < 12 && QFontMetrics(font).horizontalAdvance(text()) > available; ++i)
            font.setPointSizeF(font.pointSizeF() * 0.9);
        painter.setFont(font);
        painter.setLayoutDirection(layoutDirection());
        painter.setPen(palette().color(foregroundRole()));
        // The price label itself is fixed left to right, so its side is taken from the parent: in
        // a right-to-left card AlignRight becomes the left edge. The painter has the label's own
        // direction, which keeps drawText from mirroring that result once more.
        const Qt::Alignment aligned = QStyle::visualAlignment(parentWidget() ? parentWidget()->layoutDirection()
                                                                             : layoutDirection(),
                                                             alignment());
        painter.drawText(contentsRect(), int(aligned) | Qt::TextSingleLine, text());
    }
    // With no minimum width the layout may make the label narrower than its text. QLabel's own
    // hint would hold it at full width, and the shrinking in paintEvent would never be needed.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
};

// A widget with a light sweep over its whole area, under its children.
class SweptArea : public QWidget {
public:
    // Without animation no sweep is made and the pointer stays null, which resizeEvent checks; the
    // area is then a plain container.
    SweptArea(QWidget* parent, bool animate, ShimmerSweepStyle style) : QWidget(parent) {
        if (!animate) return;
        sweep_ = new ShimmerSweep(this, true, style);
        sweep_->lower();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The sweep is in no layout, so it has to follow the size by hand.
        if (sweep_) sweep_->setGeometry(rect());
    }

private:
    ShimmerSweep* sweep_ = nullptr;
};

QPushButton* filledButton(QWidget* parent, const char* name) {
    auto* button = new IconLabelButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    return button;
}

}  // namespace

// ---- the plan card ---------------------------------------------------------------------------------

PlanCard::PlanCard(SubscriptionPlan plan, int position, bool animate, QWidget* parent)
    : ScreenView(parent), plan_(std::move(plan)), position_(position) {
    setObjectName("plan_card");
    const ColorScheme& scheme = appColorScheme();
    // Child widgets inherit this palette, which gives the labels a text colour that reads on the
    // gradient. The buy button has a light surface of its own and gets its own colours further
    // down.
    QPalette onAccent = palette();
    onAccent.setColor(QPalette::WindowText, scheme.onPrimary);
    setPalette(onAccent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    column->setSpacing(spacing::kSmall);

    auto* top = new QHBoxLayout;
    title_ = new ClampedText(2, this);
    title_->setObjectName("plan_title");
    scaleFont(title_, 1.15, true);
    auto* priceColumn = new QVBoxLayout;
    priceColumn->setSpacing(0);
    price_ = new FittingLabel(this);
    price_->setObjectName("plan_price");
    price_->setTextFormat(Qt::PlainText);
    price_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    scaleFont(price_, typescale::kTitle, true);
    // Keeps the number before the currency sign in a right-to-left language too. FittingLabel
    // therefore asks the card, not itself, on which side to align.
    price_->setLayoutDirection(Qt::LeftToRight);
    price_->setProperty("languageNeutral", true);
    duration_ = plainLabel(this, "plan_duration", false);
    duration_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    priceColumn->addWidget(price_);
    priceColumn->addWidget(duration_);
    // Stretch 3 to 2: of 300 free pixels the title gets about 180 and the price column 120. A
    // longer title is left to ClampedText, a longer price is drawn smaller.
    top->addWidget(title_, 3);
    top->addLayout(priceColumn, 2);
    column->addLayout(top);

    perWeek_ = plainLabel(this, "plan_per_week", false);
    scaleFont(perWeek_, 1.0, true);
    column->addWidget(perWeek_);

    // Exactly two rows, since retranslate writes features_[0] and features_[1]. A third feature
    // needs a change in both places.
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(spacing::kSmall);
        auto* tick = new QLabel(this);
        tick->setPixmap(lineIconPixmap(LineIcon::check, scheme.onPrimary, kIconSize, devicePixelRatioF()));
        tick->setFixedSize(kIconSize, kIconSize);
        auto* text = plainLabel(this, "plan_feature", false);
        text->setWordWrap(true);
        row->addWidget(tick, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
        features_.push_back(text);
    }

    button_ = new QPushButton(this);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFixedHeight(kButtonHeight);
    QPalette buttonPalette = button_->palette();
    buttonPalette.setColor(QPalette::Button, scheme.surface);
    buttonPalette.setColor(QPalette::ButtonText, scheme.onSurface);
    button_->setPalette(buttonPalette);
    scaleFont(button_, 1.0, true);
    // The sweep is a child of the button and lies over it, so it must let the mouse through or it
    // would take the clicks.
    if (animate) {
        auto* holder = new QHBoxLayout(button_);
        holder->setContentsMargins(0, 0, 0, 0);
        auto* swept = new SweptArea(button_, true, kButtonSweep);
        swept->setAttribute(Qt::WA_TransparentForMouseEvents);
        holder->addWidget(swept);
    }
    column->addSpacing(spacing::kSmall);
    column->addWidget(button_);
    // The card only reports the choice, with its own copy of the plan; the sheet decides what
    // happens. The busy check backs up the disabled button.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (!busy_) emit chosen(plan_);
    });
    // Comes last because retranslate writes to the title, the price, both feature rows and the
    // button, which must all exist by then.
    retranslateNow();
}

void PlanCard::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    // The caption and the enabled state both depend on busy_, and retranslate sets them together.
    retranslateNow();
}

QString PlanCard::titleText() const { return title_->text(); }
QString PlanCard::priceText() const { return price_->text(); }
QString PlanCard::durationText() const { return duration_->text(); }
QString PlanCard::perWeekText() const { return perWeek_->text(); }
QStringList PlanCard::featureTexts() const {
    QStringList out;
    for (auto* feature : features_) out << feature->text();
    return out;
}

// Derives all the card's texts from plan_ again on each call, so it serves the first fill, a
// language change and a busy change alike.
void PlanCard::retranslate(const AppLocalizations& texts) {
    const QString title = planDisplayName(texts, plan_);
    title_->setText(title);
    price_->setText(planPriceText(plan_.price));
    duration_->setText(planDurationText(texts, plan_.durationDays));
    perWeek_->setText(perWeekPriceText(texts, plan_.price, plan_.durationDays));
    features_[0]->setText(planAccessFeature(texts, plan_));
    features_[1]->setText(planTrafficSummary(texts, plan_));
    // The object name follows the shown title and so changes with the language: "sub-month" gives
    // "upgrade_buy_1 month" in English. Two plans with the same title, such as "sub-month" and
    // "sub-5g-month", give their buttons the same name.
    button_->setObjectName("upgrade_buy_" + title);
    button_->setEnabled(!busy_);
    button_->setText(busy_ ? pick(texts, {"Processing...", "Обработка...", "处理中...", "جار المعالجة..."})
                           : pick(texts, {"Choose plan", "Выбрать тариф", "选择套餐", "اختيار الباقة"}));
}

void PlanCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF box(rect());
    // The gradient is made anew for the current box, so it runs from corner to corner at any size.
    painter.setBrush(accentGradient(position_, box));
    painter.drawRoundedRect(box, kCardRadius, kCardRadius);
}

// ---- the bonus card -----------------------------------------------------------------------------------

ChannelBonusCard::ChannelBonusCard(QWidget* parent) : ScreenView(parent) {
    setObjectName("plans_bonus");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    column->setSpacing(spacing::kSmall);
    title_ = plainLabel(this, "bonus_title", false);
    scaleFont(title_, 1.15, true);
    body_ = plainLabel(this, "bonus_body", false);
    body_->setWordWrap(true);
    column->addWidget(title_);
    column->addWidget(body_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(spacing::kSmall);
    channel_ = filledButton(this, "plans_bonus_channel");
    claim_ = filledButton(this, "plans_bonus_claim");
    // Starts from the button's own palette, so roles other than these two keep their theme
    // colours.
    QPalette telegram = claim_->palette();
    telegram.setColor(QPalette::Button, kTelegramBlue);
    telegram.setColor(QPalette::ButtonText, kOnTelegramBlue);
    claim_->setPalette(telegram);
    // The indicator is a child of the button outside any layout; redrawClaim shows it and puts it
    // in place.
    claimBusy_ = new BusyIndicator(kIconSize, claim_, kOnTelegramBlue);
    claimBusy_->hide();
    buttons->addWidget(channel_, 1);
    buttons->addWidget(claim_, 1);
    column->addSpacing(spacing::kSmall);
    column->addLayout(buttons);
    // Both clicks are passed on as signals. The card doesn't know whether a claim will link
    // Telegram or ask for the bonus: the state decides that from the opener's values.
    connect(channel_, &QPushButton::clicked, this, &ChannelBonusCard::openChannel);
    connect(claim_, &QPushButton::clicked, this, &ChannelBonusCard::claim);
    retranslateNow();
}

void ChannelBonusCard::setTelegramLinked(bool linked) {
    if (telegramLinked_ == linked) return;
    telegramLinked_ = linked;
    // Linking changes the claim button's caption as well as its icon, so the texts are written
    // again; setClaiming can do with redrawClaim alone.
    retranslateNow();
}

void ChannelBonusCard::setClaiming(bool claiming) {
    if (claiming_ == claiming) return;
    claiming_ = claiming;
    redrawClaim();
}

void ChannelBonusCard::redrawClaim() {
    claim_->setEnabled(!claiming_);
    // While a claim runs the icon is taken away to make room for the turning indicator. Otherwise
    // a tick stands for a linked account and the send icon for one still to link.
    claim_->setIcon(claiming_ ? QIcon()
                              : lineIcon(telegramLinked_ ? LineIcon::check : LineIcon::send, kOnTelegramBlue, kIconSize));
    claimBusy_->setVisible(claiming_);
    // Centres the indicator by the button's present height: 40 high with an 18 pixel indicator
    // gives 11 above and below.
    if (claiming_) claimBusy_->move(spacing::kMedium, (claim_->height() - kIconSize) / 2);
}

void ChannelBonusCard::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, {"3 days free", "3 дня бесплатно", "免费 3 天", "3 أيام مجاناً"}));
    body_->setText(pick(texts, {"Subscribe to Zelvo News, sign in with Telegram, and claim 3 days of test access.",
                                "Подпишитесь на Zelvo News, войдите через Telegram и получите 3 дня пробного доступа.",
                                "订阅 Zelvo News，使用 Telegram 登录并领取 3 天测试访问。",
                                "اشترك في Zelvo News، وسجّل الدخول عبر Telegram، واحصل على 3 أيام من الوصول التجريبي."}));
    channel_->setText(pick(texts, {"Open channel", "Открыть канал", "打开频道", "فتح القناة"}));
    channel_->setIcon(lineIcon(LineIcon::globe, palette().color(QPalette::ButtonText), kIconSize));
    claim_->setText(telegramLinked_ ? pick(texts, {"Get 3 free days", "Получить 3 дня", "领取 3 天", "احصل على 3 أيام"})
                                    : pick(texts, {"Link Telegram", "Привязать Telegram", "绑定 Telegram", "ربط Telegram"}));
    // The claim icon depends on telegramLinked_ too, so it is brought up to date along with the
    // caption.
    redrawClaim();
}

void ChannelBonusCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appColorScheme().outlineVariant, 1));
    painter.setBrush(appColorScheme().surfaceContainerHigh);
    // A one pixel pen is centred on its path, so the box is drawn half a pixel inwards. At a width
    // of 200 the path runs from 0.5 to 199.5 and the border covers 0 to 200; without the inset its
    // outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// ---- the sheet ----------------------------------------------------------------------------------------

PlansSheet::PlansSheet(PlansSheetSource values, PlansSheetActions actions, bool animate, QWidget* parent)
    : ScreenView(parent),
      state_(std::make_unique<PlansSheetState>(std::move(values), std::move(actions))),
      animate_(animate) {
    setObjectName("plans_sheet");
    setMaximumWidth(kMaxWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Made without a parent: the scroll area takes ownership in setWidget below.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(spacing::kLarge, spacing::kSmall, spacing::kLarge, spacing::kLarge);
    column->setSpacing(spacing::kMedium);

    // Header.
    auto* header = new SweptArea(content, animate_, kHeaderSweep);
    header->setObjectName("plans_header");
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, spacing::kSmall);
    headerColumn->setSpacing(spacing::kSmall);
    auto* topRow = new QHBoxLayout;
    close_ = new QToolButton(header);
    close_->setObjectName("plans_close");
    close_->setAutoRaise(true);
    close_->setFixedSize(34, 34);
    close_->setIcon(lineIcon(LineIcon::close, palette().color(QPalette::WindowText), 18));
    topRow->addStretch(1);
    topRow->addWidget(close_);
    headerColumn->addLayout(topRow);
    auto* icon = new QLabel(header);
    icon->setPixmap(lineIconPixmap(LineIcon::globe, appColorScheme().primary, 40, devicePixelRatioF()));
    icon->setFixedSize(40, 40);
    headerColumn->addWidget(icon, 0, Qt::AlignHCenter);
    title_ = plainLabel(header, "plans_title", false);
    title_->setAlignment(Qt::AlignHCenter);
    scaleFont(title_, typescale::kTitle, true);
    subtitle_ = plainLabel(header, "plans_subtitle", false);
    subtitle_->setAlignment(Qt::AlignHCenter);
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    headerColumn->addWidget(title_);
    headerColumn->addWidget(subtitle_);
    column->addWidget(header);

    bonus_ = new ChannelBonusCard(content);
    column->addWidget(bonus_);

    // The loading and missing widgets and the cards share one place in the column. They are made
    // once, and redraw shows at most one of the first two.
    loading_ = new QWidget(content);
    loading_->setObjectName("plans_loading");
    auto* loadingLayout = new QVBoxLayout(loading_);
    loadingLayout->addWidget(new BusyIndicator(28, loading_), 0, Qt::AlignCenter);
    missing_ = plainLabel(content, "plans_missing", false);
    missing_->setAlignment(Qt::AlignHCenter);
    missing_->setWordWrap(true);
    column->addWidget(loading_);
    column->addWidget(missing_);
    // Must be added to the column before any card is made: redrawPlans asks this layout for its
    // parent widget, which it has only through the column.
    cardsLayout_ = new QVBoxLayout;
    cardsLayout_->setSpacing(spacing::kMedium);
    column->addLayout(cardsLayout_);

    footer_ = plainLabel(content, "plans_footer", false);
    footer_->setAlignment(Qt::AlignHCenter);
    footer_->setWordWrap(true);
    footer_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(footer_);
    column->addStretch(1);

    auto* scroll = new FittingScrollArea(this);
    scroll->setObjectName("plans_scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no sideways scrolling the content has to fit the width, which is why the longer labels
    // wrap.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Has to follow setWidget, which turns the content's background filling on. With both fills
    // off, whatever is behind the sheet shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(new DragHandle({42, 4}, this), 0, Qt::AlignHCenter);
    outer->addWidget(scroll, 1);

    connect(close_, &QToolButton::clicked, this, [this] { state_->close(); });
    connect(bonus_, &ChannelBonusCard::openChannel, this, [this] { state_->openNewsChannel(); });
    // A click handler can't await, so spawn runs the coroutine on its own; the name goes with it
    // as a label.
    connect(bonus_, &ChannelBonusCard::claim, this, [this] { spawn(state_->claimBonus(), "PlansSheet.claimBonus"); });
    // New values and a successful claim can change which parts are shown, so both run the full
    // redraw. The two busy flags touch only the buttons they concern.
    subscriptions_.push_back(state_->valuesView().subscribe([this](const auto&) { redraw(); }));
    subscriptions_.push_back(state_->selecting().subscribe([this](bool) { redrawBusy(); }));
    subscriptions_.push_back(state_->claiming().subscribe([this](bool claiming) { bonus_->setClaiming(claiming); }));
    subscriptions_.push_back(state_->bonusClaimed().subscribe([this](bool) { redraw(); }));
    // Draws the values the sheet was opened with, after all the widgets that redraw touches have
    // been made.
    redraw();
    retranslateNow();
}

PlansSheet::~PlansSheet() {
    // The values are shared with the opener and may be published after the sheet has gone. The
    // callbacks hold a bare this, so they are cancelled here, while the state and the child
    // widgets still exist.
    for (auto& subscription : subscriptions_) subscription.cancel();
}

// The cards are looked up in the widget tree and kept in no list, so deleting one is enough to
// forget it.
QList<PlanCard*> PlansSheet::cards() const { return findChildren<PlanCard*>(); }
QString PlansSheet::subtitleText() const { return subtitle_->text(); }

QString PlansSheet::shownArea() const {
    // isHidden reads the widget's own flag. isVisible would also be false while the sheet itself
    // is not on screen yet, and the answer would be wrong before showing.
    if (!loading_->isHidden()) return "loading";
    if (!missing_->isHidden()) return "missing";
    return "plans";
}

QSize PlansSheet::sizeHint() const {
    const QSize hint = ScreenView::sizeHint();
    // Caps the wish only: a short sheet keeps its natural height, and a long one stops at
    // kMaxHeight and scrolls.
    return {std::min(hint.width(), kMaxWidth), std::min(hint.height(), kMaxHeight)};
}

void PlansSheet::redraw() {
    const PlansSheetValues& values = state_->values();
    bonus_->setVisible(state_->bonusShown());
    bonus_->setTelegramLinked(values.telegramLinked);
    const bool empty = values.plans.empty();
    // No plans and loading shows the indicator, no plans and not loading shows the failure text.
    // With plans in hand both are hidden, even during a reload, so the old cards stay up until new
    // ones come.
    loading_->setVisible(empty && values.loading);
    missing_->setVisible(empty && !values.loading);
    redrawPlans();
    // The subtitle depends on whether the bonus card is shown, so it is written again after each
    // change of values.
    retranslateNow();
}

void PlansSheet::redrawPlans() {
    const auto& plans = state_->values().plans;
    // Values that change only the Telegram link or the bonus leave the cards alone, so they are
    // not rebuilt for nothing. The comparison covers the order too: the same plans in another
    // order are drawn again.
    if (plansDrawn_ && plans == drawnPlans_) return;
    plansDrawn_ = true;
    drawnPlans_ = plans;
    // Deleted at once, which also takes each card out of the layout. With deleteLater cards()
    // would go on finding the old ones next to the new. The loop walks a list made by cards(), so
    // deleting inside it is fine.
    for (PlanCard* card : cards()) delete card;
    int position = 0;
    for (const SubscriptionPlan& plan : plans) {
        // Positions start from 0 with each rebuild, so the first card has the primary gradient
        // every time.
        auto* card = new PlanCard(plan, position++, animate_, cardsLayout_->parentWidget());
        // A list may arrive while a choice is running. The new cards take over the busy state
        // here, as the subscription speaks only when the flag changes.
        card->setBusy(state_->selecting().value());
        // choosePlan takes the plan by value, so the coroutine has its own copy and does not
        // depend on the card that sent it.
        connect(card, &PlanCard::chosen, this, [this](const SubscriptionPlan& chosen) {
            spawn(state_->choosePlan(chosen), "PlansSheet.choosePlan");
        });
        cardsLayout_->addWidget(card);
    }
}

void PlansSheet::redrawBusy() {
    for (PlanCard* card : cards()) card->setBusy(state_->selecting().value());
}

void PlansSheet::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, {"Choose a plan", "Выберите подписку", "选择套餐", "اختر باقة"}));
    // The free days are promised only while the card that offers them is shown; after a claim the
    // subtitle turns to the plans alone.
    subtitle_->setText(state_->bonusShown()
                           ? pick(texts, {"Connect without limits and get 3 days free",
                                          "Подключайтесь без ограничений и получите 3 дня бесплатно",
                                          "无限制连接，并免费获得 3 天", "اتصل بلا حدود واحصل على 3 أيام مجاناً"})
                           : pick(texts, {"Choose a plan to continue access", "Выберите тариф для продления доступа",
                                          "选择套餐以继续使用", "اختر باقة لمتابعة الوصول"}));
    missing_->setText(pick(texts, {"Could not load plans. Try again.", "Не получилось загрузить тарифы. Попробуйте ещё раз.",
                                   "无法加载套餐。请重试。", "تعذر تحميل الباقات. حاول مرة أخرى."}));
    // The cards made before the sheet was under the frame.
    bonus_->redrawTexts();
    for (PlanCard* card : cards()) card->redrawTexts();
    footer_->setText(pick(texts, {"DNS leak protection is included with every plan.",
                                  "Защита DNS включена в каждую подписку.", "每个套餐都包含 DNS 泄漏保护。",
                                  "حماية DNS من التسرب مضمّنة في كل باقة."}));
}

// Completes when the modal sheet has ended. The bool result type is not used: what the user did
// reaches the opener through the actions.
QCoro::Task<> showPlansSheet(QWidget* host, PlansSheetSource values, PlansSheetActions actions) {
    auto showing = showModalSheet<bool>(host, [values, actions](SheetController<bool> controller) mutable {
        ModalSheet* modal = controller.sheet();
        PlansSheetActions own = actions;
        // The sheet's close must end the modal as well, so onClose is replaced in a copy of the
        // actions. The modal is dismissed first and then the opener's own handler runs, if there
        // is one. choosePlan closes the sheet by this same way before it hands over the plan.
        own.onClose = [controller, opener = actions.onClose] {
            controller.dismiss();
            if (opener) opener();
        };
        // The controller may have no sheet to give. The widget is then made without a parent, and
        // the rounding of the corners is skipped.
        auto* sheet = new PlansSheet(values, std::move(own), true, modal ? modal->panel() : nullptr);
        if (modal) roundTopCorners(modal->panel(), 24);
        return sheet;
    });
    co_await std::move(showing);
}

}  // namespace zelvo
