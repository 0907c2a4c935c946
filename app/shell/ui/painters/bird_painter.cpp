#include "app/shell/ui/painters/bird_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelvo {

namespace {

using Colours = BirdPainter::Colours;

QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// The alpha of a value in 0..1.
int alphaOf(double value) { return static_cast<int>(std::lround(value * 255)); }

// Positions in percent of the box: (x, y) is (x/100 w, y/100 h).
class Box {
public:
    explicit Box(const QSizeF& size) : w(size.width()), h(size.height()) {}
    QPointF at(double x, double y) const { return {x * w / 100, y * h / 100}; }
    // An oval of `width` x `height` (fractions of w and h) centred at (x, y).
    QRectF oval(double x, double y, double width, double height) const {
        const QPointF centre = at(x, y);
        return {centre.x() - width * w / 2, centre.y() - height * h / 2, width * w, height * h};
    }
    QPainterPath polygon(std::initializer_list<QPointF> percent, double lift) const {
        QPainterPath path;
        bool first = true;
        for (const QPointF& p : percent) {
            const QPointF point = at(p.x(), p.y() - lift);
            if (first)
                path.moveTo(point);
            else
                path.lineTo(point);
            first = false;
        }
        path.closeSubpath();
        return path;
    }
    const double w;
    const double h;
};

void fillOval(QPainter& painter, const QRectF& oval, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(oval);
}

void fillDisc(QPainter& painter, const QPointF& centre, double radius, const QColor& colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(centre, radius, radius);
}

void strokeLine(QPainter& painter, const QPointF& from, const QPointF& to, const QColor& colour, double width,
                Qt::PenCapStyle cap) {
    painter.setPen(QPen(colour, width, Qt::SolidLine, cap));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(from, to);
}

// The wing, folded along the body from the shoulder towards the tail, with a lighter inner feather;
// `lift` raises it with the body.
void paintWing(QPainter& painter, const Box& box, double lift) {
    const auto at = [&](double x, double y) { return box.at(x, y - lift); };
    QPainterPath wing;
    wing.moveTo(at(47, 39));
    wing.cubicTo(at(38, 37), at(27, 46), at(20, 61));
    wing.cubicTo(at(31, 59), at(43, 57), at(53, 50));
    wing.cubicTo(at(56, 46), at(53, 40), at(47, 39));
    wing.closeSubpath();
    QPainterPath feather;
    feather.moveTo(at(45, 44));
    feather.cubicTo(at(39, 44), at(33, 50), at(29, 56));
    feather.cubicTo(at(35, 55), at(43, 53), at(48, 49));
    feather.cubicTo(at(50, 47), at(48, 44), at(45, 44));
    feather.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Colours::kNearBlack);
    painter.drawPath(wing);
    painter.setBrush(Colours::kLightRed);
    painter.drawPath(feather);
}

// The glow behind the connected bird: a disc of `radius` fading out from its centre over `fade`,
// as a picture at the device's resolution. Filling a radial gradient is the costliest step of the
// bird, and the glow is the same on every frame: it is drawn once per size and kept (one picture per
// thread that paints). The resolution is taken to a quarter of a device pixel per logical pixel, so
// the bird's breathing, a scale of a few percent, does not draw it again.
thread_local int glowPicturesDrawn = 0;

const QImage& glowPicture(double radius, double fade, const QTransform& device) {
    thread_local QImage picture;
    thread_local double pictureRadius = 0;
    thread_local double pictureFade = 0;
    const double resolution = std::max(0.25, std::round(std::sqrt(std::abs(device.determinant())) * 4) / 4);
    const int side = std::max(1, static_cast<int>(std::ceil(2 * radius * resolution)));
    if (!picture.isNull() && picture.width() == side && pictureRadius == radius && pictureFade == fade) return picture;
    picture = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    pictureRadius = radius;
    pictureFade = fade;
    ++glowPicturesDrawn;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = side / (2 * radius);
    const QPointF centre(side / 2.0, side / 2.0);
    QRadialGradient glow(centre, fade * scale);
    glow.setColorAt(0, withAlpha(Colours::kLightRed, 38));
    glow.setColorAt(1, withAlpha(Colours::kLightRed, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius * scale, radius * scale);
    return picture;
}

}  // namespace

int birdGlowPictures() { return glowPicturesDrawn; }

std::chrono::milliseconds birdAnimationPeriod(BirdVisualState state) {
    using namespace std::chrono_literals;
    switch (state) {
    case BirdVisualState::connecting:
        return 800ms;
    case BirdVisualState::connected:
        return 2000ms;
    case BirdVisualState::mini:
    case BirdVisualState::idle:
        break;
    }
    return 4000ms;
}

