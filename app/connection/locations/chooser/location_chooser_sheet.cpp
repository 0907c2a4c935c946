/*
 * Builds a scrollable list of locations inside a modal sheet and hands the tapped one back to the
 * waiting coroutine. A tap travels as a signal from the row to the sheet and from there to the
 * controller, which closes the sheet with that entry. The list and the selection are fixed when
 * the sheet is built; only texts and the height limit are updated later. The limit follows the
 * screen through an event filter, and longer lists scroll within it.
 */
#include "app/connection/locations/chooser/location_chooser_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/connection/locations/chooser/location_chooser_texts.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/connection/locations/location_title.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/sheet_parts.h"

namespace zelvo {
namespace {

constexpr int kRowRadius = 16;
constexpr int kTileRadius = 12;
constexpr int kCheckSize = 22;
constexpr int kSheetRadius = 24;

// Tells the badges which colours to use: a window lightness below 128, on a scale from 0 to 255,
// counts as dark.
bool isDark(const QWidget* widget) { return widget->palette().color(QPalette::Window).lightness() < 128; }

// A round green check mark.
class CheckMark : public QWidget {
public:
    explicit CheckMark(QWidget* parent) : QWidget(parent) { setFixedSize(kCheckSize, kCheckSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(location_colours::kSelected);
        painter.drawEllipse(rect());
        // The tick has the window colour, so it looks cut out of the disc.
        QPen pen(palette().color(QPalette::Window), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath tick;
        // The points are shares of the widget's size, so the tick scales with it: at 22 pixels it
        // starts near x 6.2 and y 11.4.
        tick.moveTo(width() * 0.28, height() * 0.52);
        tick.lineTo(width() * 0.44, height() * 0.68);
        tick.lineTo(width() * 0.73, height() * 0.36);
        painter.drawPath(tick);
    }
};

}  // namespace

// The entry parameter is moved from here, so the body has to read entry_. Entry and selection do
// not change afterwards; another selection needs a new row.
LocationRow::LocationRow(ServerEntry entry, bool selected, QWidget* parent)
    : ScreenView(parent), entry_(std::move(entry)), selected_(selected) {
    setObjectName(QStringLiteral("location:%1").arg(entry_.id));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    flagTile_ = new QWidget(this);
    flagTile_->setFixedSize(kFlagTile, kFlagTile);
    auto* tileLayout = new QHBoxLayout(flagTile_);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // No pointer is kept, because the flag belongs to its tile and its code stays the same for the
    // row's lifetime.
    tileLayout->addWidget(new CountryFlagView(QString::fromStdString(entry_.code), kFlagWidth, kFlagHeight, flagTile_), 0,
                          Qt::AlignCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new ClampedText(2, this);
    title_->setObjectName("title");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    mode_ = new ClampedText(2, this);
    mode_->setObjectName("mode");
    mode_->setForegroundRole(QPalette::PlaceholderText);
    badges_ = new LocationBadgeRow(this);
    column->addWidget(title_);
    column->addWidget(mode_);
    column->addWidget(badges_);
    latency_ = new LocationChip(this);
    latency_->setObjectName("latency");
    showLatency(*latency_, entry_);
    check_ = new CheckMark(this);
    // Created for unselected rows too, so checkMark() does not return null. It must be hidden
    // explicitly there, or Qt would show it with the row at the top left, as no layout places it.
    check_->setVisible(selected_);
    row->addWidget(flagTile_, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(latency_, 0, Qt::AlignVCenter);
    if (selected_) row->addWidget(check_, 0, Qt::AlignVCenter);
    // Fills the title, mode and badges, so it has to come after these widgets are created.
    retranslateNow();
}

void LocationRow::retranslate(const AppLocalizations& texts) {
    title_->setText(locationTitle(entry_, texts));
    mode_->setText(locationModeLabel(entry_, texts));
    badges_->setEntry(entry_, isDark(this), texts);
}

void LocationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half of the 1.5 wide outline falls outside the path, so an inset of 0.75 keeps all of it
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (selected_) {
        QColor fill = location_colours::kSelected;
        // Only this copy of the colour is made translucent, at 14 %; the outline below uses the
        // full colour.
        fill.setAlphaF(0.14f);
        painter.setBrush(fill);
        painter.setPen(QPen(location_colours::kSelected, 1.5));
    } else {
        painter.setBrush(palette().color(QPalette::Midlight));
        painter.setPen(Qt::NoPen);
    }
    painter.drawRoundedRect(box, kRowRadius, kRowRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Light));
    // The tile is a direct child of the row, so its geometry is already in the row's coordinates
    // and needs no mapping.
    painter.drawRoundedRect(QRectF(flagTile_->geometry()), kTileRadius, kTileRadius);
}

void LocationRow::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    ScreenView::mousePressEvent(event);
}

void LocationRow::mouseReleaseEvent(QMouseEvent* event) {
    // The press must have been a left one and the release must fall inside the row, so moving off
    // before letting go cancels the choice.
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    // The signal passes a reference to this row's own entry, and the base handler still runs
    // afterwards, so a slot must not delete the row directly.
    if (clicked) emit chosen(entry_);
    ScreenView::mouseReleaseEvent(event);
}

LocationChooserSheet::LocationChooserSheet(const std::vector<ServerEntry>& servers, std::optional<std::int64_t> selectedId,
                                           QWidget* parent)
    : ScreenView(parent) {
    setObjectName("locationChooser");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kSmall, 0, spacing::kSmall, spacing::kSmall);
    column->setSpacing(spacing::kSmall);
    column->addWidget(new DragHandle({kHandleWidth, kHandleHeight}, this), 0, Qt::AlignHCenter);
    column->addSpacing(spacing::kSmall);
    title_ = new QLabel(this);
    title_->setObjectName("title");
    QFont font = title_->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * typescale::kTitle);
    title_->setFont(font);
    title_->setWordWrap(true);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName("subtitle");
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addSpacing(spacing::kSmall);

