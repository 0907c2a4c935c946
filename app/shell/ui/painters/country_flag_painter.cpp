/*
 * Draws a flag by choosing one of four painting helpers from the country code, with a plain field
 * and letters as the fallback. paint() sets a rounded clip, normalises the code and calls one
 * helper, which fills the whole box without caring about corners. It then turns the clip off and
 * draws the outline over the result. The helpers leave their pen, brush and font set on the
 * painter, so they rely on the save and restore around them in paint().
 */
#include "app/shell/ui/painters/country_flag_painter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelvo {

namespace {

using Colours = CountryFlagPainter::Colours;

enum class Stripes { horizontal, vertical };

// Three stripes of equal size; each is drawn from its start to the far edge of the box, so that the
// next one covers the rest and the last takes what is left: no seam of background between them.
void paintStripes(QPainter& painter, const QSizeF& size, Stripes direction, const std::array<QColor, 3>& colours) {
    for (int i = 0; i < 3; ++i) {
        // In a 40 x 30 box the horizontal stripes start at 0, 10 and 20 and all reach down to 30.
        const QRectF stripe = direction == Stripes::horizontal
                                  ? QRectF(QPointF(0, size.height() * i / 3), QPointF(size.width(), size.height()))
                                  : QRectF(QPointF(size.width() * i / 3, 0), QPointF(size.width(), size.height()));
        painter.fillRect(stripe, colours[static_cast<std::size_t>(i)]);
    }
}

// The layers depend on their order: diagonals over the field, the upright cross over the
// diagonals, and red after white each time so that a white edge stays visible. All thicknesses
// follow the height: at 60 x 40 the white bar is 12.8 and the red one 7.2, leaving 2.8 of white on
// either side.
void paintUnion(QPainter& painter, const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    painter.fillRect(QRectF(QPointF(0, 0), size), Colours::kUnionField);
    const auto diagonals = [&](const QColor& colour, double width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(QPointF(0, 0), QPointF(w, h));
        painter.drawLine(QPointF(w, 0), QPointF(0, h));
    };
    diagonals(Colours::kUnionWhite, CountryFlagPainter::kUnionWhiteDiagonal * h);
    diagonals(Colours::kUnionRed, CountryFlagPainter::kUnionRedDiagonal * h);
    painter.setPen(Qt::NoPen);
    const auto cross = [&](const QColor& colour, double thickness) {
        painter.fillRect(QRectF(0, (h - thickness) / 2, w, thickness), colour);
        painter.fillRect(QRectF((w - thickness) / 2, 0, thickness, h), colour);
    };
    cross(Colours::kUnionWhite, CountryFlagPainter::kUnionWhiteBar * h);
    cross(Colours::kUnionRed, CountryFlagPainter::kUnionRedBar * h);
}

// A five-pointed star pointing straight up: ten points, alternately on the outer and the inner
// radius, from the top, 36 degrees apart.
QPainterPath star(const QPointF& centre, double outer, double inner) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Even points are tips. Point 0 has the angle -90, which lies above the centre because y
        // grows downwards.
        const double radius = i % 2 == 0 ? outer : inner;
        const double angle = (-90.0 + 36.0 * i) * std::numbers::pi / 180.0;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void paintChina(QPainter& painter, const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    painter.fillRect(QRectF(QPointF(0, 0), size), Colours::kChinaField);
    const double big = CountryFlagPainter::kChinaStarRadius * std::min(w, h);
    // The inner ratio also serves as the size of the small stars against the big one, so changing
    // it alters both. At 60 x 40 the radii are 7.2 and about 3.
    const double small = CountryFlagPainter::kStarInnerRatio * big;
    // All five stars share one path, filled by the default odd-even rule: they must not overlap,
    // or the shared area would be left unfilled.
    QPainterPath stars = star({0.26 * w, 0.32 * h}, big, CountryFlagPainter::kStarInnerRatio * big);
    for (const QPointF& at : {QPointF(0.44, 0.18), QPointF(0.52, 0.32), QPointF(0.52, 0.48), QPointF(0.44, 0.62)})
        stars.addPath(star({at.x() * w, at.y() * h}, small, CountryFlagPainter::kStarInnerRatio * small));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::kChinaStars);
    painter.drawPath(stars);
}

void paintLetters(QPainter& painter, const QSizeF& size, const QString& code) {
    painter.fillRect(QRectF(QPointF(0, 0), size), Colours::kLettersField);
    QFont font = painter.font();
    // A font's pixel size must be above zero: a height of 20 gives 9, while a height of 1 would
    // round to 0 and is raised to 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(CountryFlagPainter::kLetterSize * size.height()))));
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(Colours::kLetters);
    // A code reads left to right in every language.
    QTextOption option(Qt::AlignCenter);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    painter.drawText(QRectF(QPointF(0, 0), size), CountryFlagPainter::lettersOf(code), option);
}

}  // namespace

QString CountryFlagPainter::normalise(const QString& code) { return code.trimmed().toUpper(); }

// Trimming comes first, so a code of nothing but spaces also gives "--"; "usa" gives "US".
QString CountryFlagPainter::lettersOf(const QString& code) {
    const QString normalised = normalise(code);
    return normalised.isEmpty() ? QStringLiteral("--") : normalised.left(2);
}

void CountryFlagPainter::paint(QPainter& painter, const QSizeF& size) const {
    // Also true when just one side is zero or negative; the painter is then left untouched.
    if (size.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double radius = kCornerRadius * size.height();
    QPainterPath box;
    box.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.setClipPath(box);

    // Matching on the normalised code lets " de" find the same flag as "DE". An empty code matches
    // none and ends up as letters.
    const QString code = normalise(code_);
    if (code == "DE")
        paintStripes(painter, size, Stripes::horizontal, {Colours::kGermanyBlack, Colours::kGermanyRed, Colours::kGermanyGold});
    else if (code == "RU")
        paintStripes(painter, size, Stripes::horizontal, {Colours::kRussiaWhite, Colours::kRussiaBlue, Colours::kRussiaRed});
    else if (code == "IR")
        paintStripes(painter, size, Stripes::horizontal, {Colours::kIranGreen, Colours::kIranWhite, Colours::kIranRed});
    else if (code == "FR")
        paintStripes(painter, size, Stripes::vertical, {Colours::kFranceBlue, Colours::kFranceWhite, Colours::kFranceRed});
    else if (code == "GB" || code == "UK")
        paintUnion(painter, size);
    else if (code == "CN")
        paintChina(painter, size);
    else
        paintLetters(painter, size, code);

    painter.setClipping(false);
    QColor outline(Qt::black);
    outline.setAlphaF(static_cast<float>(kOutlineOpacity));
    painter.setPen(QPen(outline, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The half-unit inset keeps the 1-wide stroke within the box: its centre line runs at 0.5, so
    // it covers 0 to 1.
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

}  // namespace zelvo
