// The unstable-connection warnings: the dialog's 600 s spacing in virtual time, and the banner and
// dialog as widgets on an offscreen window, closed by real clicks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/connection/monitors/unstable_connection_notice.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/shared_future.h"
#include "engine/async/virtual_clock.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using namespace std::chrono_literals;

TEST(UnstableConnectionNoticeTest, TheDialogAtMostOnceInSixHundredSeconds) {
    struct Case {
        const char* name;
        std::vector<std::chrono::seconds> degradedAt;  // since the first
        std::vector<bool> dialogs;
    };
    // In the last case 590 s is refused and must not restart the spacing, or 900 s would be only
    // 310 s later and refused too. The dialog at 900 s does restart it: 1499 s is 599 s later and
    // refused, 1500 s is due.
    const Case cases[] = {
        {"five minutes later only the banner, eleven minutes later both", {0s, 300s, 660s}, {true, false, true}},
        {"exactly 600 s later", {0s, 600s}, {true, true}},
        {"one second short", {0s, 599s}, {true, false}},
        {"spacing counts from the last dialog shown", {0s, 590s, 900s, 1499s, 1500s}, {true, false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and notice for each case, so that no earlier dialog affects the spacing.
        auto clock = std::make_shared<VirtualClock>();
        UnstableConnectionNotice notice(clock);
        std::vector<bool> shown;
        std::chrono::seconds at{0};
        for (const auto when : c.degradedAt) {
            // The table holds times since the start, but the clock moves by steps: going from 300
            // s to 660 s advances it by 360 s.
            clock->advance(when - at);
            at = when;
            // The dialog given here ends at once, so it is closed again before the next attempt
            // and only the spacing can refuse that one.
            auto showing = notice.showDialogIfDue([]() -> QCoro::Task<> { co_return; });
            shown.push_back(runTask(std::move(showing)));
        }
        EXPECT_EQ(shown, c.dialogs);
    }
}

TEST(UnstableConnectionNoticeTest, NoSecondDialogWhileOneIsOpenAndAFailedOneStillCloses) {
    auto clock = std::make_shared<VirtualClock>();
    UnstableConnectionNotice notice(clock);
    Completer<void> closing;
    // This dialog stays open until closing is completed. The call runs up to that wait before it
    // returns, which is why dialogOpen() is already true on the next line.
    auto first = notice.showDialogIfDue([&]() -> QCoro::Task<> { co_await closing.future(); });
    EXPECT_TRUE(notice.dialogOpen());
    // An hour is far beyond the 600 s spacing, so the refusal that follows can come only from the
    // dialog still being open.
    clock->advance(3600s);
    auto second = notice.showDialogIfDue([]() -> QCoro::Task<> { co_return; });
    EXPECT_FALSE(runTask(std::move(second)));
    closing.setValue();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_FALSE(notice.dialogOpen());

    // Another 600 s makes a dialog due whether the spacing counts from the first one's opening at
    // 0 s or its closing at 3600 s.
    clock->advance(600s);
    // The co_return is never reached, but it makes the lambda a coroutine, so the exception
    // travels through the task and not straight out of the call.
    auto failing = notice.showDialogIfDue([]() -> QCoro::Task<> { throw std::runtime_error("no window"); co_return; });
    EXPECT_THROW(runTask(std::move(failing)), std::runtime_error);
    EXPECT_FALSE(notice.dialogOpen());
    // A dialog that failed still counts as shown: its time is recorded, so the next one has to
    // wait the full spacing.
    EXPECT_EQ(notice.lastDialogAt(), clock->monotonicNow());
}

class UnstableConnectionViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        auto* column = new QVBoxLayout(window.get());
        banner = new UnstableConnectionBanner(window.get());
        column->addWidget(banner);
        column->addStretch();
        window->resize(530, 810);
    }
    // The language is set before the banner is told of it, and the window is exposed before
    // anything is clicked. The ASSERT leaves only this helper when it fails; the calling test goes
    // on.
    void showIn(AppLanguage language) {
        AppLocalizations::provide(window.get(), language);
        applyLayoutDirection(window.get(), language == AppLanguage::ar);
        QEvent change(QEvent::LanguageChange);  // what the frame sends on a language change
        QCoreApplication::sendEvent(banner, &change);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    std::unique_ptr<QWidget> window;
    UnstableConnectionBanner* banner = nullptr;
};

TEST_F(UnstableConnectionViewsTest, TheBannerShowsTheMessageAndOkHidesIt) {
    const struct {
        AppLanguage language;
        const char* message;
        const char* ok;
    } cases[] = {
        {AppLanguage::en, "Connection dropped. Zelvo is restoring protection.", "OK"},
        {AppLanguage::ru, "Подключение прервалось. Zelvo восстанавливает защиту.", "Понятно"},
        {AppLanguage::zh, "连接已中断。Zelvo 正在恢复保护。", "知道了"},
        {AppLanguage::ar, "انقطع الاتصال. يعيد Zelvo الحماية.", "حسنا"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(languageCode(c.language));
        showIn(c.language);
        // The window is already shown here, so a false isVisible() means that the banner itself is
        // hidden: at first by default, in later rounds because of the OK click before.
        EXPECT_FALSE(banner->isVisible());
        // The text is looked up after showIn, so it is in the language of this round.
        banner->showMessage(connectionDroppedText(AppLocalizations::of(banner)));
        ASSERT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->messageLabel()->text(), QString::fromUtf8(c.message));
        EXPECT_EQ(banner->okButton()->text(), QString::fromUtf8(c.ok));
        click(banner->okButton());
        EXPECT_FALSE(banner->isVisible());
    }
}

// Arabic is used so that the same run also checks the right-to-left direction of the dialog.
TEST_F(UnstableConnectionViewsTest, TheDialogEndsWithItsOkButton) {
    showIn(AppLanguage::ar);
    bool ended = false;
    // The lambda is named: a coroutine lambda reads its captures from the closure, which must outlive it.
    auto show = [&]() -> QCoro::Task<> {
        auto dialog = showUnstableConnectionDialog(banner);
        co_await std::move(dialog);
        ended = true;
    };
    // The task is kept in a variable while the event loop runs, because the dialog ends only after
    // the click further down.
    auto showing = show();
    QWidget* content = nullptr;
    // The condition also stores the widget it finds, so content is set once the wait succeeds. The
    // search starts at the window although the dialog was opened from the banner.
    ASSERT_TRUE(spinUntil([&] { return (content = window->findChild<QWidget*>("unstableConnectionDialog")) && content->isVisible(); }));
    EXPECT_EQ(content->findChild<QLabel*>("title")->text(), "الاتصال غير مستقر");
    EXPECT_EQ(content->findChild<QLabel*>("message")->text(), "انقطع الاتصال. يعيد Zelvo الحماية.");
    EXPECT_EQ(content->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(ended);
    click(content->findChild<QPushButton*>("ok"));
    // The end of the wait and the removal of the widget are awaited separately, since one need not
    // come in the same turn as the other. After the removal content no longer points to a live
    // widget.
    EXPECT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_TRUE(spinUntil([&] { return window->findChild<QWidget*>("unstableConnectionDialog") == nullptr; }));
}

}  // namespace
}  // namespace zelvo::testing
