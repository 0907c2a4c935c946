/*
 * Builds the fixed frame of the card once, in the constructor, and afterwards only refills it. A
 * full redraw sets the texts from the store's device state, discards the old seat and device rows,
 * builds new ones and ends with renderBusy, which adjusts what depends on running requests. Store
 * publications and changes of language or direction take that full path, while the state's own
 * signal leads to renderBusy alone and leaves the rows in place. Clicks go the other way: each
 * spawns a task on the panel state, and the click handlers touch no widget themselves. The row
 * list and the two button lists describe the same generation of rows, so they have to be replaced
 * together.
 */
#include "app/account/devices/devices_panel.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/account/store/account_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/icon_label_button.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/plain_label.h"
#include "app/support/support_icons.h"
#include "engine/async/spawn.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr int kCardRadius = 16;
constexpr int kIconSize = 20;
constexpr int kButtonHeight = 44;
constexpr int kButtonIconSize = 18;

// Each text lists its languages in one fixed order: English, Russian, Chinese, Arabic. A new text
// has to keep that order.
constexpr LocalizedText kTitle{"Devices", "Устройства", "设备", "الأجهزة"};
constexpr LocalizedText kTrialLine{"Extra devices are unavailable on the trial plan.",
                                   "На пробной подписке дополнительные устройства недоступны.", "试用订阅无法添加设备。",
                                   "الأجهزة الإضافية غير متاحة في الاشتراك التجريبي."};
// First half of a sentence that render joins around the price, so the space at the end matters
// where the language needs one. With a price text of 100 the English line reads "2 devices are
// included. One extra seat for 31 days costs 100 ₽."
constexpr LocalizedText kPriceBefore{"2 devices are included. One extra seat for 31 days costs ",
                                     "В аккаунт входят 2 устройства. Дополнительное место на 31 день — ",
                                     "账户包含 2 台设备。额外名额 31 天 ", "يتضمن الحساب جهازين. مقعد إضافي لمدة 31 يوما يكلف "};
constexpr LocalizedText kPriceAfter{" ₽.", " ₽.", " ₽。", " ₽."};
constexpr LocalizedText kUsedSeats{"Used seats", "Занято мест", "已用名额", "المقاعد المستخدمة"};
constexpr LocalizedText kBalanceWarning{
    "Not enough balance for an extra device seat. Top up within 3 days to keep it active.",
    "Недостаточно баланса для дополнительного места. Пополните счёт в течение 3 дней, чтобы место осталось активным.",
    "额外设备名额余额不足。请在 3 天内充值以保持有效。", "الرصيد غير كاف لمقعد جهاز إضافي. اشحن خلال 3 أيام لإبقائه نشطا."};
constexpr LocalizedText kCancel{"Cancel", "Отменить", "取消", "إلغاء"};
constexpr LocalizedText kThisDevice{"This device", "Это устройство", "当前设备", "هذا الجهاز"};
constexpr LocalizedText kRemove{"Remove", "Удалить", "移除", "حذف"};
constexpr LocalizedText kUnknownDevice{"Unknown device", "Неизвестное устройство", "未知设备", "جهاز غير معروف"};
constexpr LocalizedText kSeatsLocked{"Buy a full subscription to add a seat", "Купите обычную подписку, чтобы добавить место",
                                     "购买正式订阅后即可添加名额", "اشتر اشتراكا كاملا لإضافة مقعد"};
constexpr LocalizedText kAddSeat{"Add device seat", "Добавить место", "添加设备名额", "إضافة مقعد جهاز"};

// Writes the colour as #AARRGGBB for the style sheets. The default form of QColor::name drops the
// alpha channel, which would turn a translucent colour opaque.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

QLabel* iconLabel(QWidget* parent, const QPixmap& pixmap) {
    auto* label = new QLabel(parent);
    label->setObjectName("icon");
    label->setFixedSize(kIconSize, kIconSize);
    label->setPixmap(pixmap);
    return label;
}

