// The profile screen's state: the account page's data refresh, what it opens once on arrival, the
// sheets it opens (plans, payment, account security, transaction history), the feature gate before
// every billing dialog, the update check, the display name and the sign-out.
//
// It reads the process-wide account and payments stores and calls them; the screen redraws from
// their observables and from `plans` and `notice` here. Sheets go through ProfileSheets, each over
// the page's window (the host the view sets); notices are state, shown by the view as snack bars.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/snapshot/subscription_plan.h"
#include "app/api/facades/traffic_package_view.h"
#include "app/api/schema/usermanager_account.pb.h"
#include "app/billing/payment_sheet/payment_links.h"
#include "app/billing/plans/plans_sheet_state.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/scheduler.h"
#include "engine/async/shared_future.h"

namespace zelvo {

class AccountSecurityController;
class AccountStore;
class ClientVersionPolicyService;
class PaymentsStore;

// What the payment sheet is opened with from the profile: a plan, a traffic package, or neither (a
// balance top-up).
struct ProfilePaymentRequest {
    std::optional<SubscriptionPlan> plan;
    std::optional<TrafficPackageView> trafficPackage;
    bool telegramLinked = false;
    std::function<void()> onLinkTelegram;
    std::function<QCoro::Task<bool>(SubscriptionPlan plan)> onPayPlanFromBalance;
    std::function<QCoro::Task<bool>()> onPayFromBalance;
};

// The sheets the profile opens over `host`'s window; each completes once closed.
struct ProfileSheets {
    std::function<QCoro::Task<>(QWidget* host, ProfilePaymentRequest request)> showPaymentSheet;
    std::function<QCoro::Task<>(QWidget* host, PlansSheetSource values, PlansSheetActions actions)> showPlansSheet;
    // The account-security panel; `onChanged` after the panel changed the account.
    std::function<QCoro::Task<>(QWidget* host, std::function<QCoro::Task<>()> onChanged)> showSecuritySheet;
    std::function<QCoro::Task<>(QWidget* host)> showTransactionHistory;
    // Opens the news channel in an external application (the plans sheet's bonus card).
    std::function<void()> openNewsChannel;
    // Closes the topmost sheet over `host`'s window (the plans sheet before Telegram linking).
    std::function<void(QWidget* host)> closeTopSheet;
};

// Stands in for sheets that are not given: each call is recorded ("payment:topUp", "payment:<plan
// id>", "payment:package:<id>", "plans", "security", "history", "closeTopSheet") and completes at once, except the
// plans sheet while `holdPlans` is set, which waits for `plansClosed`.
struct ProfileSheetRecord {
    std::vector<std::string> calls;
    std::vector<ProfilePaymentRequest> payments;
    std::vector<PlansSheetActions> plansActions;
    std::vector<PlansSheetSource> plansValues;
    bool holdPlans = false;
    std::optional<Completer<void>> plansClosed;
};
ProfileSheets recordedProfileSheets(std::shared_ptr<ProfileSheetRecord> record);

// `latest` followed by `current`: the plans priced at least 1, the first of each id, in list order.
std::vector<SubscriptionPlan> purchasablePlansOf(const std::vector<SubscriptionPlan>& latest,
                                                 const std::vector<SubscriptionPlan>& current);

// A notice of the page; `serial` grows with each one.
struct ProfileNotice {
    std::uint64_t serial = 0;
    QString text;
    bool isError = false;
    std::chrono::milliseconds duration{4000};

    bool operator==(const ProfileNotice&) const = default;
};

struct ProfileScreenDependencies {
    AccountStore& account;
    PaymentsStore& payments;
    ClientVersionPolicyService& policy;
    // This screen's account-security controller (the signed-in account's).
    std::shared_ptr<AccountSecurityController> securityController;
    std::shared_ptr<Scheduler> scheduler;
    ProfileSheets sheets;
    // Leaves the page: back to the navigator's first page.
    std::function<void()> leave;
    std::function<const AppLocalizations&()> texts = currentAppLocalizations;
    // The messenger's link host and the bot the invite link leads to.
    TelegramLinkSettings telegramLinks = {};
};

// The line under the promo-code input: a result, or an error (shown in red).
struct PromoMessage {
    QString text;
    bool isError = false;

