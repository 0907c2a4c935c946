/*
 * Builds and runs the card on which the user chooses what goes through the VPN, by region and by
 * app. The card has two folding sections, each a header with a body that eases open and shut. A
 * press changes no setting here: it calls the page state, mostly as a spawned task. The state's
 * observable values then lead back to refresh(), which sets texts, visibility and locks again from
 * the state. While connected, the controls that change routing are disabled, but the sections
 * still fold. The small widgets at the top paint themselves from the palette and the home colours.
 */
#include "app/connection/home/ui/apps_and_websites_card.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/connection/home/home_page_state.h"
#include "app/connection/home/routing_card_texts.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/routing/apps/ui/app_icon.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/button_styles.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/line_icons.h"
#include "engine/async/spawn.h"

namespace zelvo {
namespace {

constexpr int kCardRadius = 20;
constexpr int kSectionRadius = 16;
constexpr int kIconSquare = 36;
constexpr int kIconSquareRadius = 10;
constexpr int kChevronSize = 18;
constexpr int kSwitchWidth = 40;
constexpr int kSwitchHeight = 22;
constexpr int kOptionHeight = 40;
constexpr int kOptionRadius = 12;
constexpr int kAppIconSize = 36;
constexpr int kAppIconRadius = 10;
constexpr int kRemoveSize = 28;
constexpr int kLoadingBarHeight = 3;

// Plain text keeps Qt from reading markup into a string that happens to contain tags. The muted
// colour comes from a palette role instead of a fixed value, so it follows the palette. The parent
// owns the label.
QLabel* wrappedLabel(QWidget* parent, const char* name, bool muted = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (muted) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Takes the font by value, so the caller's own font stays as it was.
QFont boldOf(QFont font) {
    font.setBold(true);
    return font;
}

// A full-width action of a section: the app's outlined button, as tall as the mode options.
QPushButton* outlinedButton(QWidget* parent, const char* name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // A minimum and not a fixed height, so a larger font can still make the button grow.
    button->setMinimumHeight(kOptionHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(secondaryButtonStyle());
    return button;
}

}  // namespace

// paintGlyph must hold a function, because paintEvent() calls it without a check and an empty
// std::function throws.
GlyphSquare::GlyphSquare(int size, QColor tint, std::function<void(QPainter&, const QRectF&)> paintGlyph, QWidget* parent)
    : QWidget(parent), tint_(std::move(tint)), paintGlyph_(std::move(paintGlyph)) {
    setFixedSize(size, size);
}

void GlyphSquare::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(tint_, 0.16));
    painter.drawRoundedRect(QRectF(rect()), kIconSquareRadius, kIconSquareRadius);
    // The glyph takes 56 percent of the side and is centred. For the 36 pixel square that is
    // 20.16, with a margin of (36 - 20.16) / 2 = 7.92 on each side.
    const double glyph = width() * 0.56;
    // The painter arrives with no pen and with the faded tint as its brush, so the glyph function
    // has to set what it needs.
    paintGlyph_(painter, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph));
}

// ---- RoutingSectionCard ----

