#include "app/connection/home/home_sheets.h"

#include <QWidget>

#include "app/billing/plans/ui/plans_sheet.h"
#include "app/connection/home/vpn_conflict_dialog.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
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
        if (!record->holdPlansSheet) co_return;
        Completer<void> closed;
        record->plansSheetClosed = closed;
        auto waiting = closed.future();
        co_await std::move(waiting);
    };
    sheets.showPaymentSheet = [record](PlanPaymentRequest request) -> QCoro::Task<> {
        record->calls.push_back("paymentSheet:" + request.plan.id);
        record->paymentRequests.push_back(std::move(request));
        co_return;
    };
    sheets.openProfile = [record](ProfileArrival arrival) -> QCoro::Task<> {
        record->calls.push_back(arrival == ProfileArrival::topUp      ? "profile:topUp"
                                : arrival == ProfileArrival::security ? "profile:security"
                                                                      : "profile");
        co_return;
    };
    sheets.closeTopSheet = [record] { record->calls.push_back("closeTopSheet"); };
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

HomeSheets homeSheetsOver(std::function<QWidget*()> host, std::shared_ptr<HomeSheetPlaceholders> record,
                          std::function<void()> openNewsChannel) {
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
    sheets.showPlansSheet = [host, openNewsChannel](PlansSheetRequest request) -> QCoro::Task<> {
        QWidget* window = host ? host() : nullptr;
        if (!window) co_return;
        PlansSheetActions actions = request.actions;
        actions.openNewsChannel = openNewsChannel;
        auto showing = showPlansSheet(window, request.values, std::move(actions));
        co_await std::move(showing);
    };
    // Every navigator above the page shows the branch that holds it.
    sheets.homeIsTopMost = [host] {
        QWidget* shown = host ? host() : nullptr;
        if (!shown) return false;
        for (QWidget* up = shown->parentWidget(); up; up = up->parentWidget()) {
            auto* navigator = qobject_cast<Navigator*>(up);
            if (!navigator) continue;
            QWidget* current = navigator->currentPage();
            if (current != shown && !current->isAncestorOf(shown)) return false;
        }
        return true;
    };
    sheets.closeTopSheet = [host] {
        QWidget* shown = host ? host() : nullptr;
        QWidget* window = shown ? shown->window() : nullptr;
        if (!window) return;
        ModalSheet* top = nullptr;
        for (auto* sheet : window->findChildren<ModalSheet*>(Qt::FindDirectChildrenOnly))
            if (!sheet->isEnded()) top = sheet;
        if (top) emit top->dismissRequested();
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
