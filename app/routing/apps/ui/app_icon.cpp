/*
 * Draws an application's icon as a rounded square, from decoded image bytes or as a tinted tile
 * with a vector glyph. The constructor picks the tile from keywords first, so there is something
 * to paint from the start, and then either decodes the bytes it was given or follows a pending
 * load. Both ways end in showBytes, which stores the image and asks for a repaint. paintEvent
 * looks only at whether an image is stored, so a load that fails or brings nothing usable needs no
 * handling there.
 */
#include "app/routing/apps/ui/app_icon.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include <QPainter>
#include <QPainterPath>

#include "app/routing/apps/installed_app.h"
#include "engine/async/spawn.h"

namespace zelvo {
namespace {

// One matching keyword is enough for the group. Keywords are searched as substrings of lower-cased
// text, so they must be lower case themselves, and stems work: "музык" also finds "музыкальный".
struct KeywordGroup {
    std::vector<const char*> keywords;
    AppCategoryIcon icon;
};

// The order is the priority, since the search stops at the first group that matches: "банковские
// карты" holds both "банк" and "карты" and gets the bank icon because that group comes earlier.
// The first and the "связь" groups share glyph and code point and differ only in colour. The table
// is built once, on first use.
const std::vector<KeywordGroup>& keywordGroups() {
    static const std::vector<KeywordGroup> groups{
        {{"системное"}, {0xF007F, AppCategoryGlyph::system, QColor(0x64748B)}},
        {{"игра"}, {0xF01BC, AppCategoryGlyph::game, QColor(0x8B5CF6)}},
        {{"банк", "платеж", "кошелек"}, {0xF520, AppCategoryGlyph::bank, QColor(0x16A34A)}},
        {{"гос", "налог", "жкх", "город"}, {0xF51F, AppCategoryGlyph::government, QColor(0x2563EB)}},
        {{"маркет", "покуп", "косметик"}, {0xF016F, AppCategoryGlyph::market, QColor(0xF97316)}},
        {{"продукт"}, {0xF86E, AppCategoryGlyph::groceries, QColor(0x22C55E)}},
        {{"доставка"}, {0xF699, AppCategoryGlyph::delivery, QColor(0xEF4444)}},
        {{"карты", "такси"}, {0xF8A0, AppCategoryGlyph::maps, QColor(0x0EA5E9)}},
        {{"билет", "авиа", "жд", "отели"}, {0xF662, AppCategoryGlyph::travel, QColor(0x06B6D4)}},
        {{"видео", "кино", "сериалы", "тв"}, {0xF00A1, AppCategoryGlyph::video, QColor(0xE11D48)}},
        {{"музык"}, {0xF8ED, AppCategoryGlyph::music, QColor(0xEC4899)}},
        {{"почта"}, {0xF55F, AppCategoryGlyph::mail, QColor(0x3B82F6)}},
        {{"файлы"}, {0xF650, AppCategoryGlyph::files, QColor(0x0284C7)}},
        {{"браузер"}, {0xF0251, AppCategoryGlyph::browser, QColor(0xF59E0B)}},
        {{"нейросеть"}, {0xF596, AppCategoryGlyph::assistant, QColor(0x10B981)}},
        {{"соцсеть"}, {0xF7C8, AppCategoryGlyph::social, QColor(0x6366F1)}},
        {{"недвижимость"}, {0xF00E0, AppCategoryGlyph::realEstate, QColor(0x14B8A6)}},
        {{"работа"}, {0xF02C7, AppCategoryGlyph::work, QColor(0x64748B)}},
        {{"связь"}, {0xF007F, AppCategoryGlyph::system, QColor(0x7C3AED)}},
        {{"мессенджер"}, {0xF630, AppCategoryGlyph::messenger, QColor(0x229ED9)}},
    };
    return groups;
}

// Used when no keyword matches. QColor built from a plain RGB number is fully opaque; paintEvent
// adds the transparency of the tile itself.
const AppCategoryIcon kGenericIcon{0xF56D, AppCategoryGlyph::generic, QColor(0xDC2626)};

// Starts at the origin of the widget. The same path clips the image and fills the fallback tile,
// so both have identical corners.
QPainterPath roundedSquare(double size, double radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    return path;
}

}  // namespace

// The space between name and detail stops a keyword from matching across the two. Group order
// counts, not position in the text: "кино и игра" gives the game icon, because the game group is
// tried before the video one. A missing detail counts as empty.
AppCategoryIcon appCategoryIcon(const std::string& name, const std::optional<std::string>& detail) {
    const std::string text = lowerCased(name) + " " + lowerCased(detail.value_or(""));
    for (const KeywordGroup& group : keywordGroups())
        for (const char* keyword : group.keywords)
            if (text.find(keyword) != std::string::npos) return group.icon;
    return kGenericIcon;
}

// Leaves the painter as it was found, through the outer save and restore. A box that is not square
// is used by its shorter side with the drawing centred: a 40 by 20 box gives a 20 by 20 glyph
// starting 10 from the left.
void paintAppCategoryGlyph(QPainter& p, AppCategoryGlyph glyph, const QRectF& box, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    // The move comes before the scaling, so it is measured in the caller's units and not in grid
    // units.
    p.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    p.scale(s / 24.0, s / 24.0);  // drawn on a 24-unit grid
    // The pen width is in grid units and scales with the glyph: in a box of 20.16 the factor is
    // 0.84 and the 2-unit line is about 1.7 wide.
    QPen pen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Fills without an outline, so r is the true radius; the 2-unit pen would add one unit. Its
    // own save and restore bring back the outline pen and the empty brush for the shapes drawn
    // after it.
    auto dot = [&](double x, double y, double r) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(x, y), r, r);
        p.restore();
    };
    switch (glyph) {
        case AppCategoryGlyph::system:  // a gear
            p.drawEllipse(QPointF(12, 12), 5, 5);
            // Eight teeth, 45 degrees apart, from radius 6.5 to 9. The ring's outer edge lies at 6
            // and the round cap reaches in to 5.5, so teeth and ring join.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                           QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
            }
            dot(12, 12, 1.6);
            break;
        case AppCategoryGlyph::game:  // a controller
            p.drawRoundedRect(QRectF(3, 7, 18, 10), 5, 5);
            p.drawLine(QPointF(7, 12), QPointF(10, 12));
            p.drawLine(QPointF(8.5, 10.5), QPointF(8.5, 13.5));
            dot(15, 11, 1.1);
            dot(17, 13.5, 1.1);
            break;
        case AppCategoryGlyph::bank:  // a columned building
            // The first point is repeated because drawPolyline does not close the shape, unlike
            // drawPolygon.
            p.drawPolyline(QPolygonF{{3, 9}, {12, 4}, {21, 9}, {3, 9}});
            for (double x : {6.0, 10.0, 14.0, 18.0}) p.drawLine(QPointF(x, 11), QPointF(x, 17));
            p.drawLine(QPointF(3, 20), QPointF(21, 20));
            break;
        case AppCategoryGlyph::government:  // a flag
            p.drawLine(QPointF(6, 3), QPointF(6, 21));
            p.drawPolygon(QPolygonF{{6, 4}, {18, 4}, {15, 8}, {18, 12}, {6, 12}});
            break;
        case AppCategoryGlyph::market:  // a shopping bag
            p.drawRoundedRect(QRectF(5, 8, 14, 13), 2, 2);
            // Arc angles are in sixteenths of a degree, starting at three o'clock and running
            // counter-clockwise, so 180 * 16 draws the upper half: the handle.
            p.drawArc(QRectF(8.5, 3, 7, 9), 0, 180 * 16);
            break;
        case AppCategoryGlyph::groceries:  // a basket
            p.drawPolygon(QPolygonF{{3, 10}, {21, 10}, {18, 20}, {6, 20}});
            p.drawLine(QPointF(8, 10), QPointF(11, 4));
            p.drawLine(QPointF(16, 10), QPointF(13, 4));
            break;
        case AppCategoryGlyph::delivery:  // a lorry
            p.drawRect(QRectF(2, 7, 12, 9));
            p.drawPolyline(QPolygonF{{14, 10}, {18, 10}, {21, 13}, {21, 16}, {14, 16}});
            p.drawEllipse(QPointF(6.5, 18), 2, 2);
            p.drawEllipse(QPointF(17, 18), 2, 2);
            break;
        case AppCategoryGlyph::maps: {  // a pin
            QPainterPath pin;
            pin.moveTo(12, 21);
            pin.cubicTo(6, 14, 5, 11, 5, 9);
            // Starts at the left, (5, 9), exactly where the curve before it ended, and the
            // negative sweep runs clockwise over the top to (19, 9), where the next curve begins.
            // Changing the rectangle alone would add a connecting line.
            pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
            pin.cubicTo(19, 11, 18, 14, 12, 21);
            p.drawPath(pin);
            dot(12, 9, 2.2);
            break;
        }
        case AppCategoryGlyph::travel:  // an aeroplane
            p.drawLine(QPointF(12, 3), QPointF(12, 21));
            p.drawPolyline(QPolygonF{{3, 14}, {12, 9}, {21, 14}});
            p.drawPolyline(QPolygonF{{8.5, 21}, {12, 18.5}, {15.5, 21}});
            break;
        case AppCategoryGlyph::video:  // a play button
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
            p.save();
            // The brush is set only between save and restore, so the triangle is filled while the
            // frame stays an outline.
            p.setBrush(colour);
            p.drawPolygon(QPolygonF{{10, 9}, {15, 12}, {10, 15}});
            p.restore();
            break;
        case AppCategoryGlyph::music:  // a note
            p.drawLine(QPointF(9, 17), QPointF(9, 5));
            p.drawLine(QPointF(9, 5), QPointF(19, 3));
            p.drawLine(QPointF(19, 3), QPointF(19, 15));
            dot(7, 17.5, 2.5);
            dot(17, 15.5, 2.5);
            break;
        case AppCategoryGlyph::mail:  // an envelope
            p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
            p.drawPolyline(QPolygonF{{3.5, 7}, {12, 13}, {20.5, 7}});
            break;
        case AppCategoryGlyph::files:  // a folder
            p.drawPolygon(QPolygonF{{3, 6}, {9, 6}, {11, 8}, {21, 8}, {21, 19}, {3, 19}});
            break;
        case AppCategoryGlyph::browser:  // a globe
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 4, 9);
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
            break;
        case AppCategoryGlyph::assistant: {  // a four-pointed spark
            QPainterPath star;
            star.moveTo(12, 2);
            // Control points near the centre (12, 12) bend the four sides inwards; moving them
            // outwards would make the spark a rounder shape.
            star.quadTo(13, 11, 22, 12);
            star.quadTo(13, 13, 12, 22);
            star.quadTo(11, 13, 2, 12);
            star.quadTo(11, 11, 12, 2);
            p.drawPath(star);
            break;
        }
        case AppCategoryGlyph::social:  // two people
            p.drawEllipse(QPointF(9, 8), 3, 3);
            p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
            p.drawEllipse(QPointF(16.5, 9), 2.5, 2.5);
            p.drawArc(QRectF(13, 14, 9, 8), 0, 180 * 16);
            break;
        case AppCategoryGlyph::realEstate:  // a house
            p.drawPolyline(QPolygonF{{3, 11}, {12, 3}, {21, 11}});
            p.drawPolyline(QPolygonF{{5.5, 9}, {5.5, 20}, {18.5, 20}, {18.5, 9}});
            p.drawRect(QRectF(10, 14, 4, 6));
            break;
        case AppCategoryGlyph::work:  // a briefcase
            p.drawRoundedRect(QRectF(3, 8, 18, 12), 2, 2);
            p.drawRoundedRect(QRectF(9, 4, 6, 4), 1, 1);
            p.drawLine(QPointF(3, 13), QPointF(21, 13));
            break;
        case AppCategoryGlyph::messenger: {  // a speech bubble
            QPainterPath bubble;
            bubble.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
            p.drawPath(bubble);
            p.drawPolyline(QPolygonF{{8, 17}, {7, 21}, {12, 17}});
            break;
        }
        case AppCategoryGlyph::generic:  // a grid of four tiles
            for (double x : {4.0, 13.0})
                for (double y : {4.0, 13.0}) p.drawRoundedRect(QRectF(x, y, 7, 7), 1.5, 1.5);
            break;
    }
    p.restore();
}

