// The home screen's sheets as a test sees them: each call is recorded ("plansSheet",
// "paymentSheet:<plan id>", "profile", "profile:topUp", "profile:security", "closeTopSheet",
// "conflictDialog", "refreshPaymentsAccount", "loadPaymentMethods", "loadChannelRewardStatus",
// "syncAccountSecurity") and completes at once, unless `holdPlansSheet` is set: then the plans sheet
// stays open until the test completes `plansSheetClosed`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/connection/home/home_sheets.h"
#include "engine/async/shared_future.h"

namespace zelvo::testing {

struct HomeSheetRecorder {
    std::vector<std::string> calls;
    std::vector<PlansSheetRequest> plansRequests;
    std::vector<PlanPaymentRequest> paymentRequests;
    bool holdPlansSheet = false;
    std::optional<Completer<void>> plansSheetClosed;  // while a held sheet is open
    std::vector<QString> conflictDetails;
    bool topMost = true;
    bool telegramLinked = false;
};

// `real` with every entry it leaves empty (except the routing sheets and the unstable-connection
// dialog, which stay unavailable) filled from `record`, which the functions keep alive.
inline HomeSheets recordingHomeSheets(std::shared_ptr<HomeSheetRecorder> record, HomeSheets real = {}) {
    HomeSheets sheets = std::move(real);
    if (!sheets.showVpnConflictDialog)
        sheets.showVpnConflictDialog = [record](QString details) -> QCoro::Task<> {
            record->calls.push_back("conflictDialog");
            record->conflictDetails.push_back(std::move(details));
            co_return;
        };
    if (!sheets.showPlansSheet)
        sheets.showPlansSheet = [record](PlansSheetRequest request) -> QCoro::Task<> {
            record->calls.push_back("plansSheet");
            record->plansRequests.push_back(std::move(request));
            if (!record->holdPlansSheet) co_return;
            Completer<void> closed;
            record->plansSheetClosed = closed;
            auto waiting = closed.future();
            co_await std::move(waiting);
        };
    if (!sheets.showPaymentSheet)
        sheets.showPaymentSheet = [record](PlanPaymentRequest request) -> QCoro::Task<> {
            record->calls.push_back("paymentSheet:" + request.plan.id);
            record->paymentRequests.push_back(std::move(request));
            co_return;
        };
    if (!sheets.openProfile)
        sheets.openProfile = [record](ProfileArrival arrival) -> QCoro::Task<> {
            record->calls.push_back(arrival == ProfileArrival::topUp      ? "profile:topUp"
                                    : arrival == ProfileArrival::security ? "profile:security"
                                                                          : "profile");
            co_return;
        };
    if (!sheets.closeTopSheet) sheets.closeTopSheet = [record] { record->calls.push_back("closeTopSheet"); };
    if (!sheets.homeIsTopMost) sheets.homeIsTopMost = [record] { return record->topMost; };
    const auto recorded = [record](const char* name) {
        return [record, name]() -> QCoro::Task<> {
            record->calls.push_back(name);
            co_return;
        };
    };
    if (!sheets.refreshPaymentsAccount) sheets.refreshPaymentsAccount = recorded("refreshPaymentsAccount");
    if (!sheets.loadPaymentMethods) sheets.loadPaymentMethods = recorded("loadPaymentMethods");
    if (!sheets.loadChannelRewardStatus) sheets.loadChannelRewardStatus = recorded("loadChannelRewardStatus");
    if (!sheets.syncAccountSecurity)
        sheets.syncAccountSecurity = [record] {
            record->calls.push_back("syncAccountSecurity");
            return record->telegramLinked;
        };
    return sheets;
}

}  // namespace zelvo::testing
