// The location card and chooser on an offscreen window, driven by real clicks. The screen behind them
// is a small recorder of the hooks (selection and latency measurement).
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/connection/locations/chooser/location_card.h"
#include "app/connection/locations/chooser/location_chooser.h"
#include "app/connection/locations/chooser/location_chooser_sheet.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"
#include "tests/support/stepped_animation_driver.h"

namespace zelvo::testing {
namespace {

// The tests feed ServerEntry values built here either straight into a LocationCard or, through a
// Screen's hooks, into a LocationChooser, and then look up the resulting widgets by type and
// object name. The card sits in the fixture's window, and an opened sheet is found as a descendant
// of that same window. Opening the chooser returns a task that must be kept while the event loop
// spins: first until the sheet is visible, then, after a click or Escape, until the task is ready.
// Only then are the recorded selections and measurements compared.
ServerEntry entry(std::int64_t id, const char* code, const char* mode = "STANDARD", std::optional<int> latency = std::nullopt) {
    ServerEntry e;
    e.id = id;
    e.code = code;
    e.name = std::string("Server ") + code;
    e.mode = mode;
    e.latencyMs = latency;
    return e;
}

// Each id is the entry's index plus one, and the tests rely on it when they turn an id into an
// index. The mode strings differ in case and padding on purpose: " zelvo_5g " must still show as
// "Zelvo 5G", and "standard" as "Standard".
std::vector<ServerEntry> sampleServers() {
    auto blocked = entry(3, "FR", "standard");
    blocked.connectable = false;
    return {entry(1, "DE", "STANDARD", 42), entry(2, "NL", " zelvo_5g "), blocked, entry(4, "FI", "GAMING", 180)};
}

// The screen's side of the chooser.
struct Screen {
    std::vector<ServerEntry> servers = sampleServers();
    std::optional<ServerEntry> selected;
    std::vector<std::int64_t> selections;
    int measurements = 0;

    // The hooks capture this, so the Screen has to stay at its address for as long as a chooser
    // may call them. The lists are read at call time, so a test can change servers or selected
    // after the chooser is built and the next call sees it.
    LocationChooserHooks hooks() {
        LocationChooserHooks h;
        h.servers = [this] { return servers; };
        h.selected = [this] { return selected; };
        // Ids are appended rather than overwritten, so a second selection for one click would show
        // up as an extra element.
        h.select = [this](const ServerEntry& e) {
            selected = e;
            selections.push_back(e.id);
        };
        // A QCoro task starts running when it is called, so the count rises at once and the
        // coroutine ends without suspending.
        h.measureSelectedLatency = [this]() -> QCoro::Task<> {
            ++measurements;
            co_return;
        };
        return h;
    }
};

class LocationChooserTest : public ::testing::Test {
protected:
    // The window must be shown before a test starts, because isVisible() is true only when every
    // ancestor is visible too. The stretch below the card takes up the spare height of the window,
    // leaving the card at its own height.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        auto* column = new QVBoxLayout(window.get());
        card = new LocationCard(window.get());
        column->addWidget(card);
        column->addStretch();
        window->resize(530, 810);
        AppLocalizations::provide(window.get(), AppLanguage::en);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // setLanguage passes true for Arabic, so each test ends with the opposite call. It runs while
    // the window still exists, since the fixture's members are destroyed after TearDown.
    void TearDown() override { applyLayoutDirection(nullptr, false); }