RoutingSectionCard::RoutingSectionCard(GlyphSquare* icon, QWidget* body, QWidget* parent)
    : QWidget(parent),
      header_(new QWidget(this)),
      title_(new QLabel(header_)),
      subtitle_(new ClampedText(2, header_)),
      body_(body),
      fade_(new QGraphicsOpacityEffect(body)),
      open_(new EasedValue(this, kResizeMs, QEasingCurve::OutCubic)),
      opacity_(new EasedValue(this, kFadeMs, QEasingCurve::Linear)),
      turn_(new EasedValue(this, kChevronMs, QEasingCurve::OutCubic)) {
    // Members are initialised in the order the class declares them, not in the order of the list
    // above. header_ must therefore be declared before title_ and subtitle_, which take it as
    // their parent.
    header_->setObjectName("sectionHeader");
    header_->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget, so its clicks are handled in eventFilter().
    header_->installEventFilter(this);
    title_->setObjectName("sectionTitle");
    title_->setFont(boldOf(title_->font()));
    title_->setTextFormat(Qt::PlainText);
    subtitle_->setObjectName("sectionSubtitle");
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    // Drawn by this section's event filter, turned by turn_.
    chevron_ = new QWidget(header_);
    chevron_->setFixedSize(kChevronSize, kChevronSize);
    chevron_->installEventFilter(this);

    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    headerRow->setSpacing(spacing::kMedium);
    // The section takes over both the icon and the body, which may arrive without a parent or with
    // another one. Neither may be null.
    icon->setParent(header_);
    headerRow->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    headerRow->addLayout(texts, 1);
    headerRow->addWidget(chevron_, 0, Qt::AlignVCenter);

    body_->setParent(this);
    // The body now owns the effect, and a widget holds one effect at a time. Setting another on
    // the body would delete this one and leave fade_ pointing at nothing.
    body_->setGraphicsEffect(fade_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    column->addWidget(body_);
    // Each eased value drives one thing: the body's height, its opacity or the chevron's angle.
    // The chevron callback ignores its argument because the paint code reads turn_ itself.
    open_->onStep([this](double v) { applyOpenness(v); });
    opacity_->onStep([this](double v) { fade_->setOpacity(v); });
    turn_->onStep([this](double) { chevron_->update(); });
    // Starts folded, set directly and without an animation: body hidden, height limit 0, fully
    // transparent.
    applyOpenness(0);
    fade_->setOpacity(0);
}

void RoutingSectionCard::setTitle(const QString& title) { title_->setText(title); }
void RoutingSectionCard::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }
QString RoutingSectionCard::subtitle() const { return subtitle_->text(); }

// refresh() calls this on every change of state, so an unchanged value must return early and leave
// a running animation alone.
void RoutingSectionCard::setExpanded(bool expanded) {
    if (expanded == expanded_) return;
    expanded_ = expanded;
    // Shown before the first step; the height limit left by the last applyOpenness() keeps it from
    // appearing at full size.
    if (expanded) body_->setVisible(true);
    // The three values run side by side, each with its own duration and curve.
    open_->setTarget(expanded ? 1 : 0);
    opacity_->setTarget(expanded ? 1 : 0);
    turn_->setTarget(expanded ? 1 : 0);
}

// Turns an openness from 0 (shut) to 1 (open) into a height limit. With a size hint of 200 pixels,
// 0.25 allows 50.
void RoutingSectionCard::applyOpenness(double value) {
    if (value <= 0) {
        // Hidden and not merely flat, so the layout skips the body and its controls cannot take
        // the keyboard focus.
        body_->setVisible(false);
        body_->setMaximumHeight(0);
        return;
    }
    body_->setVisible(true);
    // Once open, the limit is lifted altogether. A limit fixed at the present size hint would cut
    // off app rows added later or text that wraps onto more lines.
    body_->setMaximumHeight(value >= 1 ? QWIDGETSIZE_MAX : int(body_->sizeHint().height() * value));
}

bool RoutingSectionCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Counts as a click only if the left button is released inside the header, so dragging
        // away cancels it. The section does not fold itself; it emits the request and waits for
        // setExpanded().
        if (mouse->button() == Qt::LeftButton && header_->rect().contains(mouse->position().toPoint())) emit toggleRequested();
        return true;
    }
    // Consumed so that the press does not travel on to the widgets behind the header.
    if (watched == header_ && event->type() == QEvent::MouseButtonPress) return true;
    if (watched == chevron_ && event->type() == QEvent::Paint) {
        QPainter painter(chevron_);
        painter.setRenderHint(QPainter::Antialiasing);
        // The origin moves to the centre first, so the rotation turns the chevron in place. The
        // points below are given around that origin.
        painter.translate(chevron_->width() / 2.0, chevron_->height() / 2.0);
        // 0 leaves the chevron pointing down, 0.5 turns it by 90 degrees and 1 by 180, so it
        // points up when open.
        painter.rotate(180.0 * turn_->value());
        painter.setPen(QPen(palette().color(QPalette::PlaceholderText), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF{{-5, -2.5}, {0, 2.5}, {5, -2.5}});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void RoutingSectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Midlight));
    // Drawn half a pixel inside the edge, because a one pixel pen is centred on its path and would
    // otherwise lose its outer half.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kSectionRadius, kSectionRadius);
}

