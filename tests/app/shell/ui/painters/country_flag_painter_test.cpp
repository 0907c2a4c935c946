// The flags: stripes in order and filling the box, the crosses, the stars (pointing up, sized from the
// shorter side), letters for the codes without a flag, the rounded clip and the outline.
#include <QRect>
#include <optional>
#include <ostream>
#include <vector>

#include "app/shell/ui/painters/country_flag_painter.h"
#include "tests/app/shell/ui/painters/painter_pixels.h"

namespace zelvo {
namespace {

using testing::looksLike;
using testing::render;
using Colours = CountryFlagPainter::Colours;

struct Sample {
    int x, y;  // pixel
    std::optional<QColor> colour;  // none: transparent
};

struct FlagCase {
    const char* name;
    QString code;
    QSize size;
    std::vector<Sample> samples;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class CountryFlagPixels : public ::testing::TestWithParam<FlagCase> {};

TEST_P(CountryFlagPixels, ShowsTheColoursWhereTheGeometryPutsThem) {
    const FlagCase& flag = GetParam();
    const QImage image = render(CountryFlagPainter(flag.code), flag.size);
    for (const Sample& s : flag.samples)
        EXPECT_TRUE(looksLike(image.pixelColor(s.x, s.y), s.colour)) << "at (" << s.x << ", " << s.y << ")";
}

// 120 x 80 unless named otherwise; the thirds of 100 x 61 fall between pixels.
INSTANTIATE_TEST_SUITE_P(
    Flags, CountryFlagPixels,
    ::testing::Values(
        FlagCase{"germanyTopToBottom", "DE", {120, 80},
                 {{60, 13, Colours::kGermanyBlack}, {60, 40, Colours::kGermanyRed}, {60, 66, Colours::kGermanyGold},
                  {60, 78, Colours::kGermanyGold}}},
        FlagCase{"germanyUnevenThirdsLastStripeTakesTheRest", "DE", {100, 61},
                 {{50, 10, Colours::kGermanyBlack}, {50, 30, Colours::kGermanyRed}, {50, 50, Colours::kGermanyGold},
                  {50, 59, Colours::kGermanyGold}, {2, 30, Colours::kGermanyRed}, {97, 30, Colours::kGermanyRed}}},
        FlagCase{"russia", "RU", {120, 80},
                 {{60, 13, Colours::kRussiaWhite}, {60, 40, Colours::kRussiaBlue}, {60, 66, Colours::kRussiaRed}}},
        FlagCase{"iran", "IR", {120, 80},
                 {{60, 13, Colours::kIranGreen}, {60, 40, Colours::kIranWhite}, {60, 66, Colours::kIranRed}}},
        FlagCase{"franceLeftToRight", "FR", {120, 80},
                 {{20, 40, Colours::kFranceBlue}, {60, 40, Colours::kFranceWhite}, {100, 40, Colours::kFranceRed},
                  {118, 40, Colours::kFranceRed}}},
        // Diagonals through (0, 0)-(120, 80) and (120, 0)-(0, 80): white 19.2 wide, red 8 wide; bars
        // centred, white 25.6, red 14.4 thick.
        FlagCase{"unionCrossesInOrder", "GB", {120, 80},
                 {{36, 4, Colours::kUnionField},     // between a diagonal and the bars
                  {18, 12, Colours::kUnionRed},      // on the falling diagonal
                  {33, 14, Colours::kUnionWhite},    // beside it, on its white border
                  {86, 14, Colours::kUnionWhite},    // the same on the rising diagonal
                  {50, 10, Colours::kUnionWhite},    // the white border of the upright bar
                  {60, 10, Colours::kUnionRed},      // the red upright bar, over the diagonals' white
                  {10, 29, Colours::kUnionWhite},    // the white border of the level bar
                  {10, 40, Colours::kUnionRed},      // the red level bar
                  {60, 40, Colours::kUnionRed}}},
        // R = 0.18 x 200 = 36; the big star at (78, 64), the small ones R' = 15.12.
        FlagCase{"chinaStarsPointUp", "CN", {300, 200},
                 {{78, 64, Colours::kChinaStars},
                  {78, 37, Colours::kChinaStars},  // 0.75 R above the centre: the upper point
                  {78, 85, Colours::kChinaField},  // 0.6 R below: the notch between the lower points
                  {132, 36, Colours::kChinaStars}, {156, 64, Colours::kChinaStars}, {156, 96, Colours::kChinaStars},
                  {132, 124, Colours::kChinaStars},
                  {222, 64, Colours::kChinaField},  // where the mirrored flag has its big star
                  {150, 180, Colours::kChinaField}}},
        // Higher than wide: R = 0.18 x 100 = 18 from the width; the big star at (26, 64).
        FlagCase{"chinaStarsFromTheShorterSide", "CN", {100, 200},
                 {{26, 64, Colours::kChinaStars}, {26, 50, Colours::kChinaStars},
                  {26, 37, Colours::kChinaField},  // 1.5 R above: inside only with a radius from the height
                  {50, 198, Colours::kChinaField}}},
        // Corners outside the rounded box; the outline (black at 20 %) over the edge pixels.
        FlagCase{"roundedClipAndOutline", "RU", {120, 80},
                 {{0, 0, std::nullopt}, {119, 0, std::nullopt}, {0, 79, std::nullopt}, {119, 79, std::nullopt},
                  {60, 0, QColor(204, 204, 204)}, {60, 2, Colours::kRussiaWhite},
                  {0, 40, QColor(0, 46, 133)}, {2, 40, Colours::kRussiaBlue}}}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST(CountryFlagPainterTest, CodesAreTrimmedAndUpperCased) {
    const QSize size(90, 60);
    const QImage unionFlag = render(CountryFlagPainter("GB"), size);
    EXPECT_EQ(render(CountryFlagPainter(" gb "), size), unionFlag);
    EXPECT_EQ(render(CountryFlagPainter("uk"), size), unionFlag);
    EXPECT_EQ(render(CountryFlagPainter("\tde\n"), size), render(CountryFlagPainter("DE"), size));
    EXPECT_NE(render(CountryFlagPainter("DE"), size), unionFlag);
}

TEST(CountryFlagPainterTest, OtherCodesShowTheirFirstTwoLetters) {
    struct Case {
        QString code;
        QString shown;
    };
    for (const Case& c : {Case{"", "--"}, Case{"   ", "--"}, Case{"x", "X"}, Case{"USA", "US"}, Case{" us ", "US"},
                          Case{"JP", "JP"}}) {
        EXPECT_EQ(CountryFlagPainter::lettersOf(c.code), c.shown) << c.code.toStdString();
        EXPECT_EQ(render(CountryFlagPainter(c.code), {90, 60}), render(CountryFlagPainter(c.shown), {90, 60}))
            << c.code.toStdString();
    }
}

// The bounding box of the letter-coloured pixels.
QRect lettersBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (looksLike(image.pixelColor(x, y), Colours::kLetters, 40)) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(CountryFlagPainterTest, LettersSitCentredOnThePlainFieldAndScaleWithTheHeight) {
    for (const QSize size : {QSize(90, 60), QSize(180, 120), QSize(240, 60)}) {
        const QImage image = render(CountryFlagPainter("HE"), size);
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        EXPECT_TRUE(looksLike(image.pixelColor(4, size.height() / 2), Colours::kLettersField));
        const QRect box = lettersBox(image);
        ASSERT_FALSE(box.isEmpty());
        EXPECT_NEAR(box.center().x(), size.width() / 2.0, 0.05 * size.width());
        EXPECT_NEAR(box.center().y(), size.height() / 2.0, 0.1 * size.height());
        // Capitals of a 0.46 h font: about a third of the height.
        EXPECT_GT(box.height(), 0.25 * size.height());
        EXPECT_LT(box.height(), 0.46 * size.height());
    }
    // A code reads left to right under a right-to-left painter too.
    EXPECT_EQ(render(CountryFlagPainter("AB"), {90, 60}, Qt::RightToLeft), render(CountryFlagPainter("AB"), {90, 60}));
}

TEST(CountryFlagPainterTest, RepaintsOnlyForAnotherCode) {
    EXPECT_FALSE(CountryFlagPainter("DE").shouldRepaint(CountryFlagPainter("DE")));
    EXPECT_TRUE(CountryFlagPainter("DE").shouldRepaint(CountryFlagPainter("FR")));
    EXPECT_TRUE(CountryFlagPainter("").shouldRepaint(CountryFlagPainter("DE")));
}

}  // namespace
}  // namespace zelvo
