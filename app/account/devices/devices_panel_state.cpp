/*
 * Turns the account's device-limit data into the panel's texts and runs the panel's actions as
 * coroutines. The free functions work only on the state or seat handed to them, while the class
 * methods call the account and payments stores and report back through `changed` and snack bars.
 * The panel can be destroyed while a call is under way, so a method that needs its members after a
 * wait takes a token from `alive_` first and stops once the token is false. The host must be set
 * before the timer of setUp fires, or refreshOnOpen has no visible panel and loads nothing.
 */
#include "app/account/devices/devices_panel_state.h"

#include <QDateTime>
#include <QWidget>

#include "app/account/auth/authenticate_request.h"
#include "app/account/store/account_store.h"
#include "app/api/errors/error_texts.h"
#include "app/api/errors/payment_errors.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/haptics.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr LocalizedText kInGrace{"Payment needed, grace until ", "Нужна оплата, льготный период до ", "需要付款，宽限期至 ",
                                 "الدفع مطلوب، فترة السماح حتى "};
constexpr LocalizedText kCanceled{"Seat canceled, active until ", "Место отменено, активно до ", "名额已取消，有效至 ",
                                  "تم إلغاء المقعد، نشط حتى "};
constexpr LocalizedText kRenews{"Extra seat renews on ", "Место продлится ", "额外名额将在 ", "يتجدد المقعد في "};
// After the date; only Chinese has words there.
constexpr LocalizedText kRenewsAfter{"", "", " 续费", ""};
constexpr LocalizedText kRemoveFailed{"Could not remove the device. Try again.",
                                      "Не получилось удалить устройство. Попробуйте ещё раз.", "无法移除设备。请重试。",
                                      "تعذر حذف الجهاز. حاول مرة أخرى."};
constexpr LocalizedText kCancelFailed{"Could not cancel the device seat. Try again.",
                                      "Не получилось отменить место. Попробуйте ещё раз.", "无法取消设备名额。请重试。",
                                      "تعذر إلغاء مقعد الجهاز. حاول مرة أخرى."};

void errorHaptic() { spawn(playErrorHaptic(), "DevicesPanel.playErrorHaptic"); }

// The price when it is a whole number above zero in digits only, without its leading zeros.
std::optional<std::string> wholePrice(const std::string& text) {
    const std::string price = trimmed(text);
    if (price.empty()) return std::nullopt;
    // One character outside 0-9 rejects the whole text, an inner space as in "1 490" included. The
    // price stays text throughout, so a very long number cannot overflow.
    for (char c : price)
        if (c < '0' || c > '9') return std::nullopt;
    // "007" has its first other digit at index 2 and becomes "7"; "000" has none, which is how
    // zero is turned down.
    const std::size_t first = price.find_first_not_of('0');
    if (first == std::string::npos) return std::nullopt;
    return price.substr(first);
}

}  // namespace

QString seatPriceText(const std::optional<usermanager::DeviceLimitState>& state) {
    // A missing state and an unusable price both end in the default here; seatsUnavailable is what
    // tells the two apart.
    const auto price = state ? wholePrice(state->extra_seat_price_rub()) : std::nullopt;
    return QString::fromStdString(price.value_or(kDefaultSeatPrice));
}

bool seatsUnavailable(const std::optional<usermanager::DeviceLimitState>& state) {
    // False without a state, so an account whose devices have not been loaded yet does not count
    // as one that cannot have seats.
    return state && !wholePrice(state->extra_seat_price_rub());
}

int usedSeats(const std::optional<usermanager::DeviceLimitState>& state) {
    return state ? state->active_device_count() : 0;
}

int seatLimit(const std::optional<usermanager::DeviceLimitState>& state) {
    return state ? state->effective_limit() : 2;
}