// ---- SwitchControl ----

SwitchControl::SwitchControl(QWidget* parent) : QAbstractButton(parent) {
    // Clicking cannot flip it in this state; the card makes it checkable when it first fills in
    // the setting.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSwitchWidth, kSwitchHeight);
}

QSize SwitchControl::sizeHint() const { return {kSwitchWidth, kSwitchHeight}; }

void SwitchControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it dims track and knob alike.
    if (!isEnabled()) painter.setOpacity(0.45);
    const bool on = isChecked();
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? homecolours::kGreen : palette().color(QPalette::Mid));
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // On means the end of the reading direction: right in a left-to-right layout, left in a
    // right-to-left one. On with rtl gives false, so the knob sits on the left.
    const bool knobAtEnd = on != rtl;
    // Three pixels stay free around the knob. With a height of 22 its diameter is 16, and its left
    // edge is at 3, or at 40 - 3 - 16 = 21 on the right.
    const double d = height() - 6;
    painter.setBrush(homecolours::kWhite);
    painter.drawEllipse(QRectF(knobAtEnd ? width() - 3 - d : 3, 3, d, d));
}

// ---- AppBypassModeOption ----

AppBypassModeOption::AppBypassModeOption(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Takes spare width but keeps its height; with equal stretch in the row the two options share
    // the space.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Selection is a flag of its own, apart from the button's checked state. A click does not set it,
// so the option lights up only when the card has read the new mode from the state.
void AppBypassModeOption::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

QSize AppBypassModeOption::sizeHint() const {
    // Measured in bold even when not selected. Otherwise the wanted width would change with the
    // selection and the layout would shift.
    return {QFontMetrics(boldOf(font())).horizontalAdvance(text()) + 2 * spacing::kMedium, kOptionHeight};
}

void AppBypassModeOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    // Inset by half of the thicker 1.5 pen and used for the thin pen too, so the box stays in
    // place when the selection changes.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(selected_ ? faded(homecolours::kAmber, 0.16) : palette().color(QPalette::Base));
    painter.setPen(selected_ ? QPen(homecolours::kAmber, 1.5) : QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(box, kOptionRadius, kOptionRadius);
    QFont f = font();
    f.setBold(selected_);
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect textBox = rect().adjusted(spacing::kSmall, 0, -spacing::kSmall, 0);
    // The text is shortened with the same font that draws it, since bold is wider and a regular
    // measure would let it run over.
    painter.drawText(textBox, Qt::AlignCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, textBox.width()));
}

// ---- SelectedAppRow ----

SelectedAppRow::SelectedAppRow(const QString& name, const QString& detail, std::optional<QByteArray> iconBytes,
                               std::optional<IconFuture> iconLoad, bool removable, QWidget* parent)
    : QWidget(parent), name_(new ClampedText(2, this)), detail_(new ClampedText(2, this)), remove_(new QToolButton(this)) {
    setObjectName("selectedApp");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, spacing::kSmall / 2, 0, spacing::kSmall / 2);
    row->setSpacing(spacing::kMedium);
    // An empty detail is passed on as no value, and its label is hidden further down, so the row
    // does not keep an empty second line.
    auto* icon = new AppIcon(name.toStdString(), detail.isEmpty() ? std::nullopt : std::optional<std::string>(detail.toStdString()),
                             std::move(iconBytes), std::move(iconLoad), kAppIconSize, kAppIconRadius, this);
    icon->setObjectName("appIcon");
    name_->setObjectName("appName");
    name_->setFont(boldOf(name_->font()));
    name_->setText(name);
    detail_->setObjectName("appDetail");
    detail_->setForegroundRole(QPalette::PlaceholderText);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    remove_->setObjectName("removeApp");
    remove_->setAutoRaise(true);
    remove_->setFixedSize(kRemoveSize, kRemoveSize);
    // Dimmed when the row may not remove.
    remove_->setIcon(lineIcon(LineIcon::close, faded(palette().color(QPalette::WindowText), removable ? 1.0 : 0.35), 18));
    remove_->setEnabled(removable);
    // The row does not know its app's id; it only passes the click on, and the card's connection
    // supplies the id.
    connect(remove_, &QToolButton::clicked, this, &SelectedAppRow::removeRequested);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(remove_, 0, Qt::AlignVCenter);
}

