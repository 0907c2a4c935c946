/*
 * Draws the flag, the chips and the badge row of a location. showLatency and
 * LocationBadgeRow::setEntry choose the text and colour from the entry and hand them to
 * LocationChip::setContent, which stores them and asks for a new layout and a repaint. The badge
 * row keeps no list of its chips: its direct child widgets are the list.
 */
#include "app/connection/locations/chooser/location_views.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "app/connection/locations/chooser/location_chooser_texts.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo {
namespace {

constexpr int kChipPaddingX = 8;
constexpr int kChipPaddingY = 3;
constexpr int kChipRadius = 8;
constexpr int kBadgeGap = 6;

// sizeHint measures with this font and paintEvent draws with it; were the two to differ, the text
// would no longer fit its chip.
QFont chipFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    return font;
}

}  // namespace

CountryFlagView::CountryFlagView(const QString& code, int width, int height, QWidget* parent)
    : PainterView<CountryFlagPainter>(CountryFlagPainter(code), parent) {
    setFixedSize(width, height);
}

// The fixed policy keeps a layout from stretching the chip beyond its size hint.
LocationChip::LocationChip(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

void LocationChip::setContent(const QString& text, const QColor& colour, double fillOpacity) {
    text_ = text;
    colour_ = colour;
    fillOpacity_ = fillOpacity;
    // Both calls are needed: updateGeometry makes the layout ask for the new size hint, update
    // only repaints.
    updateGeometry();
    update();
}

// A text 40 pixels wide in a font 14 high gives a chip of 56 by 20.
QSize LocationChip::sizeHint() const {
    const QFontMetrics metrics(chipFont(this));
    return {metrics.horizontalAdvance(text_) + 2 * kChipPaddingX, metrics.height() + 2 * kChipPaddingY};
}

void LocationChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colour_;
    // Only the fill is made translucent; the text is drawn later with the unchanged colour_.
    fill.setAlphaF(float(fillOpacity_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), kChipRadius, kChipRadius);
    painter.setPen(colour_);
    painter.setFont(chipFont(this));
    // "42 ms" reads left to right in every language.
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

void showLatency(LocationChip& chip, const ServerEntry& entry) {
    // No value covers both a location not yet measured and an unreachable one, so both show "...";
    // latencyChecked is not consulted.
    if (!entry.latencyMs) {
        chip.setContent(QStringLiteral("..."), location_colours::kLatencyUnknown, 0.12);
        return;
    }
    const int ms = *entry.latencyMs;
    // The limits are tested in rising order, so each test needs only its upper bound: 99 fails the
    // first, passes the second and is fair.
    const QColor colour = ms < 50    ? location_colours::kLatencyGood
                          : ms < 100 ? location_colours::kLatencyFair
                          : ms < 150 ? location_colours::kLatencySlow
                                     : location_colours::kLatencyBad;
    chip.setContent(QString::number(ms) + QStringLiteral(" ms"), colour, 0.12);
}

LocationBadgeRow::LocationBadgeRow(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(kBadgeGap);
    // The stretch stays the last item and takes the spare width, so the badges sit together at the
    // start of the row.
    layout_->addStretch(1);
}

// Rebuilds the badges from scratch. Texts and opacity are fixed at this call, so a change of
// language or theme needs another one, and chip pointers taken from badges() earlier no longer
// hold.
void LocationBadgeRow::setEntry(const ServerEntry& entry, bool dark, const AppLocalizations& texts) {
    // Deleting at once, not later, matters: badges() at the end must find only the new chips.
    for (LocationChip* chip : badges()) delete chip;
    const double opacity = dark ? 0.22 : 0.12;
    const std::string mode = normalisedMode(entry);
    auto add = [&](const QString& text, const QColor& colour) {
        auto* chip = new LocationChip(this);
        chip->setContent(text, colour, opacity);
        // Inserts before the stretch: the first chip goes to index 0, the second to index 1.
        layout_->insertWidget(layout_->count() - 1, chip);
    };
    if (mode == "ZELVO_5G") add(zelvo5gModeText(), location_colours::kZelvo5g);
    if (mode == "GAMING") add(gamingModeText(texts), location_colours::kGaming);
    if (entry.quotaLimitExceeded || !entry.connectable) add(notConnectableText(texts), location_colours::kNotConnectable);
    setVisible(!badges().isEmpty());
}

QList<LocationChip*> LocationBadgeRow::badges() const { return findChildren<LocationChip*>(Qt::FindDirectChildrenOnly); }

}  // namespace zelvo
