/*
 * Turns the home screen's values into small painted boxes. Each chip subclass maps its value to a
 * text and a style and passes both to setContent(), which stores the style, updates the label and
 * icon, and schedules a repaint only when something differs. The base paintEvent() then draws the
 * box behind those two children. RouteBadges instead rebuilds its child chips on every call, and
 * ElidedText, which is not a chip, paints its own line.
 */
#include "app/connection/home/ui/home_chips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "app/connection/home/ui/wrap_layout.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

constexpr int kIconSize = 14;
constexpr int kPaddingX = 10;
constexpr int kPaddingY = 4;
constexpr int kGap = 6;

// The chip's icon: painted from its owner's style.
class ChipIcon : public QWidget {
public:
    explicit ChipIcon(const Chip* chip, QWidget* parent) : QWidget(parent), chip_(chip) {
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    // Reads the style at paint time and keeps no copy, so a new icon or colour needs only an
    // update() on this widget.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintHomeIcon(painter, chip_->style().icon, QRectF(rect()), chip_->style().iconColour);
    }

private:
    const Chip* chip_;
};

}  // namespace

// The icon keeps a pointer back to this chip. That holds because the icon is the chip's child and
// is deleted with it.
Chip::Chip(QWidget* parent) : QWidget(parent), icon_(new ChipIcon(this, this)), label_(new QLabel(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPaddingX, kPaddingY, kPaddingX, kPaddingY);
    layout->setSpacing(kGap);
    layout->addWidget(icon_, 0, Qt::AlignVCenter);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    label_->setTextFormat(Qt::PlainText);
    QFont font = label_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label_->setFont(font);
    // Matches the default style, which has no icon. A hidden widget takes no room in the layout,
    // so the text then sits alone between the paddings.
    icon_->hide();
    // Maximum makes the size hint the upper limit: a chip may be squeezed by its layout but is not
    // stretched beyond its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void Chip::setContent(const QString& text, const Style& style) {
    // The card passes its texts again every second of the session: the same ones repaint nothing.
    const auto same = [](const Style& a, const Style& b) {
        return a.text == b.text && a.fill == b.fill && a.border == b.border && a.icon == b.icon && a.iconColour == b.iconColour;
    };
    // The label's palette is compared too, because label() hands the label out and its colour can
    // change without passing through here.
    if (text == label_->text() && same(style, style_) && label_->palette().color(QPalette::WindowText) == style.text) return;
    style_ = style;
    label_->setText(text);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, style.text);
    label_->setPalette(palette);
    icon_->setVisible(style.icon != HomeIcon::none);
    // Needed even when visibility stays the same: going from one icon to another, or to a new
    // colour, must still redraw it.
    icon_->update();
    update();
}

QString Chip::text() const { return label_->text(); }

void Chip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 1.5 wide border, so the outline's outer edge falls on the widget's
    // edge and is not clipped. A chip 24 high gets a box of 22.5 and a radius of 11.25, which
    // makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    const double radius = box.height() / 2;
    painter.setBrush(style_.fill);
    painter.setPen(style_.border.isValid() ? QPen(style_.border, 1.5) : Qt::NoPen);
    painter.drawRoundedRect(box, radius, radius);
}

ValuePill::ValuePill(QWidget* parent) : Chip(parent) {}

// faded() multiplies the colour's own alpha, so an opaque colour gives a fill at 0.12 and a
// half-transparent one a fill at 0.06. colour_ keeps the unfaded value for colour().
void ValuePill::setValue(const QString& text, const QColor& colour) {
    colour_ = colour;
    setContent(text, {colour, faded(colour, 0.12), {}, HomeIcon::none, {}});
}

LatencyPill::LatencyPill(QWidget* parent) : ValuePill(parent) { setObjectName("latencyPill"); }

void LatencyPill::setEntry(const ServerEntry& entry) {
    const ChipLook look = latencyPillLook(entry.latencyMs);
    setValue(look.text, look.colour);
}

RouteBadge::RouteBadge(const QString& label, const QColor& colour, bool emphasised, QWidget* parent)
    : Chip(parent), colour_(colour) {
    setObjectName("routeBadge");
    setContent(label, {colour, faded(colour, emphasised ? 0.22 : 0.12), {}, HomeIcon::none, {}});
}

RouteBadges::RouteBadges(QWidget* parent) : QWidget(parent), layout_(new WrapLayout(this, 6)) {
    setObjectName("routeBadges");
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on the width: the narrower the row, the more lines its badges wrap into.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    hide();
}

void RouteBadges::setEntry(const ServerEntry& entry, bool dark, const AppLocalizations& texts) {
    // badges() returns a separate list, so deleting children while walking it is sound. Plain
    // delete, not deleteLater(), means badges() finds only the new ones once this method is done.
    for (RouteBadge* badge : badges()) delete badge;
    const std::vector<ChipLook> looks = routeBadgeLooks(entry, texts);
    // The theme flag becomes the badge's `emphasised`, which picks the stronger fill of 0.22.
    for (const ChipLook& look : looks) layout_->addWidget(new RouteBadge(look.text, look.colour, dark, this));
    setVisible(!looks.empty());
    updateGeometry();
}

QList<RouteBadge*> RouteBadges::badges() const { return findChildren<RouteBadge*>(Qt::FindDirectChildrenOnly); }

StatusPill::StatusPill(QWidget* parent) : Chip(parent) { setObjectName("statusPill"); }

void StatusPill::setPhase(VisiblePhase phase, const AppLocalizations& texts) {
    const ChipLook look = statusPillLook(phase, texts);
    colour_ = look.colour;
    // Connecting and disconnecting share the spinner; only the text and colour tell them apart.
    const HomeIcon icon = phase == VisiblePhase::connected        ? HomeIcon::shieldCheck
                          : phase == VisiblePhase::disconnected ? HomeIcon::shield
                                                                   : HomeIcon::spinner;
    // The colour in the icon and the outline; the text white on a shade, readable on every gradient.
    setContent(look.text, {homecolours::kWhite, faded(homecolours::kShade, 0.22), look.colour, icon, look.colour});
}

TrafficBadge::TrafficBadge(QWidget* parent) : Chip(parent) { setObjectName("trafficBadge"); }

// Styled like the status pill: the look's colour goes to the border and icon, while the text stays
// white. The icon is the same for every kind of balance.
void TrafficBadge::setPlan(const TrafficPlanState& plan, bool selectedQuotaExceeded, const AppLocalizations& texts) {
    const ChipLook look = trafficBadgeLook(plan, selectedQuotaExceeded, texts);
    colour_ = look.colour;
    setContent(look.text, {homecolours::kWhite, faded(homecolours::kShade, 0.22), look.colour, HomeIcon::traffic, look.colour});
}

ElidedText::ElidedText(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// updateGeometry() is needed besides the repaint because sizeHint() is measured from the text.
void ElidedText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

// Cut afresh from the full text on each call, so a wider widget shows more of it again without a
// stored short form to refresh.
QString ElidedText::shownText() const { return fontMetrics().elidedText(text_, Qt::ElideRight, width()); }

QSize ElidedText::sizeHint() const { return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()}; }

// Room for three ellipses, whatever the text. A layout can therefore shrink a long title far below
// its size hint, and the painting cuts it.
QSize ElidedText::minimumSizeHint() const { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()}; }

void ElidedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, shownText());
}

}  // namespace zelvo
