// A widget that shows one painter over its whole area. Giving it a new painter repaints it only when
// the painter says the picture changed (a flag of the same code, a logo in the same state: no repaint;
// each new phase of the mascot: a repaint).
//
//   auto* flag = new PainterView<CountryFlagPainter>(CountryFlagPainter("DE"), parent);
//   flag->setPainter(CountryFlagPainter(server.countryCode));
#pragma once

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <utility>

namespace zelvo {

template <class Painter>
class PainterView : public QWidget {
public:
    explicit PainterView(Painter painter, QWidget* parent = nullptr) : QWidget(parent), painter_(std::move(painter)) {
        // The painters leave what lies outside their picture alone: the parent shows through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

    const Painter& painter() const { return painter_; }

    void setPainter(Painter painter) {
        const bool changed = painter.shouldRepaint(painter_);
        painter_ = std::move(painter);
        if (changed) update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter_.paint(painter, QSizeF(size()));
    }

private:
    Painter painter_;
};

}  // namespace zelvo
