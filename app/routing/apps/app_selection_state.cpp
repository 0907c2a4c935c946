/*
 * Keeps the picker's state in step with typing, scrolling and page loads, and reports each change
 * through onChanged. The coroutines take an alive token and a generation number before they wait
 * and compare them afterwards, so a late answer neither touches a destroyed object nor overwrites
 * a newer list. search replaces the shown list, loadMore extends it, and both restart the icons on
 * success. The constructor loads nothing, so open has to be called for the icons of the first
 * page.
 */
#include "app/routing/apps/app_selection_state.h"

#include <algorithm>
#include <set>

#include "app/shell/l10n/app_localizations.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"

namespace zelvo {

// The paging members read from request_, not from the moved-from parameter. This relies on
// request_ being declared before them in the class.
AppSelectionSheetState::AppSelectionSheetState(AppSelectionRequest request, std::shared_ptr<Scheduler> scheduler)
    : request_(std::move(request)),
      scheduler_(std::move(scheduler)),
      shownApps_(request_.firstPage.apps),
      page_(request_.firstPage.page),
      hasMore_(request_.firstPage.hasMore()),
      total_(request_.firstPage.total) {
    // Drops repeated identifiers and keeps the first, so that one toggle is enough to remove an
    // entry.
    for (const std::string& id : request_.selectedAppIds)
        if (!isSelected(id)) selection_.push_back(id);
}

AppSelectionSheetState::~AppSelectionSheetState() {
    if (debounce_) scheduler_->cancel(*debounce_);
}

void AppSelectionSheetState::open() { startIcons(); }

bool AppSelectionSheetState::isSelected(const std::string& id) const {
    return std::find(selection_.begin(), selection_.end(), id) != selection_.end();
}

void AppSelectionSheetState::changed() {
    if (onChanged) onChanged();
}

void AppSelectionSheetState::onQueryChanged(std::string text) {
    query_ = text;
    changed();
    // Each keystroke restarts the pause: typing at 0 ms and again at 200 ms gives one search, at
    // about 520 ms.
    if (debounce_) scheduler_->cancel(*debounce_);
    debounce_ = scheduler_->schedule(kSearchPause, alive_.guard([this, text = std::move(text)] {
        // The timer has fired, so its id is forgotten before the search starts and will not be
        // cancelled later.
        debounce_.reset();
        spawn(search(text), "AppSelection.search");
    }));
}

QCoro::Task<> AppSelectionSheetState::search(std::string text) {
    const auto alive = alive_.token();
    // Raising the number makes any earlier search, and any next page still loading, out of date.
    const int generation = ++searchGeneration_;
    searching_ = true;
    changed();
    const auto loader = request_.pageLoader;  // a copy: the call may outlive this object
    auto loading = settle(loader(1, std::move(text)));
    auto loaded = co_await std::move(loading);
    // The token is tested first, because after destruction searchGeneration_ must not be read. An
    // outdated search leaves searching_ set, since the newer one still runs and will clear it.
    if (!alive || searchGeneration_ != generation) co_return;
    searching_ = false;
    // A failed search leaves the previous list and its paging as they were.
    if (loaded.ok()) {
        const InstalledAppPage& found = loaded.value();
        shownApps_ = found.apps;
        page_ = found.page;
        total_ = found.total;
        hasMore_ = found.hasMore();
    }
    changed();
    if (loaded.ok()) startIcons();
}

QCoro::Task<> AppSelectionSheetState::loadMore() {
    // Repeats the tests of onScroll because loadMore is public and can be called directly.
    if (!hasMore_ || loadingMore_ || searching_) co_return;
    const auto alive = alive_.token();
    // Read but not raised: a next page belongs to the current search and must not invalidate it.
    const int generation = searchGeneration_;
    loadingMore_ = true;
    changed();
    const auto loader = request_.pageLoader;  // a copy: the call may outlive this object
    auto loading = settle(loader(page_ + 1, query_));
    auto loaded = co_await std::move(loading);
    if (!alive) co_return;
    // Cleared even when the answer is out of date, otherwise no further page could be loaded.
    loadingMore_ = false;
    if (loaded.ok() && searchGeneration_ == generation) {
        const InstalledAppPage& next = loaded.value();
        shownApps_ = mergePage(shownApps_, next.apps);
        page_ = next.page;
        total_ = next.total;
        hasMore_ = next.hasMore();
        changed();
        startIcons();
        co_return;
    }
    changed();
}

// With 419 pixels left a page is fetched, with 420 it is not.
void AppSelectionSheetState::onScroll(int remainingBelow) {
    if (!hasMore_ || loadingMore_ || searching_ || remainingBelow >= kLoadMoreWithin) return;
    spawn(loadMore(), "AppSelection.loadMore");
}

void AppSelectionSheetState::startIcons() { spawn(loadIcons(shownApps_), "AppSelection.icons"); }

// Takes the list by value, so a search that replaces shownApps_ during a wait does not change what
// is being iterated.
QCoro::Task<> AppSelectionSheetState::loadIcons(std::vector<InstalledApp> apps) {
    const auto alive = alive_.token();
    const int generation = ++iconGeneration_;
    const auto iconLoader = request_.iconLoader;  // a copy: the loads may outlive this object
    // 14 applications give batches starting at 0, 6 and 12, with 6, 6 and 2 icons.
    for (std::size_t start = 0; start < apps.size(); start += kIconBatch) {
        std::vector<IconFuture> batch;
        for (std::size_t i = start; i < std::min(apps.size(), start + kIconBatch); ++i) {
            batch.push_back(iconLoader(apps[i]));
            // Stored before the load has finished, so iconOf can hand out an icon that is still on
            // its way.
            if (alive) icons_.insert_or_assign(apps[i].key(), batch.back());
        }
        for (const IconFuture& icon : batch) {
            // A failed load counts as no icon.
            auto waiting = settle(icon.wait());
            co_await std::move(waiting);
        }
        // Tested once per batch: a replaced generation still waits for its current batch, then
        // stops without starting another.
        if (!alive || iconGeneration_ != generation) co_return;
        changed();
    }
}

void AppSelectionSheetState::toggle(const std::string& id) {
    if (const auto found = std::find(selection_.begin(), selection_.end(), id); found != selection_.end())
        selection_.erase(found);
    else
        selection_.push_back(id);
    changed();
}

void AppSelectionSheetState::reset() {
    selection_.clear();
    changed();
}

void AppSelectionSheetState::reload() {
    if (searching_) return;
    spawn(search(query_), "AppSelection.reload");
}

std::optional<IconFuture> AppSelectionSheetState::iconOf(const InstalledApp& app) const {
    const auto found = icons_.find(app.key());
    if (found == icons_.end()) return std::nullopt;
    return found->second;
}

// insert reports whether the key was new, which also removes repeats within `next`. Shown A, B and
// next B, C, C give A, B, C.
std::vector<InstalledApp> AppSelectionSheetState::mergePage(const std::vector<InstalledApp>& shown,
                                                            const std::vector<InstalledApp>& next) {
    std::set<std::string> keys;
    for (const InstalledApp& app : shown) keys.insert(app.key());
    std::vector<InstalledApp> out = shown;
    for (const InstalledApp& app : next)
        if (keys.insert(app.key()).second) out.push_back(app);
    return out;
}

QString appSelectionTitle(AppBypassMode mode, const AppLocalizations& texts) {
    switch (mode) {
        case AppBypassMode::vpnOnlySelected:
            return pick(texts, {"Apps through VPN", "Приложения через VPN", "走 VPN 的应用", "تطبيقات عبر VPN"});
        case AppBypassMode::bypassSelected:
            return pick(texts, {"Apps on regular connection", "Приложения на обычном подключении", "使用常规连接的应用",
                                "تطبيقات على الاتصال المعتاد"});
        case AppBypassMode::disabled: break;
    }
    return pick(texts, {"App selection", "Выбор приложений", "选择应用", "اختيار التطبيقات"});
}

QString appSelectionCount(std::size_t selected, std::size_t shown, int total, const AppLocalizations& texts) {
    const QString n = QString::number(selected);
    QString text;
    switch (texts.language()) {
        case AppLanguage::zh: text = "已选择 " + n + " 个"; break;
        case AppLanguage::ru: text = n + " выбрано"; break;
        case AppLanguage::en: text = n + " selected"; break;
        default: text = "تم اختيار " + n; break;
    }
    // With 3 selected and 50 of 120 shown, the English text is "3 selected - 50/120". The cast
    // keeps the comparison signed.
    if (static_cast<int>(shown) < total) text += " - " + QString::number(shown) + "/" + QString::number(total);
    return text;
}

}  // namespace zelvo
