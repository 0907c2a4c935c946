// The device-limit dialog: the account already has as many devices as it may, and the user picks one
// of the others to remove so that this one can sign in. The dialog sits on the top-level window, is
// awaited without a nested event loop, and a click outside it does not close it.
//
//   DeviceLimitDialogState   what the dialog shows (the devices offered, the choice, busy, the error)
//                            and the confirm step;
//   DeviceLimitDialogView    its widgets;
//   showDeviceLimitDialog    opens it for a pending resolution: true once the resolution succeeded;
//   resolvePendingDeviceLimit the sign-in screen's entry after a failed action: false at once when
//                            nothing is pending.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>

#include "app/account/store/device_limit_resolution.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvo {

class AccountStore;
class BusyIndicator;

struct DeviceLimitDialogDependencies {
    // Removes the device and signs in (AccountStore::resolveDeviceLimit).
    std::function<QCoro::Task<bool>(std::string deviceId)> resolve;
    // The store's error text after a failed resolution; none gives the dialog's own text.
    std::function<std::optional<QString>()> sessionError;
};

class DeviceLimitDialogState : public QObject {
    Q_OBJECT
public:
    struct Device {
        std::string id;
        std::string name;      // trimmed; empty shows the unknown-device text
        std::string platform;  // trimmed; empty shows no subtitle
    };

    DeviceLimitDialogState(DeviceLimitResolution resolution, DeviceLimitDialogDependencies dependencies);

    // The account's other devices (those not marked current), in the account's order.
    const std::vector<Device>& devices() const { return devices_; }
    int effectiveLimit() const;
    const std::optional<std::string>& selectedId() const { return selectedId_; }
    bool busy() const { return busy_; }
    bool canConfirm() const { return !busy_ && selectedId_ && !selectedId_->empty(); }
    // After a failed confirm: the store's text, or none for the dialog's own fallback text.
    bool failed() const { return failed_; }
    const std::optional<QString>& errorText() const { return errorText_; }

    void select(std::string deviceId);
    // True when the device was removed and the sign-in went through. Does nothing (false) without a
    // choice or while a request runs.
    QCoro::Task<bool> confirm();

signals:
    void changed();

private:
    DeviceLimitResolution resolution_;
    DeviceLimitDialogDependencies dependencies_;
    std::vector<Device> devices_;
    std::optional<std::string> selectedId_;
    bool busy_ = false;
    bool failed_ = false;
    std::optional<QString> errorText_;
    AliveGuard alive_;
};

class DeviceLimitDialogView : public ScreenView {
    Q_OBJECT
public:
    explicit DeviceLimitDialogView(DeviceLimitDialogState& state, QWidget* parent = nullptr);

signals:
    // Cancel (false) or a successful resolution (true).
    void finished(bool resolved);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void fitToWindow();
    QCoro::Task<> confirm();

    DeviceLimitDialogState& state_;
    QLabel* title_;
    QScrollArea* scroll_;
    QWidget* body_;
    QLabel* explanation_;
    QButtonGroup* group_;
    std::vector<QWidget*> rows_;
    QLabel* error_;
    QPushButton* cancel_;
    QPushButton* confirm_;
    BusyIndicator* progress_;
    QString confirmLabel_;
    QString fallbackError_;
    AliveGuard alive_;
};

QCoro::Task<bool> showDeviceLimitDialog(QWidget* host, AccountStore& store, DeviceLimitResolution resolution);
QCoro::Task<bool> resolvePendingDeviceLimit(QWidget* host, AccountStore& store);

// The dialog over `host` for any dependencies (the gallery shows it with stand-ins). The sheet is
// returned open; `state` must outlive it.
class ModalSheet;
ModalSheet* openDeviceLimitDialog(QWidget* host, DeviceLimitDialogState& state,
                                  std::function<void(bool resolved)> onFinished);

}  // namespace zelvo
