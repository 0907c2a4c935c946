// What the application picker holds while it is open: the selection (insertion-ordered, exact), the
// applications shown with their paging, the search text with its 320 ms pause, and the two
// generations that drop stale answers: a search answer is applied only while no newer search has
// started (a next page likewise), and icons load 6 at a time only while no newer list replaced the
// one they are for. Everything runs on the UI event loop; the view listens to onChanged.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/routing/apps/app_selection.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

namespace zelvo {

class AppLocalizations;

class AppSelectionSheetState {
public:
    static constexpr std::chrono::milliseconds kSearchPause{320};
    static constexpr int kIconBatch = 6;
    // A next page is fetched once less than this much content is left below the visible part.
    static constexpr int kLoadMoreWithin = 420;

    AppSelectionSheetState(AppSelectionRequest request, std::shared_ptr<Scheduler> scheduler);
    // Cancels a pending search pause; answers and icon batches that come later are dropped.
    ~AppSelectionSheetState();
    AppSelectionSheetState(const AppSelectionSheetState&) = delete;
    AppSelectionSheetState& operator=(const AppSelectionSheetState&) = delete;

    // Starts the icons of the first page.
    void open();

    const std::vector<std::string>& selection() const { return selection_; }
    bool isSelected(const std::string& id) const;
    const std::vector<InstalledApp>& shownApps() const { return shownApps_; }
    int page() const { return page_; }
    bool hasMore() const { return hasMore_; }
    int total() const { return total_; }
    const std::string& query() const { return query_; }
    bool searching() const { return searching_; }
    bool loadingMore() const { return loadingMore_; }
    int iconGeneration() const { return iconGeneration_; }
    int searchGeneration() const { return searchGeneration_; }
    AppBypassMode mode() const { return request_.mode; }

    // The search field changed: the text is kept and one search runs after a pause of 320 ms.
    void onQueryChanged(std::string text);
    QCoro::Task<> search(std::string text);
    // The next page of the current search, unless there is none, one is loading or a search runs.
    QCoro::Task<> loadMore();
    // The list scrolled: `remainingBelow` pixels of content are left below the visible part.
    void onScroll(int remainingBelow);
    // One icon generation for `apps`: batches of 6, each awaited, a rebuild after each.
    QCoro::Task<> loadIcons(std::vector<InstalledApp> apps);
    // Adds the id at the end, or removes it.
    void toggle(const std::string& id);
    // Empties the selection.
    void reset();
    // The reload button: the current text searched again, unless a search runs.
    void reload();
    // The icon an icon generation asked for this application (loaded or on its way), none before
    // its batch came: the rows take their icons from here and never load one themselves, so at
    // most a batch of icons is loading at a time.
    std::optional<IconFuture> iconOf(const InstalledApp& app) const;

    // The shown records in their order, then each new record whose id (ignoring case) is not shown yet.
    static std::vector<InstalledApp> mergePage(const std::vector<InstalledApp>& shown, const std::vector<InstalledApp>& next);

    // Run after every change of what the sheet shows (and once per icon batch).
    std::function<void()> onChanged;

private:
    void changed();
    void startIcons();

    AppSelectionRequest request_;
    std::shared_ptr<Scheduler> scheduler_;
    std::vector<std::string> selection_;
    std::vector<InstalledApp> shownApps_;
    int page_;
    bool hasMore_;
    int total_;
    std::optional<TimerId> debounce_;
    std::string query_;
    bool searching_ = false;
    bool loadingMore_ = false;
    int iconGeneration_ = 0;
    int searchGeneration_ = 0;
    std::map<std::string, IconFuture> icons_;  // by lower-cased id
    AliveGuard alive_;
};

// The title by mode: "Apps through VPN", "Apps on regular connection", else "App selection".
QString appSelectionTitle(AppBypassMode mode, const AppLocalizations& texts);
// "N selected", followed by " - shown/total" while fewer are shown than there are.
QString appSelectionCount(std::size_t selected, std::size_t shown, int total, const AppLocalizations& texts);

}  // namespace zelvo
