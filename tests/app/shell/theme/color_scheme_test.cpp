// The colour scheme generated from the brand red: the conversion it rests on, the roles' tones and
// hues, the contrast of text over its background, and the colours the app ships with.
#include <cmath>

#include <QPalette>
#include <gtest/gtest.h>

#include "app/shell/theme/app_theme.h"
#include "app/shell/theme/color_scheme.h"

namespace zelvo {
namespace {

// Checks the colour maths behind the app's dark theme, from single conversions up to the shipped
// colours. Conversion to and from lightness, chroma and hue is tested first, because the later
// tests measure their results with toLch. Then come palettes, whose tone is a lightness, the
// scheme built from the seed colour, and last the exact colours and the QPalette made from them.
// Hues are compared through hueDistance, which goes the short way round the circle: 359 and 1 are
// 2 apart, not 358.
double hueDistance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

TEST(ColorSchemeTest, LchConversionMatchesReferenceValuesAndRoundTrips) {
    struct Case {
        QColor colour;
        // A hue of -1 marks white and black, which have no hue to compare.
        double lightness, chroma, hue;
    };
    // Reference L*C*h values (D65) of well-known sRGB colours.
    const Case cases[] = {
        {QColor(255, 255, 255), 100.0, 0.0, -1},
        {QColor(0, 0, 0), 0.0, 0.0, -1},
        {QColor(255, 0, 0), 53.24, 104.55, 40.0},
        {QColor(0, 0, 255), 32.30, 133.81, 306.29},
        {QColor(0, 128, 0), 46.23, 71.85, 136.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        const Lch lch = toLch(c.colour);
        EXPECT_NEAR(lch.lightness, c.lightness, 0.05);
        EXPECT_NEAR(lch.chroma, c.chroma, 0.1);
        if (c.hue >= 0) EXPECT_LT(hueDistance(lch.hue, c.hue), 0.2);
        // The unrounded values go back through fromLch and must give the identical colour, a
        // stricter test than the tolerances above.
        EXPECT_EQ(fromLch(lch), c.colour) << "back to the same 8-bit colour";
    }
}

TEST(ColorSchemeTest, ToneIsLightnessAndOutOfGamutChromaShrinksKeepingHueAndLightness) {
    // Blue at chroma 200 exists for no lightness in sRGB: every tone must still land in gamut at its
    // lightness, in its hue.
    const TonalPalette vivid(toLch(QColor(0, 0, 255)).hue, 200.0);
    // Includes both ends, 0 and 100, where no colour but black or white has that lightness and the
    // chroma must shrink to almost nothing.
    for (const double tone : {0.0, 10.0, 25.0, 40.0, 60.0, 80.0, 95.0, 100.0}) {
        SCOPED_TRACE(tone);
        const Lch got = toLch(vivid.tone(tone));
        EXPECT_NEAR(got.lightness, tone, 0.6);
        // Near grey, a change of one step in one channel can turn the hue a long way, so it is
        // compared just where the chroma is above 10.
        if (got.chroma > 10) EXPECT_LT(hueDistance(got.hue, vivid.hue()), 3.0);
    }
    // A grey palette gives greys.
    const QColor grey = TonalPalette(123.0, 0.0).tone(50);
    EXPECT_TRUE(grey.red() == grey.green() && grey.green() == grey.blue()) << grey.name().toStdString();
}

TEST(ColorSchemeTest, DarkSchemeRolesHaveTheirTonesHuesAndReadableContrast) {
    const ColorScheme s = ColorScheme::darkFromSeed(kAppSeedColour);
    const double seedHue = toLch(kAppSeedColour).hue;
    enum Hue { seed, tertiary, error };
    struct Role {
        const char* name;
        // A pointer to member: the row names a field of ColorScheme, and the loop reads it from
        // the scheme with s.*role.colour.
        QColor ColorScheme::*colour;
        double tone;
        Hue hue;
    };
    const Role roles[] = {
        {"primary", &ColorScheme::primary, 80, seed},
        {"onPrimary", &ColorScheme::onPrimary, 20, seed},
        {"primaryContainer", &ColorScheme::primaryContainer, 30, seed},
        {"onPrimaryContainer", &ColorScheme::onPrimaryContainer, 90, seed},
        {"secondary", &ColorScheme::secondary, 80, seed},
        {"secondaryContainer", &ColorScheme::secondaryContainer, 30, seed},
        {"tertiary", &ColorScheme::tertiary, 80, tertiary},
        {"error", &ColorScheme::error, 80, error},
        {"errorContainer", &ColorScheme::errorContainer, 30, error},
        {"surface", &ColorScheme::surface, 6, seed},
        {"onSurface", &ColorScheme::onSurface, 90, seed},
        {"surfaceContainer", &ColorScheme::surfaceContainer, 12, seed},
        {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest, 22, seed},
        {"onSurfaceVariant", &ColorScheme::onSurfaceVariant, 80, seed},
        {"outline", &ColorScheme::outline, 60, seed},
        {"inverseSurface", &ColorScheme::inverseSurface, 90, seed},
        {"scrim", &ColorScheme::scrim, 0, seed},
    };
    for (const Role& role : roles) {
        SCOPED_TRACE(role.name);
        const Lch got = toLch(s.*role.colour);
        EXPECT_NEAR(got.lightness, role.tone, 0.6);
        // Error roles aim at a fixed hue of 30, whatever the seed; tertiary ones lie 60 degrees
        // past the seed. That sum may exceed 360, which hueDistance allows for: 400 against 40
        // gives 0.
        const double wanted = role.hue == seed ? seedHue : role.hue == tertiary ? seedHue + 60.0 : 30.0;
        if (got.chroma > 10) EXPECT_LT(hueDistance(got.hue, wanted), 4.0) << "hue " << got.hue;
    }
    // The loop above sets no lower limit on chroma and skips the hue of near greys, so a
    // washed-out primary could pass it without this check.
    EXPECT_GT(toLch(s.primary).chroma, 30) << "the primary colour stays a clear red";

    // Text over its background: at least the 4.5:1 of body text.
    struct Pair {
        const char* name;
        QColor text, background;
    };
    // onSurface is tried on two backgrounds. The container at tone 22 is the harder one, as it is
    // lighter than the surface at tone 6 and so closer to the light text.
    const Pair pairs[] = {
        {"onPrimary/primary", s.onPrimary, s.primary},
        {"onPrimaryContainer/primaryContainer", s.onPrimaryContainer, s.primaryContainer},
        {"onSecondaryContainer/secondaryContainer", s.onSecondaryContainer, s.secondaryContainer},
        {"onError/error", s.onError, s.error},
        {"onErrorContainer/errorContainer", s.onErrorContainer, s.errorContainer},
        {"onSurface/surface", s.onSurface, s.surface},
        {"onSurface/surfaceContainerHighest", s.onSurface, s.surfaceContainerHighest},
        {"onSurfaceVariant/surface", s.onSurfaceVariant, s.surface},
        {"primary/surface", s.primary, s.surface},
        {"onInverseSurface/inverseSurface", s.onInverseSurface, s.inverseSurface},
    };
    for (const Pair& pair : pairs) EXPECT_GE(contrastRatio(pair.text, pair.background), 4.5) << pair.name;
    // Outlines are not text, so they are held to a lower ratio than the pairs above.
    EXPECT_GE(contrastRatio(s.outline, s.surface), 3.0) << "outlines of controls";
}

TEST(ColorSchemeTest, TheAppShipsTheSchemeOfTheBrandRed) {
    // The generated colours of the key roles, fixed here so that a change to the algorithm shows.
    const ColorScheme& s = appColorScheme();
    struct Role {
        const char* name;
        QColor colour;
        const char* hex;
    };
    const Role roles[] = {
        {"primary", s.primary, "#ffb4a6"},
        {"onPrimary", s.onPrimary, "#690003"},
        {"primaryContainer", s.primaryContainer, "#93000f"},
        {"surface", s.surface, "#1a1110"},
        {"onSurface", s.onSurface, "#ebe0de"},
        {"error", s.error, "#ffb4ab"},
        {"outline", s.outline, "#a08c89"},
    };
    // QColor::name() gives lower-case "#rrggbb", so the expected values have to be written in that
    // form.
    for (const Role& role : roles) EXPECT_EQ(role.colour.name().toStdString(), role.hex) << role.name;

    const QPalette palette = paletteFor(s);
    EXPECT_EQ(palette.color(QPalette::Window), s.surface);
    EXPECT_EQ(palette.color(QPalette::WindowText), s.onSurface);
    EXPECT_EQ(palette.color(QPalette::Highlight), s.primary);
    EXPECT_EQ(palette.color(QPalette::HighlightedText), s.onPrimary);
    // Palette colours are kept per group, and the checks above read the current one. This one
    // makes sure the background stays the same when a window loses focus.
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Window), s.surface);
}

}  // namespace
}  // namespace zelvo
