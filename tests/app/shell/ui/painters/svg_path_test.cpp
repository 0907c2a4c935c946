// Outlines in path notation: absolute and relative commands, implicit repetition, arcs by their flags,
// compact numbers, and refusal of what it cannot draw.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/ui/painters/svg_path.h"

namespace zelvo {
namespace {

struct OutlineCase {
    const char* outline;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
};

TEST(SvgPathTest, OutlinesEncloseWhatTheirCommandsDescribe) {
    const std::vector<OutlineCase> cases = {
        {"M0 0H10V10H0z", {{5, 5}}, {{11, 5}, {5, -1}}},
        {"m2 2h10v10h-10z", {{11, 11}}, {{1, 1}, {13, 5}}},
        // Pairs after a move are lines.
        {"M0 0 10 0 10 10z", {{8, 2}}, {{2, 8}}},
        {"M0,0L10,0,0,10Z", {{2, 2}}, {{8, 8}}},
        // Compact numbers: ".5-.5" is two numbers.
        {"M.5-.5h9.5v10.5h-9.5z", {{5, 0}}, {{5, -1}}},
        // Half circles through (0, 5) and (10, 5): the sweep flag picks the side (y grows downwards).
        {"M0 5A5 5 0 0 1 10 5z", {{5, 1}}, {{5, 9}}},
        {"M0 5A5 5 0 0 0 10 5z", {{5, 9}}, {{5, 1}}},
        // Radius 10 between (0, 0) and (10, 0): the small arc bulges 1.34, the large one 18.66.
        {"M0 0A10 10 0 0 1 10 0z", {{5, -1}}, {{5, -3}}},
        {"M0 0A10 10 0 1 1 10 0z", {{5, -10}}, {{5, 1}}},
        // Flags run into the next number.
        {"M0 5a5 5 0 0110 0z", {{5, 1}}, {{5, 9}}},
        // A cubic and its smooth continuation.
        {"M0 0C0 10 10 10 10 0S20 -10 20 0z", {{5, 5}, {15, -5}}, {{5, -5}, {15, 5}}},
    };
    for (const OutlineCase& c : cases) {
        const QPainterPath path = parseSvgPath(c.outline);
        for (const QPointF& p : c.inside) EXPECT_TRUE(path.contains(p)) << c.outline << " (" << p.x() << ", " << p.y() << ")";
        for (const QPointF& p : c.outside) EXPECT_FALSE(path.contains(p)) << c.outline << " (" << p.x() << ", " << p.y() << ")";
    }
}

TEST(SvgPathTest, ArcsEndWhereTheyAreAsked) {
    const QPainterPath path = parseSvgPath("M3.964 10.71A5.41 5.41 0 0 1 3.682 9a4.14 4.14 0 0 1 1 1");
    EXPECT_NEAR(path.currentPosition().x(), 4.682, 1e-6);
    EXPECT_NEAR(path.currentPosition().y(), 10, 1e-6);
}

TEST(SvgPathTest, RefusesWhatItCannotDraw) {
    for (const char* outline : {"M0 0Q1 1 2 2", "M0 0L1", "M0 0A1 1 30 0 1 2 2", "M0 0A1 1 0 2 1 2 2", "0 0", "M0 0L1 x"})
        EXPECT_THROW(parseSvgPath(outline), std::invalid_argument) << outline;
}

}  // namespace
}  // namespace zelvo
