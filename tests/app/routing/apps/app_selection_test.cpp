// The application picker: its state against a page loader and an icon loader whose answers the test
// holds and releases (the pause before a search in virtual time, stale answers dropped by their
// generations, pages merged, icons 6 at a time), and the sheet on an offscreen window (the next page
// fetched near the end of the list, the empty list, Apply and close).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/routing/apps/app_selection_state.h"
#include "app/routing/apps/ui/app_selection_sheet.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using Strings = std::vector<std::string>;

// Tests AppSelectionSheetState alone and then the sheet built on it, both fed by the same Loaders.
// Loaders builds a request whose page and icon loaders record each call together with a Completer;
// the test looks at the recorded calls, settles a Completer, and runs drainEvents so that the
// waiting coroutine goes on before the result is checked. Time for the search pause comes from a
// VirtualScheduler, which moves only when a test advances it. The sheet tests go through
// showAppSelectionSheet in a shown window and read the outcome from a Picked record once its
// coroutine has ended.
InstalledApp app(const std::string& id, const std::string& name = {}) {
    InstalledApp a;
    a.id = id;
    a.name = name.empty() ? id : name;
    return a;
}

// Ids and names carry the running number, so ranges that adjoin never overlap: apps(0, 100) ends
// at app99 and apps(100, 98) runs from app100 to app197. The merge test counts on this.
std::vector<InstalledApp> apps(int from, int count, const std::string& prefix = "com.example.app") {
    std::vector<InstalledApp> out;
    for (int i = from; i < from + count; ++i) out.push_back(app(prefix + std::to_string(i), "App " + std::to_string(i)));
    return out;
}

// The total is given apart from the list, and the two together decide hasMore: 100 applications
// with a total of 245 leave more to fetch, 3 with a total of 3 do not.
InstalledAppPage pageOf(std::vector<InstalledApp> list, int page, int total) {
    InstalledAppPage p;
    p.apps = std::move(list);
    p.page = page;
    p.total = total;
    return p;
}

// Keeps the order of the list, so comparing the result checks order as well as content.
Strings idsOf(const std::vector<InstalledApp>& list) {
    Strings out;
    for (const auto& a : list) out.push_back(a.id);
    return out;
}

// A page loader and an icon loader whose answers wait until the test gives them.
struct Loaders {
    // One recorded call. Copies of a Completer share one result, so settling the one kept here
    // wakes the loader coroutine that waits on its future.
    struct PageCall {
        int page;
        std::string query;
        Completer<InstalledAppPage> answer;
    };
    // Calls in the order they were made. The list is not cleared within a test, so its size counts
    // the calls since the test began and an unchanged size proves that nothing was asked.
    std::vector<PageCall> pages;
    std::vector<std::pair<std::string, Completer<std::optional<QByteArray>>>> icons;
    // Set this before the state opens, because opening already asks for the first icons. Every
    // icon then answers at once with none, and tests about pages or selection need not release
    // batches.
    bool iconsAnswerAtOnce = false;

    // The loaders capture this object by pointer, so it has to outlive each state or sheet that
    // holds the request.
    AppSelectionRequest request(InstalledAppPage first, Strings selected = {}, AppBypassMode mode = AppBypassMode::bypassSelected) {
        AppSelectionRequest r;
        r.firstPage = std::move(first);
        r.selectedAppIds = std::move(selected);
        r.mode = mode;
        r.pageLoader = [this](int page, std::string query) -> QCoro::Task<InstalledAppPage> {
            pages.push_back({page, query, {}});
            // The future is moved out to the coroutine's own frame before the wait. A later call
            // can grow pages and relocate its elements, so nothing may refer into the vector
            // across the suspension.
            auto answer = pages.back().answer.future();
            co_return co_await answer;
        };
        r.iconLoader = [this](const InstalledApp& a) {
            Completer<std::optional<QByteArray>> done;
            // The stored copy and the local one share a result: a test can settle the icon later
            // through the vector, or the next line can settle it before the future is handed out.
            icons.emplace_back(a.id, done);
            if (iconsAnswerAtOnce) done.setValue(std::nullopt);
            return done.future();
        };
        return r;
    }
    // Settles the oldest pending icons first, at most the given number, and passes over those
    // already answered or failed. Events are drained only after the loop, because a finished batch
    // makes the state ask for more icons, which adds to the vector being walked.
    void answerIcons(std::size_t count) {
        std::size_t answered = 0;
        for (auto& [id, done] : icons)
            if (!done.isDone() && answered < count) {
                done.setValue(QByteArray("png"));
                ++answered;
            }
        drainEvents();
    }
    std::size_t pendingIcons() const {
        std::size_t n = 0;
        for (const auto& [id, done] : icons) n += done.isDone() ? 0 : 1;
        return n;
    }
};

