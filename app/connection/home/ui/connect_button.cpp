#include "app/connection/home/ui/connect_button.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/connection/home/ui/bird_view.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/connection/home/ui/home_icons.h"
#include "app/shell/ui/painters/banded_draw.h"
#include "app/shell/ui/painters/painter_animations.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

constexpr int kColourChangeMs = 350;
constexpr int kShrinkMs = 180;
constexpr int kMascotChangeMs = 220;
constexpr int kOverlayMs = 180;
constexpr double kDisabledScale = 0.97;
constexpr double kGlowOpacity = 0.45;
constexpr double kGlowBlur = 46;
constexpr double kGlowSpread = 4;
constexpr double kBorder = 4;
constexpr int kOverlayIcon = 22;
// The mascot's widest move up or down (while connecting).
constexpr double kMascotSway = 8;

QVariantAnimation* oneShot(QObject* owner, int ms, QEasingCurve curve) {
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    return animation;
}

double valueOf(const QVariantAnimation* animation, double whenStopped) {
    return animation->state() == QAbstractAnimation::Stopped ? whenStopped : animation->currentValue().toDouble();
}

QColor blend(const QColor& from, const QColor& to, double t) {
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

// Runs `animation` towards its end (forward) or its start (backward) from where it is.
void runTowards(QVariantAnimation* animation, bool forward) {
    const auto direction = forward ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
    if (animation->state() == QAbstractAnimation::Running) {
        animation->setDirection(direction);
        return;
    }
    const bool atTarget = forward ? animation->currentTime() == animation->duration() : animation->currentTime() == 0;
    if (atTarget) return;
    const int from = animation->currentTime();
    animation->setDirection(direction);
    animation->start();
    animation->setCurrentTime(from);
}

// White at `a` (0–255) over the premultiplied pixel: every channel becomes a + channel · (255 − a) / 255,
// rounded. Two channels at a time in one 32-bit word; the rounding division by 255 is exact.
inline QRgb whiteOver(QRgb pixel, unsigned a) {
    const unsigned rest = 255 - a;
    const auto scaled = [rest](quint32 pair) {
        quint32 t = (pair & 0x00ff00ffu) * rest + 0x00800080u;
        return ((t + ((t >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    };
    return a * 0x01010101u + (scaled(pixel) | (scaled(pixel >> 8) << 8));
}

// Adds a white ring of `opacity` around the centre of `image` (premultiplied, square, with an even side,
// so its centre falls between pixels): the pixels whose centre lies within `halfWidth` of the circle of
// `radius`, each covered by the share of the pixel inside the ring, as the painter's antialiasing does.
// Only the rows the ring crosses are visited, and only the eighth of the square between a row and the
// diagonal: the eight pixels mirrored across the centre lines and the diagonals lie as far from the
// centre, so each cover is worked out once for all eight. Only the pixels whose centre lies within half
// a pixel of the ring's edges change.
void addRing(QImage& image, double radius, double halfWidth, double opacity) {
    const int half = image.width() / 2;
    uchar* const bits = image.bits();
    const qsizetype line = image.bytesPerLine();
    const auto pixel = [&](int x, int y) -> QRgb& { return reinterpret_cast<QRgb*>(bits + y * line)[x]; };
    const auto cover = [&](int i, int j, unsigned a) {
        for (QRgb* p : {&pixel(half - 1 - i, half - 1 - j), &pixel(half + i, half - 1 - j), &pixel(half - 1 - i, half + j),
                        &pixel(half + i, half + j)})
            *p = whiteOver(*p, a);
    };
    const double inner = radius - halfWidth;
    const double outer = radius + halfWidth;
    const double reach = outer + 0.5;
    const double innerReach = inner - 0.5;
    // Row and column j away from the centre have their pixel centres at j + 0.5.
    for (int j = 0; j < half && j + 0.5 < reach; ++j) {
        const double dy = j + 0.5;
        const double outerX = std::sqrt(reach * reach - dy * dy);
        const double innerX = dy < innerReach ? std::sqrt(innerReach * innerReach - dy * dy) : 0;
        const int first = std::max(j, static_cast<int>(std::floor(innerX - 0.5)));
        const int last = std::min(half - 1, static_cast<int>(std::ceil(outerX)));
        if (first > last) break;  // past the diagonal: the rows below are mirrors of columns already done
        for (int i = first; i <= last; ++i) {
            const double dx = i + 0.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double coverage = std::clamp(0.5 + std::min(d - inner, outer - d), 0.0, 1.0);
            const auto a = static_cast<unsigned>(std::clamp(static_cast<int>(255 * opacity * coverage + 0.5), 0, 255));
            if (a == 0) continue;
            cover(i, j, a);
            if (i != j) cover(j, i, a);
        }
    }
}

// Puts back from `from` the pixels of `to` whose centre lies between `inner` and `outer` from the centre
// (both square, of one size and format, with an even side).
void restoreRing(QImage& to, const QImage& from, double inner, double outer) {
    const int half = to.width() / 2;
    uchar* const bits = to.bits();
    const uchar* const source = from.constBits();
    const qsizetype line = to.bytesPerLine();
    const auto copy = [&](int x, int y, int count) {
        const qsizetype at = y * line + x * qsizetype(sizeof(QRgb));
        std::memcpy(bits + at, source + at, static_cast<std::size_t>(count) * sizeof(QRgb));
    };
    for (int j = 0; j < half && j + 0.5 < outer; ++j) {
        const double dy = j + 0.5;
        const int first = dy < inner ? std::max(0, static_cast<int>(std::floor(std::sqrt(inner * inner - dy * dy) - 0.5))) : 0;
        const int last = std::min(half - 1, static_cast<int>(std::ceil(std::sqrt(outer * outer - dy * dy))));
        if (first > last) continue;
        for (const int row : {half - 1 - j, half + j}) {
            copy(half - 1 - last, row, last - first + 1);
            copy(half + first, row, last - first + 1);
        }
    }
}

// The button's disk with its border, scaled about `centre`.
void paintDisk(QPainter& painter, const QPointF& centre, double scale, const QColor& fill, const QColor& ring) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(centre);
    painter.scale(scale, scale);
    const double radius = ConnectButton::kDiameter / 2.0 - kBorder / 2;
    painter.setPen(QPen(ring, kBorder));
    painter.setBrush(fill);
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.restore();
}

}  // namespace

ConnectButtonLook connectButtonLookOf(VisiblePhase phase) {
    switch (phase) {
        case VisiblePhase::disconnecting:
            return {homecolours::kRed, homecolours::kRingRed, BirdVisualState::connecting, true, 1050ms, 3};
        case VisiblePhase::connecting:
            return {homecolours::kAmber, homecolours::kRingAmber, BirdVisualState::connecting, true, 1400ms, 3};
        case VisiblePhase::connected:
            return {homecolours::kGreen, homecolours::kRingGreen, BirdVisualState::connected, true, 2800ms, 4};
        case VisiblePhase::disconnected:
            break;
    }
    return {faded(homecolours::kWhite, 0.30), faded(homecolours::kWhite, 0.50), BirdVisualState::idle, false, 2800ms, 3};
}

PulseRing pulseRingAt(VisiblePhase phase, int index, int count, double t) {
    const double ringPhase = std::fmod(t + static_cast<double>(index) / count, 1.0);
    const bool connected = phase == VisiblePhase::connected;
    const double scale = connected ? 1 + 0.55 * ringPhase : 0.92 + 0.28 * ringPhase;
    const double factor = connected ? 0.28 : phase == VisiblePhase::connecting ? 0.5 : 0.38;
    return {scale, (1 - ringPhase) * factor, phase == VisiblePhase::disconnecting ? 2.4 : 2.0};
}

ConnectButton::ConnectButton(QWidget* parent, std::shared_ptr<Scheduler> scheduler)
    : QAbstractButton(parent),
      look_(connectButtonLookOf(VisiblePhase::disconnected)),
      fromFill_(look_.fill),
      fromRing_(look_.ring),
      colourChange_(oneShot(this, kColourChangeMs, QEasingCurve::OutCubic)),
      shrink_(oneShot(this, kShrinkMs, QEasingCurve::OutCubic)),
      mascotChange_(oneShot(this, kMascotChangeMs, QEasingCurve::OutCubic)),
      overlay_(oneShot(this, kOverlayMs, QEasingCurve::Linear)),
      frames_(new FrameClock(this, std::move(scheduler), birdFrameInterval(look_.mascot))) {
    setObjectName("connectButton");
    setFixedSize(kArea, kArea);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    for (QVariantAnimation* animation : {colourChange_, shrink_, mascotChange_, overlay_})
        connect(animation, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // The mascot sways whenever the button is seen.
    connect(frames_, &FrameClock::ticked, this, &ConnectButton::onFrame);
    frames_->setWanted(true);
}

void ConnectButton::onFrame(std::chrono::milliseconds elapsed) {
    birdPhase_.advance(elapsed, birdAnimationPeriod(look_.mascot));
    if (look_.pulses) {
        pulseStarted_ = true;
        pulsePhase_.advance(elapsed, look_.pulsePeriod);
    }
    update(movingArea());
}

std::chrono::milliseconds ConnectButton::frameInterval() const { return frames_->interval(); }

QRect ConnectButton::mascotArea() const {
    const QPointF centre = QRectF(rect()).center();
    // The mascot's box, grown by its widest sway and breath, and a pixel for the antialiasing.
    const double mascot = kMascotSize / 2.0 * 1.02 + kMascotSway + 2;
    return QRectF(centre - QPointF(mascot, mascot), centre + QPointF(mascot, mascot)).toAlignedRect() & rect();
}

QRect ConnectButton::movingArea() const {
    const QPointF centre = QRectF(rect()).center();
    QRectF area = mascotArea();
    if (look_.pulses) {
        double widest = 0;
        for (double t = 0; t < 1; t += 0.05) widest = std::max(widest, pulseRingAt(phase_, 0, 1, t).scale);
        const double ring = kRingDiameter / 2.0 * widest + pulseRingAt(phase_, 0, 1, 0).width + 2;
        area |= QRectF(centre - QPointF(ring, ring), centre + QPointF(ring, ring));
    }
    return area.toAlignedRect() & rect();
}

void ConnectButton::setPhase(VisiblePhase phase, bool enabled) {
    setEnabled(enabled);
    if (!placed_ || !isVisible()) {
        // Nothing to animate from, or nobody to see it: straight to the new look.
        placed_ = true;
        phase_ = phase;
        look_ = connectButtonLookOf(phase);
        fromFill_ = look_.fill;
        fromRing_ = look_.ring;
        previousMascot_ = look_.mascot;
        frames_->setInterval(birdFrameInterval(look_.mascot));
        for (QVariantAnimation* animation : {colourChange_, shrink_, mascotChange_, overlay_}) animation->stop();
        shrink_->setCurrentTime(enabled ? 0 : shrink_->duration());
        overlay_->setCurrentTime(phase == VisiblePhase::disconnecting ? overlay_->duration() : 0);
        followPulse();
        update();
        return;
    }
    runTowards(shrink_, !enabled);
    if (phase == phase_) {
        followPulse();
        return;
    }
    const double t = valueOf(colourChange_, 1.0);
    fromFill_ = blend(fromFill_, look_.fill, t);
    fromRing_ = blend(fromRing_, look_.ring, t);
    const ConnectButtonLook next = connectButtonLookOf(phase);
    if (next.mascot != look_.mascot) {
        previousMascot_ = look_.mascot;
        mascotChange_->stop();
        mascotChange_->start();
    }
    phase_ = phase;
    look_ = next;
    frames_->setInterval(birdFrameInterval(look_.mascot));
    colourChange_->stop();
    colourChange_->start();
    runTowards(overlay_, phase == VisiblePhase::disconnecting);
    followPulse();
    update();
}

void ConnectButton::followPulse() {
    // At rest the rings go and the next pulse starts from its beginning; its time comes from the
    // mascot's clock, so a pulse adds no clock of its own.
    if (!look_.pulses) {
        pulseStarted_ = false;
        pulsePhase_.reset();
    } else if (frames_->running()) {
        pulseStarted_ = true;
    }
}

bool ConnectButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= kDiameter / 2.0;
}

const QImage& ConnectButton::glowPicture(const QColor& base) {
    // An even number of pixels a side, so that the centre the rings are drawn round falls between
    // pixels at any pixel ratio.
    const int side = 2 * static_cast<int>(std::ceil(kArea * devicePixelRatioF() / 2));
    const qreal ratio = static_cast<qreal>(side) / kArea;
    if (!glow_.isNull() && glowColour_ == base && glow_.devicePixelRatio() == ratio) return glow_;
    glow_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    glow_.setDevicePixelRatio(ratio);
    glow_.fill(Qt::transparent);
    glowColour_ = base;
    ++glowPictures_;
    // The state colour fading out over the blur beyond the spread.
    QPainter painter(&glow_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kArea / 2.0, kArea / 2.0);
    const double inner = kDiameter / 2.0 + kGlowSpread;
    const double outer = std::min(inner + kGlowBlur, kArea / 2.0);
    QRadialGradient glow(centre, outer);
    glow.setColorAt(0, base);
    glow.setColorAt(inner / outer, base);
    glow.setColorAt(1, faded(base, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);
    return glow_;
}

const QImage& ConnectButton::pulsePicture(const QColor& base, double value) {
    const QImage& glow = glowPicture(base);
    const bool sameGlow = !pulse_.isNull() && pulseGlow_ == glow.cacheKey() && pulse_.size() == glow.size() &&
                          pulse_.devicePixelRatio() == glow.devicePixelRatio();
    // A repaint between two ticks (something under the button changed) shows the same rings.
    if (sameGlow && pulseValue_ == value && pulseOf_ == phase_) return pulse_;
    pulseValue_ = value;
    pulseOf_ = phase_;
    ++pulsePictures_;
    if (!sameGlow) {
        pulse_ = glow.copy();
        pulseGlow_ = glow.cacheKey();
    } else if (ringsInner_ < ringsOuter_) {
        // The last frame's rings are taken away: only the band they lay in is copied from the glow.
        restoreRing(pulse_, glow, ringsInner_, ringsOuter_);
    }
    const double ratio = glow.devicePixelRatio();
    ringsInner_ = kArea * ratio;
    ringsOuter_ = 0;
    for (int j = 0; j < look_.ringCount; ++j) {
        const PulseRing r = pulseRingAt(phase_, j, look_.ringCount, value);
        const double radius = kRingDiameter / 2.0 * r.scale * ratio;
        const double halfWidth = r.width / 2 * ratio;
        addRing(pulse_, radius, halfWidth, r.opacity);
        // A pixel changes only where its centre lies within half a pixel of the ring: a pixel more each side.
        ringsInner_ = std::min(ringsInner_, radius - halfWidth - 1.5);
        ringsOuter_ = std::max(ringsOuter_, radius + halfWidth + 1.5);
    }
    return pulse_;
}

const QPixmap& ConnectButton::diskPicture(const QColor& fill, const QColor& ring, double scale) {
    const qreal ratio = devicePixelRatioF();
    if (!disk_.isNull() && diskFill_ == fill && diskRing_ == ring && diskScale_ == scale && disk_.devicePixelRatio() == ratio)
        return disk_;
    disk_ = QPixmap(QSize(kDiameter, kDiameter) * ratio);
    disk_.setDevicePixelRatio(ratio);
    disk_.fill(Qt::transparent);
    diskFill_ = fill;
    diskRing_ = ring;
    diskScale_ = scale;
    ++diskPictures_;
    QPainter painter(&disk_);
    paintDisk(painter, QPointF(kDiameter / 2.0, kDiameter / 2.0), scale, fill, ring);
    return disk_;
}

int ConnectButton::mascotSteps() const { return birdLoopSteps(look_.mascot); }

void ConnectButton::hideEvent(QHideEvent* event) {
    // Nobody sees the mascot: its pictures go, and the next show draws them again as their steps come.
    mascotFrames_.clear();
    QAbstractButton::hideEvent(event);
}

void ConnectButton::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double t = valueOf(colourChange_, 1.0);
    const QColor fill = blend(fromFill_, look_.fill, t);
    const QColor ring = blend(fromRing_, look_.ring, t);
    const bool pulsing = look_.pulses && (pulseStarted_ || frames_->running());

    if (pulsing) {
        const QColor base = faded(fill.alpha() == 255 ? fill : look_.fill, kGlowOpacity);
        drawInBands(painter, QPointF(0, 0), pulsePicture(base, pulsePhase_.value()), QRectF(0, 0, kArea, kArea));
    }

    const double scale = 1 - (1 - kDisabledScale) * valueOf(shrink_, isEnabled() ? 0.0 : 1.0);
    const bool settled = colourChange_->state() == QAbstractAnimation::Stopped && shrink_->state() == QAbstractAnimation::Stopped;
    if (settled)
        drawInBands(painter, centre - QPointF(kDiameter / 2.0, kDiameter / 2.0), diskPicture(fill, ring, scale),
                    QRectF(0, 0, kDiameter, kDiameter));
    else
        paintDisk(painter, centre, scale, fill, ring);
    // Only something beside the mascot changed (a star behind the glow). The disconnect overlay lies
    // within the mascot's box.
    if (!event->region().intersects(mascotArea())) return;

    const double change = valueOf(mascotChange_, 1.0);
    if (settled && change >= 1) {
        BirdFrames::draw(painter, centre - QPointF(kMascotFrame / 2.0, kMascotFrame / 2.0),
                         mascotFrames_.at(look_.mascot, birdPhase_.value(), kMascotFrame, kMascotSize, scale, devicePixelRatioF()));
    }
    painter.translate(centre);
    painter.scale(scale, scale);
    if (!settled || change < 1) {
        // While the mascot or the size changes: drawn as it goes.
        const QRectF mascotBox(-kMascotSize / 2.0, -kMascotSize / 2.0, kMascotSize, kMascotSize);
        if (change < 1) {
            painter.setOpacity(1 - change);
            paintMovingBird(painter, previousMascot_, birdPhase_.value(), mascotBox);
        }
        painter.save();
        painter.setOpacity(change);
        const double grow = 0.94 + 0.06 * change;
        painter.scale(grow, grow);
        paintMovingBird(painter, look_.mascot, birdPhase_.value(), mascotBox);
        painter.restore();
    }

    // Stopped, the overlay is where its last run took it: shown exactly while disconnecting.
    const double overlay = valueOf(overlay_, phase_ == VisiblePhase::disconnecting ? 1.0 : 0.0);
    if (overlay > 0) {
        painter.setOpacity(overlay);
        paintHomeIcon(painter, HomeIcon::power,
                      QRectF(-kOverlayIcon / 2.0, -kOverlayIcon / 2.0, kOverlayIcon, kOverlayIcon), homecolours::kWhite);
    }
}

}  // namespace zelvo
