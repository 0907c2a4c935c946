/*
 * Builds the card's widgets and turns one stored set of inputs into what they show, over a
 * gradient the card paints itself. setInputs stores the inputs and derives the phase from them,
 * then pushes state to the children; retranslate fills in the texts from the same stored inputs,
 * so both paths agree. Presses leave as signals and change nothing here until new inputs come in.
 * Painting is split in two: under the connect button a kept picture of the gradient is copied,
 * elsewhere the gradient is drawn directly. Phase, size and width class decide how both look.
 */
#include "app/connection/home/ui/connection_card.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/connection/home/ui/bird_view.h"
#include "app/connection/home/ui/connect_button.h"
#include "app/connection/home/ui/home_chips.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/connection/home/ui/home_icons.h"
#include "app/connection/home/ui/star_field_view.h"
#include "app/connection/locations/location_title.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/ui/painters/banded_draw.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/kept_text_label.h"

namespace zelvo {
namespace {

constexpr int kHeaderIcon = 22;
constexpr int kFlagWidth = 28;
constexpr int kFlagHeight = 20;

// The status and the session time are wrapped texts over the twinkling stars: kept as pictures, a
// star behind them repaints them without laying them out again.
QLabel* centredLabel(const char* name, QWidget* parent) {
    auto* label = new KeptTextLabel(parent);
    label->setObjectName(name);
    // Plain text keeps Qt from guessing the format, so markup in a string would be shown as it is
    // written.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QToolButton* headerButton(const char* name, HomeIcon icon, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(homeIcon(icon, homecolours::kWhite, kHeaderIcon));
    button->setIconSize(QSize(kHeaderIcon, kHeaderIcon));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// HexArgb writes the alpha into the colour name; HexRgb would drop it, and the disabled text and
// pressed background would lose their fading. One arg() call with three strings fills the places
// in a single pass, and %1 and %2 each serve both text and border.
QString outlinedButtonStyle() {
    const QString white = homecolours::kWhite.name(QColor::HexRgb);
    const QString dimmed = faded(homecolours::kWhite, 0.45).name(QColor::HexArgb);
    const QString pressed = faded(homecolours::kWhite, 0.15).name(QColor::HexArgb);
    return QStringLiteral(
               "QPushButton { color: %1; background: transparent; border: 1.5px solid %1; border-radius: 20px;"
               " padding: 8px 28px; font-weight: bold; }"
               "QPushButton:pressed { background: %3; }"
               "QPushButton:disabled { color: %2; border-color: %2; }")
        .arg(white, dimmed, pressed);
}

}  // namespace

// Members are initialised in the order the class declares them, so locationRow_ has to stay
// declared before flag_, locationTitle_ and latency_, which take it as their parent. Hiding the
// row then hides all three. The stars, the small mascot and the connect button are given the same
// scheduler.
ConnectionCard::ConnectionCard(std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : ScreenView(parent),
      stars_(new StarFieldView(kNarrowStars, scheduler, this)),
      mini_(new BirdView(BirdVisualState::mini, 32, this, scheduler)),
      title_(new QLabel(QStringLiteral("Zelvo VPN"), this)),
      settings_(headerButton("settingsButton", HomeIcon::gear, this)),
      profile_(headerButton("profileButton", HomeIcon::person, this)),
      statusPill_(new StatusPill(this)),
      connectButton_(new ConnectButton(this, scheduler)),
      trafficBadge_(new TrafficBadge(this)),
      statusText_(centredLabel("statusText", this)),
      sessionTime_(centredLabel("sessionTime", this)),
      locationRow_(new QWidget(this)),
      flag_(new PainterView<CountryFlagPainter>(CountryFlagPainter(""), locationRow_)),
      locationTitle_(new ElidedText(locationRow_)),
      latency_(new ValuePill(locationRow_)),
      disconnect_(new QPushButton(this)) {
    setObjectName("connectionCard");
    setAttribute(Qt::WA_TranslucentBackground);
    followOpacity();
    // White text on the gradient.
    QPalette onCard = palette();
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        onCard.setColor(role, homecolours::kWhite);
    // The children already exist and inherit these roles, so the labels need no colour of their
    // own. The Disconnect button takes its colours from its style sheet instead.
    setPalette(onCard);

    title_->setObjectName("homeTitle");
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title_->setFont(titleFont);

    QFont statusFont = statusText_->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.25);
    statusText_->setFont(statusFont);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    // The size is scaled from the label's font because the system's fixed font brings a size of
    // its own. This font replaces the one centredLabel set, which is why bold is set again. Equal
    // digit widths keep the centred time from shifting as it counts.
    mono.setPointSizeF(sessionTime_->font().pointSizeF() * 1.3);
    sessionTime_->setFont(mono);

    flag_->setFixedSize(kFlagWidth, kFlagHeight);
    locationTitle_->setObjectName("locationTitle");
    latency_->setObjectName("cardLatency");
    disconnect_->setObjectName("disconnectButton");
    disconnect_->setStyleSheet(outlinedButtonStyle());
    disconnect_->setCursor(Qt::PointingHandCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(spacing::kExtraLarge, spacing::kLarge, spacing::kExtraLarge, spacing::kExtraLarge);
    layout->setSpacing(spacing::kMedium);

    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kSmall);
    header->addWidget(mini_);
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(settings_);
    header->addWidget(profile_);
    layout->addLayout(header);

    layout->addWidget(statusPill_, 0, Qt::AlignHCenter);
    layout->addWidget(connectButton_, 0, Qt::AlignHCenter);
    layout->addWidget(trafficBadge_, 0, Qt::AlignHCenter);
    layout->addWidget(statusText_);
    layout->addWidget(sessionTime_);

    auto* row = new QHBoxLayout(locationRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing::kSmall);
    row->addStretch();
    row->addWidget(flag_);
    row->addWidget(locationTitle_);
    row->addWidget(latency_);
    row->addStretch();
    // A Preferred width lets the layout squeeze the title when the row is tight, while the flag
    // keeps its fixed size. The stretches at both ends keep the group centred.
    locationTitle_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont bold = locationTitle_->font();
    bold.setBold(true);
    locationTitle_->setFont(bold);
    layout->addWidget(locationRow_);
    layout->addWidget(disconnect_, 0, Qt::AlignHCenter);
    layout->addStretch();
    // The stars cover the whole card and are in no layout, so they have to be the lowest child or
    // they would be painted over the other widgets.
    stars_->lower();

    connect(connectButton_, &QAbstractButton::clicked, this, &ConnectionCard::connectPressed);
    connect(disconnect_, &QPushButton::clicked, this, &ConnectionCard::disconnectPressed);
    connect(settings_, &QToolButton::clicked, this, &ConnectionCard::settingsPressed);
    connect(profile_, &QToolButton::clicked, this, &ConnectionCard::profilePressed);
    // Default inputs bring the children to a consistent state before the first real ones: no
    // location, so the row is hidden, and not connected, so Disconnect is hidden.
    setInputs({});
}

VisiblePhase ConnectionCard::phase() const {
    return visiblePhaseOf(inputs_.connected, inputs_.busy, inputs_.disconnecting);
}

void ConnectionCard::setInputs(const ConnectionCardInputs& inputs) {
    // phase() reads inputs_, so the old phase has to be taken before the assignment for the
    // comparison at the end to mean anything.
    const VisiblePhase before = this->phase();
    inputs_ = inputs;
    const VisiblePhase phase = this->phase();
    connectButton_->setPhase(phase, !inputs_.busy);
    sessionTime_->setVisible(phase == VisiblePhase::connected);
    sessionTime_->setText(formatSessionTime(inputs_.connectedSeconds));
    trafficBadge_->setVisible(inputs_.trafficPlan.hasTrafficInfo());
    locationRow_->setVisible(inputs_.selected.has_value());
    // Without a location the flag and latency keep their last values, which do not show because
    // the row is hidden.
    if (inputs_.selected) {
        flag_->setPainter(CountryFlagPainter(QString::fromStdString(inputs_.selected->code)));
        // A latency is shown only while connected and once measured: 42 gives "42 ms", in red if
        // the connection is unstable. Checking here also guards the dereference below.
        const bool latencyShown = inputs_.connected && inputs_.selected->latencyMs.has_value();
        latency_->setVisible(latencyShown);
        if (latencyShown)
            latency_->setValue(QString::number(*inputs_.selected->latencyMs) + QStringLiteral(" ms"),
                               inputs_.connectionUnstable ? homecolours::kRed : homecolours::kWhite);
    }
    // Visibility follows the connected flag, not the phase: with connected and busy both set, the
    // button stays in place but is disabled.
    disconnect_->setVisible(inputs_.connected);
    disconnect_->setEnabled(!inputs_.busy);
    retranslateNow();
    // The children repaint what changed in them; the gradient behind them changes only with the phase.
    // Repainting the card each second of the session clock would repaint everything on it.
    if (phase != before) update();
}

void ConnectionCard::setWide(bool wide) {
    // An unchanged width class returns early, so callers can repeat the call without causing a
    // repaint.
    if (wide == wide_) return;
    wide_ = wide;
    stars_->setCount(wide ? kWideStars : kNarrowStars);
    followOpacity();
    update();
}

void ConnectionCard::followOpacity() {
    // Narrow, the gradient fills the whole card: when something on it moves, nothing beneath the card
    // is painted again. Wide, its rounded corners show the page behind them.
    setAttribute(Qt::WA_OpaquePaintEvent, !wide_);
}

void ConnectionCard::setHeaderActions(bool settings, bool profile) {
    for (const auto& [button, enabled] : {std::pair{settings_, settings}, std::pair{profile_, profile}}) {
        button->setEnabled(enabled);
        button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
}

void ConnectionCard::retranslate(const AppLocalizations& texts) {
    const VisiblePhase phase = this->phase();
    statusPill_->setPhase(phase, texts);
    // With no location selected the quota counts as not exceeded.
    const bool exceeded = inputs_.selected && inputs_.selected->quotaLimitExceeded;
    trafficBadge_->setPlan(inputs_.trafficPlan, exceeded, texts);
    statusText_->setText(homeStatusText(phase, inputs_.selected.has_value(), texts));
    if (inputs_.selected) locationTitle_->setText(locationTitle(*inputs_.selected, texts));
    disconnect_->setText(pick(texts, {"Disconnect", "Отключить", "断开连接", "قطع الاتصال"}));
}

void ConnectionCard::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect buttonArea = connectButton_->geometry();
    // The dirty region is cut in two along the button's box, so no pixel is painted by both ways.
    // If none of it lies under the button, the picture is neither built nor checked.
    const QRegion copied = event->region() & buttonArea;
    paintGradient(painter, event->region() - buttonArea);
    if (copied.isEmpty()) return;
    const QPixmap& picture = background();
    // The picture starts at the button's top left, so a part is shifted by that: with the button
    // at (200, 100), a part at (210, 140) is read from (10, 40). background() has to run first,
    // since it may update backgroundArea_.
    for (const QRect& part : copied)
        drawInBands(painter, part.topLeft(), picture, QRectF(part.translated(-backgroundArea_.topLeft())));
}

// Joins a full-height strip without the sides and a full-width strip without top and bottom. For a
// wide 400 by 600 card they span x 28 to 371 and y 28 to 571, leaving out just the four 28 by 28
// corner squares. Narrow, both strips are the whole card.
QRegion ConnectionCard::squarePart() const {
    const int corner = wide_ ? kCornerRadius : 0;
    return QRegion(rect().adjusted(corner, 0, -corner, 0)) + QRegion(rect().adjusted(0, corner, 0, -corner));
}

void ConnectionCard::paintGradient(QPainter& painter, const QRegion& area) {
    if (area.isEmpty()) return;  // most frames: the button's area alone
    const homecolours::Gradient& colours = cardGradientOf(phase());
    // The gradient is anchored to the card's corners, not to the area being painted, so parts
    // painted at different times, and the kept picture, join without a seam.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, colours[0]);
    gradient.setColorAt(0.5, colours[1]);
    gradient.setColorAt(1, colours[2]);
    // Away from the rounded corners the card is the gradient from edge to edge: those parts (a star's
    // box, the mascot's) are filled as rectangles; only what lies in a corner is drawn as the rounded
    // card, clipped.
    const QRegion square = area & squarePart();
    for (const QRect& part : square) fillInBands(painter, part, gradient);
    const QRegion corners = area - square;
    if (corners.isEmpty()) return;
    const double radius = wide_ ? kCornerRadius : 0;
    // Hint, pen and brush are restored because the painter belongs to the caller.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    drawInBands(painter, corners, [&] { painter.drawRoundedRect(QRectF(rect()), radius, radius); });
    painter.restore();
}

const QPixmap& ConnectionCard::background() {
    const qreal ratio = devicePixelRatioF();
    const QRect area = connectButton_->geometry();
    // The picture is reused while the button's box, the pixel ratio, the phase and the width class
    // match those it was drawn for. setWide and setInputs therefore need not drop it: the next
    // paint notices the change.
    if (!background_.isNull() && backgroundArea_ == area && background_.devicePixelRatio() == ratio &&
        backgroundPhase_ == phase() && backgroundWide_ == wide_)
        return background_;
    // Sized in device pixels: a 248 by 248 box at ratio 1.5 gives 372 by 372. Setting the ratio
    // afterwards lets the painter below work in logical coordinates.
    background_ = QPixmap(area.size() * ratio);
    background_.setDevicePixelRatio(ratio);
    // The gradient's colours are opaque: away from the rounded corners the picture is too, and is then
    // kept without an alpha channel, so each frame copies it instead of blending it.
    const bool opaque = (QRegion(area) - squarePart()).isEmpty();
    // The middle colour is just an opaque base that the gradient covers completely. If the box
    // reaches into a rounded corner the base has to be transparent, so that the page shows through
    // there.
    background_.fill(opaque ? cardGradientOf(phase())[1] : QColor(Qt::transparent));
    backgroundArea_ = area;
    backgroundPhase_ = phase();
    backgroundWide_ = wide_;
    ++backgroundPictures_;
    QPainter painter(&background_);
    // paintGradient works in the card's coordinates; the shift puts the button's top left at the
    // picture's origin.
    painter.translate(-area.topLeft());
    paintGradient(painter, area);
    return background_;
}

void ConnectionCard::resizeEvent(QResizeEvent* event) {
    ScreenView::resizeEvent(event);
    // No layout sizes the stars, so they are fitted to the card here.
    stars_->setGeometry(rect());
}

}  // namespace zelvo
