// The devices panel's state: the account's devices and extra device seats as the account store holds
// them (AccountStore::deviceLimitState; every publication redraws the panel, whoever made it), and
// the panel's actions.
//
//   refreshOnOpen    once after the panel's first frame: the devices reloaded while signed in.
//   removeDevice     removes another device, then reloads the devices. One removal per device at a
//                    time: asked again while it runs, it sends nothing.
//   cancelSeat       stops a seat's renewal; the panel shows the state the answer carries.
//   openSeatPayment  loads the payment methods and the balance, then opens the payment sheet for an
//                    extra seat (the seat price as a fixed amount, no bank card, purpose
//                    "extra_device_seat") and reloads the devices once it has closed.
//   addDeviceSeat    the sheet's payment from the balance: true once the seat is bought; else fails
//                    with the payment error text (and opens the top-up first when money is short).
//
// `busy` covers the payment's preparation and a seat's cancellation: while it is set neither starts
// again. Messages are snack bars of 4 seconds at the bottom of the panel's window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QCoro/QCoroTask>

#include "app/api/schema/usermanager_account.pb.h"
#include "app/billing/payment_sheet/payment_sheet_request.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class AccountStore;
class AppLocalizations;
class PaymentsStore;

// The seat price shown when the account's own is not a whole number above zero.
inline constexpr const char* kDefaultSeatPrice = "99";

// The price text: `extraSeatPriceRub` trimmed when it is a whole number above zero written in digits
// only (leading zeros dropped), else "99". "149.00", "+149", "0", "-5" and "" are not.
QString seatPriceText(const std::optional<usermanager::DeviceLimitState>& state);
// A state is held and its price is not a whole number above zero (the trial plan).
bool seatsUnavailable(const std::optional<usermanager::DeviceLimitState>& state);
// `activeDeviceCount`, 0 without a state; `effectiveLimit`, 2 without a state.
int usedSeats(const std::optional<usermanager::DeviceLimitState>& state);
int seatLimit(const std::optional<usermanager::DeviceLimitState>& state);
// The local calendar date of a Unix second as dd.MM.y (day and month of two digits); "" below 1.
QString formatSeatDate(std::int64_t unixSeconds);
// What a seat row says: in grace (until the grace end when it is above zero, else the expiry),
// cancelled (active until the expiry), or renewing (on the expiry).
QString seatStatusText(const usermanager::ExtraDeviceSeatInfo& seat, const AppLocalizations& texts);

struct DevicesPanelDependencies {
    AccountStore& account;
    PaymentsStore& payments;
    // Times the first frame and the snack bars.
    std::shared_ptr<Scheduler> scheduler;
    // Shows the payment sheet over `host`'s window; completes once it has ended.
    std::function<QCoro::Task<PaymentSheetOutcome>(QWidget* host, PaymentSheetRequest request)> showPaymentSheet;
    // The profile with the balance top-up, and with the account security, opening on arrival.
    std::function<void()> openTopUp;
    std::function<void()> openSecurity;
};

class DevicesPanelState : public QObject {
    Q_OBJECT
public:
    explicit DevicesPanelState(DevicesPanelDependencies dependencies);
    ~DevicesPanelState() override;

    // The panel: its texts, its window for the sheet and the messages. The view sets it.
    void setHost(QWidget* host) { host_ = host; }
    // Schedules refreshOnOpen after the first frame; once.
    void setUp();

    AccountStore& account() const { return deps_.account; }
    bool busy() const { return busy_; }
    bool removing(const std::string& deviceId) const { return removing_.count(deviceId) > 0; }

    QCoro::Task<> refreshOnOpen();
    QCoro::Task<> removeDevice(std::string deviceId);
    QCoro::Task<> cancelSeat(std::string seatId);
    QCoro::Task<> openSeatPayment(QString priceText);
    QCoro::Task<bool> addDeviceSeat();

signals:
    // `busy` or a removal changed.
    void changed();

private:
    const AppLocalizations& texts() const;
    void showError(const QString& text);
    // Telegram signed in with, or linked in the profile.
    bool telegramLinked() const;

    DevicesPanelDependencies deps_;
    QPointer<QWidget> host_;
    bool busy_ = false;
    std::set<std::string> removing_;
    bool setUp_ = false;
    std::optional<TimerId> frameTimer_;
    AliveGuard alive_;
};

}  // namespace zelvo
