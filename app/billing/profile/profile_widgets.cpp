#include "app/billing/profile/profile_widgets.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/billing/payment_sheet/payment_sheet_texts.h"
#include "app/billing/profile/profile_billing_presentation.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/line_icons.h"
#include "app/support/settings/settings_widgets.h"

namespace zelvo {
namespace {

constexpr int kIconSize = 18;
constexpr int kTileSize = 40;
constexpr int kBoxRadius = 12;
constexpr int kButtonHeight = 40;
constexpr int kBusySize = 20;

QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

QLabel* plainLabel(QWidget* parent, const char* name, bool wrap = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

void styleFont(QWidget* widget, double factor, bool bold) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    widget->setFont(font);
}

void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A muted secondary text.
void mute(QLabel* label) { setTextColour(label, appColorScheme().onSurfaceVariant); }

// A label whose text may hold no letter of the language (an amount, "10 GB") starts on the reading
// side all the same: its own text would otherwise pull it to the left in a right-to-left layout.
void alignToReadingStart(QLabel* label, Qt::LayoutDirection direction) {
    label->setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                        Qt::AlignVCenter);
}

QLabel* iconLabel(QWidget* parent, int size) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void drawIcon(ProfileIcon icon, QPainter& p) {
    switch (icon) {
    case ProfileIcon::wallet:
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 3, 3);
        p.drawLine(QPointF(6, 6), QPointF(16, 3));
        p.drawLine(QPointF(16, 3), QPointF(17, 6));
        p.drawRoundedRect(QRectF(14, 11, 7, 5), 2, 2);
        break;
    case ProfileIcon::tag: {
        QPainterPath tag;
        tag.moveTo(3, 3);
        tag.lineTo(12, 3);
        tag.lineTo(21, 12);
        tag.lineTo(12, 21);
        tag.lineTo(3, 12);
        tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QPointF(8, 8), 1.2, 1.2);
        break;
    }
    case ProfileIcon::coin:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(10, 7), QPointF(10, 17));
        p.drawArc(QRectF(7, 7, 7, 5), 90 * 16, -180 * 16);
        p.drawLine(QPointF(10, 7), QPointF(10.5, 7));
        p.drawLine(QPointF(8, 14.5), QPointF(14, 14.5));
        break;
    case ProfileIcon::calendar:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        break;
    case ProfileIcon::renew:
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 280 * 16);
        p.drawLine(QPointF(19, 3), QPointF(19, 8));
        p.drawLine(QPointF(19, 8), QPointF(14, 8));
        break;
    case ProfileIcon::bolt: {
        QPainterPath bolt;
        bolt.moveTo(13, 2);
        bolt.lineTo(4, 14);
        bolt.lineTo(12, 14);
        bolt.lineTo(11, 22);
        bolt.lineTo(20, 10);
        bolt.lineTo(12, 10);
        bolt.closeSubpath();
        p.drawPath(bolt);
        break;
    }
    case ProfileIcon::users:
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
        p.drawEllipse(QPointF(17, 9), 2.5, 2.5);
        p.drawArc(QRectF(14, 15, 8, 9), 0, 110 * 16);
        break;
    case ProfileIcon::link:
        p.drawRoundedRect(QRectF(2, 8, 11, 8), 4, 4);
        p.drawRoundedRect(QRectF(11, 8, 11, 8), 4, 4);
        break;
    case ProfileIcon::gift:
        p.drawRect(QRectF(4, 10, 16, 11));
        p.drawRect(QRectF(3, 7, 18, 3));
        p.drawLine(QPointF(12, 7), QPointF(12, 21));
        p.drawArc(QRectF(7, 3, 5, 5), 0, 270 * 16);
        p.drawArc(QRectF(12, 3, 5, 5), -90 * 16, 270 * 16);
        break;
    case ProfileIcon::copy:
        p.drawRoundedRect(QRectF(8, 8, 13, 13), 2, 2);
        p.drawLine(QPointF(4, 16), QPointF(4, 5));
        p.drawArc(QRectF(4, 3, 4, 4), 90 * 16, 90 * 16);
        p.drawLine(QPointF(6, 3), QPointF(16, 3));
        break;
    case ProfileIcon::info:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 11), QPointF(12, 17));
        p.drawPoint(QPointF(12, 7.5));
        break;
    }
}

