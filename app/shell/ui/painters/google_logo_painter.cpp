#include "app/shell/ui/painters/google_logo_painter.h"

#include <QPainter>
#include <algorithm>
#include <string_view>

#include "app/shell/ui/painters/svg_path.h"

namespace zelvo {

namespace {

// The published outlines of the mark, in its 18 x 18 design grid.
constexpr std::string_view kOutlines[4] = {
    // blue: the bar and the right-hand side
    "M17.64 9.205c0-.639-.057-1.252-.164-1.841H9v3.481h4.844a4.14 4.14 0 0 1-1.796 2.716v2.259h2.908"
    "c1.702-1.567 2.684-3.875 2.684-6.615z",
    // green: the bottom
    "M9 18c2.43 0 4.467-.806 5.956-2.18l-2.908-2.259c-.806.54-1.837.86-3.048.86-2.344 0-4.328-1.584"
    "-5.036-3.711H.957v2.332A8.997 8.997 0 0 0 9 18z",
    // yellow: the left-hand side
    "M3.964 10.71A5.41 5.41 0 0 1 3.682 9c0-.593.102-1.17.282-1.71V4.958H.957A8.996 8.996 0 0 0 0 9"
    "c0 1.452.348 2.827.957 4.042l3.007-2.332z",
    // red: the top
    "M9 3.58c1.321 0 2.508.454 3.44 1.345l2.582-2.58C13.463.891 11.426 0 9 0A8.997 8.997 0 0 0 .957"
    " 4.958L3.964 7.29C4.672 5.163 6.656 3.58 9 3.58z",
};

}  // namespace

const std::array<QPainterPath, 4>& GoogleLogoPainter::parts() {
    static const std::array<QPainterPath, 4> paths = [] {
        std::array<QPainterPath, 4> out;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = parseSvgPath(kOutlines[i]);
        return out;
    }();
    return paths;
}

void GoogleLogoPainter::paint(QPainter& painter, const QSizeF& size) const {
    const double side = std::min(size.width(), size.height());
    if (side <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate((size.width() - side) / 2, (size.height() - side) / 2);
    painter.scale(side / kGrid, side / kGrid);
    const auto& outlines = parts();
    if (disabled_) {
        // One fill of the whole mark: where two parts meet, the grey is not laid on twice.
        QPainterPath mark;
        mark.setFillRule(Qt::WindingFill);
        for (const QPainterPath& part : outlines) mark.addPath(part);
        QColor grey = Colours::kDisabled;
        grey.setAlphaF(static_cast<float>(kDisabledOpacity));
        painter.setBrush(grey);
        painter.drawPath(mark);
    } else {
        const QColor colours[4] = {Colours::kBlue, Colours::kGreen, Colours::kYellow, Colours::kRed};
        for (std::size_t i = 0; i < outlines.size(); ++i) {
            painter.setBrush(colours[i]);
            painter.drawPath(outlines[i]);
        }
    }
    painter.restore();
}

}  // namespace zelvo
