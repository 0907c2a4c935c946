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

// Adds a white ring of `opacity` around the centre of `image` (premultiplied, square, with an even side,
// so its centre falls between pixels): the pixels whose centre lies within `halfWidth` of the circle of
// `radius`, each covered by the share of the pixel inside the ring, as the painter's antialiasing does.
// Only the rows and columns the ring crosses are visited, and the four quarters mirror each other: each
// pixel's cover is worked out once for all four.
void addRing(QImage& image, double radius, double halfWidth, double opacity) {
    const int half = image.width() / 2;
    const double inner = radius - halfWidth;
    const double outer = radius + halfWidth;
    const double reach = outer + 0.5;
    const double innerReach = inner - 0.5;
    // White at `a` over the pixel: every premultiplied channel is a + channel · (255 − a) / 255.
    const auto cover = [](QRgb& pixel, int a) {
        const auto over = [a](int channel) { return a + (channel * (255 - a) + 127) / 255; };
        pixel = qRgba(over(qRed(pixel)), over(qGreen(pixel)), over(qBlue(pixel)), over(qAlpha(pixel)));
    };
    // Row and column j away from the centre have their pixel centres at j + 0.5.
    for (int j = 0; j < half && j + 0.5 < reach; ++j) {
        const double dy = j + 0.5;
        const double outerX = std::sqrt(reach * reach - dy * dy);
        const double innerX = dy < innerReach ? std::sqrt(innerReach * innerReach - dy * dy) : 0;
        const int first = std::max(0, static_cast<int>(std::floor(innerX - 0.5)));
        const int last = std::min(half - 1, static_cast<int>(std::ceil(outerX)));
        auto* above = reinterpret_cast<QRgb*>(image.scanLine(half - 1 - j));
        auto* below = reinterpret_cast<QRgb*>(image.scanLine(half + j));
        for (int i = first; i <= last; ++i) {
            const double dx = i + 0.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double coverage = std::clamp(0.5 + std::min(d - inner, outer - d), 0.0, 1.0);
            const int a = static_cast<int>(255 * opacity * coverage + 0.5);
            if (a <= 0) continue;
            cover(above[half - 1 - i], a);
            cover(above[half + i], a);
            cover(below[half - 1 - i], a);
            cover(below[half + i], a);
        }
    }
}

// The smallest rectangle of `image` (premultiplied) outside which every pixel is transparent; empty
// when all of it is.
QRect coveredPart(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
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
    // A repaint between two ticks (something under the button changed) shows the same rings.
    if (!pulse_.isNull() && pulseGlow_ == glow.cacheKey() && pulseValue_ == value && pulseOf_ == phase_ &&
        pulse_.devicePixelRatio() == glow.devicePixelRatio())
        return pulse_;
    pulseGlow_ = glow.cacheKey();
    pulseValue_ = value;
    pulseOf_ = phase_;
    ++pulsePictures_;
    if (pulse_.size() != glow.size() || pulse_.format() != glow.format()) pulse_ = QImage(glow.size(), glow.format());
    pulse_.setDevicePixelRatio(glow.devicePixelRatio());
    std::memcpy(pulse_.bits(), glow.constBits(), static_cast<std::size_t>(glow.sizeInBytes()));
    const double ratio = glow.devicePixelRatio();
    for (int j = 0; j < look_.ringCount; ++j) {
        const PulseRing r = pulseRingAt(phase_, j, look_.ringCount, value);
        addRing(pulse_, kRingDiameter / 2.0 * r.scale * ratio, r.width / 2 * ratio, r.opacity);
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

int ConnectButton::mascotSteps() const {
    const auto period = birdAnimationPeriod(look_.mascot).count();
    const auto interval = birdFrameInterval(look_.mascot).count();
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(period) / static_cast<double>(interval))));
}

int ConnectButton::mascotFramesHeld() const {
    return static_cast<int>(std::count_if(mascotFrames_.begin(), mascotFrames_.end(),
                                          [](const MascotFrame& frame) { return !frame.picture.isNull(); }));
}

qsizetype ConnectButton::mascotFrameBytes() const {
    qsizetype bytes = 0;
    for (const MascotFrame& frame : mascotFrames_) bytes += frame.picture.sizeInBytes();
    return bytes;
}

void ConnectButton::hideEvent(QHideEvent* event) {
    // Nobody sees the mascot: its pictures go, and the next show draws them again as their steps come.
    mascotFrames_.clear();
    mascotFrames_.shrink_to_fit();
    QAbstractButton::hideEvent(event);
}

const ConnectButton::MascotFrame& ConnectButton::mascotFrame(double scale) {
    const qreal ratio = devicePixelRatioF();
    const int steps = mascotSteps();
    if (framesMascot_ != look_.mascot || framesScale_ != scale || framesRatio_ != ratio ||
        static_cast<int>(mascotFrames_.size()) != steps) {
        mascotFrames_.assign(static_cast<std::size_t>(steps), MascotFrame());
        framesMascot_ = look_.mascot;
        framesScale_ = scale;
        framesRatio_ = ratio;
    }
    // The phase to the nearest step of the loop: the clock ticks once a step, so each tick shows the
    // next picture.
    const int step = static_cast<int>(std::lround(birdPhase_.value() * steps)) % steps;
    MascotFrame& frame = mascotFrames_[static_cast<std::size_t>(step)];
    if (!frame.picture.isNull()) return frame;
    QImage square(QSize(kMascotFrame, kMascotFrame) * ratio, QImage::Format_ARGB32_Premultiplied);
    square.setDevicePixelRatio(ratio);
    square.fill(Qt::transparent);
    ++mascotPictures_;
    {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(kMascotFrame / 2.0, kMascotFrame / 2.0);
        painter.scale(scale, scale);
        paintMovingBird(painter, look_.mascot, static_cast<double>(step) / steps,
                        QRectF(-kMascotSize / 2.0, -kMascotSize / 2.0, kMascotSize, kMascotSize));
    }
    // The square's transparent margins add nothing to what is drawn: only the covered part is kept.
    const QRect covered = coveredPart(square);
    frame.offset = covered.topLeft();
    frame.picture = covered.isEmpty() ? square : square.copy(covered);
    frame.picture.setDevicePixelRatio(ratio);
    return frame;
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
        const MascotFrame& frame = mascotFrame(scale);
        drawInBands(painter,
                    centre - QPointF(kMascotFrame / 2.0, kMascotFrame / 2.0) + QPointF(frame.offset) / frame.picture.devicePixelRatio(),
                    frame.picture, QRectF(QPointF(0, 0), frame.picture.deviceIndependentSize()));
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