// Read back from the label, so it returns the text last set there.
QString SelectedAppRow::name() const { return name_->text(); }
QString SelectedAppRow::detail() const { return detail_->text(); }

// ---- AppsAndWebsitesCard ----

AppsAndWebsitesCard::AppsAndWebsitesCard(HomePageState& state, QWidget* parent) : ScreenView(parent), state_(state) {
    // The card keeps a reference to the state and uses it in its callbacks and painting, so the
    // state must outlive it.
    setObjectName("appsAndWebsitesCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    column->setSpacing(spacing::kMedium);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kMedium);
    header->addWidget(new GlyphSquare(kIconSquare, homecolours::kBlue,
                                      [](QPainter& p, const QRectF& box) { paintAppCategoryGlyph(p, AppCategoryGlyph::browser, box, homecolours::kBlue); },
                                      this),
                      0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    title_ = wrappedLabel(this, "cardTitle");
    title_->setFont(boldOf(title_->font()));
    subtitle_ = wrappedLabel(this, "cardSubtitle", true);
    headerTexts->addWidget(title_);
    headerTexts->addWidget(subtitle_);
    header->addLayout(headerTexts, 1);
    column->addLayout(header);

    // "Open directly".
    auto* directBody = new QWidget(this);
    auto* directColumn = new QVBoxLayout(directBody);
    directColumn->setContentsMargins(spacing::kMedium, 0, spacing::kMedium, spacing::kMedium);
    directColumn->setSpacing(spacing::kMedium);
    regionsPanel_ = new QWidget(directBody);
    regionsPanel_->setObjectName("directRegionsPanel");
    auto* panelColumn = new QVBoxLayout(regionsPanel_);
    panelColumn->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    panelColumn->setSpacing(spacing::kSmall);
    regionsTitle_ = wrappedLabel(regionsPanel_, "regionsTitle");
    regionsTitle_->setFont(boldOf(regionsTitle_->font()));
    regionsSummary_ = wrappedLabel(regionsPanel_, "regionsSummary", true);
    regionsSummary_->setProperty("languageNeutral", true);  // country codes in Latin letters
    regions_ = new RegionChipsRow(regionsPanel_);
    panelColumn->addWidget(regionsTitle_);
    panelColumn->addWidget(regionsSummary_);
    panelColumn->addWidget(regions_);
    // The panel's background and border are painted in this card's event filter.
    regionsPanel_->installEventFilter(this);
    configure_ = outlinedButton(directBody, "configure");
    directColumn->addWidget(regionsPanel_);
    directColumn->addWidget(configure_);
    // The glyph square is made without a parent; the section adopts it together with the body.
    direct_ = new RoutingSectionCard(
        new GlyphSquare(kIconSquare, homecolours::kAmber,
                        [](QPainter& p, const QRectF& box) { paintAppCategoryGlyph(p, AppCategoryGlyph::maps, box, homecolours::kAmber); }),
        directBody, this);
    direct_->setObjectName("directSection");
    column->addWidget(direct_);

    // "VPN by app".
    auto* appBody = new QWidget(this);
    auto* appColumn = new QVBoxLayout(appBody);
    appColumn->setContentsMargins(spacing::kMedium, 0, spacing::kMedium, spacing::kMedium);
    appColumn->setSpacing(spacing::kMedium);
    switchRow_ = new QWidget(appBody);
    switchRow_->setObjectName("perAppRoutingRow");
    switchRow_->setCursor(Qt::PointingHandCursor);
    auto* switchLayout = new QHBoxLayout(switchRow_);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(spacing::kMedium);
    auto* switchTexts = new QVBoxLayout;
    switchTexts->setSpacing(2);
    switchTitle_ = wrappedLabel(switchRow_, "perAppTitle");
    switchTitle_->setFont(boldOf(switchTitle_->font()));
    switchSubtitle_ = wrappedLabel(switchRow_, "perAppSubtitle", true);
    switchTexts->addWidget(switchTitle_);
    switchTexts->addWidget(switchSubtitle_);
    switch_ = new SwitchControl(switchRow_);
    switch_->setObjectName("perAppSwitch");
    switchLayout->addLayout(switchTexts, 1);
    switchLayout->addWidget(switch_, 0, Qt::AlignVCenter);
    // Makes the entire row a target for the switch, not just the small control.
    switchRow_->installEventFilter(this);
    modeSelector_ = new QWidget(appBody);
    modeSelector_->setObjectName("modeSelector");
    auto* options = new QHBoxLayout(modeSelector_);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(spacing::kSmall);
    bypassOption_ = new AppBypassModeOption(modeSelector_);
    bypassOption_->setObjectName("bypassSelected");
    vpnOnlyOption_ = new AppBypassModeOption(modeSelector_);
    vpnOnlyOption_->setObjectName("vpnOnlySelected");
    options->addWidget(bypassOption_, 1);
    options->addWidget(vpnOnlyOption_, 1);
    hint_ = wrappedLabel(appBody, "appHint", true);
    hint_->setMargin(spacing::kSmall);
    rowsBox_ = new QWidget(appBody);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(spacing::kSmall / 2);
    loading_ = new QProgressBar(appBody);
    loading_->setObjectName("appsLoading");
    // An empty range turns the bar into a busy indicator that shows activity without a percentage.
    loading_->setRange(0, 0);
    loading_->setTextVisible(false);
    loading_->setFixedHeight(kLoadingBarHeight);
    chooseApps_ = outlinedButton(appBody, "chooseApps");
    appColumn->addWidget(switchRow_);
    appColumn->addWidget(modeSelector_);
    appColumn->addWidget(hint_);
    appColumn->addWidget(rowsBox_);
    appColumn->addWidget(loading_);
    appColumn->addWidget(chooseApps_);
    apps_ = new RoutingSectionCard(
        new GlyphSquare(kIconSquare, homecolours::kViolet,
                        [](QPainter& p, const QRectF& box) { paintAppCategoryGlyph(p, AppCategoryGlyph::generic, box, homecolours::kViolet); }),
        appBody, this);
    apps_->setObjectName("appSection");
    column->addWidget(apps_);

    // Presses.
    connect(direct_, &RoutingSectionCard::toggleRequested, this, [this] { state_.toggleDirectSection(); });
    connect(apps_, &RoutingSectionCard::toggleRequested, this, [this] { state_.toggleAppSection(); });
    connect(regions_, &RegionChipsRow::toggled, this,
            [this](const std::string& code) { spawn(state_.toggleDirectRegion(code), "HomePage.toggleDirectRegion"); });
    connect(configure_, &QPushButton::clicked, this, [this] { spawn(state_.editExceptions(), "HomePage.editExceptions"); });
    // The wanted value comes from the stored mode, not from isChecked(), which a checkable button
    // has already flipped when clicked is emitted. If the mode is disabled, true is sent,
    // otherwise false.
    connect(switch_, &QAbstractButton::clicked, this, [this] {
        spawn(state_.setPerAppRoutingEnabled(state_.routing().appBypassMode == AppBypassMode::disabled), "HomePage.perAppRouting");
    });
    connect(bypassOption_, &QAbstractButton::clicked, this,
            [this] { spawn(state_.setAppBypassMode(AppBypassMode::bypassSelected), "HomePage.appBypassMode"); });
    connect(vpnOnlyOption_, &QAbstractButton::clicked, this,
            [this] { spawn(state_.setAppBypassMode(AppBypassMode::vpnOnlySelected), "HomePage.appBypassMode"); });
    connect(chooseApps_, &QPushButton::clicked, this, [this] { spawn(state_.chooseApps(), "HomePage.chooseApps"); });

    // Generic, so that one callback fits four sources with different value types. The value is
    // ignored because refresh() reads all it needs from the state.
    const auto changed = [this](const auto&) { refresh(); };
    subscriptions_.push_back(state_.routingSettings().subscribe(changed));
    subscriptions_.push_back(state_.routingSections().subscribe(changed));
    subscriptions_.push_back(state_.installedApps().subscribe(changed));
    // The connection matters here because being connected locks the controls.
    subscriptions_.push_back(state_.connection().subscribe(changed));
    // Comes last, since filling in the texts uses all the widgets created above.
    retranslateNow();
}

void AppsAndWebsitesCard::retranslate(const AppLocalizations& texts) {
    title_->setText(routing_texts::cardTitle(texts));
    subtitle_->setText(routing_texts::cardSubtitle(texts));
    direct_->setTitle(routing_texts::openDirectly(texts));
    regionsTitle_->setText(routing_texts::openDirectly(texts));
    apps_->setTitle(routing_texts::vpnByApp(texts));
    switchTitle_->setText(routing_texts::perAppRouting(texts));
    bypassOption_->setText(routing_texts::everythingExceptSelected(texts));
    vpnOnlyOption_->setText(routing_texts::onlySelected(texts));
    chooseApps_->setText(routing_texts::chooseApps(texts));
    // The remaining texts depend on the language and on the settings, so refresh() writes them.
    refresh();
}

void AppsAndWebsitesCard::refresh() {
    // A pointer, because a reference could not be bound inside the try block and still be used
    // after it.
    const AppLocalizations* texts = nullptr;
    try {
        texts = &AppLocalizations::of(this);
    } catch (const std::exception&) {
        return;  // not under the frame yet
    }
    const HomeRoutingSettings& r = state_.routing();
    const bool connected = state_.connected();
    const bool perApp = r.appBypassMode != AppBypassMode::disabled;

    direct_->setSubtitle(state_.directRoutingSummary());
    direct_->setExpanded(state_.routingSections().value().directSectionExpanded);
    QStringList codes;
    // Codes are shown in capitals: "de" and "fr" become "Direct: DE · FR" in English.
    for (const std::string& code : r.bypassCountries) codes << QString::fromStdString(code).toUpper();
    regionsSummary_->setText(codes.isEmpty() ? routing_texts::chooseRegion(*texts)
                                             : routing_texts::directPrefix(*texts) + codes.join(" · "));
    // The border depends on whether a region is chosen and is painted by hand, so the panel has to
    // be told to repaint.
    regionsPanel_->update();
    regions_->setSelectedCountries(r.bypassCountries);
    regions_->setEnabled(!connected);
    configure_->setEnabled(!connected);
    configure_->setText(connected ? routing_texts::changesAfterDisconnecting(*texts) : routing_texts::configure(*texts));

    apps_->setSubtitle(state_.appRoutingSummary());
    apps_->setExpanded(state_.routingSections().value().appSectionExpanded);
    // Must come before setChecked(), which does nothing on a button that is not checkable, as the
    // constructor left it.
    switch_->setCheckable(true);
    switch_->setChecked(perApp);
    switch_->setEnabled(!connected);
    switchRow_->setEnabled(!connected);
    switchSubtitle_->setText(perApp ? routing_texts::perAppOn(*texts) : routing_texts::perAppOff(*texts));
    // With the mode off the selector disappears, but the rows of chosen apps remain, without a
    // working remove button.
    modeSelector_->setVisible(perApp);
    modeSelector_->setEnabled(!connected);
    bypassOption_->setSelected(r.appBypassMode == AppBypassMode::bypassSelected);
    vpnOnlyOption_->setSelected(r.appBypassMode == AppBypassMode::vpnOnlySelected);
    // The hint fills the place of the rows, so it shows only while no app is selected.
    hint_->setVisible(r.selectedAppIds.empty());
    hint_->setText(state_.appRoutingHint());
    loading_->setVisible(state_.appsLoading());
    // Choosing apps needs both: per-app routing switched on and no connection.
    chooseApps_->setEnabled(!connected && perApp);
    rebuildRows();
}

// Replaces all rows, but only if the ids, the number of known apps or the right to remove have
// changed. Without this check every connection update would recreate the rows and ask for their
// icons again.
void AppsAndWebsitesCard::rebuildRows() {
    const std::vector<std::string>& ids = state_.routing().selectedAppIds;
    const bool removable = !state_.connected() && state_.routing().appBypassMode != AppBypassMode::disabled;
    // The number of known apps is part of the check because rows built before the app list arrived
    // show bare ids and need their names once it grows.
    const std::size_t known = state_.knownApps().size();
    if (rowsBuilt_ && ids == rowIds_ && known == rowKnownApps_ && removable == rowsRemovable_) return;
    rowsBuilt_ = true;
    rowIds_ = ids;
    rowKnownApps_ = known;
    rowsRemovable_ = removable;
    // Later: a row's own remove button may be what led here.
    for (SelectedAppRow* row : rows_) {
        // deleteLater() leaves the old row alive until control returns to the event loop. It is
        // taken out of the layout and hidden right away, so it cannot show beside the new rows.
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    for (const std::string& id : ids) {
        // Null when a selected id is not among the known apps. The row then shows the id as both
        // name and detail, and can still be removed.
        const InstalledApp* app = state_.knownApp(id);
        const QString qid = QString::fromStdString(id);
        QString name = app ? QString::fromStdString(app->name) : qid;
        QString detail = qid;
        // The app's own detail replaces the id only if it differs from the name, so the row never
        // shows the same app text twice on that account.
        if (app && app->detail && *app->detail != app->name) detail = QString::fromStdString(*app->detail);
        std::optional<QByteArray> bytes;
        std::optional<IconFuture> load;
        if (app) {
            // Empty bytes count as no icon.
            if (app->iconBytes && !app->iconBytes->isEmpty()) bytes = app->iconBytes;
            load = state_.appIconFuture(*app);
        }
        // Owned by rowsBox_; the pointer in rows_ only serves the next rebuild.
        auto* row = new SelectedAppRow(name, detail, bytes, load, removable, rowsBox_);
        row->setObjectName(QString::fromStdString("selectedApp:" + id));
        // The id is captured by value, because the list it comes from can change while the row is
        // on screen.
        connect(row, &SelectedAppRow::removeRequested, this,
                [this, id] { spawn(state_.removeSelectedApp(id), "HomePage.removeSelectedApp"); });
        rowsLayout_->addWidget(row);
        rows_.push_back(row);
    }
}

bool AppsAndWebsitesCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == regionsPanel_ && event->type() == QEvent::Paint) {
        // Its border turns amber while a region is chosen.
        QPainter painter(regionsPanel_);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool highlighted = !state_.routing().bypassCountries.empty();
        painter.setPen(highlighted ? QPen(homecolours::kAmber, 1.5) : QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(QRectF(regionsPanel_->rect()).adjusted(0.75, 0.75, -0.75, -0.75), kSectionRadius, kSectionRadius);
        // Not consumed: the panel goes on with its own paint handling, and the title, codes and
        // chips are drawn on top.
        return false;
    }
    if (watched == switchRow_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The enabled check is needed because an event filter sees mouse events before a disabled
        // widget discards them. A valid click is handed to the switch, so both ways lead through
        // the same handler.
        if (mouse->button() == Qt::LeftButton && switchRow_->isEnabled() && switchRow_->rect().contains(mouse->position().toPoint()))
            switch_->click();
        return true;
    }
    // Stops the press here, so that it does not reach the section behind the row.
    if (watched == switchRow_ && event->type() == QEvent::MouseButtonPress) return true;
    return ScreenView::eventFilter(watched, event);
}

void AppsAndWebsitesCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Base));
    // No inset is needed as in the sections, because there is no pen whose outer half could be cut
    // off.
    painter.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
}

}  // namespace zelvo
