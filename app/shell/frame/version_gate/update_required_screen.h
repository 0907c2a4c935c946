// Shown instead of the app while the policy says update required or blocked: an icon, the prompt's
// title and text, the update button for the policy's update address, and the actions Support (when
// the policy names a support address), Send diagnostics, and Log out (while signed in). Logging out
// leaves the screen in place: only a new policy answer removes it.
#pragma once

#include <functional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/account/policy/client_version_policy_state.h"
#include "app/shell/services/update/desktop_updater.h"
#include "app/shell/services/update/open_external_url.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"
#include "engine/async/subscription.h"

class QLabel;
class QPushButton;

namespace zelvo {

class AccountStore;
class UpdateButton;

// Uploads a diagnostics report; fails when it could not.
using DiagnosticsRunner = std::function<QCoro::Task<>()>;

struct UpdateRequiredScreenDependencies {
    AccountStore& accountStore;
    ExternalUrlOpener urlOpener;
    DiagnosticsRunner uploadDiagnostics;
    DesktopUpdater updater;
};

class UpdateRequiredScreen : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 430;

    UpdateRequiredScreen(ClientVersionPolicyState state, UpdateRequiredScreenDependencies dependencies,
                         QWidget* parent = nullptr);
    ~UpdateRequiredScreen() override;

    void setPolicyState(ClientVersionPolicyState state);

    // The "Send diagnostics" action: uploads a report and says how it went in a snack bar.
    QCoro::Task<> sendDiagnostics();

    UpdateButton* updateButton() const { return updateButton_; }
    QPushButton* supportAction() const { return support_; }
    QPushButton* diagnosticsAction() const { return diagnostics_; }
    QPushButton* logOutAction() const { return logOut_; }
    QLabel* title() const { return title_; }
    QLabel* text() const { return text_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void rebuildUpdateButton();
    void render();

    ClientVersionPolicyState state_;
    UpdateRequiredScreenDependencies dependencies_;
    QWidget* content_;
    QLabel* title_;
    QLabel* text_;
    UpdateButton* updateButton_ = nullptr;
    QPushButton* support_ = nullptr;
    QPushButton* diagnostics_ = nullptr;
    QPushButton* logOut_ = nullptr;
    Subscription statusSubscription_;
    AliveGuard alive_;
};

}  // namespace zelvo
