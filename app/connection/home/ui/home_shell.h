// The frame of the home screen: it holds the home page at the top centre, at most 960 wide when the
// window is at least 760 wide, else at most 530; a narrower window is filled.
#pragma once

#include <QWidget>

namespace zelvo {

// The widest the home page may be in a window of `width`.
int homeWidthLimit(int width);

class HomeShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;
    static constexpr int kWideLimit = 960;
    static constexpr int kNarrowLimit = 530;

    // Holds `page` (and owns it).
    explicit HomeShell(QWidget* page, QWidget* parent = nullptr);

    QWidget* page() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* page_;
};

}  // namespace zelvo
