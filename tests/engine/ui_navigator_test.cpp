/*
 * Exercises a stack of pages whose root is never popped. push() adds a page and pop() removes the
 * top one, while pushForResult() also returns a task that ends with the value passed to
 * Page::finish(), or with no value when the page goes in another way. Popped pages are deleted
 * later by the event loop, so the tests watch them through QPointers. The stack also decides
 * visibility: a page pushed over an open sheet hides it until that page leaves.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "engine/core/errors.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::spinUntil;
using testing::runTask;

// A page with a button that finishes it with a value, as a picker screen would.
class PickerPage : public Page {
public:
    explicit PickerPage(int value) : button(new QPushButton("Pick", this)) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(button);
        // value is copied into the handler because the constructor's parameter is gone when the
        // click comes.
        connect(button, &QPushButton::clicked, this, [this, value] { finish(value); });
    }
    QPushButton* button;
};

TEST(NavigatorTest, PushAndPopKeepTheRootAndDeletePoppedPagesLater) {
    auto* root = new QWidget;
    Navigator navigator(root);
    QSignalSpy changed(&navigator, &Navigator::currentPageChanged);
    EXPECT_FALSE(navigator.canPop());
    EXPECT_FALSE(navigator.pop());
    EXPECT_EQ(navigator.currentPage(), root);

    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    navigator.push(first);
    navigator.push(second);
    EXPECT_EQ(navigator.depth(), 3);
    EXPECT_EQ(navigator.currentPage(), second);
    // first is in the stack but not on top, so the check for a repeated page has to look at the
    // whole stack.
    EXPECT_THROW(navigator.push(first), StateError);
    EXPECT_THROW(navigator.push(nullptr), StateError);

    EXPECT_TRUE(navigator.pop());
    EXPECT_EQ(navigator.currentPage(), first);
    // A page can be popped from a handler of its own button. Deleting it inside pop() would
    // destroy an object whose code is still running.
    EXPECT_TRUE(second) << "deleted later, not inside pop()";
    EXPECT_TRUE(spinUntil([&] { return second.isNull(); }));

    EXPECT_TRUE(navigator.pop());
    EXPECT_FALSE(navigator.pop());
    EXPECT_TRUE(spinUntil([&] { return first.isNull(); }));
    EXPECT_EQ(navigator.currentPage(), root);
    EXPECT_EQ(navigator.rootPage(), root);
    // Two pushes and two successful pops make four signals. The refused pushes and the two refused
    // pops at the root add none.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.last().at(0).value<QWidget*>(), root);
}

TEST(NavigatorTest, PushForResultEndsWithTheFinishedValueOrWithNoResult) {
    struct Case {
        const char* name;
        std::function<void(Navigator&, PickerPage*)> end;
        std::optional<int> expected;
    };
    // The button finishes with the 7 given to PickerPage. Deleting the page goes past both
    // finish() and pop(), and still has to end the wait and take the page off the stack.
    const std::vector<Case> cases = {
        {"clicked", [](Navigator&, PickerPage* p) { QTest::mouseClick(p->button, Qt::LeftButton); }, 7},
        {"popped", [](Navigator& n, PickerPage*) { n.pop(); }, std::nullopt},
        {"deleted", [](Navigator&, PickerPage* p) { delete p; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* root = new QWidget;
        Navigator navigator(root);
        navigator.resize(300, 400);
        navigator.show();
        auto* page = new PickerPage(7);
        auto task = navigator.pushForResult<int>(page);
        // The page ends before the task is awaited, so the outcome has to be kept until runTask()
        // asks for it.
        c.end(navigator, page);
        EXPECT_EQ(runTask(std::move(task)), c.expected);
        EXPECT_EQ(navigator.currentPage(), root);
        EXPECT_EQ(navigator.depth(), 1);
    }
}

TEST(NavigatorTest, OnlyTheFirstFinishCountsAndAWrongTypeIsAClearError) {
    Navigator navigator(new QWidget);
    auto* page = new Page;
    auto task = navigator.pushForResult<int>(page);
    page->finish(1);
    // page is still valid here because a finished page is not deleted on the spot. The second
    // value must not replace the 1.
    page->finish(2);
    EXPECT_EQ(runTask(std::move(task)), 1);

    auto* other = new Page;
    auto wrong = navigator.pushForResult<int>(other);
    // finish() accepts a value of another type; the mismatch with the awaited int comes out of the
    // task as a StateError, so it cannot be mistaken for a page that gave no result.
    other->finish(QString("text"));
    EXPECT_THROW(runTask(std::move(wrong)), StateError);
}

TEST(NavigatorTest, FinishingAPageBelowTheTopRemovesOnlyThatPage) {
    Navigator navigator(new QWidget);
    auto* lower = new Page;
    auto* top = new QWidget;
    auto task = navigator.pushForResult<int>(lower);
    navigator.push(top);
    // lower sits under top, so the depth goes from 3 to 2 while the current page stays the same.
    // Popping the top instead would remove the wrong page.
    lower->finish(3);
    EXPECT_EQ(runTask(std::move(task)), 3);
    EXPECT_EQ(navigator.depth(), 2);
    EXPECT_EQ(navigator.currentPage(), top);
}

TEST(NavigatorTest, DestroyingTheNavigatorEndsPendingWaitsWithNoResult) {
    auto navigator = std::make_unique<Navigator>(new QWidget);
    auto task = navigator->pushForResult<int>(new Page);
    // With another page on top, the awaited one is not current when the navigator goes, so pages
    // deeper in the stack must end their waits too.
    navigator->push(new QWidget);
    navigator.reset();
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

// A page pushed from an open sheet (a link to another screen) is what the user asked to see: it shows
// above the sheet, and the sheet, still open, comes back once the stack is back below that page.
TEST(NavigatorTest, APagePushedOverAnOpenSheetShowsAboveItUntilItLeaves) {
    auto* root = new QWidget;
    Navigator navigator(root);
    navigator.resize(400, 300);
    navigator.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&navigator));
    QPointer<ModalSheet> sheet;
    auto waiting = showModalSheet<int>(root, [&](SheetController<int> controller) {
        // The builder runs before showModalSheet() returns, so the QPointer is set in time for the
        // check below.
        sheet = controller.sheet();
        return new QWidget;
    });
    ASSERT_TRUE(sheet && sheet->isVisible());

    auto* first = new QWidget;
    navigator.push(first);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(first->isVisible());
    navigator.push(new QWidget);  // deeper: the sheet stays hidden
    // This pop leads back to first, which still lies above the sheet. The next one removes first
    // and uncovers it.
    EXPECT_TRUE(navigator.pop());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(navigator.pop());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(waiting.isReady());  // open all along

    // A sheet opened over the pushed page is the page's: it is not hidden by the push before it.
    auto* third = new QWidget;
    navigator.push(third);
    QPointer<ModalSheet> onPage;
    auto other = showModalSheet<int>(third, [&](SheetController<int> controller) {
        onPage = controller.sheet();
        return new QWidget;
    });
    EXPECT_TRUE(onPage->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    // This ends the upper sheet without a key or mouse event. Popping third then brings back the
    // older sheet, which had stayed open underneath.
    emit onPage->dismissRequested();
    EXPECT_TRUE(navigator.pop());
    EXPECT_TRUE(sheet->isVisible());
    emit sheet->dismissRequested();
    EXPECT_FALSE(runTask(std::move(waiting)).has_value());
    // The second task is run to its end as well, so no wait is left pending when the test returns.
    runTask(std::move(other));
}

}  // namespace
}  // namespace zelvo
