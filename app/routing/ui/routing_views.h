// Small views shared by the routing card of the home screen and the exceptions sheet: a value that
// eases towards its target (the frames, check marks and sections), the region chip with its flag and
// check mark, the row of the three region chips, and the glyph of a built-in service.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QEasingCurve>
#include <QObject>
#include <QWidget>

#include "app/shell/ui/screen_view.h"

class QPainter;
class QRectF;
class QVariantAnimation;

namespace zelvo {

// 0..1 towards a target over `durationMs`, repainting `owner` on each step. A hidden owner jumps to
// the target at once, so a view that is not shown runs no timer.
class EasedValue : public QObject {
public:
    EasedValue(QWidget* owner, int durationMs, QEasingCurve curve = QEasingCurve::OutCubic, double initial = 0);
    double value() const { return value_; }
    double target() const { return target_; }
    void setTarget(double target);
    // A callback run on every step (after the repaint is asked for).
    void onStep(std::function<void(double)> step) { step_ = std::move(step); }

private:
    QWidget* owner_;
    QVariantAnimation* animation_;
    double value_;
    double target_;
    std::function<void(double)> step_;
};

// Whether the view is drawn in the dark colour set.
bool isDarkView(const QWidget* view);

// A small round check mark in `colour` inside `box`, at `opacity`.
void paintCheckBadge(QPainter& painter, const QRectF& box, const QColor& colour, double opacity);

// The glyph of a built-in service's icon name (bypassServiceIcon) in `colour`, mirrored when asked.
void paintBypassServiceGlyph(QPainter& painter, const std::string& iconName, const QRectF& box, const QColor& colour,
                             bool mirrored);

// One region: its 23 × 16 flag, its label (bold while selected) and a check mark in the corner that
// fades in while selected (140 ms); the frame follows the selection over 180 ms. A click runs
// `tapped` only while the chip is enabled; a disabled chip is dimmed.
class RegionChip : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kFlagWidth = 23;
    static constexpr int kFlagHeight = 16;
    static constexpr int kCheckFadeMs = 140;
    static constexpr int kFrameMs = 180;

    RegionChip(std::string code, QWidget* parent = nullptr);
    const std::string& code() const { return code_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    QString label() const { return label_; }
    // How far the check mark has faded in (0..1).
    double checkOpacity() const { return check_->value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void tapped(const std::string& code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void retranslate(const AppLocalizations& texts) override;

private:
    std::string code_;
    QString label_;
    bool selected_ = false;
    bool pressed_ = false;
    EasedValue* check_;
    EasedValue* frame_;
};

// The three region chips ("ru", "ir", "cn") sharing the width equally, 8 apart.
class RegionChipsRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;

    explicit RegionChipsRow(QWidget* parent = nullptr);
    void setSelectedCountries(const std::vector<std::string>& countries);
    const std::vector<RegionChip*>& chips() const { return chips_; }
    RegionChip* chip(const std::string& code) const;

signals:
    void toggled(const std::string& code);

private:
    std::vector<RegionChip*> chips_;
};

}  // namespace zelvo
