/*
 * Shows one of three stacked pages, loading, empty or entry, chosen from the last inputs the card
 * was given. New inputs are stored first, then the page, flag and latency are set, and then the
 * texts, because these depend on both the entry and the language. An animation drives the
 * chevron's turn, which the chevron reads back from the card when it paints. Mouse and keyboard
 * pass the same test before they ask for the chooser to open.
 */
#include "app/connection/locations/chooser/location_card.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "app/connection/locations/chooser/location_chooser_texts.h"
#include "app/connection/locations/chooser/location_views.h"
#include "app/connection/locations/location_title.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo {
namespace {

constexpr int kCardRadius = 18;
constexpr int kTileRadius = 14;
constexpr int kChevronSize = 20;
constexpr int kSpinnerSize = 22;

// The window colour decides, not a theme setting: lightness runs from 0 for black to 255 for
// white, and values below 128 count as dark.
bool isDark(const QWidget* widget) { return widget->palette().color(QPalette::Window).lightness() < 128; }

}  // namespace

// A chevron pointing down, turned by the card's chevron value (half a turn when open).
class LocationCard::Chevron : public QWidget {
public:
    explicit Chevron(LocationCard* card) : QWidget(card), card_(card) { setFixedSize(kChevronSize, kChevronSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so the rotation turns the chevron on the spot. A
        // turn of 0.5 gives 90 degrees, and 1 gives 180, which points it up.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.rotate(180.0 * card_->chevronTurn());
        QPen pen(palette().color(QPalette::PlaceholderText), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath path;
        path.moveTo(-5, -2.5);
        path.lineTo(0, 2.5);
        path.lineTo(5, -2.5);
        painter.drawPath(path);
    }

private:
    // Kept apart from the Qt parent, because the card moves this widget to its entry page and
    // parentWidget() then no longer gives the card.
    LocationCard* card_;
};

// A small turning arc; it turns only while it is visible.
class LocationCard::Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
        setFixedSize(kSpinnerSize, kSpinnerSize);
        animation_->setStartValue(0.0);
        animation_->setEndValue(360.0);
        animation_->setDuration(900);
        // Loops until stopped. 360 degrees looks the same as 0, so the restart shows no jump.
        animation_->setLoopCount(-1);
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            angle_ = v.toDouble();
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { animation_->start(); }
    // The stacked layout hides a page that is not current, so leaving the loading page also ends
    // the timer-driven repaints.
    void hideEvent(QHideEvent*) override { animation_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.5, Qt::SolidLine, Qt::RoundCap));
        // The inset of 2 leaves room for half of the 2.5 wide pen, 1.25, so the arc is not clipped
        // at the edges.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        // drawArc() counts in sixteenths of a degree, counter-clockwise, so the minus sign makes
        // the arc turn clockwise: at 90 degrees the start is -1440. The span of 4320 is three
        // quarters of a circle.
        painter.drawArc(box, int(-angle_ * 16), 270 * 16);
    }

private:
    QVariantAnimation* animation_;
    double angle_ = 0;
};

LocationCard::LocationCard(QWidget* parent) : ScreenView(parent) {
    setObjectName("locationCard");
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pages_ = new QStackedLayout(this);

    // Loading: a placeholder of fixed height with a small progress indicator.
    loadingPage_ = new QWidget(this);
    loadingPage_->setFixedHeight(kLoadingHeight);
    auto* loadingLayout = new QHBoxLayout(loadingPage_);
    spinner_ = new Spinner(loadingPage_);
    loadingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    pages_->addWidget(loadingPage_);

    // Empty list: the note and a refresh button beside it.
    emptyPage_ = new QWidget(this);
    auto* emptyLayout = new QHBoxLayout(emptyPage_);
    emptyLayout->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kMedium, spacing::kLarge);
    emptyText_ = new QLabel(emptyPage_);
    emptyText_->setObjectName("emptyText");
    emptyText_->setWordWrap(true);
    refresh_ = new QToolButton(emptyPage_);
    refresh_->setObjectName("refresh");
    refresh_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh_->setAutoRaise(true);
    // render() also disables the button while connected; the test here keeps the rule at the
    // signal itself.
    connect(refresh_, &QToolButton::clicked, this, [this] {
        if (!inputs_.connected) emit refreshRequested();
    });
    emptyLayout->addWidget(emptyText_, 1);
    emptyLayout->addWidget(refresh_, 0, Qt::AlignVCenter);
    pages_->addWidget(emptyPage_);

    // An entry: flag tile, title, mode and badges, then the latency pill and the chevron.
    entryPage_ = new QWidget(this);
    auto* row = new QHBoxLayout(entryPage_);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kLarge, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    flagTile_ = new QWidget(entryPage_);
    flagTile_->setObjectName("flagTile");
    flagTile_->setFixedSize(kFlagTile, kFlagTile);
    auto* tileLayout = new QHBoxLayout(flagTile_);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    // The code is empty until render() has an entry to show.
    flag_ = new CountryFlagView(QString(), kFlagWidth, kFlagHeight, flagTile_);
    tileLayout->addWidget(flag_, 0, Qt::AlignCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = new ClampedText(2, entryPage_);
    title_->setObjectName("title");
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    title_->setFont(bold);
    mode_ = new ClampedText(2, entryPage_);
    mode_->setObjectName("mode");
    mode_->setForegroundRole(QPalette::PlaceholderText);
    badges_ = new LocationBadgeRow(entryPage_);
    column->addWidget(title_);
    column->addWidget(mode_);
    column->addSpacing(2);
    column->addWidget(badges_);
    latency_ = new LocationChip(entryPage_);
    latency_->setObjectName("latency");
    chevron_ = new Chevron(this);
    // The constructor needs the card for its turn value, but the chevron has to sit on the entry
    // page so that it is shown and hidden with it.
    chevron_->setParent(entryPage_);
    row->addWidget(flagTile_, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(latency_, 0, Qt::AlignVCenter);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    pages_->addWidget(entryPage_);

    chevronAnimation_ = new QVariantAnimation(this);
    chevronAnimation_->setDuration(kChevronTurnMs);
    chevronAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    // Each step stores the value before asking for a repaint, since the chevron reads it through
    // chevronTurn().
    connect(chevronAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        chevronTurn_ = v.toDouble();
        chevron_->update();
    });

    // Comes after all pages are built, because it switches pages and sets the refresh button. The
    // inputs still have their defaults here, so the card starts on the empty page.
    render();
    retranslateNow();
}

