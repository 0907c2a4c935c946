/*
 * Paints the selectable region chips and handles their clicks, along with the eased values and
 * drawing helpers they rely on. A click does not select a chip: it only sends the chip's code out
 * through the chip's signal and then the row's, and the look changes when the selected codes are
 * passed back in. That call moves two eased values per chip towards 0 or 1, and each animation
 * step asks for a repaint that reads them again. Painting works out its geometry and colours
 * afresh each time from the size, palette, layout direction and those values.
 */
#include "app/routing/ui/routing_views.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QHBoxLayout>
#include <QVariantAnimation>

#include "app/connection/home/ui/home_colours.h"
#include "app/routing/apps/ui/app_icon.h"
#include "app/routing/bypass_service.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/painters/country_flag_painter.h"

namespace zelvo {
namespace {

constexpr int kChipRadius = 12;
constexpr int kChipHeight = 44;
// Diameter of the check mark. sizeHint() and the label's box both set this width aside whether or
// not the chip is selected, so the room for the label does not change with the selection.
constexpr int kCheckSize = 14;

}  // namespace

// The value and the target start equal, so a first setTarget() with the initial value does
// nothing. This object is a child of the owner and the animation a child of this object, so
// neither is deleted by hand.
EasedValue::EasedValue(QWidget* owner, int durationMs, QEasingCurve curve, double initial)
    : QObject(owner), owner_(owner), animation_(new QVariantAnimation(this)), value_(initial), target_(initial) {
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(curve);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        owner_->update();
        if (step_) step_(value_);
    });
}

void EasedValue::setTarget(double target) {
    // Compares with the target, not the current value: asking again for the same target halfway
    // lets the running animation go on instead of restarting its full duration.
    if (target == target_) return;
    target_ = target;
    animation_->stop();
    if (!owner_->isVisible()) {
        value_ = target;
        owner_->update();
        if (step_) step_(value_);
        return;
    }
    // Starts from wherever the value is now, so a reversal does not jump: turned back at 0.6, it
    // eases from 0.6 to 0, again over the full duration.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

bool isDarkView(const QWidget* view) { return view->palette().color(QPalette::Window).lightness() < 128; }

void paintCheckBadge(QPainter& painter, const QRectF& box, const QColor& colour, double opacity) {
    if (opacity <= 0) return;
    painter.save();
    // Multiplied rather than replaced, so the caller's dimming is kept: on a disabled chip painted
    // at 0.45, a half-faded badge is drawn at 0.225.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(box);
    // The stroke grows with the badge but stays at least 1.4 wide: a box of 14 gives about 1.56,
    // while a box of 9 would give 1 and gets 1.4.
    QPen pen(Qt::white, std::max(1.4, box.width() / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.68);
    tick.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.36);
    painter.drawPath(tick);
    painter.restore();
}

void paintBypassServiceGlyph(QPainter& painter, const std::string& iconName, const QRectF& box, const QColor& colour,
                             bool mirrored) {
    if (iconName == "send") {
        const QPixmap pixmap = lineIconPixmap(LineIcon::send, colour, int(box.width()), painter.device()->devicePixelRatioF());
        painter.save();
        if (mirrored) {
            // Together with the scale this maps x to twice the centre minus x, a flip in place: in
            // a box from 10 to 30 the left edge lands on 30 and the right on 10. The category
            // glyphs below ignore `mirrored`.
            painter.translate(box.center().x() * 2, 0);
            painter.scale(-1, 1);
        }
        painter.drawPixmap(box.topLeft(), pixmap);
        painter.restore();
        return;
    }
    // A name that matches none of the checks below keeps this glyph.
    AppCategoryGlyph glyph = AppCategoryGlyph::browser;
    if (iconName == "photo_camera") glyph = AppCategoryGlyph::social;
    if (iconName == "auto_awesome") glyph = AppCategoryGlyph::assistant;
    if (iconName == "account_balance") glyph = AppCategoryGlyph::bank;
    paintAppCategoryGlyph(painter, glyph, box, colour);
}

RegionChip::RegionChip(std::string code, QWidget* parent)
    : ScreenView(parent),
      code_(std::move(code)),
      check_(new EasedValue(this, kCheckFadeMs)),
      frame_(new EasedValue(this, kFrameMs)) {
    // The parameter has been moved from by now, so the body has to read code_.
    setObjectName(QString::fromStdString("region:" + code_));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label_ = QString::fromStdString(bypassRegionLabel(code_, "en"));
    retranslateNow();
}

void RegionChip::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    check_->setTarget(selected ? 1 : 0);
    frame_->setTarget(selected ? 1 : 0);
    updateGeometry();
    update();
}