// Runs the state without a window. Each test owns its state in a local variable, so the state goes
// before the loaders and the scheduler it uses.
class AppSelectionStateTest : public ::testing::Test {
protected:
    std::unique_ptr<AppSelectionSheetState> open(InstalledAppPage first, Strings selected = {}) {
        auto s = std::make_unique<AppSelectionSheetState>(loaders.request(std::move(first), std::move(selected)), scheduler);
        // The callback is set before opening, so changes made while opening are counted too. Tests
        // that count rebuilds put the counter back to zero first.
        s->onChanged = [this] { ++changes; };
        s->open();
        return s;
    }

    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    Loaders loaders;
    int changes = 0;
};

// The pause is 320 ms and each keystroke starts it anew. On the virtual clock "m" comes at 0, "ma"
// at 100 and "mai" at 400. Without the restart, searches would begin at 320 and 420; the check at
// 719 finds none, and the one for "mai" begins at 720.
TEST_F(AppSelectionStateTest, ThreeQuickKeystrokesStartOneSearchForTheWholeText) {
    loaders.iconsAnswerAtOnce = true;
    auto s = open(pageOf(apps(0, 3), 1, 3));
    s->onQueryChanged("m");
    scheduler->advance(std::chrono::milliseconds(100));
    s->onQueryChanged("ma");
    scheduler->advance(std::chrono::milliseconds(300));
    s->onQueryChanged("mai");
    // The query follows the typing at once; only the search waits for the pause.
    EXPECT_EQ(s->query(), "mai");
    scheduler->advance(std::chrono::milliseconds(319));
    EXPECT_TRUE(loaders.pages.empty());
    scheduler->advance(std::chrono::milliseconds(1));
    ASSERT_EQ(loaders.pages.size(), 1u);
    EXPECT_EQ(loaders.pages[0].page, 1);
    EXPECT_EQ(loaders.pages[0].query, "mai");
    EXPECT_TRUE(s->searching());

    loaders.pages[0].answer.setValue(pageOf({app("com.example.mail", "Mail")}, 1, 1));
    drainEvents();
    EXPECT_FALSE(s->searching());
    EXPECT_EQ(idsOf(s->shownApps()), Strings{"com.example.mail"});
    EXPECT_FALSE(s->hasMore());
    // A pause that is cancelled by the sheet's end starts nothing.
    s->onQueryChanged("x");
    // This destroys the state through its unique_ptr, unlike s->reset(), which clears the
    // selection. The second that follows is well past the 320 ms pause, so a timer left alive
    // would show up as a second page call.
    s.reset();
    scheduler->advance(std::chrono::seconds(1));
    EXPECT_EQ(loaders.pages.size(), 1u);
}

