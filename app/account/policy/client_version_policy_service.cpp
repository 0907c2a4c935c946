/*
 * Keeps the version policy current and lets both feature checks and rejected calls act on it.
 * refresh shares one running fetch among its callers, and fetch turns the answer into the state.
 * isFeatureAllowed and applyRejection force a refresh before reading that state, and
 * applyRejection may then replace it with a policy of its own making. After a wait, members are
 * used only if a token taken beforehand shows that the service still exists.
 */
#include "app/account/policy/client_version_policy_service.h"

#include "app/api/session/api_client.h"
#include "app/api/session/policy_rejection.h"
#include "app/shell/settings/appearance_controller.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "ClientVersionPolicy";

// The service whose hook is in the slot, so that destroying another one leaves it there.
const ClientVersionPolicyService* hookOwner = nullptr;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::unique_ptr<ClientVersionPolicyService> ClientVersionPolicyService::createDefault(AppContext& context) {
    return std::make_unique<ClientVersionPolicyService>(ApiClient::instance(), AppearanceController::instance(),
                                                        context.clock);
}

// `api` and `appearance` are kept as bare references and must outlive the service, while the clock
// is shared.
ClientVersionPolicyService::ClientVersionPolicyService(ApiClient& api, AppearanceController& appearance,
                                                       std::shared_ptr<Clock> clock)
    : api_(api), appearance_(appearance), clock_(std::move(clock)) {
    // The guard takes a copy of the hook and calls it at once; the hook starts applyRejection, whose
    // frame holds its own arguments and checks that this service is still alive after each wait.
    PolicyRejection::setHook([this](std::string errorCode, std::string message) {
        return applyRejection(std::move(errorCode), std::move(message));
    });
    hookOwner = this;
}

ClientVersionPolicyService::~ClientVersionPolicyService() {
    // If service A is created and then B, B owns the slot: destroying A returns here, and
    // destroying B empties the slot without bringing A's hook back.
    if (hookOwner != this) return;
    PolicyRejection::clearHook();
    hookOwner = nullptr;
}

QCoro::Task<> ClientVersionPolicyService::refresh(bool force) {
    // A local copy, so this caller can go on waiting after fetchAndRelease has emptied
    // pendingFetch_.
    std::optional<SharedFuture<void>> fetching = pendingFetch_;
    if (!fetching) {
        // Freshness matters only when nothing is in flight; with a fetch running, even an unforced
        // call on a fresh state waits for it.
        if (!force && state_.value().isFresh(*clock_)) co_return;
        const std::uint64_t id = ++fetchCount_;
        // Must be set before fetchAndRelease is called, which may run to its end at once and
        // compares its id with this one.
        pendingFetchId_ = id;
        // When this finishes at once, its release comes before anything has been stored. Storing
        // it afterwards would leave a finished fetch in pendingFetch_, which later refreshes would
        // join without sending a request.
        auto running = fetchAndRelease(id);
        fetching.emplace(std::move(running));
        // A fetch that finished without waiting has already released itself.
        if (!fetching->isDone()) pendingFetch_ = fetching;
    }
    co_await *fetching;
}

QCoro::Task<> ClientVersionPolicyService::fetchAndRelease(std::uint64_t id) {
    const auto alive = alive_.token();
    auto fetching = fetch();
    co_await settle(std::move(fetching));  // fetch keeps its failures to itself
    // The id makes sure that a fetch empties the slot only for itself and not for a later one.
    if (alive && pendingFetchId_ == id) pendingFetch_.reset();
}

QCoro::Task<> ClientVersionPolicyService::fetch() {
    const auto alive = alive_.token();
    auto asking = api_.getClientVersionPolicy(requestLocale());
    auto answer = co_await settle(std::move(asking));
    if (!alive) co_return;

    if (answer.ok()) {
        auto policy = std::move(answer).value();
        // Worked out before the next line moves the policy away; within one call the order of the
        // two arguments would not be fixed.
        const ClientVersionPolicyMode mode = policyModeFromDecision(policy);
        state_.set(ClientVersionPolicyState::checked(mode, std::move(policy), *clock_));
        co_return;
    }
    const ErrorDescription failure = describe(answer.error());
    // The old check time is kept with the old state, so a policy that has expired stays in force
    // but the next refresh asks again.
    Log::warning(kTag, "The version policy could not be fetched (" + failure.typeName + "); keeping " +
                           toString(state_.value().mode()));
    // Only `unknown` is replaced: a build that was blocked or must update stays so when a fetch
    // fails.
    if (state_.value().mode() == ClientVersionPolicyMode::unknown)
        state_.set(ClientVersionPolicyState::unchecked(ClientVersionPolicyMode::supported));
}

QCoro::Task<bool> ClientVersionPolicyService::isFeatureAllowed(std::string capability) {
    const auto alive = alive_.token();
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    // A service torn down meanwhile has no state to decide on; the action does not start.
    if (!alive) co_return false;

    // A reference into state_ is good enough here because there is no further wait during which
    // the state could be replaced.
    const ClientVersionPolicyState& state = state_.value();
    if (state.blocksApp()) co_return false;
    const std::string name = trimmed(capability);
    // A blank name cannot be switched off, so it is allowed whenever the app as a whole is.
    if (!name.empty() && state.isFeatureDisabled(name)) co_return false;
    co_return true;
}

QCoro::Task<> ClientVersionPolicyService::applyRejection(std::string errorCode, std::string message) {
    if (!PolicyRejection::isClientVersionRejection(errorCode, message)) co_return;
    const auto alive = alive_.token();
    auto refreshing = refresh(true);
    co_await std::move(refreshing);
    if (!alive) co_return;
    if (state_.value().blocksApp()) co_return;  // the server's own answer stands

    const std::string code = trimmed(errorCode);
    // The message is searched only when the code is blank. With no code and the message
    // "Client_Capability_Disabled", the reason becomes client_capability_disabled and the mode
    // update-required.
    const std::string subject = !code.empty() ? code : toLowerAscii(message);
    const bool blocked = contains(subject, "client_version_blocked");
    std::string reason = "client_update_required";
    // Tested before `blocked`, which affects the reason alone: a text naming both codes gets the
    // capability reason but still the blocked mode.
    if (contains(subject, "client_capability_disabled"))
        reason = "client_capability_disabled";
    else if (blocked)
        reason = "client_version_blocked";

    // Carries no time-to-live, so it counts as fresh for the default 21600 s unless a forced
    // refresh replaces it sooner. It has no body either, so displayMessage gives the mode's own
    // sentence.
    ClientVersionPolicyState::Policy synthetic;
    synthetic.set_decision(blocked ? usermanager::CLIENT_VERSION_POLICY_DECISION_BLOCKED
                                   : usermanager::CLIENT_VERSION_POLICY_DECISION_UPDATE_REQUIRED);
    synthetic.set_reason_code(reason);
    const ClientVersionPolicyMode mode =
        blocked ? ClientVersionPolicyMode::blocked : ClientVersionPolicyMode::updateRequired;
    Log::warning(kTag, "A call was rejected for this client version (" + reason + "); now " + toString(mode));
    state_.set(ClientVersionPolicyState::checked(mode, std::move(synthetic), *clock_));
}

std::string ClientVersionPolicyService::requestLocale() const {
    const std::optional<AppLanguage> chosen = appearance_.locale().value();
    return chosen ? languageCode(*chosen) : std::string();
}

}  // namespace zelvo
