// The soft-update strip across the top of the app: an update icon, the prompt's title and a compact
// update button for the policy's update address. It has no close control: it stays while the policy
// says soft update.
#pragma once

#include <QWidget>

#include "app/account/policy/client_version_policy_state.h"
#include "app/shell/services/update/desktop_updater.h"
#include "app/shell/services/update/open_external_url.h"
#include "app/shell/ui/screen_view.h"

class QLabel;

namespace zelvo {

class UpdateButton;

class UpdateBadge : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kTitleMaxLines = 4;

    UpdateBadge(ClientVersionPolicyState state, ExternalUrlOpener urlOpener, DesktopUpdater updater,
                QWidget* parent = nullptr);

    // A new publication of the policy; the button is rebuilt only when the update address changed.
    void setPolicyState(ClientVersionPolicyState state);
    UpdateButton* button() const { return button_; }
    QLabel* title() const { return title_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void rebuildButton();
    void render();

    ClientVersionPolicyState state_;
    ExternalUrlOpener urlOpener_;
    DesktopUpdater updater_;
    QLabel* title_;
    UpdateButton* button_ = nullptr;
};

}  // namespace zelvo