// The raised rounded box the small tiles and notes of the profile sit in.
void paintSurfaceBox(QWidget* box) {
    QPainter painter(box);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appColorScheme().surfaceContainerHigh);
    painter.drawRoundedRect(QRectF(box->rect()), kBoxRadius, kBoxRadius);
}

}  // namespace

QPixmap profileIconPixmap(ProfileIcon icon, const QColor& colour, int size, qreal devicePixelRatio) {
    return paintLineIconPixmap([icon](QPainter& p) { drawIcon(icon, p); }, colour, size, devicePixelRatio);
}

QColor profileActiveGreen() { return kCreditGreen; }
QColor profileInactiveOrange() { return homecolours::kLatencySlow; }

QPushButton* profileButton(QWidget* parent, const char* name, bool filled) {
    const ColorScheme& scheme = appColorScheme();
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(kButtonHeight);
    const QColor background = filled ? scheme.primary : QColor(Qt::transparent);
    const QColor ink = filled ? scheme.onPrimary : scheme.onSurface;
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                       " padding: 0 16px; font-weight: bold; }"
                       " QPushButton:hover { border-color: %4; }"
                       " QPushButton:disabled { background: %5; color: %6; border-color: %5; }")
            .arg(css(background), css(ink), css(filled ? background : scheme.outline), css(scheme.primary),
                 css(scheme.surfaceContainerHigh), css(scheme.outline)));
    return button;
}

// ---- InfoRow ----------------------------------------------------------------------------------------

InfoRow::InfoRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, spacing::kSmall, 0, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    icon_ = iconLabel(this, kIconSize);
    label_ = plainLabel(this, "info_label");
    mute(label_);
    value_ = plainLabel(this, "info_value");
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = value_->font();
    bold.setBold(true);
    value_->setFont(bold);
    row->addWidget(icon_);
    row->addWidget(label_, 0);
    row->addStretch(1);
    row->addWidget(value_, 0);
}

void InfoRow::present(const InfoRowValues& values) {
    const bool iconChanged = values.icon != values_.icon || icon_->pixmap().isNull();
    values_ = values;
    if (iconChanged)
        icon_->setPixmap(profileIconPixmap(values.icon, appColorScheme().onSurfaceVariant, kIconSize, devicePixelRatioF()));
    label_->setText(values.label);
    value_->setText(values.value);
    value_->setProperty("languageNeutral", values.valueLeftToRight);
    if (values.valueLeftToRight) value_->setLayoutDirection(Qt::LeftToRight);
    else value_->unsetLayoutDirection();
    QMargins margins = layout()->contentsMargins();
    margins.setBottom(spacing::kSmall + (values.trailingGap ? spacing::kSmall : 0) + (values.bottomDivider ? 1 : 0));
    layout()->setContentsMargins(margins);
    update();
}

void InfoRow::paintEvent(QPaintEvent*) {
    if (!values_.bottomDivider) return;
    QPainter painter(this);
    painter.setPen(QPen(appColorScheme().outlineVariant, 1));
    const qreal y = height() - 0.5 - (values_.trailingGap ? spacing::kSmall : 0);
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

// ---- SettingSwitchRow --------------------------------------------------------------------------------

SettingSwitchRow::SettingSwitchRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, spacing::kSmall, 0, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    icon_ = iconLabel(this, kIconSize + 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(this, "switch_title", true);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    state_ = plainLabel(this, "switch_state", true);
    mute(state_);
    texts->addWidget(title_);
    texts->addWidget(state_);
    switch_ = new SettingsSwitch(this);
    switch_->setObjectName("switch");
    busy_ = new BusyIndicator(kBusySize, this, appColorScheme().primary);
    busy_->setObjectName("switch_busy");
    busy_->hide();
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    row->addWidget(busy_, 0, Qt::AlignVCenter);
    // The switch shows what it is given; a click asks for the other value and leaves the showing to
    // the next present.
    connect(switch_, &SettingsSwitch::clicked, this, [this] {
        const bool requested = !values_.value;
        switch_->setChecked(values_.value);
        if (values_.onChanged && !values_.busy) values_.onChanged(requested);
    });
}

void SettingSwitchRow::present(SettingSwitchValues values) {
    values_ = std::move(values);
    const ColorScheme& scheme = appColorScheme();
    icon_->setPixmap(profileIconPixmap(values_.icon, values_.value ? profileActiveGreen() : scheme.onSurfaceVariant,
                                       kIconSize + 4, devicePixelRatioF()));
    title_->setText(values_.title);
    state_->setText(!values_.known ? values_.loadingText : values_.value ? values_.onText : values_.offText);
    switch_->setChecked(values_.value);
    switch_->setEnabled(static_cast<bool>(values_.onChanged));
    switch_->setAccessibleName(values_.title);
    switch_->setVisible(!values_.busy);
    busy_->setVisible(values_.busy);
}

// ---- SubscriptionStatusChip ---------------------------------------------------------------------------

SubscriptionStatusChip::SubscriptionStatusChip(QWidget* parent) : QWidget(parent) {
    setObjectName("profile_subscription_chip");
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    small.setBold(true);
    setFont(small);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SubscriptionStatusChip::present(bool active, const QString& activeText, const QString& inactiveText) {
    const QString text = active ? activeText : inactiveText;
    if (active == active_ && text == text_) return;
    active_ = active;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize SubscriptionStatusChip::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_) + 2 * spacing::kMedium, fontMetrics().height() + spacing::kSmall};
}

void SubscriptionStatusChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = active_ ? profileActiveGreen() : profileInactiveOrange();
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(colour, 0.18));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

// ---- TrafficStat ----------------------------------------------------------------------------------------

TrafficStat::TrafficStat(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kMedium, spacing::kSmall);
    column->setSpacing(2);
    label_ = plainLabel(this, "traffic_stat_label");
    mute(label_);
    value_ = plainLabel(this, "traffic_stat_value");
    styleFont(value_, 1.15, true);
    column->addWidget(label_);
    column->addWidget(value_);
}

void TrafficStat::present(const QString& label, const QString& value) {
    label_->setText(label);
    value_->setText(value);
    alignToReadingStart(label_, layoutDirection());
    alignToReadingStart(value_, layoutDirection());
}

void TrafficStat::paintEvent(QPaintEvent*) { paintSurfaceBox(this); }

// ---- NoteBox --------------------------------------------------------------------------------------------

NoteBox::NoteBox(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kSmall);
    auto* icon = iconLabel(this, kIconSize);
    icon->setPixmap(profileIconPixmap(ProfileIcon::info, appColorScheme().onSurfaceVariant, kIconSize, devicePixelRatioF()));
    text_ = plainLabel(this, "note_text", true);
    mute(text_);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
}

void NoteBox::setText(const QString& text) { text_->setText(text); }

void NoteBox::paintEvent(QPaintEvent*) { paintSurfaceBox(this); }

// ---- BalanceCard ----------------------------------------------------------------------------------------

BalanceCard::BalanceCard(QWidget* parent) : QWidget(parent) {
    setObjectName("profile_balance_card");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing::kMedium);
    auto* top = new QHBoxLayout;
    top->setSpacing(spacing::kMedium);
    auto* tile = new QLabel(this);
    tile->setFixedSize(kTileSize, kTileSize);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(profileIconPixmap(ProfileIcon::wallet, appColorScheme().primary, 22, devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                            .arg(css(faded(appColorScheme().primary, 0.16))));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(this, "profile_balance_title");
    mute(title_);
    balance_ = plainLabel(this, "profile_balance_value");
    styleFont(balance_, typescale::kTitle, true);
    // An amount reads left to right in every language.
    balance_->setLayoutDirection(Qt::LeftToRight);
    balance_->setProperty("languageNeutral", true);
    texts->addWidget(title_);
    texts->addWidget(balance_);
    top->addWidget(tile, 0, Qt::AlignVCenter);
    top->addLayout(texts, 1);
    column->addLayout(top);
    buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons_->setSpacing(spacing::kSmall);
    history_ = profileButton(this, "profile_balance_history_button", false);
    topUp_ = profileButton(this, "profile_top_up_button", true);
    buttons_->addWidget(history_, 1);
    buttons_->addWidget(topUp_, 1);
    column->addLayout(buttons_);
    connect(history_, &QPushButton::clicked, this, [this] {
        if (values_.onHistory) values_.onHistory();
    });
    connect(topUp_, &QPushButton::clicked, this, [this] {
        if (values_.onTopUp) values_.onTopUp();
    });
}

void BalanceCard::present(BalanceCardValues values) {
    values_ = std::move(values);
    title_->setText(values_.title);
    balance_->setText(values_.balanceText);
    alignToReadingStart(balance_, layoutDirection());
    history_->setText(values_.historyLabel);
    topUp_->setText(values_.topUpLabel);
}