    auto* list = new QWidget(this);  // under the sheet from the start, so the rows find their language
    auto* rowsLayout = new QVBoxLayout(list);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(kRowGap);
    for (const ServerEntry& entry : servers) {
        // Rows are matched by id, not by position: with ids 3, 7 and 9 and a selected id of 7, the
        // second row is marked. Without a selected id, or with one that is not in the list, no row
        // is.
        auto* row = new LocationRow(entry, selectedId && *selectedId == entry.id, list);
        // Passes the row's signal straight on, so a listener needs to connect to the sheet alone.
        connect(row, &LocationRow::chosen, this, &LocationChooserSheet::chosen);
        rowsLayout->addWidget(row);
    }
    scroll_ = new FittingScrollArea(this);
    scroll_->setObjectName("locations");
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list takes the viewport's width, so the rows fit across; with the horizontal bar off,
    // wider content could not be reached.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(list);
    // Has to follow setWidget(), which turns the background fill on for the widget it takes.
    // Without the fill the sheet's background shows between the rows.
    list->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // The stretch gives the height left over to the list, while the handle and the headings keep
    // theirs.
    column->addWidget(scroll_, 1);
    retranslateNow();
}

// The rows lie several levels below the sheet, inside the scroll area's list, so the search has to
// be recursive, which is the default.
QList<LocationRow*> LocationChooserSheet::rows() const { return findChildren<LocationRow*>(); }

void LocationChooserSheet::followHeightOf(QWidget* screen, int reserved) {
    // The old screen's filter is removed first, so its resizes no longer count. Passing null stops
    // the following but leaves the last height limit in place.
    if (screen_) screen_->removeEventFilter(this);
    screen_ = screen;
    reserved_ = reserved;
    if (screen_) screen_->installEventFilter(this);
    applyLimit();
}

void LocationChooserSheet::applyLimit() {
    // With a screen 1000 pixels high and 20 reserved, the limit is 780 - 20 = 760. A very low
    // screen could make the result negative, hence the floor of 0.
    if (screen_) setMaximumHeight(std::max(0, int(screen_->height() * kMaxHeightShare) - reserved_));
}

bool LocationChooserSheet::eventFilter(QObject* watched, QEvent* event) {
    // A resize event arrives after the new size is set, so height() is current here. The event is
    // passed on, not consumed.
    if (watched == screen_ && event->type() == QEvent::Resize) applyLimit();
    return ScreenView::eventFilter(watched, event);
}

void LocationChooserSheet::retranslate(const AppLocalizations& texts) {
    title_->setText(chooseLocationTitle(texts));
    subtitle_->setText(chooseCountrySubtitle(texts));
}

// The list is taken by value so that it lives in the coroutine's frame; the builder below holds a
// reference to it, which stays valid across the wait.
QCoro::Task<std::optional<ServerEntry>> showLocationChooserSheet(QWidget* host, std::vector<ServerEntry> servers,
                                                                 std::optional<std::int64_t> selectedId) {
    auto choosing = showModalSheet<ServerEntry>(host, [&servers, selectedId](SheetController<ServerEntry> controller) {
        // Built inside the panel, so its texts come from the language the sheet carries from the start.
        auto* sheet = new LocationChooserSheet(servers, selectedId, controller.sheet() ? controller.sheet()->panel() : nullptr);
        // Without a modal sheet, the chooser is built with no parent and gets no height limit.
        if (ModalSheet* modal = controller.sheet()) {
            // The panel's top corners are rounded (it keeps the sheet's palette: no style sheet).
            roundTopCorners(modal->panel(), kSheetRadius);
            // The panel's margins come on top of the sheet's own limit.
            const int margins = modal->panel()->contentsMargins().top() + modal->panel()->layout()->contentsMargins().top() +
                                modal->panel()->layout()->contentsMargins().bottom();
            sheet->followHeightOf(modal->parentWidget(), margins);
        }
        // The controller is captured by copy, because the builder's parameter is gone once the
        // sheet is returned. With the sheet as context, the connection ends when the sheet is
        // destroyed.
        QObject::connect(sheet, &LocationChooserSheet::chosen, sheet, [controller](const ServerEntry& entry) { controller.close(entry); });
        return sheet;
    });
    co_return co_await std::move(choosing);
}

}  // namespace zelvo
