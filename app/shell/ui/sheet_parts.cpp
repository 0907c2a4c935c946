/*
 * Paints the handle, sizes the scroll area and clips the corners of a sheet's panel. The clipping
 * lives in an event filter that recomputes the panel's mask on each resize.
 */
#include "app/shell/ui/sheet_parts.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace zelvo {
namespace {

class TopCornersMask : public QObject {
public:
    // The panel is the parent, so it deletes this filter along with itself.
    TopCornersMask(QWidget* panel, int radius) : QObject(panel), panel_(panel), radius_(radius) {
        panel->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == panel_ && event->type() == QEvent::Resize) apply();
        // False lets the panel go on to handle its own events.
        return false;
    }

private:
    void apply() {
        const QRect r = panel_->rect();
        QPainterPath path;
        // The rectangle reaches `radius_` below the panel, so the lower curves miss it: at 300
        // high with radius 16, they lie between 300 and 316.
        path.addRoundedRect(QRectF(r.adjusted(0, 0, 0, radius_)), radius_, radius_);
        panel_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QWidget* panel_;
    int radius_;
};

}  // namespace

DragHandle::DragHandle(QSize size, QWidget* parent) : QWidget(parent) { setFixedSize(size); }

void DragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Mid));
    painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

QSize FittingScrollArea::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    const QSize inner = widget()->sizeHint();
    return {inner.width(), inner.height() + 2 * frameWidth()};
}

void roundTopCorners(QWidget* panel, int radius) { new TopCornersMask(panel, radius); }

}  // namespace zelvo
