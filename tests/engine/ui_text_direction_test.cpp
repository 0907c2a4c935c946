/*
 * Checks that one call switches the layout direction of the application and of a given widget
 * tree, there and back, and that a null root switches the application alone. Positions are
 * compared only after the layout is activated, which applies the new order to the widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

#include "engine/ui/text_direction.h"

namespace zelvo {
namespace {

class TextDirectionTest : public ::testing::Test {
protected:
    // The direction belongs to the whole process and the test ends right to left, so it is put
    // back for the tests that follow.
    void TearDown() override { QApplication::setLayoutDirection(Qt::LeftToRight); }
};

TEST_F(TextDirectionTest, RightToLeftMirrorsTheWholeTreeAndLaterWindowsAndSwitchesBack) {
    QWidget root;
    // A view that had chosen its own direction before the switch, as a hosted view may have.
    root.setLayoutDirection(Qt::LeftToRight);
    root.resize(200, 40);
    auto* row = new QHBoxLayout(&root);
    auto* first = new QLabel("first", &root);
    auto* second = new QLabel("second", &root);
    row->addWidget(first);
    row->addWidget(second);

    applyLayoutDirection(&root, true);
    root.show();
    root.layout()->activate();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(root.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(second->layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(first->x(), second->x()) << "the first widget of a row is on the right";
    // Outside the root's tree and without a direction of its own, this window follows the
    // application's, also after the switch back.
    QWidget later;
    EXPECT_EQ(later.layoutDirection(), Qt::RightToLeft);

    applyLayoutDirection(&root, false);
    root.layout()->activate();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(second->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(later.layoutDirection(), Qt::LeftToRight);
    EXPECT_LT(first->x(), second->x());

    applyLayoutDirection(nullptr, true);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
}

}  // namespace
}  // namespace zelvo
