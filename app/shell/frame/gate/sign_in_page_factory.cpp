#include "app/shell/frame/gate/sign_in_page_factory.h"

#include <QPointer>

#include "app/account/device_limit/device_limit_dialog.h"
#include "app/account/policy/client_version_policy_service.h"
#include "app/account/sign_in/sign_in_page.h"
#include "app/shell/frame/gate/sign_in_screen.h"

namespace zelvo {
namespace {

// The gate's feature check, while the gate lives; its arguments are copies, so the caller may go.
QCoro::Task<bool> featureAllowedByGate(QPointer<SignInScreen> gate, std::string featureKey) {
    if (!gate) co_return false;
    auto checking = gate->state().ensureFeatureAllowed(std::move(featureKey));
    co_return co_await std::move(checking);
}

QCoro::Task<bool> resolveOverGate(QPointer<SignInScreen> gate, AccountStore* store) {
    if (!gate) co_return false;
    auto resolving = resolvePendingDeviceLimit(gate.data(), *store);
    co_return co_await std::move(resolving);
}

}  // namespace

QWidget* buildSignInPage(SignInScreen& gate, SignInPageFactoryDependencies dependencies) {
    QPointer<SignInScreen> host = &gate;
    AccountStore* store = &dependencies.accountStore;
    ClientVersionPolicyService* policy = dependencies.versionPolicy;
    SignInPageDependencies page{
        dependencies.accountStore,
        dependencies.random ? RecoveryPhraseGenerator(dependencies.random) : RecoveryPhraseGenerator(),
        dependencies.scheduler,
        dependencies.clock,
        [host](const QString& text, bool error) {
            if (host) host->state().showMessage(text, error);
        },
        [host](std::string featureKey) { return featureAllowedByGate(host, std::move(featureKey)); },
        [host, store] { return resolveOverGate(host, store); },
        {},
        std::move(dependencies.backupActions),
    };
    if (policy)
        page.isFeatureDisabled = [policy](const std::string& key) { return policy->state().value().isFeatureDisabled(key); };
    auto* state = new SignInPageState(std::move(page));
    return new SignInPage(state, SignInPageViewDependencies{dependencies.appearance, policy});
}

}  // namespace zelvo