void BirdPainter::paint(QPainter& painter, const QSizeF& size) const {
    if (size.isEmpty()) return;
    const Box box(size);
    const double w = box.w;
    const double h = box.h;
    const bool mini = state_ == BirdVisualState::mini;
    const bool connecting = state_ == BirdVisualState::connecting;
    const bool connected = state_ == BirdVisualState::connected;
    const double turn = 2 * std::numbers::pi * phase_;
    const double s = std::sin(turn);
    // While connecting the bird rises: the body a little, the head more, the feet most.
    const double bodyLift = connecting ? 2 : 0;
    const double headLift = connecting ? 4 : 0;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Glow.
    if (connected) {
        const QPointF centre = box.at(50, 52);
        const double radius = 0.35 * w;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)),
                          glowPicture(radius, 0.35 * std::min(w, h), painter.deviceTransform()));
        painter.restore();
    }

    // Shadow on the ground.
    if (!mini) fillOval(painter, box.oval(48, 86, 0.36, 0.06), withAlpha(Qt::black, alphaOf(0.10)));

    // Tail: two feathers from the body, down behind it (up while connecting), swinging with the phase.
    {
        struct Feather {
            QPointF from, control, to;  // percent
            QColor colour;
            double width;  // x w
        };
        using Feathers = std::array<Feather, 2>;
        const Feathers feathers =
            connecting ? Feathers{{{{25, 62 - bodyLift}, {16, 54}, {10, 42}, Colours::kNearBlack, 0.035},
                                   {{28, 64 - bodyLift}, {20, 56}, {15, 44}, Colours::kDarkGrey, 0.03}}}
                       : Feathers{{{{25, 62}, {17, 68}, {8, 82}, Colours::kNearBlack, 0.035},
                                   {{28, 64}, {21, 71}, {13, 84}, Colours::kDarkGrey, 0.03}}};
        const double raise = s * (connecting ? 8 : 2);  // logical pixels
        for (const Feather& feather : feathers) {
            QPainterPath path;
            path.moveTo(box.at(feather.from.x(), feather.from.y()));
            path.quadTo(box.at(feather.control.x(), feather.control.y()) - QPointF(0, raise),
                        box.at(feather.to.x(), feather.to.y()) - QPointF(0, raise));
            painter.setPen(QPen(feather.colour, feather.width * w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
        fillDisc(painter, box.at(feathers[0].to.x(), feathers[0].to.y()), 0.02 * w, Colours::kRed);
    }

    // Body, belly, wing root.
    fillOval(painter, box.oval(48, 52 - bodyLift, 0.44, 0.36), Colours::kDarkRed);
    fillOval(painter, box.oval(52, 58 - bodyLift, 0.28, 0.2), Colours::kRed);
    fillOval(painter, box.oval(42, 46 - bodyLift, 0.32, 0.2), Colours::kDeeperRed);

    // Wing: flapping about the shoulder while connecting or connected, folded otherwise.
    if (connecting || connected) {
        const QPointF pivot = box.at(42, 44 - bodyLift);
        painter.save();
        painter.translate(pivot);
        painter.rotate(s * (connecting ? 10 : 6) - 22);
        painter.translate(-pivot);
        paintWing(painter, box, bodyLift);
        painter.restore();
    } else {
        paintWing(painter, box, bodyLift);
    }

    // Head, bobbing with the phase; crest, throat mark, eye, beak.
    {
        const double bob = s * (connecting ? 1.5 : 0.5);
        fillOval(painter, box.oval(64, 32 + bob - headLift, 0.24, 0.22), Colours::kRed);
        fillOval(painter, box.oval(66, 28 + bob - headLift, 0.16, 0.12), Colours::kLightRed);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::kNearBlack);
        painter.drawPath(box.polygon({{55, 25}, {53, 11}, {63, 22}}, headLift));
        painter.setBrush(Colours::kDeeperRed);
        painter.drawPath(box.polygon({{60, 23}, {62, 9}, {68, 22}}, headLift));
        painter.setBrush(Colours::kNearBlack);
        painter.drawPath(box.polygon({{73, 33}, {77, 36}, {75, 42}, {70, 41}, {69, 37}}, headLift));

        const QPointF eye = box.at(68, 30 - headLift);
        fillDisc(painter, eye, (connecting ? 0.05 : 0.045) * w, Colours::kWhite);
        const QPointF pupil = eye + QPointF(0.005 * w, 0);
        fillDisc(painter, pupil, 0.03 * w, Colours::kNearBlack);
        fillDisc(painter, pupil + QPointF(0.01 * w, -0.01 * w), 0.012 * w, Colours::kWhite);

        QPainterPath beak;
        if (connecting) {
            beak.moveTo(box.at(75, 26));
            beak.lineTo(box.at(88, 28));
            beak.lineTo(box.at(75, 36));
        } else {
            beak.moveTo(box.at(75, 30));
            beak.lineTo(box.at(88, 33));
            beak.lineTo(box.at(75, 36));
        }
        beak.closeSubpath();
        painter.setBrush(Colours::kNearBlack);
        painter.drawPath(beak);
    }

    // Legs and perch.
    if (!mini) {
        const double feet = connecting ? 76 : 82;
        strokeLine(painter, box.at(42, 68), box.at(connecting ? 42 : 40, feet), Colours::kLegs, 0.025 * w, Qt::RoundCap);
        strokeLine(painter, box.at(54, 68), box.at(connecting ? 54 : 56, feet), Colours::kLegs, 0.025 * w, Qt::RoundCap);
        const double perch = connecting ? 77 : 83;
        strokeLine(painter, box.at(20, perch), box.at(80, perch), Colours::kPerch, 0.035 * w, Qt::FlatCap);
    }

    // A wave of brightness running round a ring of six dots.
    if (connecting) {
        const QPointF centre(w / 2, h / 2);
        for (int j = 0; j < 6; ++j) {
            const double wave = std::sin(0.4 * j + turn) * 0.5 + 0.5;
            const double angle = j * 60.0 * std::numbers::pi / 180.0;
            const QPointF at = centre + QPointF(0.42 * w * std::cos(angle), 0.42 * w * std::sin(angle));
            fillDisc(painter, at, (wave * 0.012 + 0.008) * w, withAlpha(Colours::kLightRed, alphaOf(wave)));
        }
    }

    // Speed lines behind the bird.
    if (connected) {
        for (int j = 0; j < 3; ++j) {
            const double wave = std::sin(0.5 * j + turn) * 0.5 + 0.5;
            const double y = 50 + 6 * j;
            strokeLine(painter, box.at(10 - 3 * j, y), box.at(4 - 3 * j, y),
                       withAlpha(Colours::kLightRed, alphaOf(wave * 0.3 + 0.2)), 0.015 * w, Qt::RoundCap);
        }
    }
    painter.restore();
}

}  // namespace zelvo
