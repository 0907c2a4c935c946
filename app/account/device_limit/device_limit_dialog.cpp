/*
 * Lets the user free a place on an account whose device limit is reached, by removing one of its
 * other devices. The state object holds the choice, the running call and its failure; the view
 * draws them and redraws on each `changed` signal. Confirming goes from the button through the
 * view to the state, which awaits the `resolve` dependency. Success makes the view emit
 * `finished(true)`, while a failure leaves the dialog open for another try. The functions at the
 * end put the view in a modal sheet and turn its end into a bool for the awaiting caller.
 */
#include "app/account/device_limit/device_limit_dialog.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/account/store/account_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "engine/async/spawn.h"
#include "engine/core/text.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/pending_result.h"

namespace zelvo {
namespace {

constexpr LocalizedText kTitle{"Device limit reached", "Лимит устройств достигнут", "设备名额已用完",
                               "تم بلوغ حد الأجهزة"};
// The number goes between the two halves, which carry the spaces around it: a limit of 3 reads
// "This account includes 3 devices. Remove one old device to continue on this one."
constexpr LocalizedText kExplanationBefore{"This account includes ", "В аккаунт входят ", "此账户包含 ",
                                           "يتضمن هذا الحساب "};
constexpr LocalizedText kExplanationAfter{
    " devices. Remove one old device to continue on this one.",
    " устройства. Удалите одно старое устройство, чтобы продолжить на этом.",
    " 台设备。移除一台旧设备即可在此设备继续使用。", " جهازين. احذف جهازا قديما للمتابعة على هذا الجهاز."};
constexpr LocalizedText kUnknownDevice{"Unknown device", "Неизвестное устройство", "未知设备", "جهاز غير معروف"};
constexpr LocalizedText kCancel{"Cancel", "Отмена", "取消", "إلغاء"};
constexpr LocalizedText kConfirm{"Remove and continue", "Удалить и продолжить", "移除并继续", "حذف ومتابعة"};
constexpr LocalizedText kResolutionFailed{"Could not update devices. Try again.",
                                          "Не получилось обновить устройства. Попробуйте ещё раз.",
                                          "无法更新设备。请重试。", "تعذر تحديث الأجهزة. حاول مرة أخرى."};

constexpr int kBodyMaxWidth = 420;
// Share of the window's height the scrolling body may take: a window 1000 pixels high leaves it
// 580.
constexpr double kBodyMaxHeightShare = 0.58;
constexpr int kProgressSize = 18;

}  // namespace


// ---- state -----------------------------------------------------------------------------------------

DeviceLimitDialogState::DeviceLimitDialogState(DeviceLimitResolution resolution,
                                               DeviceLimitDialogDependencies dependencies)
    : resolution_(std::move(resolution)), dependencies_(std::move(dependencies)) {
    for (const auto& device : resolution_.deviceLimitState.devices()) {
        // The device in use is left out, so the user cannot choose to remove the one they want to
        // continue on.
        if (device.current()) continue;
        // A name of white space alone becomes empty here, which the view shows as the unknown
        // device; an empty platform gets no subtitle.
        devices_.push_back({device.device_id(), trimmed(device.device_name()), trimmed(device.platform())});
    }
}

int DeviceLimitDialogState::effectiveLimit() const {
    return static_cast<int>(resolution_.deviceLimitState.effective_limit());
}

void DeviceLimitDialogState::select(std::string deviceId) {
    // While a removal runs the choice stays fixed, so what is selected remains the device being
    // removed.
    if (busy_ || selectedId_ == deviceId) return;
    selectedId_ = std::move(deviceId);
    emit changed();
}

QCoro::Task<bool> DeviceLimitDialogState::confirm() {
    // No selection and an empty id are treated alike: nothing is called and the answer is false.
    const std::string deviceId = selectedId_.value_or(std::string());
    if (deviceId.empty() || busy_) co_return false;
    const auto alive = alive_.token();
    busy_ = true;
    // The last failure is cleared before the signal, so its text disappears while the new attempt
    // runs.
    failed_ = false;
    errorText_.reset();
    emit changed();

    const auto resolve = dependencies_.resolve;  // a copy: the call may outlive this object
    auto resolving = resolve(deviceId);
    const bool resolved = co_await std::move(resolving);
    // The outcome is still passed on when this object is gone, but no member is touched.
    if (!alive) co_return resolved;
    // `busy_` stays set on success, so the dialog takes no further input between the resolution
    // and its closing.
    if (resolved) co_return true;
    busy_ = false;
    // Kept apart from the text, so that a failure without a session error still shows: the view
    // then uses its own fallback.
    failed_ = true;
    errorText_ = dependencies_.sessionError ? dependencies_.sessionError() : std::nullopt;
    emit changed();
    co_return false;
}

// ---- view ------------------------------------------------------------------------------------------

DeviceLimitDialogView::DeviceLimitDialogView(DeviceLimitDialogState& state, QWidget* parent)
    : ScreenView(parent), state_(state) {
    setObjectName("deviceLimitDialog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kMedium);

    title_ = new QLabel(this);
    title_->setObjectName("title");
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    layout->addWidget(title_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setMaximumWidth(kBodyMaxWidth);
    auto* body = new QWidget(scroll_);
    body_ = body;
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    explanation_ = new QLabel(body);
    explanation_->setObjectName("explanation");
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setWordWrap(true);
    bodyLayout->addWidget(explanation_);
    bodyLayout->addSpacing(spacing::kMedium);

    // Each radio button has its own row as parent, and Qt makes radio buttons exclusive by
    // themselves only among siblings. The group makes them exclude each other across the rows.
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (const auto& device : state_.devices()) {
        auto* row = new QWidget(body);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, spacing::kSmall / 2, 0, spacing::kSmall / 2);
        rowLayout->setSpacing(0);
        auto* radio = new QRadioButton(row);
        radio->setObjectName(QString::fromStdString("device:" + device.id));
        radio->setProperty("deviceId", QString::fromStdString(device.id));
        rowLayout->addWidget(radio);
        if (!device.platform.empty()) {
            auto* subtitle = new QLabel(QString::fromStdString(device.platform), row);
            subtitle->setObjectName("subtitle");
            subtitle->setTextFormat(Qt::PlainText);
            subtitle->setForegroundRole(QPalette::PlaceholderText);
            // The indent is taken from the radio button's height, to start the platform about
            // under the device name instead of under the round mark.
            subtitle->setIndent(radio->sizeHint().height() + spacing::kSmall / 2);
            rowLayout->addWidget(subtitle);
        }
        group_->addButton(radio);
        const std::string id = device.id;
        connect(radio, &QRadioButton::toggled, this, [this, id](bool checked) {
            // The button that loses its mark also emits `toggled`, with false; only the newly
            // marked one sets the choice.
            if (checked) state_.select(id);
        });
        bodyLayout->addWidget(row);
        rows_.push_back(row);
    }

    error_ = new QLabel(body);
    error_->setObjectName("error");
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, appColorScheme().error);
    error_->setPalette(errorPalette);
    bodyLayout->addSpacing(spacing::kSmall);
    bodyLayout->addWidget(error_);
    bodyLayout->addStretch(1);
    scroll_->setWidget(body);
    layout->addWidget(scroll_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("cancel");
    actions->addWidget(cancel_);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName("confirm");
    auto* confirmLayout = new QHBoxLayout(confirm_);
    confirmLayout->setContentsMargins(0, 0, 0, 0);
    // The indicator lies inside the button, in the place of the label that `render` blanks while
    // busy.
    progress_ = new BusyIndicator(kProgressSize, confirm_);
    confirmLayout->addWidget(progress_, 0, Qt::AlignCenter);
    actions->addWidget(confirm_);
    layout->addLayout(actions);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // A removal already under way cannot be cancelled from here, so the dialog waits for its
        // outcome.
        if (!state_.busy()) emit finished(false);
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { spawn(confirm(), "DeviceLimitDialog.confirm"); });
    connect(&state_, &DeviceLimitDialogState::changed, this, [this] { render(); });
    // Comes last because setting the texts and rendering reach the widgets made above.
    retranslateNow();
}

QCoro::Task<> DeviceLimitDialogView::confirm() {
    const auto alive = alive_.token();
    auto confirming = state_.confirm();
    const bool resolved = co_await std::move(confirming);
    if (!alive) co_return;
    // Nothing is emitted on failure: the state has already sent `changed`, which draws the error
    // and enables the rows again.
    if (resolved) emit finished(true);
}

void DeviceLimitDialogView::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, kTitle));
    explanation_->setText(pick(texts, kExplanationBefore) + QString::number(state_.effectiveLimit()) +
                          pick(texts, kExplanationAfter));
    const QString unknown = pick(texts, kUnknownDevice);
    // Row i belongs to device i: the constructor made one row per device in the same order, and
    // the state fills its list only in its own constructor.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto& device = state_.devices()[i];
        auto* radio = rows_[i]->findChild<QRadioButton*>();
        radio->setText(device.name.empty() ? unknown : QString::fromStdString(device.name));
    }
    cancel_->setText(pick(texts, kCancel));
    // Stored instead of set on the button, because a language change may come while busy, when the
    // button must stay blank. `render` applies both stored texts.
    confirmLabel_ = pick(texts, kConfirm);
    fallbackError_ = pick(texts, kResolutionFailed);
    render();
}

