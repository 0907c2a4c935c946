/*
 * Builds a HomeSheets whose filled entries all share one host callback and ask it again on each
 * call. An opener hands the widget to the matching show function and awaits the result, so its
 * caller resumes when that task finishes. Without a widget, openers finish at once, with nullopt
 * where a result is expected. Entries not set here stay empty.
 */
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

HomeSheets homeSheetsOver(std::function<QWidget*()> host, std::function<void()> openNewsChannel) {
    HomeSheets sheets;
    sheets.showVpnConflictDialog = [host](QString details) -> QCoro::Task<> {
        // Captures live in the closure, not in the coroutine frame, so host is read before the
        // first co_await; reading it later would need the closure to be still alive.
        QWidget* window = host ? host() : nullptr;
        if (!window) co_return;
        auto dialog = showVpnConflictDialog(window, std::move(details));
        co_await std::move(dialog);
    };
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
        // Replaces whatever the request carried here, even with an empty function.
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
            // isAncestorOf is false for the widget itself, hence the separate comparison. With
            // nested navigators, an outer one showing the right branch is not enough: if the inner
            // one shows another page, the answer is false.
            if (current != shown && !current->isAncestorOf(shown)) return false;
        }
        // Also reached when no ancestor is a Navigator.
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
        // The caller sees the same nullopt as for a dismissed sheet.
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