TEST_F(AppSelectionStateTest, StaleAnswersAreDroppedByTheirGeneration) {
    loaders.iconsAnswerAtOnce = true;
    auto s = open(pageOf(apps(0, 100), 1, 245));
    EXPECT_TRUE(s->hasMore());

    // A next page requested before a newer search: its answer is dropped and its flag cleared.
    spawn(s->loadMore(), "test.loadMore");
    ASSERT_EQ(loaders.pages.size(), 1u);
    EXPECT_EQ(loaders.pages[0].page, 2);
    EXPECT_TRUE(s->loadingMore());
    spawn(s->loadMore(), "test.loadMoreAgain");  // never twice at once
    EXPECT_EQ(loaders.pages.size(), 1u);
    spawn(s->search("old"), "test.old");
    spawn(s->search("new"), "test.new");
    // From here the calls are index 0 for page 2, index 1 for "old" and index 2 for "new". They
    // are answered in the order 0, 2, 1, so both outdated answers arrive while a newer request
    // exists or has already finished.
    ASSERT_EQ(loaders.pages.size(), 3u);
    loaders.pages[0].answer.setValue(pageOf(apps(100, 100), 2, 245));
    drainEvents();
    EXPECT_FALSE(s->loadingMore());
    // Had the late page been merged, the list would hold 200 applications.
    EXPECT_EQ(s->shownApps().size(), 100u);

    // The newer search answers first; the older answer after it changes nothing.
    loaders.pages[2].answer.setValue(pageOf({app("com.example.new")}, 1, 245));
    drainEvents();
    loaders.pages[1].answer.setValue(pageOf({app("com.example.old")}, 1, 1));
    drainEvents();
    EXPECT_EQ(idsOf(s->shownApps()), Strings{"com.example.new"});
    EXPECT_FALSE(s->searching());
    ASSERT_TRUE(s->hasMore());

    // A failed search leaves the list and clears the flag; a next page is not asked for while a search runs.
    spawn(s->search("boom"), "test.failed");
    EXPECT_TRUE(s->searching());
    const std::size_t asked = loaders.pages.size();
    // Both ways to a next page are tried, by scrolling and by a direct call. Neither adds a call,
    // so the last recorded one is still the "boom" search that is failed next.
    s->onScroll(0);
    spawn(s->loadMore(), "test.loadMoreWhileSearching");
    EXPECT_EQ(loaders.pages.size(), asked);
    loaders.pages.back().answer.setError(std::make_exception_ptr(StateError("listing failed")));
    drainEvents();
    EXPECT_FALSE(s->searching());
    EXPECT_EQ(idsOf(s->shownApps()), Strings{"com.example.new"});
}

TEST_F(AppSelectionStateTest, NextPagesMergeByIdIgnoringCaseUntilNothingIsLeft) {
    loaders.iconsAnswerAtOnce = true;
    auto s = open(pageOf(apps(0, 100), 1, 245));
    spawn(s->loadMore(), "test.page2");
    // The second page repeats two shown applications, one in other letters.
    auto second = apps(100, 98);
    // The answer now has 100 entries: the 98 new ones, app5 in capitals with another name, and
    // app7 once more. Only the new ones are added, so 100 shown become 198.
    second.insert(second.begin(), app("COM.EXAMPLE.APP5", "Other name"));
    second.push_back(app("com.example.app7"));
    loaders.pages.back().answer.setValue(pageOf(second, 2, 245));
    drainEvents();
    EXPECT_EQ(s->shownApps().size(), 198u);
    EXPECT_EQ(s->shownApps()[5].name, "App 5");  // the shown record stays as it was
    EXPECT_TRUE(s->hasMore());
    spawn(s->loadMore(), "test.page3");
    // Duplicates must not shift the paging: 198 shown divided by 100 and rounded down would lead
    // back to page 2.
    EXPECT_EQ(loaders.pages.back().page, 3);
    // These are app198 to app244, 47 entries that bring 198 to the total of 245, after which no
    // further page may be requested.
    loaders.pages.back().answer.setValue(pageOf(apps(198, 47), 3, 245));
    drainEvents();
    EXPECT_EQ(s->shownApps().size(), 245u);
    EXPECT_FALSE(s->hasMore());
    const std::size_t asked = loaders.pages.size();
    s->onScroll(0);
    EXPECT_EQ(loaders.pages.size(), asked);
}