    bool operator==(const PromoMessage&) const = default;
};

class ProfileScreenState {
public:
    static constexpr const char* kPaymentFeature = "payment_v1";
    static constexpr const char* kPromoCodeFeature = "promo_code_v1";
    static constexpr std::chrono::milliseconds kPlanPaymentPause{160};
    static constexpr std::chrono::milliseconds kNoticeDuration{4000};
    static constexpr std::chrono::milliseconds kPurchaseNoticeDuration{2000};

    ProfileScreenState(ProfileScreenDependencies dependencies, bool openTopUp = false, bool openSecurity = false);
    ~ProfileScreenState();
    ProfileScreenState(const ProfileScreenState&) = delete;
    ProfileScreenState& operator=(const ProfileScreenState&) = delete;

    // The window the sheets open over; the view sets it.
    void setHost(QWidget* host) { host_ = host; }
    // The plan list; runs handleArrival after the first frame.
    void setUp();
    AccountStore& account() const { return deps_.account; }
    PaymentsStore& payments() const { return deps_.payments; }
    ClientVersionPolicyService& policy() const { return deps_.policy; }
    const TelegramLinkSettings& telegramLinks() const { return deps_.telegramLinks; }
    const std::shared_ptr<AccountSecurityController>& securityController() const { return deps_.securityController; }
    ObservableView<std::vector<SubscriptionPlan>> plans() const { return plans_.view(); }
    ObservableView<std::optional<ProfileNotice>> notice() const { return notice_.view(); }
    // True while a change of the switch runs; a second change meanwhile is ignored.
    ObservableView<bool> autoRenewBusy() const { return autoRenewBusy_.view(); }
    ObservableView<bool> trafficAutoTopUpBusy() const { return trafficAutoTopUpBusy_.view(); }
    // True while a promo code is being applied.
    ObservableView<bool> promoApplying() const { return promoApplying_.view(); }
    ObservableView<PromoMessage> promoMessage() const { return promoMessage_.view(); }
    // The promo-code input's text, as the view's input holds it.
    const QString& promoCodeField() const { return promoCodeField_; }
    void setPromoCodeField(QString text) { promoCodeField_ = std::move(text); }
    bool arrivalHandled() const { return arrivalHandled_; }
    bool plansSheetOpen() const { return plansSheetValues_ != nullptr; }

    // A quick refresh, then (once per page, only when asked for) the arrival action after the next
    // frame: the top-up payment sheet, which wins, or the security sheet.
    QCoro::Task<> handleArrival();
    void runArrivalAction();
    // Signed out: the payments store reset and the security re-synchronised, no call. Otherwise the
    // billing account (full, or none loaded yet), the five account loaders and the session refresh
    // (full) or the background one, together; then the security sync and the plan list (loaded when
    // still empty).
    QCoro::Task<> refresh(bool full = true);
    // The page's refresh control and its showing again (back from a page above it, the window
    // restored): a full refresh, ignored while one of these runs.
    QCoro::Task<> refreshNow();
    ObservableView<bool> refreshing() const { return refreshing_.view(); }
    // The account's latest plans then its plans, priced at least 1, the first of each id, in order.
    std::vector<SubscriptionPlan> purchasablePlans() const;
    // Allowed, or the refusal notice (the policy's message or the built-in one) for 4 s.
    QCoro::Task<bool> ensureFeatureEnabled(std::string capability);
    // The update address after a forced policy check, trimmed; none while the build is supported.
    QCoro::Task<std::optional<std::string>> checkForUpdates();
    QCoro::Task<> openSecuritySheet();
    QCoro::Task<> openPlansSheet();
    QCoro::Task<> openPaymentSheet(std::optional<SubscriptionPlan> plan = std::nullopt);
    QCoro::Task<> prefetchBilling(bool withPaymentMethods);
    QCoro::Task<> openTrafficPackagePayment(TrafficPackageView package);
    QCoro::Task<> openTransactionHistory();
    // Login, e-mail, identity label, each trimmed: the first that is not empty and not the placeholder
    // address of accounts without one (any case); else "Account".
    QString accountDisplayName(const std::optional<usermanager::GetMeResponse>& profile) const;
    // The logout started, the page left at once.
    void signOut();
    // The plan of `planId` among the screen's plans, then the account's latest plans, then its plans;
    // none for no id, an empty one or no match.
    std::optional<SubscriptionPlan> findPlan(const std::optional<std::string>& planId) const;

