/*
 * Switches one vertical layout between the app view, the app view under a badge, and the update
 * screen alone. Each published policy state goes to rebuild(), which disposes of what no longer
 * fits, updates what stays and builds what is missing. Null pointers mark what is not shown, so
 * the same state can be applied repeatedly without building anything twice. Refreshes only start a
 * request here; their result comes back through the subscription.
 */
#include "app/shell/frame/version_policy_gate.h"

#include <QGuiApplication>
#include <QVBoxLayout>

#include "app/account/policy/client_version_policy_service.h"
#include "app/shell/frame/version_gate/update_badge.h"
#include "engine/async/spawn.h"

namespace zelvo {
namespace {

// Out of the layout now, destroyed on a later turn: a publication may arrive while code of the
// widget being replaced is still on the stack.
template <class W>
void dispose(W*& widget) {
    // Takes the pointer by reference and clears it, so rebuild() can dispose of a view that is not
    // shown and can tell at once that a new one is needed.
    if (!widget) return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
    widget = nullptr;
}

}  // namespace

VersionPolicyGate::VersionPolicyGate(ChildBuilder buildChild, std::optional<VersionPolicyGateDependencies> dependencies,
                                     QWidget* parent)
    : QWidget(parent), buildChild_(std::move(buildChild)), dependencies_(std::move(dependencies)) {
    setObjectName("versionPolicyGate");
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Without dependencies there is no policy to follow, so the child is built once and nothing is
    // subscribed.
    if (!dependencies_) {
        ensureChild();
        return;
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        lifecycleConnection_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                                       [this](Qt::ApplicationState state) { didChangeAppLifecycleState(state); });
    ClientVersionPolicyService& policy = dependencies_->policy;
    // Applies the state already held, so the gate has content before any answer arrives. The
    // subscription is made before the refresh starts, so that the refresh result is not missed.
    rebuild(policy.state().value());
    policySubscription_ = policy.state().subscribe(
        alive_.guard([this](const ClientVersionPolicyState& state) { rebuild(state); }));
    spawn(policy.refresh(true), "VersionPolicyGate.refresh");
}

// The builder returns the same pointer on every call. That works because a gate without
// dependencies never disposes of its child, so ensureChild() calls it just once.
VersionPolicyGate::VersionPolicyGate(QWidget* child, QWidget* parent)
    : VersionPolicyGate(ChildBuilder([child] { return child; }), std::nullopt, parent) {}

VersionPolicyGate::~VersionPolicyGate() {
    disconnect(lifecycleConnection_);
    policySubscription_.cancel();
}

void VersionPolicyGate::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Only the change to active counts; going inactive or into the background starts no request.
    if (!dependencies_ || state != Qt::ApplicationActive) return;
    spawn(dependencies_->policy.refresh(false), "VersionPolicyGate.refreshOnResume");
}

void VersionPolicyGate::ensureChild() {
    // A child already shown is kept, so moving between no prompt and a soft update does not
    // rebuild the app or lose its state.
    if (child_) return;
    child_ = buildChild_ ? buildChild_() : nullptr;
    if (!child_) child_ = new QWidget;  // an empty view
    child_->setParent(this);
    layout_->addWidget(child_, 1);
    child_->show();
}

void VersionPolicyGate::rebuild(const ClientVersionPolicyState& state) {
    if (state.blocksApp()) {
        dispose(badge_);
        dispose(child_);
        // A change between two blocking states, such as update required to blocked, reuses the
        // screen and so keeps its running actions.
        if (screen_) {
            screen_->setPolicyState(state);
            return;
        }
        screen_ = new UpdateRequiredScreen(state, {dependencies_->accountStore, dependencies_->urlOpener,
                                                   dependencies_->uploadDiagnostics, dependencies_->updater},
                                           this);
        layout_->addWidget(screen_, 1);
        screen_->show();
        return;
    }
    // The app can run again, so the screen goes first; this does nothing if none was shown.
    dispose(screen_);
    if (state.mode() == ClientVersionPolicyMode::softUpdate) {
        if (badge_) {
            badge_->setPolicyState(state);
        } else {
            badge_ = new UpdateBadge(state, dependencies_->urlOpener, dependencies_->updater, this);
            // Index 0 puts the strip above a child that is already in the layout; a child added
            // later by ensureChild() goes below it.
            layout_->insertWidget(0, badge_);
            badge_->show();
        }
    } else {
        dispose(badge_);
    }
    ensureChild();
}

}  // namespace zelvo
