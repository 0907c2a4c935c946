/*
 * Checks a message bar laid over a host widget: its place and size, how long it stays, what a
 * second bar does to the first, and where the timer comes from when no scheduler is passed. Time
 * is virtual, so a bar's time runs out only when a test advances the scheduler. Deletion may come
 * later, through the event loop, so bars are held in QPointer and the loop is spun before null is
 * expected.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "engine/core/errors.h"
#include "engine/ui/snack_bar.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::spinUntil;

class SnackBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(400, 600);
        host.show();
    }
    void TearDown() override { AppContext::uninstall(); }

    // Members are destroyed in reverse order, so the scheduler outlives the host and the widgets
    // the host owns.
    VirtualScheduler scheduler;
    QWidget host;
};

TEST_F(SnackBarTest, ShowsPlainTextAtTheBottomAndHidesAfterTheDefaultFourSeconds) {
    QPointer<SnackBar> bar = SnackBar::showOn(&host, "<b>Saved</b>", scheduler);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), "<b>Saved</b>");
    EXPECT_EQ(bar->findChild<QLabel*>()->textFormat(), Qt::PlainText);
    // QRect::bottom() is top + height - 1, so a 12-pixel margin in the 600-pixel host gives 587.
    EXPECT_EQ(bar->geometry().bottom(), host.height() - 1 - 12);
    EXPECT_LT(bar->geometry().top(), bar->geometry().bottom());

    host.resize(500, 700);
    EXPECT_EQ(bar->geometry().bottom(), 700 - 1 - 12) << "follows the host's size";
    EXPECT_EQ(bar->width(), 500 - 2 * 12);

    scheduler.advance(3999ms);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(SnackBar::current(&host), bar);
    scheduler.advance(1ms);
    // The bar may be gone already or only hidden; the null check comes first so that a deleted bar
    // is not dereferenced.
    EXPECT_TRUE(bar.isNull() || !bar->isVisible());
    EXPECT_EQ(SnackBar::current(&host), nullptr);
    EXPECT_TRUE(spinUntil([&] { return bar.isNull(); }));
    EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(SnackBarTest, ANewBarReplacesTheShownOneAndKeepsItsOwnTime) {
    QPointer<SnackBar> first = SnackBar::showOn(&host, "first", scheduler);
    scheduler.advance(2s);
    QPointer<SnackBar> second = SnackBar::showOn(&host, "second", scheduler, 3s);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    EXPECT_EQ(SnackBar::current(&host), second);
    EXPECT_EQ(scheduler.pendingTimers(), 1u) << "the replaced bar's timer is cancelled";

    // This brings the clock to 4.5 s: the first bar would have ended at 4 s, the second, shown at
    // 2 s for 3 s, ends at 5 s.
    scheduler.advance(2500ms);  // past the first bar's end
    EXPECT_TRUE(second->isVisible());
    scheduler.advance(500ms);
    EXPECT_TRUE(second.isNull() || !second->isVisible());
    EXPECT_TRUE(spinUntil([&] { return first.isNull() && second.isNull(); }));
}

TEST_F(SnackBarTest, TheContextOverloadUsesTheInstalledScheduler) {
    auto shared = std::make_shared<VirtualScheduler>();
    auto context = std::make_shared<AppContext>();
    AppContext::install(context);
    EXPECT_THROW(SnackBar::showOn(&host, "no scheduler"), StateError);
    EXPECT_THROW(SnackBar::showOn(nullptr, "no host", scheduler), StateError);

    context->scheduler = shared;
    QPointer<SnackBar> bar = SnackBar::showOn(&host, "hello", 1s);
    EXPECT_EQ(shared->pendingTimers(), 1u);
    shared->advance(1s);
    EXPECT_TRUE(bar.isNull() || !bar->isVisible());
}

}  // namespace
}  // namespace zelvo
