// The devices panel: a card of the settings screen that shows the account's devices and extra device
// seats as the account store holds them, and offers removing another device, cancelling a seat's
// renewal and buying an extra seat through the payment sheet. Top to bottom:
//
//   header          the devices icon, "Devices" and the used / limit counter;
//   price line      the seat price for 31 days, or, on the trial plan, that extra devices are not
//                   available;
//   used seats      "Used seats" and used / limit;
//   balance warning when the account lacks the money to renew a seat;
//   seat rows       per extra seat: an icon (renewing, cancelled, or in grace in red), its
//                   status with the date, and "Cancel" while the seat renews;
//   device rows     per device: an icon, the name (at most two lines) over the platform, and "This
//                   device" or "Remove";
//   footer          "Add device seat" (a small progress in place of its icon while busy), or on the
//                   trial plan the hint that a full subscription is needed.
//
// The panel draws in the app's dark colours. It owns its DevicesPanelState, redraws at each
// publication of the store's device state and each change of the state, and loads the devices once
// after its first frame. Object names for tests: "devices_panel", "devices_counter",
// "devices_price_line", "devices_used_value", "devices_balance_warning", "devices_seat" rows (property
// "seatId"; inside "devices_seat_status" and "devices_seat_cancel"), "devices_device" rows (property
// "deviceId"; inside "devices_device_name", "devices_device_platform", "devices_this_device",
// "devices_remove"), "profile_devices_extra_seat_locked" and "devices_add_seat".
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/account/devices/devices_panel_state.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/subscription.h"

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvo {

class BusyIndicator;

class DevicesPanel : public ScreenView {
    Q_OBJECT
public:
    explicit DevicesPanel(std::unique_ptr<DevicesPanelState> state, QWidget* parent = nullptr);
    ~DevicesPanel() override;

    DevicesPanelState& state() { return *state_; }

protected:
    void retranslate(const AppLocalizations& texts) override;
    void showEvent(QShowEvent* event) override;
    // A change of direction redraws the rows (their Latin texts are placed by it).
    void changeEvent(QEvent* event) override;

private:
    void render();
    void render(const AppLocalizations& texts);
    // What `busy` and the removals running change: the buttons' enabled states and the progress.
    void renderBusy();
    QWidget* seatRow(const usermanager::ExtraDeviceSeatInfo& seat, const AppLocalizations& texts);
    QWidget* deviceRow(const usermanager::AccountDeviceInfo& device, const AppLocalizations& texts);

    std::unique_ptr<DevicesPanelState> state_;
    QFrame* card_;
    QLabel* title_;
    QLabel* counter_;
    QLabel* priceLine_;
    QLabel* usedLabel_;
    QLabel* usedValue_;
    QFrame* warning_;
    QLabel* warningText_;
    QVBoxLayout* seats_;
    QVBoxLayout* devices_;
    QLabel* lockedHint_;
    QPushButton* addSeat_;
    BusyIndicator* addBusy_;
    std::vector<QWidget*> rows_;
    std::vector<QPushButton*> cancelButtons_;
    std::vector<std::pair<std::string, QPushButton*>> removeButtons_;
    Subscription deviceState_;
};

}  // namespace zelvo
