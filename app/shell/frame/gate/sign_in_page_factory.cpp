/*
 * Assembles the sign-in page from a state object fed with callbacks, the view over it and a
 * controller for the provider buttons. The callbacks reach the gate through a QPointer and do
 * nothing or answer false once it is gone, while the account store and the version policy are raw
 * pointers that must outlive the page. The asynchronous helpers are free coroutines taking their
 * arguments by value, so what they hold does not depend on the lambda that called them.
 */
#include "app/shell/frame/gate/sign_in_page_factory.h"

#include <QPointer>

#include "app/account/device_limit/device_limit_dialog.h"
#include "app/account/policy/client_version_policy_service.h"
#include "app/account/sign_in/sign_in_page.h"
#include "app/account/sign_in_methods/google_sign_in.h"
#include "app/account/sign_in_methods/sign_in_providers.h"
#include "app/account/telegram/telegram_sign_in_screen.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/core/app_context.h"
#include "engine/platform/url_opener.h"
#include "engine/ui/navigator.h"
#include "app/shell/frame/gate/sign_in_screen.h"

namespace zelvo {
namespace {

// The gate's feature check, while the gate lives; its arguments are copies, so the caller may go.
QCoro::Task<bool> featureAllowedByGate(QPointer<SignInScreen> gate, std::string featureKey) {
    // The gate is tested only before the check starts; ensureFeatureAllowed() finds out for itself
    // whether the gate's state survived the wait.
    if (!gate) co_return false;
    auto checking = gate->state().ensureFeatureAllowed(std::move(featureKey));
    co_return co_await std::move(checking);
}

QCoro::Task<bool> resolveOverGate(QPointer<SignInScreen> gate, AccountStore* store) {
    if (!gate) co_return false;
    auto resolving = resolvePendingDeviceLimit(gate.data(), *store);
    co_return co_await std::move(resolving);
}

// The coroutine owns its shared_ptr parameter, which keeps the opener alive until the link has
// been dealt with.
QCoro::Task<bool> openLinkWith(std::shared_ptr<UrlOpener> opener, std::string link) {
    if (!opener) co_return false;
    auto opening = opener->open(std::move(link));
    co_return co_await std::move(opening);
}

// The Telegram sign-in page on the navigator that holds `page`: its result, false without one.
QCoro::Task<bool> openTelegramOver(QPointer<QWidget> page, AccountStore* store, bool registration) {
    Navigator* navigator = nullptr;
    // Searched when the user asks, not when the page is built: buildSignInPage() returns a page
    // without a parent, so a navigator can be above it only after the gate has placed it. The walk
    // starts at the page itself and takes the nearest navigator.
    for (QWidget* w = page.data(); w && !navigator; w = w->parentWidget()) navigator = qobject_cast<Navigator*>(w);
    if (!navigator || !AppContext::isInstalled()) co_return false;
    AppContext& context = AppContext::current();
    TelegramSignInDependencies telegram;
    telegram.calls = TelegramChallengeCalls::of(*store);
    telegram.scheduler = context.scheduler;
    telegram.clock = context.clock;
    telegram.registration = registration;
    telegram.openLink = [opener = context.urlOpener](std::string link) { return openLinkWith(opener, std::move(link)); };
    auto opening = openTelegramSignIn(*navigator, std::move(telegram));
    co_return co_await std::move(opening);
}

// The provider buttons over the page's state, rebuilt when the offer, the flow or `busy` change.
void attachProviderButtons(SignInPage* page, SignInPageState* state, AccountStore* store, QPointer<SignInScreen> host,
                           ClientVersionPolicyService* policy) {
    QPointer<QWidget> view = page;
    SignInProvidersDependencies providers{*store};
    providers.flow = [state] {
        return state->flow() == AuthFlow::registration ? SignInFlow::registration : SignInFlow::login;
    };
    providers.busy = [state] { return state->busy(); };
    providers.setBusy = [state](bool busy) { state->setBusy(busy); };
    if (policy)
        providers.isFeatureDisabled = [policy](const std::string& key) {
            return policy->state().value().isFeatureDisabled(key);
        };
    providers.ensureFeatureAllowed = [host](std::string key) { return featureAllowedByGate(host, std::move(key)); };
    providers.resolvePendingDeviceLimit = [host, store] { return resolveOverGate(host, store); };
    providers.showMessage = [host](const QString& text, bool error) {
        if (host) host->state().showMessage(text, error);
    };
    providers.openTelegram = [view, store](bool registration) { return openTelegramOver(view, store, registration); };
    providers.texts = [state]() -> const AppLocalizations& { return state->texts(); };
    // AppContext::current() is asked for only when a context is installed; otherwise both provider
    // fields keep their defaults.
    if (AppContext::isInstalled()) {
        providers.applePlugin = AppContext::current().appleSignIn;
        providers.google = &GoogleSignIn::instance();
    }
    // Parented to the page, so Qt deletes the controller together with it.
    auto* controller = new SignInProviders(std::move(providers), page);
    // Shared, because `refresh` is copied into each connection and the subscription, and all
    // copies must compare with the same last key. A null QString equals an empty one, so an empty
    // first key sets no buttons.
    auto lastKey = std::make_shared<QString>();
    auto refresh = [page, controller, lastKey] {
        const QString key = controller->buttonsKey();
        // An unchanged key leaves the present buttons in place instead of replacing them at every
        // signal.
        if (key == *lastKey) return;
        *lastKey = key;
        page->setProviderButtons(controller->buildButtons());
    };
    // `page` is the context object of both connections, so Qt drops them when the page is
    // destroyed and `refresh` never touches a dead page through them.
    QObject::connect(controller, &SignInProviders::changed, page, refresh);
    QObject::connect(state, &SignInPageState::changed, page, refresh);
    if (policy) controller->keep(policy->state().subscribe([refresh](const ClientVersionPolicyState&) { refresh(); }));
    // Shows what is known now. The connections are already made, so a change signalled during the
    // availability check rebuilds the buttons.
    refresh();
    controller->checkAvailability();
}

}  // namespace

QWidget* buildSignInPage(SignInScreen& gate, SignInPageFactoryDependencies dependencies) {
    QPointer<SignInScreen> host = &gate;
    // Points at the store itself, because the lambdas below are still called after `dependencies`
    // is gone.
    AccountStore* store = &dependencies.accountStore;
    ClientVersionPolicyService* policy = dependencies.versionPolicy;
    // Filled by position, so the order here must follow the fields of SignInPageDependencies.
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
    auto* view = new SignInPage(state, SignInPageViewDependencies{dependencies.appearance, policy});
    // Last, because the buttons are set on the view and read the flow, the busy flag and the texts
    // from the state.
    attachProviderButtons(view, state, store, host, policy);
    return view;
}

}  // namespace zelvo