// Fourteen applications make batches of 6, 6 and 2. A batch causes one change when all its icons
// have settled, and only then is the next one requested, so the number of recorded icon calls
// grows 6, 12, 14.
TEST_F(AppSelectionStateTest, IconsLoadSixAtATimeWithOneRebuildPerBatchAndANewListStopsTheOld) {
    auto s = open(pageOf(apps(0, 14), 1, 14));
    EXPECT_EQ(loaders.icons.size(), 6u);
    changes = 0;
    loaders.answerIcons(5);
    EXPECT_EQ(loaders.icons.size(), 6u);  // the batch waits for all of its six
    EXPECT_EQ(changes, 0);
    loaders.answerIcons(1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(loaders.icons.size(), 12u);
    // A failed icon counts as none; the walk goes on.
    for (auto& [id, done] : loaders.icons)
        if (!done.isDone()) {
            // The failed icon counts as settled, so the five answers below complete this batch of
            // six.
            done.setError(std::make_exception_ptr(StateError("no icon")));
            break;
        }
    loaders.answerIcons(5);
    EXPECT_EQ(changes, 2);
    ASSERT_EQ(loaders.icons.size(), 14u);

    // A search replaces the list: the old walk stops after its batch, the new one begins.
    spawn(s->search("x"), "test.search");
    loaders.pages.back().answer.setValue(pageOf(apps(50, 7, "org.example.new"), 1, 7));
    drainEvents();
    // The new list starts its own first batch without waiting for the old one: 14 calls plus 6
    // make 20, while two icons of the old list are still open.
    EXPECT_EQ(loaders.icons.size(), 20u);
    changes = 0;
    loaders.answerIcons(2);  // the rest of the old list's last batch
    EXPECT_EQ(changes, 0);
    // This completes the first six of the seven new icons: one change, then a single call for the
    // seventh, which is number 21 and belongs to new56.
    loaders.answerIcons(6);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(loaders.icons.size(), 21u);
    EXPECT_EQ(loaders.icons.back().first, "org.example.new56");
}

// Unlike the merging of pages, the selection compares ids by exact spelling. Duplicates in the
// initial list collapse to the first one, and an id that is on no loaded page is kept. Switching
// an entry off and on again moves it to the end, as app1 shows.
TEST_F(AppSelectionStateTest, TheSelectionIsExactAndOrdered) {
    loaders.iconsAnswerAtOnce = true;
    auto s = open(pageOf(apps(0, 3), 1, 3), {"com.example.app1", "org.gone.App", "com.example.app1"});
    EXPECT_EQ(s->selection(), (Strings{"com.example.app1", "org.gone.App"}));
    s->toggle("com.example.app0");
    s->toggle("org.gone.app");  // another spelling is another entry
    s->toggle("com.example.app1");
    s->toggle("com.example.app1");  // back, at the end
    EXPECT_EQ(s->selection(), (Strings{"org.gone.App", "com.example.app0", "org.gone.app", "com.example.app1"}));
    s->reset();
    EXPECT_TRUE(s->selection().empty());
}

// The count line adds shown/total only while the total exceeds what is shown: 100 of 245 and 100
// of 101 get it, 5 of 5 does not.
TEST(AppSelectionTexts, TitleAndCountLineInEachLanguage) {
    const struct {
        AppLanguage language;
        AppBypassMode mode;
        std::size_t selected, shown;
        int total;
        const char* title;
        const char* count;
    } cases[] = {
        {AppLanguage::en, AppBypassMode::vpnOnlySelected, 3, 100, 245, "Apps through VPN", "3 selected - 100/245"},
        {AppLanguage::en, AppBypassMode::bypassSelected, 0, 5, 5, "Apps on regular connection", "0 selected"},
        {AppLanguage::en, AppBypassMode::disabled, 1, 2, 2, "App selection", "1 selected"},
        {AppLanguage::ru, AppBypassMode::vpnOnlySelected, 2, 100, 101, "Приложения через VPN", "2 выбрано - 100/101"},
        {AppLanguage::zh, AppBypassMode::bypassSelected, 4, 1, 1, "使用常规连接的应用", "已选择 4 个"},
        {AppLanguage::ar, AppBypassMode::bypassSelected, 5, 1, 1, "تطبيقات على الاتصال المعتاد", "تم اختيار 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const AppLocalizations& texts = lookupAppLocalizations(c.language);
        EXPECT_EQ(appSelectionTitle(c.mode, texts), QString::fromUtf8(c.title));
        EXPECT_EQ(appSelectionCount(c.selected, c.shown, c.total, texts), QString::fromUtf8(c.count));
    }
}

// Exercises the sheet as a user would, with clicks and keys, and checks what its caller receives.
class AppSelectionSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        auto* column = new QVBoxLayout(window.get());
        page = new QWidget(window.get());
        column->addWidget(page);
        window->resize(520, 800);
        AppLocalizations::provide(window.get(), AppLanguage::en);
        window->show();
        // Visibility checks and simulated clicks depend on a window that is really on screen, so
        // no test starts before it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        loaders.iconsAnswerAtOnce = true;
    }
    // The window goes first, taking an open sheet with it, while the loaders that the sheet's
    // request points to still exist.
    void TearDown() override {
        // A picker still open ends with its window; its wait ends here, not in a later test.
        window.reset();
        EXPECT_TRUE(spinUntil([&] { return picked->ended; }));
        applyLayoutDirection(nullptr, false);
    }

    // What a picker answered; the picker's coroutine holds it, not the fixture.
    struct Picked {
        // Starts as true so that TearDown does not wait in a test that opened no picker; open()
        // sets it to false.
        bool ended = true;
        // Empty when the picker was closed without applying; an applied empty selection is a list
        // with no entries.
        std::optional<Strings> answer;
    };

    // Makes a new Picked for every call, so a test can open several pickers in turn and each
    // coroutine writes to its own record. A failed ASSERT in here leaves only this helper, not the
    // calling test.
    void open(InstalledAppPage first, Strings selected = {}) {
        picked = std::make_shared<Picked>();
        picked->ended = false;
        // The lambda captures nothing and takes everything as parameters. A coroutine copies its
        // parameters into its frame, but captures live in the lambda object, which is gone at the
        // end of this statement while the coroutine still waits.
        spawn(
            [](std::shared_ptr<Picked> into, QWidget* host, AppSelectionRequest request,
               std::shared_ptr<VirtualScheduler> timers) -> QCoro::Task<> {
                auto shown = showAppSelectionSheet(host, std::move(request), std::move(timers));
                into->answer = co_await std::move(shown);
                into->ended = true;
            }(picked, page, loaders.request(std::move(first), std::move(selected)), scheduler),
            "test.picker");
        ASSERT_TRUE(spinUntil([&] { return sheet() && sheet()->isVisible(); }));
    }
    // Searched for on each use, as one test can open several sheets; null while the window has
    // none.
    AppSelectionSheet* sheet() const { return window->findChild<AppSelectionSheet*>(); }
    AppSelectionRow* row(const std::string& id) const { return sheet()->row(id); }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
    std::shared_ptr<VirtualScheduler> scheduler = std::make_shared<VirtualScheduler>();
    Loaders loaders;
    std::shared_ptr<Picked> picked = std::make_shared<Picked>();
};