bool BalanceCard::buttonsInOneRow() const { return buttons_->direction() == QBoxLayout::LeftToRight; }

void BalanceCard::arrangeButtons() {
    const auto direction = width() >= kOneRowWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (buttons_->direction() != direction) buttons_->setDirection(direction);
}

void BalanceCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeButtons();
}

// ---- TrafficPackageRow ------------------------------------------------------------------------------

TrafficPackageRow::TrafficPackageRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new ClampedText(2, this);
    title_->setObjectName("traffic_package_title");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    detail_ = plainLabel(this, "traffic_package_detail", true);
    mute(detail_);
    texts->addWidget(title_);
    texts->addWidget(detail_);
    price_ = plainLabel(this, "traffic_package_price");
    styleFont(price_, 1.1, true);
    buy_ = profileButton(this, "traffic_package_buy", true);
    row->addLayout(texts, 1);
    row->addWidget(price_, 0, Qt::AlignVCenter);
    row->addWidget(buy_, 0, Qt::AlignVCenter);
    connect(buy_, &QPushButton::clicked, this, [this] {
        if (values_.onBuy && values_.package.purchaseEnabled) values_.onBuy(values_.package);
    });
}

void TrafficPackageRow::present(TrafficPackageRowValues values) {
    values_ = std::move(values);
    setObjectName(QString::fromStdString("traffic_package_" + values_.package.packageId));
    // A title of figures and Latin letters ("10 GB") reads left to right inside Arabic text too.
    title_->setText(values_.title.isRightToLeft() ? values_.title : QChar(0x2066) + values_.title + QChar(0x2069));
    detail_->setText(values_.detail);
    alignToReadingStart(detail_, layoutDirection());
    price_->setText(values_.priceText);
    buy_->setText(values_.buyLabel);
    buy_->setEnabled(values_.package.purchaseEnabled);
}

void TrafficPackageRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appColorScheme().outlineVariant, 1));
    painter.setBrush(appColorScheme().surfaceContainer);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}

// ---- TrafficBar ---------------------------------------------------------------------------------------

TrafficBar::TrafficBar(QWidget* parent) : QWidget(parent) {
    setObjectName("profile_traffic_bar");
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TrafficBar::present(double fraction, const QColor& accent) {
    fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (fraction == fraction_ && accent == accent_) return;
    fraction_ = fraction;
    accent_ = accent;
    update();
}

void TrafficBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    painter.setBrush(appColorScheme().surfaceContainerHighest);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const qreal filled = width() * fraction_;
    if (filled <= 0) return;
    const qreal start = layoutDirection() == Qt::RightToLeft ? width() - filled : 0;
    painter.setBrush(accent_);
    painter.drawRoundedRect(QRectF(start, 0, filled, height()), radius, radius);
}

// ---- TrafficSection -------------------------------------------------------------------------------------

TrafficSection::TrafficSection(QWidget* parent) : ScreenView(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing::kMedium);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(spacing::kMedium);
    tile_ = new QWidget(this);
    tile_->setFixedSize(kTileSize, kTileSize);
    tile_->setAttribute(Qt::WA_StyledBackground, true);
    auto* tileLayout = new QVBoxLayout(tile_);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileIcon_ = iconLabel(tile_, 22);
    tileLayout->addWidget(tileIcon_, 0, Qt::AlignCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(this, "profile_traffic_title", true);
    styleFont(title_, 1.1, true);
    state_ = plainLabel(this, "profile_traffic_state", true);
    QFont bold = state_->font();
    bold.setBold(true);
    state_->setFont(bold);
    texts->addWidget(title_);
    texts->addWidget(state_);
    heading->addWidget(tile_, 0, Qt::AlignVCenter);
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    bar_ = new TrafficBar(this);
    column->addWidget(bar_);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(spacing::kSmall);
    available_ = new TrafficStat(this);
    available_->setObjectName("profile_traffic_available");
    available_->value()->setObjectName("profile_traffic_available_value");
    used_ = new TrafficStat(this);
    used_->setObjectName("profile_traffic_used");
    used_->value()->setObjectName("profile_traffic_used_value");
    stats->addWidget(available_, 1);
    stats->addWidget(used_, 1);
    column->addLayout(stats);

    note_ = new NoteBox(this);
    note_->setObjectName("profile_traffic_note");
    column->addWidget(note_);

    autoTopUp_ = new SettingSwitchRow(this);
    autoTopUp_->setObjectName("profile_traffic_auto_topup");
    autoTopUp_->toggle()->setObjectName("profile_traffic_auto_topup_switch");
    column->addWidget(autoTopUp_);

    packagesTitle_ = plainLabel(this, "profile_traffic_packages_title", true);
    styleFont(packagesTitle_, 1.0, true);
    column->addWidget(packagesTitle_);
    packages_ = new QVBoxLayout;
    packages_->setSpacing(spacing::kSmall);
    column->addLayout(packages_);
}

