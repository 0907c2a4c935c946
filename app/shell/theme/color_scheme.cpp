/*
 * Converts colours between sRGB and CIE L*C*h and builds the dark scheme from a seed. toLch() goes
 * from gamma-coded channels through linear light and XYZ to Lab; linearFromLch() takes the same
 * road back, and fromLch() calls it repeatedly to find a chroma that sRGB can show. darkFromSeed()
 * reads the seed's hue and chroma once, and each role then comes from TonalPalette::tone(), which
 * ends in fromLch(). The functions work on their arguments alone, so they share no state.
 */
#include "app/shell/theme/color_scheme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelvo {
namespace {

constexpr double kPi = 3.14159265358979323846;
// D65 reference white.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;
// (6/29)^3 and (29/3)^3 as exact fractions, so that the two branches of labF() meet: at t =
// kEpsilon the straight part gives (8 + 16) / 116 = 6/29, which is also the cube root.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// Takes a channel in 0..1: 220/255 = 0.863 becomes about 0.716. The matrices and the luminance sum
// hold for linear light, so channels pass through here first.
double linearFromChannel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double channelFromLinear(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055; }
double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
// Lightness 0 gives f = 16/116, whose cube 0.0026 lies below the limit, so the straight part is
// used and yields 0.
double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : (116.0 * f - 16.0) / kKappa;
}

std::array<double, 3> linearRgb(const QColor& colour) {
    return {linearFromChannel(colour.redF()), linearFromChannel(colour.greenF()), linearFromChannel(colour.blueF())};
}

double relativeLuminance(const QColor& colour) {
    const auto [r, g, b] = linearRgb(colour);
    return 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
}

// The linear sRGB channels of `lch`; outside 0..1 when the colour is out of gamut.
std::array<double, 3> linearFromLch(const Lch& lch) {
    const double radians = lch.hue * kPi / 180.0;
    const double a = lch.chroma * std::cos(radians);
    const double b = lch.chroma * std::sin(radians);
    const double fy = (lch.lightness + 16.0) / 116.0;
    const double x = kWhiteX * labFInverse(fy + a / 500.0);
    const double y = kWhiteY * labFInverse(fy);
    const double z = kWhiteZ * labFInverse(fy - b / 200.0);
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

// The slack absorbs rounding in the matrix constants: white comes out a hair above 1 in red and
// must still count as inside.
bool inGamut(const std::array<double, 3>& rgb) {
    constexpr double kSlack = 1e-7;
    return std::all_of(rgb.begin(), rgb.end(), [](double c) { return c >= -kSlack && c <= 1.0 + kSlack; });
}

}  // namespace

Lch toLch(const QColor& colour) {
    const auto [r, g, b] = linearRgb(colour);
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kWhiteX), fy = labF(y / kWhiteY), fz = labF(z / kWhiteZ);
    const double labA = 500.0 * (fx - fy);
    const double labB = 200.0 * (fy - fz);
    double hue = std::atan2(labB, labA) * 180.0 / kPi;
    // atan2 answers in -180..180 degrees, so -30 becomes 330.
    if (hue < 0) hue += 360.0;
    return {116.0 * fy - 16.0, std::hypot(labA, labB), hue};
}

QColor fromLch(const Lch& lch) {
    const double lightness = std::clamp(lch.lightness, 0.0, 100.0);
    Lch fitted{lightness, std::max(0.0, lch.chroma), lch.hue};
    if (!inGamut(linearFromLch(fitted))) {
        // Chroma 0 (a grey) is always inside; bisect towards the largest chroma that fits.
        double low = 0.0, high = fitted.chroma;
        // `low` always fits and `high` does not. Forty halvings shrink a span of 80 to below
        // 1e-10, far finer than an 8-bit channel can show.
        for (int i = 0; i < 40; ++i) {
            const double middle = (low + high) / 2.0;
            fitted.chroma = middle;
            (inGamut(linearFromLch(fitted)) ? low : high) = middle;
        }
        // The last `middle` tried may lie outside, so the result is taken from `low`.
        fitted.chroma = low;
    }
    const auto rgb = linearFromLch(fitted);
    auto channel = [](double linear) {
        return static_cast<int>(std::lround(std::clamp(channelFromLinear(std::clamp(linear, 0.0, 1.0)), 0.0, 1.0) * 255.0));
    };
    return QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
}

// The order of the arguments does not matter. Greys of tone 80 and 20 have luminances of about
// 0.567 and 0.030, which gives 0.617 / 0.080, or about 7.7.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor TonalPalette::tone(double tone) const { return fromLch({tone, chroma_, hue_}); }

ColorScheme ColorScheme::darkFromSeed(const QColor& seed) {
    const Lch source = toLch(seed);
    // The floor keeps the accent coloured even when the seed is nearly grey.
    const TonalPalette primary(source.hue, std::max(source.chroma, 48.0));
    const TonalPalette secondary(source.hue, 16.0);
    // Wraps past the full circle: a seed hue of 330 gives 390, which becomes 30.
    const TonalPalette tertiary(std::fmod(source.hue + 60.0, 360.0), 24.0);
    const TonalPalette neutral(source.hue, 4.0);
    const TonalPalette neutralVariant(source.hue, 8.0);
    const TonalPalette error(30.0, 80.0);

    ColorScheme s;
    // Accents pair tone 80 with 20 and containers pair 30 with 90. Both pairs are 60 tones apart,
    // so moving one tone means checking its partner's contrast.
    s.primary = primary.tone(80);
    s.onPrimary = primary.tone(20);
    s.primaryContainer = primary.tone(30);
    s.onPrimaryContainer = primary.tone(90);
    s.inversePrimary = primary.tone(40);
    s.secondary = secondary.tone(80);
    s.onSecondary = secondary.tone(20);
    s.secondaryContainer = secondary.tone(30);
    s.onSecondaryContainer = secondary.tone(90);
    s.tertiary = tertiary.tone(80);
    s.onTertiary = tertiary.tone(20);
    s.tertiaryContainer = tertiary.tone(30);
    s.onTertiaryContainer = tertiary.tone(90);
    s.error = error.tone(80);
    s.onError = error.tone(20);
    s.errorContainer = error.tone(30);
    s.onErrorContainer = error.tone(90);
    s.surface = neutral.tone(6);
    s.onSurface = neutral.tone(90);
    s.surfaceVariant = neutralVariant.tone(30);
    s.onSurfaceVariant = neutralVariant.tone(80);
    s.surfaceContainerLowest = neutral.tone(4);
    s.surfaceContainerLow = neutral.tone(10);
    s.surfaceContainer = neutral.tone(12);
    s.surfaceContainerHigh = neutral.tone(17);
    s.surfaceContainerHighest = neutral.tone(22);
    s.inverseSurface = neutral.tone(90);
    s.onInverseSurface = neutral.tone(20);
    s.outline = neutralVariant.tone(60);
    s.outlineVariant = neutralVariant.tone(30);
    s.shadow = neutral.tone(0);
    s.scrim = neutral.tone(0);
    return s;
}

}  // namespace zelvo