void DeviceLimitDialogView::render() {
    const bool busy = state_.busy();
    for (QWidget* row : rows_) row->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    confirm_->setEnabled(state_.canConfirm());
    confirm_->setText(busy ? QString() : confirmLabel_);
    // Keeps its width while the label gives way to the progress indicator.
    confirm_->setMinimumWidth(confirm_->fontMetrics().horizontalAdvance(confirmLabel_) + 2 * spacing::kLarge);
    progress_->setVisible(busy);
    const bool showError = state_.failed();
    error_->setVisible(showError);
    if (showError) error_->setText(state_.errorText().value_or(fallbackError_));
    // Showing or hiding the error changes the height of the content, so the body is measured
    // again.
    fitToWindow();
}

void DeviceLimitDialogView::showEvent(QShowEvent* event) {
    ScreenView::showEvent(event);
    // The height limit depends on the window, which can change size without resizing this view, so
    // its events are watched too. A view that is its own window needs no filter: `resizeEvent`
    // covers it.
    if (QWidget* top = window(); top && top != this) {
        top->removeEventFilter(this);
        top->installEventFilter(this);
    }
    fitToWindow();
}

bool DeviceLimitDialogView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Resize) fitToWindow();
    // The resize is only observed; the event goes on to the base class and is not consumed here.
    return ScreenView::eventFilter(watched, event);
}

