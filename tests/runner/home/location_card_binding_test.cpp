// The location card bound to the real home controller (fake backend over TLS, the VPN channel over
// the simulated system VPN), driven by clicks on an offscreen window.
#include <QTest>
#include <QVBoxLayout>

#include "app/connection/locations/chooser/location_chooser.h"
#include "app/connection/locations/chooser/location_chooser_sheet.h"
#include "app/connection/monitors/traffic_stats_row.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "tests/runner/home/home_fixture.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

// Mouse clicks on real widgets drive the home state, and the tests read the outcome back from the
// card, the chooser sheet and the state. A widget has to go through place before it is clicked,
// since that adds it to the layout and waits for the window to be exposed. A click on the card
// opens the sheet and a click on a row selects that location. The growth of probedHosts tells
// whether the choice was measured.
class LocationCardBindingTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        AppLocalizations::provide(window.get(), AppLanguage::en);
        // A layout created with the window as parent installs itself there; place relies on
        // finding it.
        new QVBoxLayout(window.get());
        window->resize(530, 810);
    }
    void TearDown() override {
        // The widgets in the window were built on the fixture's state, so they are destroyed
        // before the base fixture is torn down.
        window.reset();
        HomeFixture::TearDown();
    }
    void place(QWidget* widget) {
        window->layout()->addWidget(widget);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // The open chooser (an ended one is only hidden until its deferred deletion).
    LocationChooserSheet* sheet() const {
        for (auto* s : window->findChildren<LocationChooserSheet*>())
            if (s->isVisible()) return s;
        return nullptr;
    }
    bool sheetShown() const { return sheet() && sheet()->isVisible(); }
    // Rows are found by object name, for example "location:7" for id 7. A sheet must be open,
    // because the result of sheet() is used unchecked.
    LocationRow* row(std::int64_t id) const { return sheet()->findChild<LocationRow*>(QStringLiteral("location:%1").arg(id)); }

    std::unique_ptr<QWidget> window;
};

TEST_F(LocationCardBindingTest, AChoiceBecomesTheSelectionAndOnlyAnUnknownLatencyIsMeasured) {
    createState();
    ASSERT_GE(state->servers().size(), 2u);
    LocationCard* card = createHomeLocationCard(*state, window.get());
    place(card);
    EXPECT_EQ(card->shownEntry()->id, state->selectedServer()->id);

    // The second location's latency is forgotten; the first keeps its measurement.
    const ServerEntry first = state->servers()[0];
    const ServerEntry second = state->servers()[1];
    state->applyServerLatency(second.id, std::nullopt);
    // Without a known latency here, the second case would not test what its name says.
    ASSERT_TRUE(first.latencyMs);

    const struct {
        const char* name;
        ServerEntry chosen;
        bool measured;
    } cases[] = {{"unknown latency", second, true}, {"known latency", first, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto probesBefore = probedHosts.size();
        click(card);
        ASSERT_TRUE(run([&] { return sheetShown(); }));
        EXPECT_TRUE(card->inputs().chooserOpen);
        EXPECT_EQ(sheet()->rows().size(), qsizetype(state->servers().size()));
        click(row(c.chosen.id));
        ASSERT_TRUE(run([&] { return state->selectedServer() && state->selectedServer()->id == c.chosen.id; }));
        // The sheet must be gone before the next case clicks the card again and looks for an open
        // one.
        EXPECT_TRUE(run([&] { return !card->inputs().chooserOpen && sheet() == nullptr; }));
        if (c.measured) {
            EXPECT_TRUE(run([&] { return state->selectedServer()->latencyMs.has_value(); }, 30s));
            // Exactly one more probe: the chosen location is measured and the others are left
            // alone.
            EXPECT_EQ(probedHosts.size(), probesBefore + 1);
        } else {
            // A probe that must not happen cannot be waited for, so it is given two seconds to
            // show up.
            pass(2s);
            EXPECT_EQ(probedHosts.size(), probesBefore);
        }
        EXPECT_EQ(card->shownEntry()->id, c.chosen.id);
    }
}

TEST_F(LocationCardBindingTest, WhileConnectedTheCardOpensNothing) {
    createState();
    LocationCard* card = createHomeLocationCard(*state, window.get());
    place(card);
    ASSERT_EQ(finish(state->connect()), nullptr);
    ASSERT_TRUE(state->connected());
    EXPECT_TRUE(card->inputs().connected);
    click(card);
    // A sheet that opened late would appear within this second.
    pass(1s);
    EXPECT_FALSE(sheetShown());
}

TEST_F(LocationCardBindingTest, TheTrafficRowShowsTheSelectedLocationsPing) {
    createState();
    TrafficStatsRow* row = createHomeTrafficStatsRow(*state, *traffic, window.get());
    place(row);
    EXPECT_EQ(row->pingValue()->text(), QString::number(probeLatency) + " ms");
    state->applyServerLatency(state->selectedServer()->id, std::nullopt);
    // The row follows the state directly: nothing runs the event loop between the change and this
    // check.
    EXPECT_EQ(row->pingValue()->text(), "...");
}

}  // namespace
}  // namespace zelvo::testing
