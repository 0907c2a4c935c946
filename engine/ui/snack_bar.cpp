/*
 * Places a plain-text message along the bottom edge of a host and takes it away on a timer. showOn
 * dismisses the bar already there, creates the new one and schedules its end; timeout and
 * replacement both go through dismiss(). The host's resize events reposition the bar.
 */
#include "engine/ui/snack_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

#include "engine/core/app_context.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {
constexpr int kMargin = 12;
}

SnackBar* SnackBar::showOn(QWidget* host, const QString& text, Scheduler& scheduler,
                           std::chrono::milliseconds duration) {
    if (!host) throw StateError("a snack bar needs a host widget");
    if (auto* shown = current(host)) shown->dismiss();
    auto* bar = new SnackBar(host, text, scheduler, nullptr);
    // The guarded pointer turns a late callback into a no-op when the bar is already deleted.
    bar->timer_ = scheduler.schedule(duration, [bar = QPointer<SnackBar>(bar)] {
        if (!bar) return;
        // Cleared first so that dismiss() does not cancel the timer that is just firing.
        bar->timerPending_ = false;
        bar->dismiss();
    });
    bar->timerPending_ = true;
    bar->show();
    bar->raise();
    return bar;
}

SnackBar* SnackBar::showOn(QWidget* host, const QString& text, std::chrono::milliseconds duration) {
    std::shared_ptr<Scheduler> scheduler = AppContext::current().scheduler;
    if (!scheduler) throw StateError("the AppContext has no scheduler");
    SnackBar* bar = showOn(host, text, *scheduler, duration);
    bar->keepAlive_ = std::move(scheduler);
    return bar;
}

SnackBar* SnackBar::current(QWidget* host) {
    if (!host) return nullptr;
    // A dismissed bar remains a child until its deferred deletion runs, so it has to be skipped
    // here.
    for (auto* bar : host->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!bar->dismissed_) return bar;
    return nullptr;
}

SnackBar::SnackBar(QWidget* host, const QString& text, Scheduler& scheduler, std::shared_ptr<Scheduler> keepAlive)
    : QFrame(host), label_(new QLabel(this)), scheduler_(scheduler), keepAlive_(std::move(keepAlive)) {
    setObjectName("snackBar");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setText(text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(label_);
    host->installEventFilter(this);
    place();
}

// Covers a bar deleted along with its host. Members outlive this body, so a scheduler held by
// keepAlive_ can still take the cancel.
SnackBar::~SnackBar() { cancelTimer(); }

QString SnackBar::text() const { return label_->text(); }

void SnackBar::dismiss() {
    if (dismissed_) return;
    dismissed_ = true;
    cancelTimer();
    hide();
    deleteLater();
}

void SnackBar::cancelTimer() {
    if (!timerPending_) return;
    timerPending_ = false;
    scheduler_.cancel(timer_);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QFrame::eventFilter(watched, event);
}

void SnackBar::place() {
    const QRect area = parentWidget()->rect();
    // On a 400 by 300 host, a bar 40 high gets width 376 and y 248; a host narrower than 24 gives
    // width 0, not a negative one.
    const int width = std::max(0, area.width() - 2 * kMargin);
    const int height = hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    setGeometry(kMargin, area.height() - height - kMargin, width, height);
}

}  // namespace zelvo