void DeviceLimitDialogView::resizeEvent(QResizeEvent* event) {
    ScreenView::resizeEvent(event);
    fitToWindow();
}

// The body is as tall as its content, up to its share of the window; beyond that it scrolls.
void DeviceLimitDialogView::fitToWindow() {
    // A scroll area without a width yet is measured at the full 420, and a wider one is capped
    // there, as its maximum width is.
    const int width = std::min(scroll_->width() > 0 ? scroll_->width() : kBodyMaxWidth, kBodyMaxWidth);
    // The labels wrap, so the height depends on the width: a narrower body needs more lines.
    const int wanted = body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
    int limit = wanted;
    // Without a surrounding window there is no share to take, and the limit stays at the full
    // content height.
    if (QWidget* top = window(); top && top != this) limit = static_cast<int>(top->height() * kBodyMaxHeightShare);
    // In a window 1000 pixels high, content of 700 gets 580 as both minimum and maximum and
    // scrolls. Content of 300 gets a minimum of 300, with the maximum still at 580.
    scroll_->setMaximumHeight(limit);
    scroll_->setMinimumHeight(std::min(wanted, limit));
}

// ---- opening ---------------------------------------------------------------------------------------

ModalSheet* openDeviceLimitDialog(QWidget* host, DeviceLimitDialogState& state,
                                  std::function<void(bool resolved)> onFinished) {
    auto* sheet = new ModalSheet(host, SheetPlacement::Centre);
    // Only Cancel or a resolution ends it: Escape and a click outside are ignored.
    // Built under the sheet, which carries the host's language, so its texts are set at once.
    auto* view = new DeviceLimitDialogView(state, sheet->panel());
    QObject::connect(view, &DeviceLimitDialogView::finished, sheet, [sheet, onFinished](bool resolved) {
        // The outcome is reported before the sheet is told to end, so it comes ahead of the
        // sheet's destruction.
        if (onFinished) onFinished(resolved);
        sheet->end();
    });
    sheet->setContent(view);
    sheet->open();
    return sheet;
}

QCoro::Task<bool> showDeviceLimitDialog(QWidget* host, AccountStore& store, DeviceLimitResolution resolution) {
    DeviceLimitDialogDependencies dependencies;
    // Both closures refer to the store without owning it, so the store must outlive the dialog and
    // a removal still running.
    dependencies.resolve = [&store](std::string deviceId) { return store.resolveDeviceLimit(std::move(deviceId)); };
    dependencies.sessionError = [&store] { return store.sessionErrorText(); };
    // The view needs the state before there is a sheet to own it, so it starts without a parent
    // and is handed to the sheet after opening.
    auto* state = new DeviceLimitDialogState(std::move(resolution), std::move(dependencies));
    PendingResult<bool> result;
    ModalSheet* sheet = openDeviceLimitDialog(host, *state, [result](bool resolved) { result.complete(resolved); });
    // The state lives as long as the sheet; the sheet going away (the window closing) ends the wait.
    state->setParent(sheet);
    QObject::connect(sheet, &QObject::destroyed, [result] { result.abandon(); });
    const std::optional<bool> resolved = co_await result;
    // A wait that ended without an answer counts as not resolved, the same as Cancel.
    co_return resolved.value_or(false);
}

QCoro::Task<bool> resolvePendingDeviceLimit(QWidget* host, AccountStore& store) {
    std::optional<DeviceLimitResolution> pending = store.pendingDeviceLimit().value();
    // False therefore covers three cases: no limit pending, the dialog cancelled, or its sheet
    // gone before an answer. No dialog opens in the first.
    if (!pending) co_return false;
    auto showing = showDeviceLimitDialog(host, store, std::move(*pending));
    co_return co_await std::move(showing);
}

}  // namespace zelvo
