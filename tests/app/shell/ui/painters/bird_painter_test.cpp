// The mascot: each layer where its percent geometry puts it, the poses of the four states, the
// waves of the dots and speed lines, and what the mini bird leaves out.
#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <vector>

#include "app/shell/ui/painters/bird_painter.h"
#include "tests/app/shell/ui/painters/painter_pixels.h"

namespace zelvo {
namespace {

using testing::looksLike;
using testing::pixelAt;
using testing::render;
using testing::withAlpha;
using Colours = BirdPainter::Colours;
using State = BirdVisualState;

struct Sample {
    double x, y;  // percent of the box
    std::optional<QColor> colour;  // none: transparent
    const char* what;
};

struct PoseCase {
    const char* name;
    State state;
    double phase;
    std::vector<Sample> samples;
};

void PrintTo(const PoseCase& c, std::ostream* os) { *os << c.name; }

class BirdPixels : public ::testing::TestWithParam<PoseCase> {};

// Points chosen where one layer is the top one; checked in a square box and a wider one, since
// positions scale with the width and the height separately.
TEST_P(BirdPixels, ShowsEachLayerWhereItsGeometryPutsIt) {
    const PoseCase& pose = GetParam();
    for (const QSize size : {QSize(200, 200), QSize(320, 240)}) {
        const QImage image = render(BirdPainter(pose.state, pose.phase), size);
        for (const Sample& s : pose.samples)
            EXPECT_TRUE(looksLike(pixelAt(image, s.x / 100, s.y / 100), s.colour))
                << s.what << " at (" << s.x << ", " << s.y << ") in " << size.width() << "x" << size.height();
    }
}

const std::vector<Sample> kIdle = {
    {67, 50, Colours::kDarkRed, "body"},
    {52, 62, Colours::kRed, "belly"},
    {84, 33, Colours::kNearBlack, "beak, pointing right"},
    {84, 29, std::nullopt, "above the beak"},
    {16, 33, std::nullopt, "where a mirrored bird has its beak"},
    {64.5, 30, Colours::kWhite, "the white of the eye"},
    {8, 82, Colours::kRed, "the dot at the tail's end"},
    {41, 75, Colours::kLegs, "left leg"},
    {55, 75, Colours::kLegs, "right leg"},
    {30, 83, Colours::kPerch, "perch"},
    {50, 28, std::nullopt, "no glow"},
    {7, 50, std::nullopt, "no speed line"},
    {92, 50, std::nullopt, "no dot"},
};

INSTANTIATE_TEST_SUITE_P(
    Poses, BirdPixels,
    ::testing::Values(
        PoseCase{"idle", State::idle, 0.0, kIdle},
        // The tail swings up by 2 pixels; its dot stays where the unraised end is.
        PoseCase{"idleTailDotStaysPut", State::idle, 0.25, {{8, 82, Colours::kRed, "tail dot"}}},
        PoseCase{"connectingIsRaised", State::connecting, 0.0,
                 {{67, 48, Colours::kDarkRed, "body, 2 points up"},
                  {84, 29, Colours::kNearBlack, "beak, 4 points up"},
                  {84, 33, std::nullopt, "below the raised beak"},
                  {64.5, 26, Colours::kWhite, "the white of the eye, 4 points up"},
                  {42, 72, Colours::kLegs, "left leg, down to 76"},
                  {30, 77, Colours::kPerch, "perch at 77"},
                  {30, 83, std::nullopt, "no perch at 83"},
                  {10, 43, Colours::kRed, "the tail's end dot, swept up"},
                  {8, 82, std::nullopt, "the tail does not hang down"}}},
        PoseCase{"connected", State::connected, 0.0,
                 {{67, 50, Colours::kDarkRed, "body"},
                  {84, 33, Colours::kNearBlack, "beak"},
                  {30, 83, Colours::kPerch, "perch"},
                  {8, 82, Colours::kRed, "tail dot"}}}),
    [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

// The glow: a radial fade of the light red from alpha 38 at (50, 52) to nothing 0.35 w away.
TEST(BirdPainterTest, ConnectedGlowsAroundTheBody) {
    const QImage image = render(BirdPainter(State::connected, 0.0), {200, 200});
    // (50, 28) is 48 px from the centre of a 70 px fade: about 38 x (1 - 48 / 70) = 12.
    const QColor glow = pixelAt(image, 0.50, 0.28);
    EXPECT_NEAR(glow.alpha(), 12, 3);
    EXPECT_GT(glow.red(), 200);
    EXPECT_LT(glow.green(), 110);
    // Beyond its radius: nothing.
    EXPECT_TRUE(looksLike(pixelAt(image, 0.50, 0.12), std::nullopt));
    EXPECT_TRUE(looksLike(pixelAt(render(BirdPainter(State::idle, 0.0), {200, 200}), 0.50, 0.28), std::nullopt));
}

// The glow is the same on every frame: it is drawn once for a size on the device and reused, through
// the few percent the bird breathes by; a new size draws it anew, at the new resolution.
TEST(BirdPainterTest, TheGlowIsDrawnOncePerSizeOnTheDevice) {
    const auto paintScaled = [](double scale, int side) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(scale, scale);
        BirdPainter(State::connected, 0.25).paint(painter, QSizeF(100, 100));
        return image;
    };
    paintScaled(1.0, 100);
    const int drawn = birdGlowPictures();
    for (const double breath : {1.0, 1.01, 1.02, 1.0}) paintScaled(breath, 110);
    EXPECT_EQ(birdGlowPictures(), drawn) << "a frame or a breath drew the glow again";
    // Twice the size on the device: drawn again, and as fine as the bird drawn at that size.
    const QImage doubled = paintScaled(2.0, 200);
    EXPECT_EQ(birdGlowPictures(), drawn + 1);
    const QImage direct = render(BirdPainter(State::connected, 0.25), {200, 200});
    for (const auto& [fx, fy] : {std::pair{0.50, 0.28}, std::pair{0.30, 0.40}, std::pair{0.70, 0.75}})
        EXPECT_TRUE(looksLike(pixelAt(doubled, fx, fy), pixelAt(direct, fx, fy), 2)) << fx << ", " << fy;
}

// Formula of the wave: round((sin(k j + 2 pi phase) x 0.5 + 0.5) x 255), k = 0.4 for the dots.
int waveAlpha(double k, int j, double phase, double scale = 1, double floor = 0) {
    const double wave = std::sin(k * j + 2 * std::numbers::pi * phase) * 0.5 + 0.5;
    return static_cast<int>(std::lround((wave * scale + floor) * 255));
}

TEST(BirdPainterTest, ConnectingDotsCarryAWaveOfBrightnessRoundTheRing) {
    const int side = 400;
    for (const double phase : {0.0, 0.25, 0.6, 0.75}) {
        const QImage image = render(BirdPainter(State::connecting, phase), {side, side});
        for (int j = 0; j < 6; ++j) {
            const double angle = j * std::numbers::pi / 3;
            const int x = static_cast<int>(side / 2 + 0.42 * side * std::cos(angle));
            const int y = static_cast<int>(side / 2 + 0.42 * side * std::sin(angle));
            const int alpha = waveAlpha(0.4, j, phase);
            const QColor colour = image.pixelColor(x, y);
            SCOPED_TRACE("phase " + std::to_string(phase) + " dot " + std::to_string(j));
            EXPECT_NEAR(colour.alpha(), alpha, 3);
            if (alpha > 60) {
                EXPECT_TRUE(looksLike(colour, withAlpha(Colours::kLightRed, alpha), 6));
            }
        }
    }
}

TEST(BirdPainterTest, ConnectedSpeedLinesPulse) {
    const QSize size(400, 400);
    for (const double phase : {0.0, 0.25, 0.75}) {
        const QImage image = render(BirdPainter(State::connected, phase), size);
        for (int j = 0; j < 3; ++j) {
            // The middle of line j: x (7 - 3 j) %, y (50 + 6 j) %; the third starts past the left edge.
            const double x = j < 2 ? (7 - 3 * j) / 100.0 : 0.005;
            const int alpha = waveAlpha(0.5, j, phase, 0.3, 0.2);
            SCOPED_TRACE("phase " + std::to_string(phase) + " line " + std::to_string(j));
            EXPECT_TRUE(looksLike(pixelAt(image, x, (50 + 6 * j) / 100.0), withAlpha(Colours::kLightRed, alpha), 6));
        }
    }
}

// The lower part of the box below the body, right of the tail: legs, perch and shadow live there.
bool anythingBelowTheBody(const QImage& image) {
    for (int y = static_cast<int>(0.74 * image.height()); y < image.height(); ++y)
        for (int x = static_cast<int>(0.3 * image.width()); x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() != 0) return true;
    return false;
}

TEST(BirdPainterTest, MiniDrawsNoLegsPerchShadowGlowOrRing) {
    for (const double phase : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        const QImage mini = render(BirdPainter(State::mini, phase), {200, 200});
        EXPECT_FALSE(anythingBelowTheBody(mini));
        EXPECT_TRUE(looksLike(pixelAt(mini, 0.5, 0.28), std::nullopt)) << "glow";
        EXPECT_TRUE(looksLike(pixelAt(mini, 0.92, 0.5), std::nullopt)) << "dot";
        EXPECT_TRUE(looksLike(pixelAt(mini, 0.07, 0.5), std::nullopt)) << "speed line";
        // The bird itself is there.
        EXPECT_TRUE(looksLike(pixelAt(mini, 0.67, 0.50), Colours::kDarkRed));
        EXPECT_TRUE(looksLike(pixelAt(mini, 0.84, 0.33), Colours::kNearBlack));
        // Where the others draw.
        for (const State other : {State::idle, State::connecting, State::connected})
            EXPECT_TRUE(anythingBelowTheBody(render(BirdPainter(other, phase), {200, 200})));
    }
}

TEST(BirdPainterTest, OnlyTheFlappingStatesMoveTheWing) {
    // Folded, the wing's tip lies low behind the body; raised by 22 degrees (connected, phase 0) it is
    // turned down and back, leaving its folded place.
    const QImage idle = render(BirdPainter(State::idle, 0.0), {200, 200});
    const QImage connected = render(BirdPainter(State::connected, 0.0), {200, 200});
    EXPECT_TRUE(looksLike(pixelAt(idle, 0.24, 0.58), Colours::kNearBlack));
    EXPECT_FALSE(looksLike(pixelAt(connected, 0.24, 0.58), Colours::kNearBlack, 20));
}

TEST(BirdPainterTest, RepaintsForEveryNewStateOrPhase) {
    EXPECT_FALSE(BirdPainter(State::idle, 0.5).shouldRepaint(BirdPainter(State::idle, 0.5)));
    EXPECT_TRUE(BirdPainter(State::idle, 0.5).shouldRepaint(BirdPainter(State::idle, 0.51)));
    EXPECT_TRUE(BirdPainter(State::connected, 0.5).shouldRepaint(BirdPainter(State::idle, 0.5)));
}

TEST(BirdPainterTest, AnimationPeriodFollowsTheState) {
    using namespace std::chrono_literals;
    EXPECT_EQ(birdAnimationPeriod(State::mini), 4000ms);
    EXPECT_EQ(birdAnimationPeriod(State::idle), 4000ms);
    EXPECT_EQ(birdAnimationPeriod(State::connecting), 800ms);
    EXPECT_EQ(birdAnimationPeriod(State::connected), 2000ms);
}

}  // namespace
}  // namespace zelvo
