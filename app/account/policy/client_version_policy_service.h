// Asks the backend whether this build may run (GetClientVersionPolicy), keeps the answer as an
// observable ClientVersionPolicyState, caches it for the time the answer allows, and answers feature
// checks by capability name.
//
//   auto checking = ClientVersionPolicyService::instance().isFeatureAllowed("payment_v1");
//   if (!co_await std::move(checking)) { show clientVersionRefusalMessage(...); co_return; }
//
// At most one fetch is in flight: every refresh, forced or not, joins it. Every feature check and every
// rejection forces a fetch. Nothing here fails towards its caller: a failed fetch keeps the state, or
// turns the initial `unknown` into `supported` without a policy (so it is never fresh and the next
// refresh asks again).
//
// On creation the service becomes the policy guard's rejection hook: a call answered with a
// client-version code re-checks the policy, and when the server still calls the build fine, the
// service puts the app into update-required (or blocked) itself. Destroying the service removes the hook.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/policy/client_version_policy_state.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/shared_future.h"
#include "engine/core/singleton.h"

namespace zelvo {

class ApiClient;
class AppearanceController;
class Clock;

class ClientVersionPolicyService : public Singleton<ClientVersionPolicyService> {
public:
    static std::unique_ptr<ClientVersionPolicyService> createDefault(AppContext& context);

    // `appearance` gives the language sent with the request; `clock` dates answers and ages the cache.
    ClientVersionPolicyService(ApiClient& api, AppearanceController& appearance, std::shared_ptr<Clock> clock);
    ~ClientVersionPolicyService();
    ClientVersionPolicyService(const ClientVersionPolicyService&) = delete;
    ClientVersionPolicyService& operator=(const ClientVersionPolicyService&) = delete;

    ObservableView<ClientVersionPolicyState> state() const { return state_.view(); }

    // Ends when the policy is current: joins a fetch in flight; else, unless `force`, ends at once
    // while the state is fresh; else fetches. Never fails.
    QCoro::Task<> refresh(bool force = false);

    // After a forced refresh: false while the mode is update-required or blocked, or when the policy
    // switched the (trimmed) capability off; true otherwise.
    QCoro::Task<bool> isFeatureAllowed(std::string capability);

    // The rejection hook: for a client-version rejection, forces a refresh; unless the answer already
    // demands an update or blocks the build, publishes a synthetic update-required or blocked policy.
    QCoro::Task<> applyRejection(std::string errorCode, std::string message);

private:
    QCoro::Task<> fetchAndRelease(std::uint64_t id);
    // One GetClientVersionPolicy round trip and its effect on the state.
    QCoro::Task<> fetch();
    // The chosen language's code, or "" while the language follows the system.
    std::string requestLocale() const;

    ApiClient& api_;
    AppearanceController& appearance_;
    std::shared_ptr<Clock> clock_;
    Observable<ClientVersionPolicyState> state_;
    std::optional<SharedFuture<void>> pendingFetch_;
    std::uint64_t pendingFetchId_ = 0;
    std::uint64_t fetchCount_ = 0;
    AliveGuard alive_;
};

}  // namespace zelvo