// Checks both sides of the limit: with 421 pixels left nothing is requested, with 419 left page 2
// is.
TEST_F(AppSelectionSheetTest, TheNextPageIsFetchedWithin420PixelsOfTheEnd) {
    open(pageOf(apps(0, 100), 1, 245), {"com.example.app3"});
    EXPECT_EQ(sheet()->title()->text(), "Apps on regular connection");
    EXPECT_EQ(sheet()->countLine()->text(), "1 selected - 100/245");
    EXPECT_TRUE(row("com.example.app3")->checkBox()->isChecked());
    ASSERT_TRUE(sheet()->loadMoreButton());
    EXPECT_EQ(sheet()->loadMoreButton()->text(), "Load more");
    EXPECT_LE(sheet()->width(), AppSelectionSheet::kMaxWidth);

    QScrollBar* bar = sheet()->list()->verticalScrollBar();
    // Makes sure the list is long enough for the position 421 pixels before the end to be a real
    // scroll position.
    ASSERT_GT(bar->maximum(), 2000);
    bar->setValue(bar->maximum() - 421);
    drainEvents();
    EXPECT_TRUE(loaders.pages.empty());
    bar->setValue(bar->maximum() - 419);
    drainEvents();
    ASSERT_EQ(loaders.pages.size(), 1u);
    EXPECT_EQ(loaders.pages[0].page, 2);
    EXPECT_FALSE(sheet()->loadMoreButton());  // a progress ring while it loads
}

