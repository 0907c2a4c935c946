/*
 * Drives bottom sheets and dialogs with simulated mouse and key events and checks the result their
 * tasks end with. showModalSheet() puts a ModalSheet on the top-level window and lets a builder
 * fill it through a SheetController. The task ends with the value given to close(), or with no
 * value after Escape, a click on the scrim or the loss of the window. Tests act on the open sheet
 * between the opening call and runTask(), so the sheet has to exist as soon as that call returns.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "engine/core/errors.h"
#include "engine/ui/dialogs.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::drainEvents;
using testing::runTask;
using testing::spinUntil;

// A shown window with a page inside it, as App's screens sit in the program's window.
class ModalSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 600);
        page = new QWidget(&window);
        page->setGeometry(window.rect());
        window.show();
        // Visibility, geometry and input are dependable only once the window system has exposed
        // the window. page is a child of window and is deleted with it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Opens a country picker with two buttons; its result is the chosen code.
    QCoro::Task<std::optional<QString>> openPicker(QWidget* host) {
        return showModalSheet<QString>(host, [](SheetController<QString> sheet) {
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            for (const QString code : {"de", "nl"}) {
                auto* button = new QPushButton(code, content);
                // sheet and code are captured by value, since the builder has returned and the
                // loop is over by the time a button is clicked.
                QObject::connect(button, &QPushButton::clicked, button, [sheet, code] { sheet.close(code); });
                layout->addWidget(button);
            }
            return content;
        });
    }

    // An ended sheet can stay among the window's children until the event loop deletes it, so it
    // has to be skipped here. Null means that no sheet is open.
    ModalSheet* openSheet() const {
        for (auto* sheet : window.findChildren<ModalSheet*>())
            if (!sheet->isEnded()) return sheet;
        return nullptr;
    }

    // Searches the whole window and takes the first match, so a test must use a text that no other
    // button carries. Null if there is none.
    QPushButton* button(const QString& text) const {
        for (auto* b : window.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    QWidget window;
    QWidget* page = nullptr;
};

TEST_F(ModalSheetTest, AClickOnAButtonInTheSheetGivesItsResultAndEndsTheSheet) {
    auto task = openPicker(page);
    // A QCoro task starts running when it is called, not when it is awaited, so the sheet is
    // already open here.
    QPointer<ModalSheet> sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->geometry(), window.rect()) << "the scrim covers the whole window";
    EXPECT_EQ(sheet->panel()->geometry().bottom(), sheet->rect().bottom()) << "a sheet sits at the bottom";

    window.resize(450, 650);
    // The scrim has to follow the window while it is open; otherwise part of the page would become
    // uncovered and clickable.
    EXPECT_EQ(sheet->geometry(), window.rect());

    QTest::mouseClick(button("nl"), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(task)), QString("nl"));
    EXPECT_TRUE(spinUntil([&] { return sheet.isNull(); }));
}

TEST_F(ModalSheetTest, EscapeAndAClickOnTheScrimGiveNoResultButAClickInThePanelDoesNot) {
    {
        auto task = openPicker(page);
        // Escape pressed while a button inside has the focus reaches the sheet.
        QTest::keyClick(button("de"), Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
        drainEvents();
        EXPECT_EQ(openSheet(), nullptr);
    }
    {
        auto task = openPicker(page);
        ModalSheet* sheet = openSheet();
        // Two pixels in from the corner is still the panel's edge, clear of the buttons. The event
        // goes to the sheet itself, which must tell panel from scrim by position. (5, 5) lies on
        // the scrim, because the panel sits at the bottom.
        const QPoint inPanel = sheet->panel()->geometry().topLeft() + QPoint(2, 2);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, inPanel);
        drainEvents();
        EXPECT_FALSE(sheet->isEnded());
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    }
}

TEST_F(ModalSheetTest, ADialogShowsItsWholeMessageAndTakesThePagesLook) {
    // The colours, the direction and the property are set on page and not on window, so finding
    // them on the dialog shows that they came from the page.
    QPalette dark = page->palette();
    dark.setColor(QPalette::Window, QColor(20, 10, 10));
    dark.setColor(QPalette::Base, QColor(40, 30, 30));
    page->setPalette(dark);
    page->setLayoutDirection(Qt::RightToLeft);
    page->setProperty("textsLanguage", 3);
    // One sentence (fits on one line of a wide enough dialog) and a paragraph (must wrap).
    const QString sentence = "The VPN will be disconnected.";
    for (const QString& message : {sentence, sentence.repeated(12)}) {
        SCOPED_TRACE(message.size());
        auto task = showDialog(page, "Sign out?", message, {"Cancel", "Sign out"});
        ModalSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        // Pending layout work has to run before sizes are measured.
        drainEvents();
        QLabel* label = nullptr;
        for (auto* l : sheet->findChildren<QLabel*>())
            if (l->text() == message) label = l;
        ASSERT_NE(label, nullptr);
        // heightForWidth() is the height the wrapped text needs at the label's present width, so a
        // lower label would lose lines. A very narrow, tall label would pass this too, which is
        // why the width is checked next.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the message is cut off";
        EXPECT_GT(label->width(), 250) << "the dialog widens before its text wraps";
        EXPECT_LE(sheet->panel()->geometry().right(), window.width()) << "and stays inside the window";

        // It looks and reads like the page that opened it, not like the window it sits on.
        EXPECT_EQ(sheet->panel()->palette().color(QPalette::Base), QColor(40, 30, 30));
        EXPECT_TRUE(label->isRightToLeft());
        EXPECT_EQ(sheet->property("textsLanguage"), QVariant(3));
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(task)), std::nullopt);
        drainEvents();
    }
}

TEST_F(ModalSheetTest, APageSwapLeavesTheDialogOfTheLeavingPageOpenForItsWaitingCoroutine) {
    // The window holds a navigator, as App's frame does; the top page opens a dialog and is then
    // popped and replaced while a coroutine waits for the answer.
    auto* navigator = new Navigator(new QLabel("home"), &window);
    navigator->setGeometry(window.rect());
    navigator->show();
    auto* leaving = new QWidget;
    navigator->push(leaving);
    QPointer<QWidget> leavingPage = leaving;
    std::optional<int> answer;
    bool answered = false;
    // The coroutine reaches its captures through the lambda object, also after the co_await. ask
    // is therefore a named local that outlives the wait; a temporary lambda would be gone on
    // resumption.
    auto ask = [&]() -> QCoro::Task<> {
        auto dialog = showDialog(leaving, "Sign out?", "", {"Cancel", "Sign out"});
        answer = co_await std::move(dialog);
        answered = true;
    };
    auto waiting = ask();
    QPointer<ModalSheet> sheet = openSheet();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet->parentWidget(), &window) << "dialogs sit on the top-level window";

    // This removes the page that opened the dialog. The dialog is a child of the window, so it has
    // to survive, or the waiting coroutine would lose the user's answer.
    navigator->pop();
    navigator->push(new QLabel("next"));
    ASSERT_TRUE(spinUntil([&] { return leavingPage.isNull(); })) << "the popped page is deleted";
    drainEvents();
    ASSERT_FALSE(sheet.isNull()) << "the page swap deleted the dialog";
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(answered);

    QTest::mouseClick(button("Sign out"), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return answered; }));
    // Buttons are numbered from 0 in the order given: Cancel is 0 and Sign out is 1.
    EXPECT_EQ(answer, 1);
}

TEST_F(ModalSheetTest, TheWindowGoingAwayEndsTheWaitWithNoResult) {
    auto* window2 = new QWidget;
    window2->resize(300, 300);
    auto* page2 = new QWidget(window2);
    auto task = openPicker(page2);
    // The sheet is destroyed with its window while the task is suspended. The wait must still end,
    // or its coroutine would never resume.
    delete window2;
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(ModalSheetTest, OnlyTheFirstEndCounts) {
    // Keeping the controller outside the builder lets the test end one sheet three times. The
    // first call, close(1), decides the result; close(2) and dismiss() change nothing.
    std::optional<SheetController<int>> kept;
    auto task = showModalSheet<int>(page, [&](SheetController<int> sheet) {
        kept = sheet;
        return new QLabel("x");
    });
    ASSERT_TRUE(kept->isOpen());
    kept->close(1);
    kept->close(2);
    kept->dismiss();
    EXPECT_FALSE(kept->isOpen());
    EXPECT_EQ(runTask(std::move(task)), 1);
}

TEST_F(ModalSheetTest, ABuilderFailureLeavesNoSheetBehind) {
    auto task = showModalSheet<int>(page, [](SheetController<int>) -> QWidget* { throw FormatError("bad content"); });
    // The builder's exception is carried by the task and comes out here, not at the call above. A
    // half-built sheet must not stay on the window and cover the page.
    EXPECT_THROW(runTask(std::move(task)), FormatError);
    drainEvents();
    EXPECT_EQ(openSheet(), nullptr);
    EXPECT_THROW(runTask(showModalSheet<int>(nullptr, [](SheetController<int>) { return new QWidget; })), StateError);
}

TEST_F(ModalSheetTest, DialogReturnsTheIndexOfTheChosenButtonAndShowsTextsAsPlainText) {
    auto task = showDialog(page, "<b>Delete?</b>", "<i>Server said</i> no", {"Cancel", "Delete"});
    ModalSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    QStringList texts;
    for (auto* label : sheet->findChildren<QLabel*>()) {
        // With QLabel's default format, text that looks like markup would be rendered. Plain text
        // shows the tags as they were written.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    EXPECT_EQ(texts, (QStringList{"<b>Delete?</b>", "<i>Server said</i> no"}));
    EXPECT_TRUE(window.rect().center().y() > sheet->panel()->geometry().top() &&
                window.rect().center().y() < sheet->panel()->geometry().bottom())
        << "a dialog sits in the middle";
    QTest::mouseClick(button("Delete"), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(task)), 1);

    auto dismissed = showDialog(page, "Title", "", {"OK"});
    QTest::keyClick(openSheet(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(dismissed)), std::nullopt);

    // With no buttons there is no index to choose, so an empty list is refused.
    EXPECT_THROW(runTask(showDialog(page, "t", "m", {})), StateError);
}

}  // namespace
}  // namespace zelvo
