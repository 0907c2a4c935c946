// A label whose text is drawn once into a picture and copied on every later repaint: for a text over
// an animation, which repaints it many times a second without changing it. A wrapped text is laid out
// again on every ordinary repaint, which costs more than the rest of such a frame.
#pragma once

#include <QLabel>
#include <QPixmap>

namespace zelvo {

// Plain text without frame, margin or indent; its alignment and wrapping are set before it is first
// shown. A change of text, size, font, colours or direction draws the picture again.
class KeptTextLabel : public QLabel {
public:
    explicit KeptTextLabel(QWidget* parent = nullptr);
    // How many times the text was drawn into its picture: once per text, size, font, colours and
    // direction, then reused.
    int pictures() const { return pictures_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap kept_;
    QString keptText_;
    bool stale_ = true;
    int pictures_ = 0;
};

}  // namespace zelvo