QString formatSeatDate(std::int64_t unixSeconds) {
    // A time that was never filled in reads as 0 and would otherwise be shown as a day around the
    // start of 1970.
    if (unixSeconds < 1) return {};
    // The day depends on the local time zone: second 82800 is 01.01.1970 in UTC but 02.01.1970 at
    // UTC+3.
    const QDate date = QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime().date();
    return QStringLiteral("%1.%2.%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

QString seatStatusText(const usermanager::ExtraDeviceSeatInfo& seat, const AppLocalizations& texts) {
    const std::int64_t at =
        seat.in_grace() && seat.grace_expires_at_unix() > 0 ? seat.grace_expires_at_unix() : seat.expires_at_unix();
    const QString date = formatSeatDate(at);
    // Grace is tested before cancellation, so a seat that is both asks for payment. If the time
    // chosen above is below 1, `date` is empty and the text ends after its leading words.
    if (seat.in_grace()) return pick(texts, kInGrace) + date;
    if (seat.canceled()) return pick(texts, kCanceled) + date;
    return pick(texts, kRenews) + date + pick(texts, kRenewsAfter);
}

DevicesPanelState::DevicesPanelState(DevicesPanelDependencies dependencies) : deps_(std::move(dependencies)) {}

DevicesPanelState::~DevicesPanelState() {
    // The callback empties frameTimer_ when it runs, so an id found here belongs to a timer that
    // is still pending.
    if (frameTimer_ && deps_.scheduler) deps_.scheduler->cancel(*frameTimer_);
}

void DevicesPanelState::setUp() {
    // setUp_ stays true after the timer has fired. frameTimer_ could not serve as this check,
    // because it is empty again by then and a second call would schedule another refresh.
    if (setUp_ || !deps_.scheduler) return;
    setUp_ = true;
    frameTimer_ = deps_.scheduler->schedule(std::chrono::milliseconds(0), alive_.guard([this] {
        // Cleared first, so that the destructor does not cancel a timer that has already fired.
        frameTimer_.reset();
        spawn(refreshOnOpen(), "DevicesPanel.refreshOnOpen");
    }));
}

const AppLocalizations& DevicesPanelState::texts() const {
    if (host_) {
        try {
            // A StateError from this lookup is swallowed on purpose: like a missing host, it leads
            // to the app-wide texts, so a message can still be worded.
            return AppLocalizations::of(host_);
        } catch (const StateError&) {
        }
    }
    return currentAppLocalizations();
}

void DevicesPanelState::showError(const QString& text) {
    // host_ is a QPointer and turns null when the widget is destroyed; the message is then dropped
    // together with its haptic.
    if (!host_ || !deps_.scheduler) return;
    errorHaptic();
    SnackBar::showOn(host_->window(), text, *deps_.scheduler);
}

bool DevicesPanelState::telegramLinked() const {
    // The sign-in method is asked first, so the answer is right for a Telegram sign-in even while
    // no profile is held.
    if (deps_.account.authMethod() == authMethodLabel::telegram) return true;
    const auto& profile = deps_.account.profile().value();
    return profile && profile->telegram_linked();
}

QCoro::Task<> DevicesPanelState::refreshOnOpen() {
    if (!host_ || !host_->isVisible()) co_return;
    const AuthGateStatus status = deps_.account.status().value();
    // An account without a subscription, or with one still being checked, passes too; any other
    // status ends here before a request is sent.
    if (status != AuthGateStatus::authorized && status != AuthGateStatus::noSubscription &&
        status != AuthGateStatus::checkingSubscription)
        co_return;
    auto loading = deps_.account.loadDevices();
    co_await std::move(loading);
}

QCoro::Task<> DevicesPanelState::removeDevice(std::string deviceId) {
    // Trimming only serves to reject a blank id. The request and removing_ both use the id exactly
    // as given, so removing() must be asked with that same spelling.
    if (trimmed(deviceId).empty() || removing(deviceId)) co_return;
    const auto alive = alive_.token();
    removing_.insert(deviceId);
    emit changed();
    // settle hands a failure back as an outcome instead of throwing it, so a failed call still
    // reaches the erase below and the device can be tried again.
    auto request = settle(deps_.account.removeDevice(deviceId));
    const auto answer = co_await std::move(request);
    if (!alive) co_return;
    // Two kinds of failure: the call itself failed, which gets the panel's own text, or the server
    // answered with a refusal, whose code and message choose the text.
    if (!answer.ok()) {
        showError(pick(texts(), kRemoveFailed));
    } else if (!answer.value().success()) {
        showError(signInErrorMessage(answer.value().error_code(), answer.value().message(), texts()));
    } else {
        // The id stays in removing_ during the reload, so the device cannot be removed a second
        // time while the old list is still held.
        auto loading = deps_.account.loadDevices();
        co_await std::move(loading);
        if (!alive) co_return;
    }
    removing_.erase(deviceId);
    emit changed();
}

QCoro::Task<> DevicesPanelState::cancelSeat(std::string seatId) {
    if (busy_ || trimmed(seatId).empty()) co_return;
    const auto alive = alive_.token();
    busy_ = true;
    emit changed();
    // The id is moved away here, so nothing below may read it; removeDevice keeps its id because
    // it has to erase it afterwards.
    auto cancelling = settle(deps_.account.cancelExtraDeviceSeat(std::move(seatId)));
    const auto answer = co_await std::move(cancelling);
    if (!alive) co_return;
    if (!answer.ok())
        showError(pick(texts(), kCancelFailed));
    else if (!answer.value().success())
        showError(paymentErrorMessage(answer.value().error_code(), answer.value().message(), texts()));
    busy_ = false;
    emit changed();
}

QCoro::Task<> DevicesPanelState::openSeatPayment(QString priceText) {
    if (busy_) co_return;
    const auto alive = alive_.token();
    busy_ = true;
    emit changed();
    // Both loads run together; a failure of either is no reason not to offer the sheet.
    auto methods = settle(deps_.payments.loadPaymentMethods());
    // A QCoro task starts running when it is created, so this request is already under way before
    // the first one is awaited.
    auto balance = settle(deps_.payments.refreshAccount());
    co_await std::move(methods);
    co_await std::move(balance);
    if (!alive) co_return;
    // Released before the sheet opens: busy_ spans the two loads, not the time the sheet is shown.
    busy_ = false;
    emit changed();
    // A copy held by this coroutine, since deps_ goes away with the panel while the sheet may
    // still be showing.
    const auto show = deps_.showPaymentSheet;
    if (!host_ || !show) co_return;

    PaymentSheetRequest request;
    request.telegramLinked = telegramLinked();
    // Captures a copy of the action and the token but not `this`, so the sheet can call it after
    // the panel has gone; it then does nothing.
    request.onLinkTelegram = [open = deps_.openSecurity, alive] {
        if (alive && open) open();
    };
    // Here `this` is captured, so the token has to be tested before addDeviceSeat is called. With
    // the panel gone the result is false and no purchase starts.
    request.onPayFromBalance = [this, alive]() -> QCoro::Task<bool> {
        if (!alive) co_return false;
        auto paying = addDeviceSeat();
        co_return co_await std::move(paying);
    };
    request.fixedAmount = priceText.toStdString();
    request.purpose = kExtraDeviceSeatPurpose;
    request.showCardMethod = false;
    // Settled, so the devices are reloaded even when showing the sheet ends in a failure; the
    // outcome is not looked at because a seat may have been bought either way.
    auto showing = settle(show(host_, std::move(request)));
    co_await std::move(showing);
    if (!alive) co_return;
    auto loading = deps_.account.loadDevices();
    co_await std::move(loading);
}

QCoro::Task<bool> DevicesPanelState::addDeviceSeat() {
    // The sheet may outlive the panel: after the purchase nothing of the panel is touched, and the
    // top-up (the screen's action) opens only while the panel is there.
    const auto alive = alive_.token();
    // Everything needed after the purchase is fetched into locals now. texts() in particular reads
    // host_, which must not be touched once the panel may be gone.
    AccountStore& account = deps_.account;
    const auto openTopUp = deps_.openTopUp;
    const AppLocalizations& language = texts();
    auto buying = account.purchaseExtraDeviceSeat();
    const usermanager::PurchaseExtraDeviceSeatResponse answer = co_await std::move(buying);
    if (answer.success()) {
        auto loading = account.loadDevices();
        co_await std::move(loading);
        co_return true;
    }
    // Short money still ends in the throw below, so the sheet sees a failed payment. A plain false
    // comes only from the sheet's callback when the panel no longer exists.
    if (answer.insufficient_funds() && openTopUp && alive) openTopUp();
    throw PaymentError::forResponse(answer.error_code(), answer.message(), language);
}

}  // namespace zelvo
