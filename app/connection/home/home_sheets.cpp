#include "app/connection/home/home_sheets.h"

#include <QWidget>

#include "app/connection/home/vpn_conflict_dialog.h"
#include "app/connection/monitors/unstable_connection_notice.h"
#include "app/routing/apps/ui/app_selection_sheet.h"
#include "app/routing/apps/app_selection.h"
#include "app/routing/ui/exceptions_sheet.h"
#include "engine/async/qt_scheduler.h"

namespace zelvo {

HomeSheets placeholderHomeSheets(std::shared_ptr<HomeSheetPlaceholders> record,
                                 std::function<QCoro::Task<>(QString)> conflictDialog) {
    HomeSheets sheets;
    if (conflictDialog) {
        sheets.showVpnConflictDialog = std::move(conflictDialog);
    } else {
        sheets.showVpnConflictDialog = [record](QString details) -> QCoro::Task<> {
            record->calls.push_back("conflictDialog");
            record->conflictDetails.push_back(std::move(details));
            co_return;
        };
    }
    sheets.showPlansSheet = [record](PlansSheetRequest request) -> QCoro::Task<> {
        record->calls.push_back("plansSheet");
        record->plansRequests.push_back(std::move(request));
        co_return;
    };
    sheets.showPaymentSheet = [record](SubscriptionPlan plan) -> QCoro::Task<> {
        record->calls.push_back("paymentSheet:" + plan.id);
        co_return;
    };
    sheets.openProfile = [record](bool openTopUp) -> QCoro::Task<> {
        record->calls.push_back(openTopUp ? "profile:topUp" : "profile");
        co_return;
    };
    sheets.homeIsTopMost = [record] { return record->topMost; };
    sheets.refreshPaymentsAccount = [record]() -> QCoro::Task<> {
        record->calls.push_back("refreshPaymentsAccount");
        co_return;
    };
    sheets.loadPaymentMethods = [record]() -> QCoro::Task<> {
        record->calls.push_back("loadPaymentMethods");
        co_return;
    };
    sheets.loadChannelRewardStatus = [record]() -> QCoro::Task<> {
        record->calls.push_back("loadChannelRewardStatus");
        co_return;
    };
    sheets.syncAccountSecurity = [record] {
        record->calls.push_back("syncAccountSecurity");
        return record->telegramLinked;
    };
    return sheets;
}

HomeSheets homeSheetsOver(std::function<QWidget*()> host, std::shared_ptr<HomeSheetPlaceholders> record) {
    HomeSheets sheets = placeholderHomeSheets(std::move(record), [host](QString details) -> QCoro::Task<> {
        QWidget* window = host ? host() : nullptr;
        if (!window) co_return;
        auto dialog = showVpnConflictDialog(window, std::move(details));
        co_await std::move(dialog);
    });
    sheets.showUnstableConnectionDialog = [host]() -> QCoro::Task<> {
        QWidget* window = host ? host() : nullptr;
        if (!window) co_return;
        auto dialog = showUnstableConnectionDialog(window);
        co_await std::move(dialog);
    };
    sheets.editExceptions = [host](ExceptionsSheetValues values) -> QCoro::Task<std::optional<ExceptionsSheetResult>> {
        QWidget* window = host ? host() : nullptr;
        if (!window) co_return std::nullopt;
        auto sheet = showExceptionsSheet(window, std::move(values));
        co_return co_await std::move(sheet);
    };
    sheets.chooseApps = [host](AppSelectionRequest request) -> QCoro::Task<std::optional<std::vector<std::string>>> {
        QWidget* window = host ? host() : nullptr;
        if (!window) co_return std::nullopt;
        auto sheet = showAppSelectionSheet(window, std::move(request), std::make_shared<QtScheduler>());
        co_return co_await std::move(sheet);
    };
    return sheets;
}

}  // namespace zelvo
