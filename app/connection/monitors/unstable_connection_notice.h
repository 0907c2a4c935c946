// What the home screen shows when the health monitor finds the connection degraded while the system
// VPN is still up: a warning banner each time, and the "Connection is unstable" dialog at most once
// every 600 s and never twice at once.
//
// The home screen keeps one UnstableConnectionNotice and, for a degraded signal with the VPN still up:
//     banner->showMessage(connectionDroppedText(texts));
//     auto dialog = notice.showDialogIfDue([host] { return showUnstableConnectionDialog(host); });
//     co_await std::move(dialog);
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"
#include "engine/async/clock.h"

class QLabel;
class QPushButton;

namespace zelvo {

QString connectionDroppedText(const AppLocalizations& texts);
QString connectionUnstableTitle(const AppLocalizations& texts);
QString connectionNoticeOkText(const AppLocalizations& texts);
// The status note of a VPN found down.
QString disconnectedStatusText(const AppLocalizations& texts);

class UnstableConnectionNotice {
public:
    static constexpr std::chrono::seconds kDialogInterval{600};

    explicit UnstableConnectionNotice(std::shared_ptr<Clock> clock);

    // No dialog is open and none was shown in the last 600 s.
    bool dialogDue() const;
    // When due: counts the dialog as open and shown now, awaits `show` and then counts it closed (also
    // when `show` fails, whose failure is passed on). Gives whether it showed.
    QCoro::Task<bool> showDialogIfDue(std::function<QCoro::Task<>()> show);

    bool dialogOpen() const { return dialogOpen_; }
    std::optional<std::chrono::steady_clock::time_point> lastDialogAt() const { return lastDialogAt_; }

private:
    std::shared_ptr<Clock> clock_;
    std::optional<std::chrono::steady_clock::time_point> lastDialogAt_;
    bool dialogOpen_ = false;
    AliveGuard alive_;
};

// The warning strip at the top of the home screen: an icon, the message and "OK", which hides it.
// Hidden until showMessage().
class UnstableConnectionBanner : public ScreenView {
    Q_OBJECT
public:
    explicit UnstableConnectionBanner(QWidget* parent = nullptr);
    // Shows the strip with `message` (replacing one already shown).
    void showMessage(const QString& message);
    QLabel* messageLabel() const { return message_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_;
    QLabel* message_;
    QPushButton* ok_;
};

// The dialog over `host`'s window: warning icon, "Connection is unstable", the dropped-connection
// message and one "OK". Ends when it is closed in any way.
QCoro::Task<> showUnstableConnectionDialog(QWidget* host);

}  // namespace zelvo