QSize RegionChip::sizeHint() const {
    // Measured in bold even while not selected, because the label turns bold on selection; the
    // preferred width then stays the same.
    QFont bold = font();
    bold.setBold(true);
    return {kFlagWidth + spacing::kSmall * 3 + QFontMetrics(bold).horizontalAdvance(label_) + kCheckSize, kChipHeight};
}

// Only the flag and a gap on each side are held. The label gives way when space is short, since
// paintEvent() elides it.
QSize RegionChip::minimumSizeHint() const { return {kFlagWidth + spacing::kSmall * 2, kChipHeight}; }

void RegionChip::retranslate(const AppLocalizations& texts) {
    label_ = QString::fromStdString(bypassRegionLabel(code_, texts.localeName()));
    updateGeometry();
    update();
}

void RegionChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    const double f = frame_->value();
    const QColor accent = homecolours::kAmber;
    const QColor base = palette().color(QPalette::Midlight);
    QColor fill = base;
    if (f > 0) {
        // Each channel, alpha included, is mixed by f: at 0.25 the fill is three quarters base and
        // one quarter tint. The default easing curve stays within 0..1; one that overshoots could
        // push a channel out of the range fromRgbF() accepts.
        const QColor tinted = faded(accent, 0.16);
        fill = QColor::fromRgbF(base.redF() * (1 - f) + tinted.redF() * f, base.greenF() * (1 - f) + tinted.greenF() * f,
                                base.blueF() * (1 - f) + tinted.blueF() * f, base.alphaF() * (1 - f) + tinted.alphaF() * f);
    }
    // Inset by half of the widest stroke (1.5), so the outer edge of the frame is not clipped by
    // the widget's bounds.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(fill);
    painter.setPen(f > 0 ? QPen(faded(accent, f), 1.5) : QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(box, kChipRadius, kChipRadius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double flagX = rtl ? width() - spacing::kSmall - kFlagWidth : spacing::kSmall;
    const QRectF flagBox(flagX, (height() - kFlagHeight) / 2.0, kFlagWidth, kFlagHeight);
    painter.save();
    painter.translate(flagBox.topLeft());
    CountryFlagPainter(QString::fromStdString(code_)).paint(painter, flagBox.size());
    painter.restore();

    QFont labelFont = font();
    labelFont.setBold(selected_);
    painter.setFont(labelFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const int textStart = spacing::kSmall * 2 + kFlagWidth;
    // Both boxes have the same width. Right to left, the box starts at 14, the check mark's size,
    // and ends at width() - textStart, just before the gap beside the flag.
    const QRect textBox = rtl ? QRect(kCheckSize, 0, width() - textStart - kCheckSize, height())
                              : QRect(textStart, 0, width() - textStart - kCheckSize, height());
    const QString shown = QFontMetrics(labelFont).elidedText(label_, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);

    const double cx = rtl ? 3 : width() - kCheckSize - 3;
    paintCheckBadge(painter, QRectF(cx, 3, kCheckSize, kCheckSize), accent, check_->value());
}

void RegionChip::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void RegionChip::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs a left press and a left release inside the chip, so dragging off before
    // letting go cancels it. A slot on `tapped` must not delete the chip directly, because the
    // base handler still runs on it afterwards.
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (clicked && isEnabled()) emit tapped(code_);
    QWidget::mouseReleaseEvent(event);
}

RegionChipsRow::RegionChipsRow(QWidget* parent) : QWidget(parent) {
    setObjectName("regionChips");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    for (const std::string& code : bypassRegionCodes()) {
        // The chips are children of the row, which deletes them; chips_ only refers to them, in
        // the order of bypassRegionCodes().
        auto* chip = new RegionChip(code, this);
        connect(chip, &RegionChip::tapped, this, &RegionChipsRow::toggled);
        row->addWidget(chip, 1);
        chips_.push_back(chip);
    }
}

// Takes the whole selection, not a change to it: chips not named are deselected, an empty list
// clears them all, and codes without a chip are ignored. With "ru" selected, a list of just "ir"
// fades "ru" out and "ir" in.
void RegionChipsRow::setSelectedCountries(const std::vector<std::string>& countries) {
    for (RegionChip* chip : chips_)
        chip->setSelected(std::find(countries.begin(), countries.end(), chip->code()) != countries.end());
}

RegionChip* RegionChipsRow::chip(const std::string& code) const {
    for (RegionChip* chip : chips_)
        if (chip->code() == code) return chip;
    return nullptr;
}

}  // namespace zelvo