    // sendEvent delivers synchronously and does not take ownership, so the event can live on the
    // stack and the card has handled it by the time this returns.
    void setLanguage(AppLanguage language) {
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(card, &change);
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // Looked up afresh on each call, so no test holds a pointer to a sheet that has been deleted;
    // null means that none exists.
    LocationChooserSheet* sheet() const { return window->findChild<LocationChooserSheet*>(); }
    // Rows are found by the object name "location:" plus the entry id, for example "location:3";
    // the result is null without a sheet.
    LocationRow* row(std::int64_t id) const {
        return sheet() ? sheet()->findChild<LocationRow*>(QStringLiteral("location:%1").arg(id)) : nullptr;
    }
    // Existing and being visible are separate conditions: a sheet can be found in the window while
    // it is not shown.
    bool sheetShown() const { return sheet() && sheet()->isVisible(); }
    static QStringList badgeTexts(const QWidget* within) {
        QStringList texts;
        for (const auto* row : within->findChildren<LocationBadgeRow*>())
            for (const auto* chip : row->badges()) texts << chip->text();
        return texts;
    }
    QString cardText(const char* name) const { return card->findChild<ClampedText*>(name)->text(); }

    // Members are destroyed in reverse order, so the screen goes before the window. A chooser or
    // task local to a test is gone before either of them.
    std::unique_ptr<QWidget> window;
    LocationCard* card = nullptr;
    Screen screen;
};

// Fields left out of the braces take their defaults, so each call passes a complete input rather
// than a change to the previous one.
TEST_F(LocationChooserTest, TheCardShowsLoadingEmptyOrTheLocation) {
    card->setInputs({.loading = true});
    EXPECT_EQ(card->height(), LocationCard::kLoadingHeight);
    EXPECT_FALSE(card->findChild<ClampedText*>("title")->isVisible());

    card->setInputs({.loading = false});
    EXPECT_TRUE(card->findChild<QLabel*>("emptyText")->isVisible());
    EXPECT_EQ(card->findChild<QLabel*>("emptyText")->text(), "Locations are temporarily unavailable");

    // Nothing selected: the first entry.
    card->setInputs({.servers = screen.servers});
    // The entry's own name is "Server DE", yet the country name is expected; "Server NL" below is
    // expected to stay as it is.
    EXPECT_EQ(cardText("title"), "Germany");
    EXPECT_EQ(cardText("mode"), "Standard");
    EXPECT_EQ(card->findChild<LocationChip*>("latency")->text(), "42 ms");
    EXPECT_TRUE(badgeTexts(card).isEmpty());

    // An unknown latency reads "...", and a blocked entry keeps its mode text while its only badge
    // says that it is not connectable.
    const struct {
        std::int64_t selected;
        const char* title;
        const char* mode;
        QStringList badges;
        const char* latency;
    } cases[] = {
        {2, "Server NL", "Zelvo 5G", {"Zelvo 5G"}, "..."},
        {3, "France", "Standard", {"Not connectable"}, "..."},
        {4, "Server FI", "Gaming", {"Gaming"}, "180 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The id becomes an index: id 4 gives servers[3], the FI entry with 180 ms.
        card->setInputs({.servers = screen.servers, .selected = screen.servers[c.selected - 1]});
        EXPECT_EQ(cardText("title"), c.title);
        EXPECT_EQ(cardText("mode"), c.mode);
        EXPECT_EQ(badgeTexts(card), c.badges);
        EXPECT_EQ(card->findChild<LocationChip*>("latency")->text(), c.latency);
    }
}

TEST_F(LocationChooserTest, TheCardAndItsRefreshReactOnlyWhileNotConnected) {
    int opens = 0, refreshes = 0;
    QObject::connect(card, &LocationCard::openRequested, [&] { ++opens; });
    QObject::connect(card, &LocationCard::refreshRequested, [&] { ++refreshes; });
    const struct {
        const char* name;
        bool connected;
        int reacts;
    } cases[] = {{"disconnected", false, 1}, {"connecting (busy, not connected)", false, 1}, {"connected", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The connections stay in place across the cases, so the counters have to start from zero
        // each time.
        opens = refreshes = 0;
        card->setInputs({.servers = screen.servers, .connected = c.connected});
        click(card);
        EXPECT_EQ(opens, c.reacts);

        // Leaving out the servers puts the card in its empty state, the one in which the refresh
        // button is tried.
        card->setInputs({.connected = c.connected});
        EXPECT_EQ(card->refreshButton()->isEnabled(), !c.connected);
        click(card->refreshButton());
        EXPECT_EQ(refreshes, c.reacts);
        click(card);  // the empty card opens nothing
        // The count must not have moved since the first click: 1 stays 1 when not connected, and 0
        // stays 0 when connected.
        EXPECT_EQ(opens, c.reacts);
    }
}

TEST_F(LocationChooserTest, ChoosingARowSelectsItAndMeasuresOnlyAnUnknownLatency) {
    const struct {
        std::int64_t chosen;
        int measurements;
    } cases[] = {
        {1, 0},  // 42 ms known
        {2, 1},  // unknown
        {3, 1},  // not connectable, still selectable
        {4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Assigning to the same object clears the selections and measurements of the previous
        // case, and the hooks taken below still point at a live Screen.
        screen = Screen{};
        screen.selected = screen.servers[0];
        LocationChooser chooser(card, screen.hooks());
        // The list is expected to hold just true after opening, so subscribing alone must not
        // deliver the initial closed state.
        std::vector<bool> open;
        auto subscription = chooser.sheetOpen().subscribe([&](bool o) { open.push_back(o); });
        auto opening = chooser.open();
        ASSERT_TRUE(spinUntil([&] { return sheetShown(); }));
        EXPECT_EQ(open, std::vector<bool>{true});
        ASSERT_EQ(sheet()->rows().size(), 4);
        EXPECT_EQ(row(3)->findChild<ClampedText*>("title")->text(), "France");
        EXPECT_EQ(badgeTexts(row(3)), QStringList{"Not connectable"});
        EXPECT_EQ(badgeTexts(row(2)), QStringList{"Zelvo 5G"});
        EXPECT_EQ(row(2)->findChild<ClampedText*>("mode")->text(), "Zelvo 5G");
        EXPECT_TRUE(row(1)->selected());
        EXPECT_TRUE(row(1)->checkMark()->isVisible());
        EXPECT_FALSE(row(2)->checkMark()->isVisible());
        // Row 1 is the current selection, so when it is also the chosen one, row 2 is checked
        // instead; for 3 the check is on row 3 itself.
        EXPECT_FALSE(row(c.chosen == 1 ? 2 : c.chosen)->selected());

        click(row(c.chosen));
        ASSERT_TRUE(spinUntil([&] { return opening.isReady(); }));
        // Choosing row 1 again still counts as a selection, although it was selected already.
        EXPECT_EQ(screen.selections, std::vector<std::int64_t>{c.chosen});
        EXPECT_EQ(screen.measurements, c.measurements);
        EXPECT_EQ(open, (std::vector<bool>{true, false}));
        // The task can be ready before the sheet is deleted. Without this wait the next case could
        // find the old sheet and click its rows.
        ASSERT_TRUE(spinUntil([&] { return sheet() == nullptr; }));
    }
}

TEST_F(LocationChooserTest, ADismissedSheetChangesNothing) {
    LocationChooser chooser(card, screen.hooks());
    auto opening = chooser.open();
    ASSERT_TRUE(spinUntil([&] { return sheetShown(); }));
    // The key goes to the focused widget, as a real key press would, and to the sheet itself when
    // nothing has focus.
    QTest::keyClick(sheet()->window()->focusWidget() ? sheet()->window()->focusWidget() : sheet(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return opening.isReady(); }));
    EXPECT_TRUE(screen.selections.empty());
    EXPECT_EQ(screen.measurements, 0);
    EXPECT_FALSE(chooser.sheetOpen().value());
}

TEST_F(LocationChooserTest, AChoiceAfterTheScreenClosedIsDropped) {
    // Held by pointer so that the chooser can be destroyed in the middle of an opening, while the
    // task and the sheet live on.
    auto chooser = std::make_unique<LocationChooser>(card, screen.hooks());
    auto opening = chooser->open();
    ASSERT_TRUE(spinUntil([&] { return sheetShown(); }));
    chooser.reset();  // the home screen goes away; the sheet stays on the window
    ASSERT_TRUE(sheetShown());
    click(row(2));
    // The task still has to finish without its chooser; the choice is dropped, but the opening
    // must not hang.
    ASSERT_TRUE(spinUntil([&] { return opening.isReady(); }));
    EXPECT_TRUE(screen.selections.empty());
    EXPECT_EQ(screen.measurements, 0);
}

TEST_F(LocationChooserTest, TheChevronTurnsWhileTheChooserIsOpen) {
    // Animation time moves only by the steps below, so the halfway checks do not depend on real
    // time.
    SteppedAnimationDriver clock;
    const std::chrono::milliseconds half(LocationCard::kChevronTurnMs / 2);
    card->setInputs({.servers = screen.servers});
    EXPECT_EQ(card->chevronTurn(), 0.0);
    card->setInputs({.servers = screen.servers, .chooserOpen = true});
    clock.step(half);
    // Halfway is checked only as lying strictly between the ends, which leaves the easing curve
    // free; the second half must land exactly on the end value.
    EXPECT_GT(card->chevronTurn(), 0.0);
    EXPECT_LT(card->chevronTurn(), 1.0);
    clock.step(half);
    EXPECT_EQ(card->chevronTurn(), 1.0);
    card->setInputs({.servers = screen.servers, .chooserOpen = false});
    clock.step(half);
    EXPECT_GT(card->chevronTurn(), 0.0);
    EXPECT_LT(card->chevronTurn(), 1.0);
    clock.step(half);
    EXPECT_EQ(card->chevronTurn(), 0.0);
}

TEST_F(LocationChooserTest, ALongListScrollsWithinSeventyEightPercentOfTheWindow) {
    // Ids 100 to 129 stay clear of the sample ids 1 to 4, so row names remain unique among the 34
    // entries.
    for (int i = 0; i < 30; ++i) screen.servers.push_back(entry(100 + i, "GB"));
    LocationChooser chooser(card, screen.hooks());
    auto opening = chooser.open();
    ASSERT_TRUE(spinUntil([&] { return sheetShown(); }));
    // Visible does not yet mean laid out; the short wait lets pending layout events run before
    // heights are measured.
    QTest::qWait(20);
    // The limit is cut to whole pixels: with a share of 0.78 and a height of 810, 631.8 becomes
    // 631.
    EXPECT_LE(sheet()->height(), int(window->height() * LocationChooserSheet::kMaxHeightShare));
    auto* scroll = sheet()->findChild<QScrollArea*>("locations");
    // A maximum above zero means that the rows are taller than the viewport.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

    // A short list takes only the height it needs.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return opening.isReady() && sheet() == nullptr; }));
    // The same chooser is opened again and reads the list through its hook, so it now gets only
    // the first entry.
    screen.servers.resize(1);
    auto again = chooser.open();
    ASSERT_TRUE(spinUntil([&] { return sheetShown(); }));
    QTest::qWait(20);
    EXPECT_LT(sheet()->height(), window->height() / 3);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return again.isReady(); }));
}

TEST_F(LocationChooserTest, ArabicTextsRunRightToLeft) {
    // The language is switched before the sheet is opened, so the sheet is created with Arabic
    // already in force.
    setLanguage(AppLanguage::ar);
    card->setInputs({.servers = screen.servers, .selected = screen.servers[3]});
    EXPECT_EQ(cardText("mode"), "ألعاب");
    EXPECT_EQ(card->layoutDirection(), Qt::RightToLeft);
    LocationChooser chooser(card, screen.hooks());
    auto opening = chooser.open();
    ASSERT_TRUE(spinUntil([&] { return sheetShown(); }));
    EXPECT_EQ(sheet()->findChild<QLabel*>("title")->text(), "اختر خادما");
    EXPECT_EQ(sheet()->findChild<QLabel*>("subtitle")->text(), "اختر دولة للاتصال.");
    EXPECT_EQ(badgeTexts(row(3)), QStringList{"غير قابل للاتصال"});
    EXPECT_EQ(sheet()->layoutDirection(), Qt::RightToLeft);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return opening.isReady(); }));
}

}  // namespace
}  // namespace zelvo::testing
