// A small turning arc that says "working": it turns only while shown. Drawn in the given colour, or
// without one in the palette's button text colour.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace zelvo {

class BusyIndicator : public QWidget {
public:
    BusyIndicator(int size, QWidget* parent, std::optional<QColor> colour = std::nullopt);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> colour_;
    QVariantAnimation turning_;
};

}  // namespace zelvo