QPixmap lineIconOf(LineIcon icon, const QColor& colour) {
    return lineIcon(icon, colour, kIconSize).pixmap(kIconSize, kIconSize);
}

// A text button in the primary colour: "Cancel" and "Remove".
QPushButton* textButton(QWidget* parent, const char* name, const QString& text) {
    // The colours are fixed into the style sheet here, when the button is made. The rows holding
    // these buttons are rebuilt at each full redraw, so they read the scheme again then.
    const ColorScheme& scheme = appColorScheme();
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 4px 8px;"
                                         " font-weight: 600; } QPushButton:hover { background: %2; border-radius: 8px; }"
                                         " QPushButton:disabled { color: %3; }")
                              .arg(css(scheme.primary), css(scheme.surfaceContainerHighest), css(scheme.outline)));
    return button;
}

// Puts `indicator` where `button` draws its icon: before the centred label, on the reading side's start.
void placeOverIcon(QPushButton* button, QWidget* indicator) {
    // Works in the button's own coordinates, which suits an indicator that is its child. Example:
    // a button 200 wide and 44 high with text 100 wide has a total of 18 + 6 + 100 = 124 and a
    // start of 38. The indicator then sits at x = 38, or at 200 - 38 - 18 = 144 from right to
    // left, and at y = 13 + 1 = 14.
    const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
    const int total = kButtonIconSize + 6 + textWidth;
    // A text wider than the button would give a negative start; the indicator then stays at the
    // edge instead of leaving the button.
    const int start = std::max(0, (button->width() - total) / 2);
    const int x = button->layoutDirection() == Qt::RightToLeft ? button->width() - start - kButtonIconSize : start;
    indicator->setGeometry(x, (button->height() - kButtonIconSize) / 2 + 1, kButtonIconSize, kButtonIconSize);
}

// Keeps the indicator over the icon as the button changes size or direction.
class IconSlotFollower : public QObject {
public:
    // The button is the parent and so deletes the follower with itself, which is why the caller
    // keeps no pointer to it.
    IconSlotFollower(QPushButton* button, QWidget* indicator) : QObject(button), button_(button), indicator_(indicator) {
        button->installEventFilter(this);
    }

protected:
    // Qt has already stored the new size or direction when it delivers these events, so the
    // position can be computed from the button at once. Returning false lets the button handle the
    // event as well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                   event->type() == QEvent::LayoutDirectionChange))
            placeOverIcon(button_, indicator_);
        return false;
    }

private:
    QPushButton* button_;
    QWidget* indicator_;
};

}  // namespace

