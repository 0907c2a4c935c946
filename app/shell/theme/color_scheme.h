// The app's colour scheme, generated from one seed colour.
//
// How the colours are made (deterministic; no table of hand-picked colours):
//   1. The seed is converted from sRGB to CIE L*C*h (CIELAB in polar form, D65 white).
//   2. Five tonal palettes keep a hue and a chroma: primary (the seed's hue, at least chroma 48),
//      secondary (seed hue, chroma 16), tertiary (seed hue + 60 degrees, chroma 24), neutral
//      (seed hue, chroma 4), neutral variant (seed hue, chroma 8); the error palette has a fixed
//      red (hue 30 degrees, chroma 80).
//   3. A palette's tone T (0 black .. 100 white) is the colour with lightness L* = T and the
//      palette's hue and chroma; when that colour lies outside sRGB, the chroma is reduced until it
//      fits (hue and lightness are kept). Channels are rounded to 8 bits.
//   4. Each role of the scheme is one tone of one palette (the table in color_scheme.cpp). Because
//      the tone is the lightness, the distance of two tones fixes their contrast: 80 over 20 reads
//      at about 7:1 whatever the seed.
#pragma once

#include <QColor>

namespace zelvo {

// A colour in CIE L*C*h: lightness 0..100, chroma >= 0, hue in degrees 0..360.
struct Lch {
    double lightness = 0;
    double chroma = 0;
    double hue = 0;
};

Lch toLch(const QColor& colour);
// The sRGB colour of `lch`, chroma reduced until it fits sRGB.
QColor fromLch(const Lch& lch);
// The WCAG contrast ratio of two opaque colours (1 .. 21).
double contrastRatio(const QColor& a, const QColor& b);

class TonalPalette {
public:
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    // The colour of lightness `tone` (0..100) in this palette's hue and chroma.
    QColor tone(double tone) const;
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }

private:
    double hue_;
    double chroma_;
};

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor inverseSurface, onInverseSurface;
    QColor outline, outlineVariant;
    QColor shadow, scrim;

    // The dark scheme of `seed`.
    static ColorScheme darkFromSeed(const QColor& seed);
};

}  // namespace zelvo
