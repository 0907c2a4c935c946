// What the application picker is opened with: the first page, the identifiers chosen so far, the mode
// the choice is for, and how it loads icons and further pages. It answers with the chosen identifiers
// (Apply) or nothing (any other way out).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "app/routing/app_bypass_mode.h"
#include "app/routing/apps/installed_app.h"

namespace zelvo {

struct AppSelectionRequest {
    InstalledAppPage firstPage;
    std::vector<std::string> selectedAppIds;
    // Never disabled: the opener passes bypassSelected for it.
    AppBypassMode mode = AppBypassMode::bypassSelected;
    std::function<IconFuture(const InstalledApp& app)> iconLoader;
    // One page (counted from 1) of the applications matching a search text.
    std::function<QCoro::Task<InstalledAppPage>(int page, std::string query)> pageLoader;
};

}  // namespace zelvo