DevicesPanel::DevicesPanel(std::unique_ptr<DevicesPanelState> state, QWidget* parent)
    : ScreenView(parent), state_(std::move(state)) {
    setObjectName("devices_panel");
    state_->setHost(this);
    const ColorScheme& scheme = appColorScheme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    card_ = new QFrame(this);
    // The style sheet selects the card by this property, so its background and radius do not
    // spread to the frames nested inside it. The property is set before the sheet so that the
    // selector matches from the start.
    card_->setProperty("devicesCard", true);
    // The plain QLabel rule colours the card's labels, and the rules with object names override it
    // for the secondary texts. Renaming one of those objects would therefore also change its
    // colour. The chained arg calls fill the lowest numbers first: %1 the background, %2 the
    // radius, then %3 and %4 together.
    card_->setStyleSheet(QStringLiteral("QFrame[devicesCard=\"true\"] { background: %1; border-radius: %2px; }"
                                        " QLabel { color: %3; } QLabel#subtitle, QLabel#devices_price_line,"
                                        " QLabel#devices_device_platform, QLabel#devices_seat_status { color: %4; }")
                             .arg(css(scheme.surfaceContainer))
                             .arg(kCardRadius)
                             .arg(css(scheme.onSurface), css(scheme.onSurfaceVariant)));
    outer->addWidget(card_);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    layout->setSpacing(spacing::kMedium);

    // Header.
    auto* head = new QHBoxLayout;
    head->setSpacing(spacing::kSmall);
    head->addWidget(iconLabel(card_, supportIconPixmap(SupportIcon::devices, scheme.onSurfaceVariant, kIconSize)), 0,
                    Qt::AlignVCenter);
    title_ = plainLabel(card_, "title", false);
    QFont bold = title_->font();
    bold.setBold(true);
    // Scales the font the label already has instead of fixing a size: 10 pt becomes 11.5 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    head->addWidget(title_, 1);
    counter_ = plainLabel(card_, "devices_counter", false);
    counter_->setProperty("languageNeutral", true);
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    counter_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 11px; padding: 2px 10px;"
                                           " font-weight: 600; }")
                                .arg(css(scheme.surfaceContainerHighest), css(scheme.onSurface)));
    head->addWidget(counter_, 0, Qt::AlignVCenter);
    layout->addLayout(head);

    priceLine_ = plainLabel(card_, "devices_price_line");
    layout->addWidget(priceLine_);

    // Used seats.
    auto* used = new QFrame(card_);
    used->setObjectName("devices_used_row");
    used->setStyleSheet(QStringLiteral("QFrame#devices_used_row { background: %1; border-radius: 12px; }")
                            .arg(css(scheme.surfaceContainerHigh)));
    auto* usedLayout = new QHBoxLayout(used);
    usedLayout->setContentsMargins(spacing::kMedium, spacing::kSmall + 2, spacing::kMedium, spacing::kSmall + 2);
    usedLabel_ = plainLabel(used, "devices_used_label", false);
    usedLayout->addWidget(usedLabel_, 1);
    usedValue_ = plainLabel(used, "devices_used_value", false);
    usedValue_->setProperty("languageNeutral", true);
    QFont valueFont = usedValue_->font();
    valueFont.setBold(true);
    usedValue_->setFont(valueFont);
    usedLayout->addWidget(usedValue_);
    layout->addWidget(used);

    // Balance warning.
    warning_ = new QFrame(card_);
    warning_->setObjectName("devices_balance_warning");
    // The frame's own sheet takes precedence over the card's for the labels inside it, so the
    // warning text gets the error colours and not the card's text colour.
    warning_->setStyleSheet(QStringLiteral("QFrame#devices_balance_warning { background: %1; border-radius: 12px; }"
                                           " QFrame#devices_balance_warning QLabel { color: %2; }")
                                .arg(css(scheme.errorContainer), css(scheme.onErrorContainer)));
    auto* warningLayout = new QHBoxLayout(warning_);
    warningLayout->setContentsMargins(spacing::kMedium, spacing::kSmall + 2, spacing::kMedium, spacing::kSmall + 2);
    warningLayout->setSpacing(spacing::kSmall);
    warningLayout->addWidget(iconLabel(warning_, lineIconOf(LineIcon::warning, scheme.onErrorContainer)), 0, Qt::AlignTop);
    warningText_ = plainLabel(warning_, "devices_balance_warning_text");
    warningLayout->addWidget(warningText_, 1);
    layout->addWidget(warning_);

    // Seats and devices have separate layouts, which stay empty until render adds rows. Rows can
    // then be appended at the end of either one and still keep all seats above all devices and
    // both above the footer.
    seats_ = new QVBoxLayout;
    seats_->setSpacing(spacing::kSmall);
    layout->addLayout(seats_);
    devices_ = new QVBoxLayout;
    devices_->setSpacing(spacing::kSmall);
    layout->addLayout(devices_);

    // Footer.
    lockedHint_ = plainLabel(card_, "profile_devices_extra_seat_locked");
    lockedHint_->setAlignment(Qt::AlignCenter);
    lockedHint_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; padding: 10px; }")
                                   .arg(css(scheme.surfaceContainerHigh), css(scheme.onSurfaceVariant)));
    layout->addWidget(lockedHint_);
    addSeat_ = new IconLabelButton(card_);
    addSeat_->setObjectName("devices_add_seat");
    addSeat_->setMinimumHeight(kButtonHeight);
    addSeat_->setCursor(Qt::PointingHandCursor);
    addSeat_->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    addSeat_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px; padding: 0 16px;"
                       " font-weight: 600; } QPushButton:disabled { background: %3; color: %4; }")
            .arg(css(scheme.primary), css(scheme.onPrimary), css(scheme.surfaceContainerHigh), css(scheme.outline)));
    // As a child of the button the indicator moves and hides with it, and placeOverIcon can use
    // button coordinates.
    addBusy_ = new BusyIndicator(kButtonIconSize, addSeat_, scheme.outline);
    addBusy_->hide();
    new IconSlotFollower(addSeat_, addBusy_);
    connect(addSeat_, &QPushButton::clicked, this, [this] {
        // The price is read at the click and not when the panel is built, so the payment gets the
        // price of the state held at that moment, through the same function as the price line.
        spawn(state_->openSeatPayment(seatPriceText(state_->account().deviceLimitState().value())),
              "DevicesPanel.openSeatPayment");
    });
    layout->addWidget(addSeat_);

    // Subscribed only now because render touches nearly every widget made above, and a publication
    // may ask for it from here on.
    deviceState_ = state_->account().deviceLimitState().subscribe([this](const auto&) { render(); });
    // Only the enabled states and the progress are refreshed here. The rows survive, including the
    // one whose button was just clicked.
    connect(state_.get(), &DevicesPanelState::changed, this, [this] { renderBusy(); });
    retranslateNow();
}

