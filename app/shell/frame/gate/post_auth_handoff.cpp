/*
 * Turns elapsed time into a moving, fading bird and reports once when the hand-off is over. The
 * constructor starts three scheduler timers: frame ticks advance elapsed_ and progress_ and ask
 * for a repaint, and paintEvent() passes progress_ through the easing curve to get the emblem's
 * opacity, offset and scale. The end timer and the fallback timer both lead to finish(), where
 * done_ lets only the first one through.
 */
#include "app/shell/frame/gate/post_auth_handoff.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/painters/bird_painter.h"

namespace zelvo {
namespace {

constexpr double kEmblemSize = 128;
constexpr double kTextPointSize = 15;

// One coordinate of the cubic Bézier with inner control values p1 and p2 at parameter s.
double bezier(double p1, double p2, double s) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

}  // namespace

// The curve is given by a parameter s, not by time, so x(s) = t has to be solved before y can be
// read. Halfway, t = 0.5 gives s = 0.5, where x is 0.1575 + 0.2175 + 0.125 = 0.5 and y is 0.375 +
// 0.125 = 0.5.
double easeInOut(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // x(s) rises monotonically: find the s with x(s) = t by bisection, then take y(s).
    double low = 0, high = 1, s = t;
    // Sixty halvings narrow the bracket to 2^-60, finer than a double resolves near 1, so no
    // tolerance test is needed.
    for (int i = 0; i < 60; ++i) {
        s = (low + high) / 2;
        if (bezier(0.42, 0.58, s) < t) low = s;
        else high = s;
    }
    return bezier(0, 1, (low + high) / 2);
}

HandoffEmblemFrame handoffEmblemFrame(double t) {
    const double d = easeInOut(std::clamp(t, 0.0, 1.0));
    double opacity = 1;
    // Both fades are measured in the eased value d, not in t: d = 0.05 and d = 0.96 each give an
    // opacity of 0.5.
    if (d < 0.1) opacity = d / 0.1;
    else if (d > 0.92) opacity = (1 - d) / 0.08;
    const double e = std::abs(d - 0.3);
    // Negative y is up, so d = 0.5 puts the bird 30 right and 125 up. The scale goes from 1.08 at
    // d = 0 to its peak of 1.2 at d = 0.3, then down to 0.92 at d = 1.
    return {std::clamp(opacity, 0.0, 1.0), QPointF(60 * d, -250 * d), std::clamp((1 - e) * 0.4 + 0.8, 0.7, 1.25)};
}

PostAuthHandoffScreen::PostAuthHandoffScreen(std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : ScreenView(parent), scheduler_(std::move(scheduler)) {
    setObjectName("postAuthHandoff");
    text_ = new QLabel(this);
    text_->setObjectName("post_auth_splash_text");
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    QFont font = text_->font();
    font.setPointSizeF(kTextPointSize);
    font.setWeight(QFont::DemiBold);
    text_->setFont(font);
    retranslateNow();
    run();
}

PostAuthHandoffScreen::~PostAuthHandoffScreen() {
    // The timer callbacks capture `this`, so none may outlive the screen. cancelAnimation() leaves
    // the fallback timer running, hence the separate cancel.
    cancelAnimation();
    if (fallbackTimer_) scheduler_->cancel(*fallbackTimer_);
}

void PostAuthHandoffScreen::run() {
    fallbackTimer_ = scheduler_->schedule(kFallback, [this] {
        fallbackTimer_.reset();
        finish();
    });
    // The frames move the emblem; the animation's end is a timer of its own, so it ends on time
    // whatever the frame rate.
    frameTimer_ = scheduler_->schedulePeriodic(kFrame, [this] { tick(); });
    endTimer_ = scheduler_->schedule(kDuration, [this] {
        endTimer_.reset();
        // Ticks need not land on the end, since 112 of them make 1792 of the 1800 ms, so the final
        // values are set here.
        elapsed_ = kDuration;
        progress_ = 1;
        update();
        cancelAnimation();
        finish();
    });
}

void PostAuthHandoffScreen::tick() {
    // Time is counted in ticks rather than read from a clock: ten ticks make 160 ms and a progress
    // of about 0.089, however late they came.
    elapsed_ = std::min(elapsed_ + kFrame, kDuration);
    progress_ = double(elapsed_.count()) / double(kDuration.count());
    update();
}

void PostAuthHandoffScreen::cancelAnimation() {
    if (frameTimer_) scheduler_->cancel(*frameTimer_);
    if (endTimer_) scheduler_->cancel(*endTimer_);
    frameTimer_.reset();
    endTimer_.reset();
}

void PostAuthHandoffScreen::finish() {
    if (done_) return;
    // Set before the signal goes out, so a slot that calls finish() again returns at once.
    done_ = true;
    cancelAnimation();
    if (fallbackTimer_) {
        scheduler_->cancel(*fallbackTimer_);
        fallbackTimer_.reset();
    }
    emit finished();
}

void PostAuthHandoffScreen::retranslate(const AppLocalizations& texts) {
    text_->setText(pick(texts, {"Preparing protected connection...", "Готовим защищённое подключение...",
                                "正在准备受保护连接...", "جارٍ تجهيز الاتصال المحمي..."}));
    // A new language can change the label's height, and the placing depends on it.
    placeText();
}

void PostAuthHandoffScreen::resizeEvent(QResizeEvent* event) {
    ScreenView::resizeEvent(event);
    placeText();
}

void PostAuthHandoffScreen::hideEvent(QHideEvent* event) {
    ScreenView::hideEvent(event);
    cancelAnimation();
}

void PostAuthHandoffScreen::placeText() {
    // Centred on a line 65 % of the half-height below the middle.
    const int lineY = height() / 2 + int(0.65 * height() / 2);
    const int textHeight = text_->sizeHint().height();
    text_->setGeometry(spacing::kExtraLarge, lineY - textHeight / 2, std::max(0, width() - 2 * spacing::kExtraLarge),
                       textHeight);
}

void PostAuthHandoffScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = appColorScheme();
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, scheme.surfaceContainerHigh);
    background.setColorAt(1, scheme.surfaceContainerLowest);
    painter.fillRect(rect(), background);

    const HandoffEmblemFrame frame = handoffEmblemFrame(progress_);
    const double size = kEmblemSize * frame.scale;
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + frame.offset;
    // Set after the gradient is filled, so only the bird fades.
    painter.setOpacity(frame.opacity);
    painter.translate(centre - QPointF(size / 2, size / 2));
    const auto period = birdAnimationPeriod(BirdVisualState::connected).count();
    // The bird's own cycle follows elapsed time, not eased progress: a period of 1000 ms would
    // give 0.5 at 1500 ms.
    const double phase = period > 0 ? std::fmod(double(elapsed_.count()) / double(period), 1.0) : 0.0;
    BirdPainter(BirdVisualState::connected, phase).paint(painter, QSizeF(size, size));
}

}  // namespace zelvo