void TrafficSection::present(TrafficSectionValues values) {
    values_ = std::move(values);
    retranslateNow();
}

void TrafficSection::retranslate(const AppLocalizations& texts) {
    const TrafficPlanState& plan = values_.plan;
    const QColor accent = trafficAccentOf(trafficLevelOf(plan));
    tile_->setStyleSheet(QStringLiteral("QWidget { background: %1; border-radius: 10px; }").arg(css(faded(accent, 0.18))));
    tileIcon_->setPixmap(profileIconPixmap(ProfileIcon::bolt, accent, 22, devicePixelRatioF()));
    title_->setText(pick(texts, {"Zelvo 5G traffic", "Трафик Zelvo 5G", "Zelvo 5G 流量", "حركة Zelvo 5G"}));
    state_->setText(trafficStateLine(plan, texts));
    alignToReadingStart(state_, layoutDirection());
    setTextColour(state_, accent);
    bar_->present(trafficUsageFraction(plan), accent);
    available_->present(pick(texts, {"Available", "Доступно", "可用", "المتاح"}), trafficAvailableText(plan));
    used_->present(pick(texts, {"Used", "Использовано", "已用", "المستخدم"}), trafficUsedText(plan));
    note_->setText(pick(texts, {"Mobile traffic packages are spent only in Zelvo 5G mode. Standard and Gaming modes are "
                                "not billed.",
                                "Пакет мобильного трафика расходуется только в режиме Zelvo 5G. Стандартный и Игровой "
                                "режимы не тарифицируются.",
                                "移动流量包只会在 Zelvo 5G 模式下消耗。标准和游戏模式不计费。",
                                "تُستهلك باقات بيانات الهاتف فقط في وضع Zelvo 5G. الوضع القياسي ووضع الألعاب غير "
                                "مفوترين."}));
    autoTopUp_->present({ProfileIcon::bolt, plan.trafficAutoTopupEnabled, values_.autoTopUpBusy, true,
                         pick(texts, {"Auto top-up traffic", "Автопополнение трафика", "自动补充流量",
                                      "تعبئة تلقائية للبيانات"}),
                         QString(),
                         pick(texts, {"When GB ends, Zelvo buys 1 GB for 3 ₽.",
                                      "Когда гигабайты закончатся, Зелво купит 1 GB за 3 ₽.",
                                      "GB 用完时，Zelvo 会以 3 ₽ 购买 1 GB。",
                                      "عند نفاد GB، تشتري Zelvo \u200F1 GB مقابل 3 ₽."}),
                         pick(texts, {"Zelvo 5G pauses when GB ends.", "Zelvo 5G остановится, когда гигабайты закончатся.",
                                      "GB 用完时 Zelvo 5G 会暂停。", "يتوقف Zelvo 5G عند نفاد GB."}),
                         values_.onAutoTopUpChanged});

    packagesTitle_->setText(pick(texts, {"Mobile traffic packages", "Пакеты мобильного трафика", "移动流量包",
                                         "باقات بيانات الهاتف"}));
    packagesTitle_->setVisible(!plan.trafficPackages.empty());
    // One row per package, in list order; rows are kept while the count stays.
    while (rows_.size() > plan.trafficPackages.size()) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < plan.trafficPackages.size()) {
        rows_.push_back(new TrafficPackageRow(this));
        packages_->addWidget(rows_.back());
    }
    const QString buy = pick(texts, {"Buy", "Купить", "购买", "شراء"});
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const TrafficPackageView& package = plan.trafficPackages[i];
        rows_[i]->present({package, payment_texts::trafficPackageTitle(package, texts), trafficPackageDetail(package, texts),
                           trafficPackagePrice(package), buy, values_.onBuyPackage});
    }
}

}  // namespace zelvo