    // The sheets' actions. Each purchase gives true when paid; otherwise its notice (2 s) says why:
    // "Not enough funds in the account.", the payment text of the refusal or of the failure. A paid
    // plan says so; a paid package leaves it to the payment sheet.
    QCoro::Task<bool> paySubscriptionFromBalance(SubscriptionPlan plan);
    QCoro::Task<bool> buyTrafficPackageWithBalance(TrafficPackageView package);
    // Not linked to Telegram: the notice and the security sheet, no call. Otherwise the claim; a bonus
    // granted or already issued says so (4 s), refreshes the page and gives true.
    QCoro::Task<bool> claimChannelBonus();

    // The switches: ignored while the same switch's change runs; otherwise busy until the server
    // answered, then the notice (4 s) naming the requested value, or the failure's. The switch shows
    // the account store's value, which only a successful change moves.
    QCoro::Task<> toggleAutoRenew(bool enabled);
    QCoro::Task<> toggleTrafficAutoTopUp(bool enabled);

    // The referral card: the text trimmed onto the clipboard with its notice (4 s); an empty text is
    // ignored.
    void copyReferralLink(const QString& link);
    void copyPromoCode(const QString& code);
    // Applies the promo-code input's code (trimmed) once the promo feature is allowed; the outcome is
    // the promo message. Ignored while one is being applied.
    QCoro::Task<> applyPromoCode();
    // Telegram linked in the security status, or signed in with Telegram.
    bool telegramLinked() const;
    void showNotice(const QString& text, bool isError, std::chrono::milliseconds duration = kNoticeDuration);

private:
    const AppLocalizations& texts() const { return deps_.texts(); }
    QWidget* host() const { return host_.data(); }
    // refresh, with the billing account reloaded when `balance` (or when none is held yet).
    QCoro::Task<> refreshWith(bool full, bool balance);
    void updatePlansSheet(const PlansSheetSource& values, const std::function<void(PlansSheetValues&)>& change);
    // One switch's change: `busy` guards it; `change` asks the server; the notices by outcome.
    QCoro::Task<> toggleSwitch(Observable<bool>& busy, std::function<QCoro::Task<>()> change, QString successNotice,
                               QString failedNotice);
    void copyText(const QString& text, const QString& notice);

    ProfileScreenDependencies deps_;
    const bool openTopUp_;
    const bool openSecurity_;
    QPointer<QWidget> host_;
    Observable<std::vector<SubscriptionPlan>> plans_;
    Observable<std::optional<ProfileNotice>> notice_;
    Observable<bool> autoRenewBusy_{false};
    Observable<bool> trafficAutoTopUpBusy_{false};
    Observable<bool> promoApplying_{false};
    Observable<bool> refreshing_{false};
    Observable<PromoMessage> promoMessage_;
    QString promoCodeField_;
    std::uint64_t noticeSerial_ = 0;
    bool arrivalHandled_ = false;
    bool setUp_ = false;
    std::optional<TimerId> frameTimer_;
    PlansSheetSource plansSheetValues_;
    AliveGuard alive_;
};

}  // namespace zelvo
