// What the home screen opens over itself: the other-VPN dialog, the plans and payment sheets and the
// profile page, plus the billing and account-security calls around them. The frame fills these with
// the real screens and stores; an entry left empty is not available, and the home screen then opens
// or calls nothing in its place.
#pragma once

#include <QString>

class QWidget;

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/account/snapshot/subscription_plan.h"
#include "app/billing/plans/plans_sheet_state.h"
#include "app/routing/apps/app_selection.h"
#include "app/routing/routing_exceptions.h"

namespace zelvo {

// What the plans sheet is opened with: the values at its opening, the values it follows while open
// (fresher plans, the bonus status) and the home screen's actions. The sheet's close and the news
// channel are the opener's of the sheet (the frame).
struct PlansSheetRequest {
    std::vector<SubscriptionPlan> plans;  // the price is above 0 for each
    bool plansEmpty = true;
    std::optional<bool> channelRewardClaimed;
    bool telegramLinked = false;
    PlansSheetSource values;
    PlansSheetActions actions;
};

// What the payment sheet of a chosen plan is opened with.
struct PlanPaymentRequest {
    SubscriptionPlan plan;
    bool telegramLinked = false;
    // Closes the sheet and leads the user to linking Telegram.
    std::function<void()> onLinkTelegram;
    // Pays the plan from the balance; true when paid.
    std::function<QCoro::Task<bool>(SubscriptionPlan plan)> onPayPlanFromBalance;
};

// What the profile page opens by itself once it has loaded.
enum class ProfileArrival { none, topUp, security };

struct HomeSheets {
    // The other-VPN dialog with these details; completes once it is closed.
    std::function<QCoro::Task<>(QString details)> showVpnConflictDialog;
    // The plans sheet; completes once it is closed.
    std::function<QCoro::Task<>(PlansSheetRequest request)> showPlansSheet;
    // The payment sheet of a plan; completes once it is closed.
    std::function<QCoro::Task<>(PlanPaymentRequest request)> showPaymentSheet;
    // The profile page with what it opens on arrival; completes once closed.
    std::function<QCoro::Task<>(ProfileArrival arrival)> openProfile;
    // Closes the sheet on top of the window (the plans sheet, or the payment sheet opened from it).
    std::function<void()> closeTopSheet;
    // The unstable-connection dialog; completes once it is closed. Empty: no dialog.
    std::function<QCoro::Task<>()> showUnstableConnectionDialog;
    // Whether the home screen's page is the top-most page.
    std::function<bool()> homeIsTopMost;
    // Billing and account calls around the sheets; never fail towards the home screen.
    std::function<QCoro::Task<>()> refreshPaymentsAccount;
    std::function<QCoro::Task<>()> loadPaymentMethods;
    std::function<QCoro::Task<>()> loadChannelRewardStatus;
    // Re-reads the account's security status; gives whether Telegram is linked.
    std::function<bool()> syncAccountSecurity;
    // The routing exceptions sheet on these working values; gives its result on Save, none when it
    // was dismissed. Empty: the sheet is not available and nothing is edited.
    std::function<QCoro::Task<std::optional<ExceptionsSheetResult>>(ExceptionsSheetValues values)> editExceptions;
    // The application picker; gives the chosen identifiers on Apply, none otherwise. Empty: the picker
    // is not available and nothing is chosen.
    std::function<QCoro::Task<std::optional<std::vector<std::string>>>(AppSelectionRequest request)> chooseApps;
};

// The dialogs and sheets that open over the window of the widget `host` gives when one opens (nothing
// while it gives none): the other-VPN and unstable-connection dialogs, the plans sheet, the routing
// exceptions sheet and the application picker, with closeTopSheet and homeIsTopMost. The host is asked
// late, so that the sheets can be made before the page they open over. `openNewsChannel` opens the news
// channel from the plans sheet. The payment sheet, the profile page, the account security and the
// billing calls are the frame's to fill.
HomeSheets homeSheetsOver(std::function<QWidget*()> host, std::function<void()> openNewsChannel = {});

}  // namespace zelvo