// The callback captures this panel, so the subscription is ended before any member is destroyed.
DevicesPanel::~DevicesPanel() { deviceState_.cancel(); }

void DevicesPanel::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    // Runs at every show, not just the first, so keeping the load to a single time is left to the
    // state.
    state_->setUp();
}

void DevicesPanel::changeEvent(QEvent* event) {
    ScreenView::changeEvent(event);
    // deviceRow chooses the alignment of the platform text while it builds the row, so a new
    // direction takes effect only when the rows are built again.
    if (event->type() == QEvent::LayoutDirectionChange) render();
}

void DevicesPanel::retranslate(const AppLocalizations& texts) { render(texts); }

// For callers without texts at hand, namely the store subscription and the direction change. If
// the lookup fails, the panel keeps what it last drew.
void DevicesPanel::render() {
    try {
        render(AppLocalizations::of(this));
    } catch (const StateError&) {
        // Not under a frame yet: the frame's language change draws it.
    }
}

// The store may hold no device state yet. The seat helpers are handed the empty value as it is,
// while the warning and the rows check for it first, so the card then shows its header, price line
// and counters without rows.
void DevicesPanel::render(const AppLocalizations& texts) {
    const auto& held = state_->account().deviceLimitState().value();
    const bool unavailable = seatsUnavailable(held);
    // Used seats over the limit, shown both in the header and in the used row: 3 used of 5 gives
    // "3/5".
    const QString counter = QString::number(usedSeats(held)) + "/" + QString::number(seatLimit(held));

    title_->setText(pick(texts, kTitle));
    counter_->setText(counter);
    priceLine_->setText(unavailable ? pick(texts, kTrialLine)
                                    : pick(texts, kPriceBefore) + seatPriceText(held) + pick(texts, kPriceAfter));
    usedLabel_->setText(pick(texts, kUsedSeats));
    usedValue_->setText(counter);
    warning_->setVisible(held && held->extra_seat_balance_attention_required());
    warningText_->setText(pick(texts, kBalanceWarning));

    // A redraw can be set off by a click on a button inside one of these rows, and deleting the
    // sender during its own signal would crash. Deletion therefore waits for the event loop, and
    // hiding keeps the old rows from showing beside the new ones until then.
    for (QWidget* row : rows_) {
        row->hide();
        row->deleteLater();
    }
    // The button lists point into the rows just given up. Clearing all three together keeps
    // renderBusy from touching a button that is about to be deleted.
    rows_.clear();
    cancelButtons_.clear();
    removeButtons_.clear();
    if (held) {
        for (const auto& seat : held->extra_seats()) {
            // Besides returning the row, seatRow and deviceRow add their button to the matching
            // list, so each may run only once per row shown.
            rows_.push_back(seatRow(seat, texts));
            seats_->addWidget(rows_.back());
        }
        for (const auto& device : held->devices()) {
            rows_.push_back(deviceRow(device, texts));
            devices_->addWidget(rows_.back());
        }
    }

    // The hint and the add button depend on the same flag with opposite sense, so exactly one of
    // them fills the footer.
    lockedHint_->setVisible(unavailable);
    lockedHint_->setText(pick(texts, kSeatsLocked));
    addSeat_->setVisible(!unavailable);
    addSeat_->setText(pick(texts, kAddSeat));
    // Has to come last: it needs the new row buttons, the new label, whose width decides where the
    // indicator goes, and the visibility set just above.
    renderBusy();
}