// Non-empty bytes win and the future is then not followed, even if the bytes turn out not to be an
// image. Empty bytes count as none. The fallback is computed in the initialiser list, before
// either source is tried.
AppIcon::AppIcon(std::string name, std::optional<std::string> detail, std::optional<QByteArray> iconBytes,
                 std::optional<IconFuture> iconFuture, double size, double radius, QWidget* parent)
    : QWidget(parent), size_(size), radius_(radius), fallback_(appCategoryIcon(name, detail)) {
    // Rounded up so that a fractional size is not cut off: 36.5 gives a widget of 37, while
    // painting still uses 36.5.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAttribute(Qt::WA_TranslucentBackground);
    if (iconBytes && !iconBytes->isEmpty()) {
        showBytes(*iconBytes);
    } else if (iconFuture) {
        follow(*iconFuture);
    }
}

// Can be called from the constructor or later, when a load becomes known. It returns at once; the
// waiting is done by the spawned task. If it is called more than once, the last load to bring a
// readable image is the one shown.
void AppIcon::follow(IconFuture iconFuture) {
    // Everything goes in as parameters, which are kept in the coroutine's frame. Captures would
    // belong to the temporary lambda object, which is gone after this statement while the task may
    // still be waiting.
    spawn([](IconFuture future, AliveGuard::Token alive, AppIcon* self) -> QCoro::Task<> {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await future;
        } catch (...) {
            co_return;  // a failed load keeps the fallback
        }
        // The token is tested before self is touched, because the widget may have been destroyed
        // during the wait.
        if (!alive || !bytes || bytes->isEmpty()) co_return;
        self->showBytes(*bytes);
    }(std::move(iconFuture), alive_.token(), this), "AppIcon.load");
}

// Decodes into a local image, since a failed loadFromData leaves its object null; an image already
// shown therefore survives unreadable bytes. update() only schedules the repaint.
void AppIcon::showBytes(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes)) return;  // not an image: the fallback stays
    image_ = std::move(image);
    update();
}

// Image and tile exclude each other: an image with transparent parts shows what lies behind the
// widget, not the tint.
void AppIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath square = roundedSquare(size_, radius_);
    if (!image_.isNull()) {
        painter.setClipPath(square);
        // The image is stretched to the square whatever its proportions, and the clip set above
        // rounds its corners.
        painter.drawImage(QRectF(0, 0, size_, size_), image_);
        return;
    }
    QColor tint = fallback_.colour;
    // Only the copy is made translucent, to 16 percent; the glyph below is drawn in the group's
    // full colour.
    tint.setAlphaF(0.16);
    painter.fillPath(square, tint);
    // With a size of 36 the glyph box is 20.16 wide and begins 7.92 from the left and top edges.
    const double glyph = size_ * 0.56;
    paintAppCategoryGlyph(painter, fallback_.glyph, QRectF((size_ - glyph) / 2, (size_ - glyph) / 2, glyph, glyph),
                          fallback_.colour);
}

}  // namespace zelvo