// Opens three pickers in turn, for Apply with a selection, Apply after a reset, and close. The
// application missing from the list stays in the answer, and app2, clicked twice, drops out.
TEST_F(AppSelectionSheetTest, TogglesResetApplyAndClose) {
    open(pageOf(apps(0, 3), 1, 3), {"org.gone.App"});
    EXPECT_EQ(sheet()->countLine()->text(), "1 selected");
    EXPECT_FALSE(sheet()->loadMoreButton());
    click(row("com.example.app1"));
    click(row("com.example.app2"));
    click(row("com.example.app2"));
    EXPECT_TRUE(row("com.example.app1")->checkBox()->isChecked());
    EXPECT_EQ(sheet()->countLine()->text(), "2 selected");
    click(sheet()->applyButton());
    ASSERT_TRUE(spinUntil([&] { return picked->ended; }));
    EXPECT_EQ(picked->answer, (Strings{"org.gone.App", "com.example.app1"}));

    open(pageOf(apps(0, 3), 1, 3), {"org.gone.App"});
    click(sheet()->resetButton());
    EXPECT_EQ(sheet()->countLine()->text(), "0 selected");
    EXPECT_TRUE(sheet()->isVisible());
    click(sheet()->applyButton());
    ASSERT_TRUE(spinUntil([&] { return picked->ended; }));
    // An engaged optional with an empty list: applying nothing is an answer, whereas the close
    // below leaves the optional empty and discards the click on app0.
    EXPECT_EQ(picked->answer, Strings{});

    open(pageOf(apps(0, 3), 1, 3));
    click(row("com.example.app0"));
    click(sheet()->closeButton());
    ASSERT_TRUE(spinUntil([&] { return picked->ended; }));
    EXPECT_FALSE(picked->answer);
}

TEST_F(AppSelectionSheetTest, ASearchThatFindsNothingSaysSoAndARingShowsWhileItRuns) {
    open(pageOf(apps(0, 3), 1, 3));
    QTest::keyClicks(sheet()->searchField(), "zz");
    // Both letters were typed without moving the clock, so one pause covers them and a single
    // search for "zz" follows.
    scheduler->advance(AppSelectionSheetState::kSearchPause);
    ASSERT_EQ(loaders.pages.size(), 1u);
    EXPECT_EQ(loaders.pages[0].query, "zz");
    EXPECT_TRUE(sheet()->findChild<QWidget*>("searching")->isVisible());
    EXPECT_FALSE(sheet()->reloadButton()->isVisible());
    loaders.pages[0].answer.setValue(pageOf({}, 1, 0));
    drainEvents();
    EXPECT_TRUE(sheet()->emptyText()->isVisible());
    EXPECT_EQ(sheet()->emptyText()->text(), "Nothing found");
    EXPECT_TRUE(sheet()->reloadButton()->isVisible());

    // Searching over an empty list shows a ring in its place.
    click(sheet()->reloadButton());
    // Reloading asks at once; the clock was not advanced. This call stays unanswered, and TearDown
    // ends the sheet while it is still pending.
    ASSERT_EQ(loaders.pages.size(), 2u);
    EXPECT_FALSE(sheet()->emptyText()->isVisible());
    EXPECT_TRUE(sheet()->findChild<QWidget*>("listSearching")->isVisible());
}

}  // namespace
}  // namespace zelvo::testing
