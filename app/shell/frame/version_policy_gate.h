// The client-version gate over the rest of the app. From the version policy it shows the app as it
// is, the app under the soft-update strip (UpdateBadge), or, while an update is required or the build
// is blocked, only the UpdateRequiredScreen: the app is then not built at all (and a built one is
// destroyed), and it is built again once a later answer lets the build run.
//
// On creation the gate forces a policy refresh; every return of the application to the foreground
// starts a normal one (which asks the server again only once the cached answer has aged out).
// Without dependencies it always shows its child.
#pragma once

#include <functional>
#include <optional>

#include <QMetaObject>
#include <QWidget>

#include "app/account/policy/client_version_policy_state.h"
#include "app/shell/frame/version_gate/update_required_screen.h"
#include "app/shell/services/update/desktop_updater.h"
#include "app/shell/services/update/open_external_url.h"
#include "engine/async/alive_guard.h"
#include "engine/async/subscription.h"

class QVBoxLayout;

namespace zelvo {

class AccountStore;
class ClientVersionPolicyService;
class UpdateBadge;

struct VersionPolicyGateDependencies {
    ClientVersionPolicyService& policy;
    AccountStore& accountStore;
    ExternalUrlOpener urlOpener;
    DiagnosticsRunner uploadDiagnostics;
    DesktopUpdater updater;
    bool option = true;  // the root view passes true; nothing depends on it
};

class VersionPolicyGate : public QWidget {
    Q_OBJECT
public:
    using ChildBuilder = std::function<QWidget*()>;

    // `buildChild` makes the view shown while the build is usable (none: an empty view).
    explicit VersionPolicyGate(ChildBuilder buildChild, std::optional<VersionPolicyGateDependencies> dependencies = {},
                               QWidget* parent = nullptr);
    // A gate that always shows `child` (owned from now on).
    explicit VersionPolicyGate(QWidget* child, QWidget* parent = nullptr);
    ~VersionPolicyGate() override;

    // What is shown now; null when not shown.
    QWidget* child() const { return child_; }
    UpdateBadge* badge() const { return badge_; }
    UpdateRequiredScreen* updateScreen() const { return screen_; }

    // A change of the application's state: returning to the foreground refreshes the policy.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

private:
    void rebuild(const ClientVersionPolicyState& state);
    void ensureChild();

    ChildBuilder buildChild_;
    std::optional<VersionPolicyGateDependencies> dependencies_;
    QVBoxLayout* layout_;
    QWidget* child_ = nullptr;
    UpdateBadge* badge_ = nullptr;
    UpdateRequiredScreen* screen_ = nullptr;
    Subscription policySubscription_;
    QMetaObject::Connection lifecycleConnection_;
    AliveGuard alive_;
};

}  // namespace zelvo