// The selection wins even when it is not in the list or the list is empty. With servers A and B
// and no selection, A is shown; with B selected, B is shown. Without either there is no entry,
// which render() turns into the empty page.
std::optional<ServerEntry> LocationCard::shownEntry() const {
    if (inputs_.selected) return inputs_.selected;
    if (!inputs_.servers.empty()) return inputs_.servers.front();
    return std::nullopt;
}

// Decides for the click, the keys and the cursor alike, so the pointing hand appears just where a
// click would work.
bool LocationCard::tappable() const { return !inputs_.connected && !inputs_.loading && shownEntry().has_value(); }

void LocationCard::setInputs(const LocationCardInputs& inputs) {
    // Compared before inputs_ is overwritten; afterwards the old flag would be lost and the
    // chevron would not turn.
    const bool chooserChanged = inputs.chooserOpen != inputs_.chooserOpen;
    inputs_ = inputs;
    if (chooserChanged) {
        const double target = inputs_.chooserOpen ? 1.0 : 0.0;
        chevronAnimation_->stop();
        if (isVisible()) {
            // Starts from the current turn, not from 0 or 1, so a reversal midway does not jump:
            // closing at 0.6 runs from 0.6 to 0.
            chevronAnimation_->setStartValue(chevronTurn_);
            chevronAnimation_->setEndValue(target);
            chevronAnimation_->start();
        } else {
            // A hidden card takes the end value at once, so it has the right chevron when it is
            // next shown.
            chevronTurn_ = target;
        }
    }
    render();
    retranslateNow();
}

void LocationCard::render() {
    // Loading comes first, so a reload shows the placeholder even when entries from before are
    // still in the inputs.
    if (inputs_.loading) {
        pages_->setCurrentWidget(loadingPage_);
    } else if (!shownEntry()) {
        pages_->setCurrentWidget(emptyPage_);
    } else {
        pages_->setCurrentWidget(entryPage_);
        // Must be a copy: shownEntry() returns a temporary optional, and a reference into it would
        // dangle after this line.
        const ServerEntry entry = *shownEntry();
        flag_->setCode(QString::fromStdString(entry.code));
        showLatency(*latency_, entry);
    }
    refresh_->setEnabled(!inputs_.connected);
    setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void LocationCard::retranslate(const AppLocalizations& texts) {
    emptyText_->setText(locationsUnavailableText(texts));
    // Without an entry the old title, mode and badges stay in place, unseen because the entry page
    // is not current. While loading they are filled in behind the placeholder.
    if (const auto entry = shownEntry()) {
        title_->setText(locationTitle(*entry, texts));
        mode_->setText(locationModeLabel(*entry, texts));
        badges_->setEntry(*entry, isDark(this), texts);
    }
}

void LocationCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(rect(), kCardRadius, kCardRadius);
    if (pages_->currentWidget() == entryPage_) {
        painter.setBrush(palette().color(QPalette::Light));
        // The tile background is painted by the card, under its child widgets. flagTile_ lies
        // inside the entry page, so its own position is relative to that page and has to be mapped
        // to the card.
        painter.drawRoundedRect(QRectF(flagTile_->mapTo(this, QPoint(0, 0)), QSizeF(flagTile_->size())), kTileRadius, kTileRadius);
    }
}

void LocationCard::mousePressEvent(QMouseEvent* event) {
    // Any other button clears the flag, so a press with a second button cancels a left click in
    // progress.
    pressed_ = event->button() == Qt::LeftButton;
    ScreenView::mousePressEvent(event);
}

void LocationCard::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left button pressed and released inside the card; dragging off before the
    // release cancels it.
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (clicked && tappable()) emit openRequested();
    ScreenView::mouseReleaseEvent(event);
}

void LocationCard::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the keypad's key, Key_Return the main one. When the card is not tappable, these
    // keys go on to the base class like any other.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && tappable()) {
        emit openRequested();
        return;
    }
    ScreenView::keyPressEvent(event);
}

}  // namespace zelvo