void DevicesPanel::renderBusy() {
    const ColorScheme& scheme = appColorScheme();
    // One busy flag locks every seat cancellation and the purchase together.
    for (QPushButton* cancel : cancelButtons_) cancel->setEnabled(!state_->busy());
    // Removals are tracked per device: while one is being removed its own button is disabled, and
    // the others stay usable.
    for (const auto& [id, remove] : removeButtons_) remove->setEnabled(!state_->removing(id));
    addSeat_->setEnabled(!state_->busy());
    if (state_->busy()) {
        // An empty icon of the same size keeps the label where it was and leaves a gap for the
        // indicator.
        QPixmap blank(kButtonIconSize, kButtonIconSize);
        blank.fill(Qt::transparent);
        addSeat_->setIcon(QIcon(blank));
    } else {
        addSeat_->setIcon(lineIcon(LineIcon::plus, scheme.onPrimary, kButtonIconSize));
    }
    placeOverIcon(addSeat_, addBusy_);
    // isVisibleTo asks whether the button would show if the panel did. Plain isVisible would be
    // false as long as the panel itself is hidden, and progress started then would be missed.
    addBusy_->setVisible(state_->busy() && addSeat_->isVisibleTo(this));
    addBusy_->raise();
}

QWidget* DevicesPanel::seatRow(const usermanager::ExtraDeviceSeatInfo& seat, const AppLocalizations& texts) {
    const ColorScheme& scheme = appColorScheme();
    auto* row = new QFrame(card_);
    row->setObjectName("devices_seat");
    row->setProperty("seatId", QString::fromStdString(seat.seat_id()));
    row->setStyleSheet(QStringLiteral("QFrame#devices_seat { background: %1; border-radius: 12px; }")
                           .arg(css(scheme.surfaceContainerHigh)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kSmall, spacing::kSmall);
    layout->setSpacing(spacing::kMedium);
    // Grace is tested first, so a seat that is both in grace and cancelled shows the red warning
    // and not the cross.
    const QPixmap icon = seat.in_grace()  ? lineIconOf(LineIcon::warning, kDebitRed)
                         : seat.canceled() ? lineIconOf(LineIcon::close, scheme.onSurfaceVariant)
                                           : lineIconOf(LineIcon::refresh, scheme.primary);
    layout->addWidget(iconLabel(row, icon), 0, Qt::AlignVCenter);
    auto* status = plainLabel(row, "devices_seat_status");
    status->setText(seatStatusText(seat, texts));
    layout->addWidget(status, 1);
    // A seat that is already cancelled or does not renew has nothing to cancel and shows its
    // status alone.
    if (seat.renewal_enabled() && !seat.canceled()) {
        auto* cancel = textButton(row, "devices_seat_cancel", pick(texts, kCancel));
        cancelButtons_.push_back(cancel);
        // The handler keeps its own copy of the id, because the seat belongs to the store's state
        // and may be replaced before the click.
        const std::string id = seat.seat_id();
        connect(cancel, &QPushButton::clicked, this, [this, id] { spawn(state_->cancelSeat(id), "DevicesPanel.cancelSeat"); });
        layout->addWidget(cancel, 0, Qt::AlignVCenter);
    }
    return row;
}

QWidget* DevicesPanel::deviceRow(const usermanager::AccountDeviceInfo& device, const AppLocalizations& texts) {
    const ColorScheme& scheme = appColorScheme();
    auto* row = new QFrame(card_);
    row->setObjectName("devices_device");
    row->setProperty("deviceId", QString::fromStdString(device.device_id()));
    row->setStyleSheet(QStringLiteral("QFrame#devices_device { background: %1; border-radius: 12px; }")
                           .arg(css(scheme.surfaceContainerHigh)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kSmall, spacing::kSmall);
    layout->setSpacing(spacing::kMedium);
    layout->addWidget(iconLabel(row, supportIconPixmap(SupportIcon::devices, scheme.onSurfaceVariant, kIconSize)), 0,
                      Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new ClampedText(2, row);
    name->setObjectName("devices_device_name");
    QPalette ink = name->palette();
    ink.setColor(QPalette::WindowText, scheme.onSurface);
    name->setPalette(ink);
    // Trimming first makes a name of nothing but spaces count as missing, so it gets the
    // unknown-device text and not a blank line.
    const std::string deviceName = trimmed(device.device_name());
    name->setText(deviceName.empty() ? pick(texts, kUnknownDevice) : QString::fromStdString(deviceName));
    QFont medium = name->font();
    medium.setWeight(QFont::DemiBold);
    name->setFont(medium);
    // Only a name that came from the account is marked; the fallback text is translated and must
    // not be.
    if (!deviceName.empty()) name->setProperty("languageNeutral", true);
    lines->addWidget(name);
    const std::string platform = trimmed(device.platform());
    // Without a platform the row holds the name alone. AlignAbsolute below turns off Qt's own
    // mirroring of left and right, so the side chosen from the direction is the side used.
    if (!platform.empty()) {
        auto* subtitle = plainLabel(row, "devices_device_platform", false);
        subtitle->setText(QString::fromStdString(platform));
        subtitle->setProperty("languageNeutral", true);
        // A Latin platform name would otherwise sit on the left of a right-to-left row.
        subtitle->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                               (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        lines->addWidget(subtitle);
    }
    layout->addLayout(lines, 1);
    // The device marked current gets a label in place of the button, so this panel offers no way
    // to remove it.
    if (device.current()) {
        auto* current = plainLabel(row, "devices_this_device", false);
        current->setText(pick(texts, kThisDevice));
        // Uses the same padding and weight as textButton, so that the label lines up with "Remove"
        // in the other rows.
        current->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: 600; padding: 4px 8px; }").arg(css(scheme.primary)));
        layout->addWidget(current, 0, Qt::AlignVCenter);
    } else {
        auto* remove = textButton(row, "devices_remove", pick(texts, kRemove));
        const std::string id = device.device_id();
        // Stored with its id so that renderBusy can ask the state about this very device.
        removeButtons_.emplace_back(id, remove);
        connect(remove, &QPushButton::clicked, this, [this, id] { spawn(state_->removeDevice(id), "DevicesPanel.removeDevice"); });
        layout->addWidget(remove, 0, Qt::AlignVCenter);
    }
    return row;
}

}  // namespace zelvo
