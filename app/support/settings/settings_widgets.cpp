/*
 * Builds and paints the widgets of the settings screen: a switch, a titled card, a row with an
 * icon and an optional control, a language drop-down, and an overlay that shows a report's
 * progress. The widgets hold only what they display: texts, selection and progress are pushed in
 * through the setters and the two present methods, and user choices leave through a callback or a
 * signal. Cards, picker and overlay card write the scheme's colours into style sheets once, at
 * construction, while the switch and the overlay's backdrop look the scheme up on each paint.
 * Progress goes through the same clamping for the bar and for the percent text, so neither can
 * leave the 0 to 100 percent range.
 */
#include "app/support/settings/settings_widgets.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/button_styles.h"
#include "app/shell/ui/painters/bird_painter.h"
#include "app/shell/ui/painters/painter_view.h"
#include "app/shell/ui/plain_label.h"

namespace zelvo {
namespace {

constexpr int kCardRadius = 16;
constexpr int kIconSize = 20;
constexpr int kSwitchWidth = 44;
constexpr int kSwitchHeight = 24;
// An upper bound, not a fixed width: the card shrinks with a narrower screen.
constexpr int kOverlayCardWidth = 340;
constexpr int kBadgeSize = 88;
constexpr int kBirdSize = 60;
constexpr double kBackdropOpacity = 0.92;

// Writes the colour as #AARRGGBB, which Qt style sheets read alpha first, so a translucent scheme
// colour keeps its transparency.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// The pixmap is taken from the icon once, here, and the label keeps that picture. The fixed size
// makes icons in cards and rows take the same column width.
QLabel* iconLabel(QWidget* parent, const QIcon& icon) {
    auto* label = new QLabel(parent);
    label->setObjectName("icon");
    label->setFixedSize(kIconSize, kIconSize);
    label->setPixmap(icon.pixmap(kIconSize, kIconSize));
    return label;
}

}  // namespace

// Rounds to the nearest whole percent: 0.456 gives "46%", and 1.7 is clamped and gives "100%". NaN
// is caught first because std::clamp would let it through, its comparisons all being false, and
// lround has no defined result for it.
QString reportPercentText(double progress) {
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return QString::number(static_cast<int>(std::lround(clamped * 100))) + QStringLiteral("%");
}

// ---- SettingsSwitch ---------------------------------------------------------------------------------------

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    // Being checkable is what makes QAbstractButton flip the state on a click or the space key;
    // the class itself only paints that state.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kSwitchWidth, kSwitchHeight);
}

QSize SettingsSwitch::sizeHint() const { return {kSwitchWidth, kSwitchHeight}; }

void SettingsSwitch::paintEvent(QPaintEvent*) {
    const ColorScheme& scheme = appColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 1 leaves room for the outline: a pen 1.5 wide reaches 0.75 beyond the track's
    // edge and would otherwise be cut off by the widget's border.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool on = isChecked();
    QColor trackColour = on ? scheme.primary : scheme.surfaceContainerHighest;
    QColor knobColour = on ? scheme.onPrimary : scheme.outline;
    // Fades the disabled switch by replacing the alpha of both colours; the knob stays stronger
    // than the track so that its position can still be read.
    if (!isEnabled()) {
        trackColour.setAlphaF(0.4);
        knobColour.setAlphaF(0.6);
    }
    p.setPen(on ? Qt::NoPen : QPen(scheme.outline, 1.5));
    p.setBrush(trackColour);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps a gap of 3 on each side. At 44 by 24 the track is 42 by 22 and starts at 1,
    // so the knob is 16 wide and its left edge is at 43 - 3 - 16 = 24 on the right side, or at 4
    // on the left.
    const double knob = track.height() - 6;
    // The knob sits at the end side when on; the end is the left in a right-to-left layout.
    const bool atRight = on != (layoutDirection() == Qt::RightToLeft);
    const double x = atRight ? track.right() - 3 - knob : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(knobColour);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    // The half-pixel inset puts the 1 pixel focus line on whole pixels, just inside the widget's
    // edge. It is drawn last, over the track's outline.
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(scheme.primary, 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0, height() / 2.0);
    }
}

// ---- SettingsSectionCard -----------------------------------------------------------------------------------

SettingsSectionCard::SettingsSectionCard(const QIcon& icon, QWidget* parent) : QFrame(parent) {
    const ColorScheme& scheme = appColorScheme();
    setObjectName("settingsCard");
    // Styled by a property, so that the card keeps its look under any object name.
    setProperty("settingsCard", true);
    // The QLabel rules also reach labels nested deeper in the card, so a SettingsRow placed in the
    // body takes its text colours from here, its label named "subtitle" included. Each arg call
    // fills the lowest placeholder left, so the calls must stay in the order of the numbers.
    setStyleSheet(QStringLiteral("QFrame[settingsCard=\"true\"] { background: %1; border-radius: %2px; } QLabel { color: %3; }"
                                 " QLabel#subtitle { color: %4; }")
                      .arg(css(scheme.surfaceContainer))
                      .arg(kCardRadius)
                      .arg(css(scheme.onSurface), css(scheme.onSurfaceVariant)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    layout->setSpacing(spacing::kSmall);
    auto* head = new QHBoxLayout;
    head->setSpacing(spacing::kSmall);
    head->addWidget(iconLabel(this, icon), 0, Qt::AlignVCenter);
    title_ = plainLabel(this, "title");
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    head->addWidget(title_, 1);
    layout->addLayout(head);
    subtitle_ = plainLabel(this, "subtitle");
    layout->addWidget(subtitle_);
    // Left empty here: the card's content goes into this layout, below the title and subtitle.
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, spacing::kSmall, 0, 0);
    body_->setSpacing(spacing::kMedium);
    layout->addLayout(body_);
}

void SettingsSectionCard::setTitle(const QString& title) { title_->setText(title); }
void SettingsSectionCard::setSubtitle(const QString& subtitle) { subtitle_->setText(subtitle); }

// ---- SettingsRow ----------------------------------------------------------------------------------------------

SettingsRow::SettingsRow(const QIcon& icon, QWidget* trailing, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, spacing::kSmall, 0, spacing::kSmall);
    layout->setSpacing(spacing::kMedium);
    layout->addWidget(iconLabel(this, icon), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(this, "rowTitle");
    QFont medium = title_->font();
    medium.setWeight(QFont::DemiBold);
    title_->setFont(medium);
    // The object name matters: the card's style sheet picks out the muted colour by it.
    subtitle_ = plainLabel(this, "subtitle");
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The texts take all the spare width, which pushes the trailing widget to the end of the row.
    layout->addLayout(texts, 1);
    // Adding it to the layout makes the row its parent, so the row deletes it. A null trailing
    // widget gives a row with texts only.
    if (trailing) layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

void SettingsRow::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

// ---- LanguagePicker ---------------------------------------------------------------------------------------------

LanguagePicker::LanguagePicker(std::function<void(const std::string&)> onSelected, QWidget* parent)
    : QToolButton(parent), onSelected_(std::move(onSelected)) {
    const ColorScheme& scheme = appColorScheme();
    setObjectName("settings_language");
    // A press opens the menu at once; the button has no click action of its own.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(34);
    setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 17px;"
                                 " padding: 0 14px; } QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(css(scheme.surfaceContainerHighest), css(scheme.onSurface), css(scheme.outlineVariant)));
    auto* list = new QMenu(this);
    list->setObjectName("settings_language_menu");
    // The app's dark menu; its rounded corners show what is behind them.
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->setStyleSheet(menuStyle());
    setMenu(list);
    // Reports the code stored in the chosen action's data, where "" is a valid code. The button's
    // label doesn't change here: it changes when present is called with the new selection. An
    // empty callback is allowed and makes a choice report nothing.
    connect(list, &QMenu::triggered, this, [this](QAction* action) {
        if (onSelected_) onSelected_(action->data().toString().toStdString());
    });
}

// Shows the options and marks the selected one. The label is the text of the entry with that code,
// else the text of the entry whose code is empty. With the options "" (System) and "en" (English),
// the code "de" shows System, yet no menu entry is ticked, since the ticks compare codes exactly.
// The members are set first because rebuildMenu reads them.
void LanguagePicker::present(const std::string& selectedCode, Options options, const QString& tooltip) {
    selected_ = selectedCode;
    options_ = std::move(options);
    setToolTip(tooltip);
    QString label;
    for (const auto& [code, text] : options_)
        if (code == selected_) label = text;
    if (label.isEmpty())
        for (const auto& [code, text] : options_)
            if (code.empty()) label = text;
    // The drop-down mark follows the label on its reading side.
    label_ = label;
    setText(label + QStringLiteral("  ▾"));
    rebuildMenu();
}

// Brings the menu in line with options_, entry by entry. With 5 actions and 3 options, the actions
// at 3 and 4 go and the first three are rewritten; with 3 actions and 5 options, two are added.
void LanguagePicker::rebuildMenu() {
    // The actions are updated in place: a choice redraws the picker while its action is still being
    // triggered, so an action is never deleted at once.
    QMenu* list = menu();
    // A copy of the list, so its indexes and size stay valid while actions are removed from and
    // added to the menu below.
    const QList<QAction*> actions = list->actions();
    for (qsizetype i = static_cast<qsizetype>(options_.size()); i < actions.size(); ++i) {
        list->removeAction(actions[i]);
        // removeAction only detaches the action; it would otherwise live on as long as its parent.
        actions[i]->deleteLater();
    }
    for (size_t i = 0; i < options_.size(); ++i) {
        const auto& [code, text] = options_[i];
        QAction* action = static_cast<qsizetype>(i) < actions.size() ? actions[static_cast<qsizetype>(i)] : list->addAction(text);
        action->setText(text);
        action->setCheckable(true);
        // Setting the tick from code emits toggled but not triggered, so a rebuild never calls
        // onSelected_.
        action->setChecked(code == selected_);
        action->setData(QString::fromStdString(code));
    }
}

// ---- ReportProgressOverlay ----------------------------------------------------------------------------------------

ReportProgressOverlay::ReportProgressOverlay(QWidget* parent) : QWidget(parent) {
    const ColorScheme& scheme = appColorScheme();
    setObjectName("settings_report_overlay");
    // Mouse events the overlay leaves unhandled stop here instead of passing on to the parent
    // screen.
    setAttribute(Qt::WA_NoMousePropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    outer->addStretch(1);
    auto* card = new QFrame(this);
    card->setObjectName("reportCard");
    card->setMaximumWidth(kOverlayCardWidth);
    card->setStyleSheet(QStringLiteral("QFrame#reportCard { background: %1; border-radius: 20px; } QLabel { color: %2; }"
                                       " QLabel#report_text { color: %3; }")
                            .arg(css(scheme.surfaceContainerHigh), css(scheme.onSurface), css(scheme.onSurfaceVariant)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge);
    column->setSpacing(spacing::kMedium);

    auto* badge = new QFrame(card);
    badge->setObjectName("reportBadge");
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    // Half the badge's size as the radius turns the square frame into a circle.
    badge->setStyleSheet(QStringLiteral("QFrame#reportBadge { background: %1; border-radius: %2px; }")
                             .arg(css(scheme.surfaceContainerHighest))
                             .arg(kBadgeSize / 2));
    auto* bird = new PainterView<BirdPainter>(BirdPainter(BirdVisualState::connecting, 0.25), badge);
    bird->setObjectName("reportBird");
    // The badge has no layout, so the bird is centred by hand: (88 - 60) / 2 = 14 from the left
    // and the top.
    bird->setGeometry((kBadgeSize - kBirdSize) / 2, (kBadgeSize - kBirdSize) / 2, kBirdSize, kBirdSize);
    column->addWidget(badge, 0, Qt::AlignHCenter);

    title_ = plainLabel(card, "report_title");
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignHCenter);
    column->addWidget(title_);
    text_ = plainLabel(card, "report_text");
    text_->setAlignment(Qt::AlignHCenter);
    column->addWidget(text_);
    stage_ = plainLabel(card, "report_stage");
    stage_->setAlignment(Qt::AlignHCenter);
    column->addWidget(stage_);
    bar_ = new QProgressBar(card);
    bar_->setObjectName("report_progress");
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                       " QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(css(scheme.surfaceContainerHighest), css(scheme.primary)));
    column->addWidget(bar_);
    percent_ = plainLabel(card, "report_percent", false);
    percent_->setAlignment(Qt::AlignHCenter);
    percent_->setProperty("languageNeutral", true);
    column->addWidget(percent_);
    cancel_ = new QPushButton(card);
    cancel_->setObjectName("report_cancel");
    cancel_->setMinimumHeight(40);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                          " padding: 0 16px; }")
                               .arg(css(scheme.surfaceContainerHighest), css(scheme.onSurface), css(scheme.outlineVariant)));
    // Only passes the request on; the overlay neither hides itself nor changes its texts on a
    // cancel.
    connect(cancel_, &QPushButton::clicked, this, &ReportProgressOverlay::cancelRequested);
    column->addWidget(cancel_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The stretch of 100 against 1 on either side gives the card nearly the whole width until it
    // meets its maximum; beyond that the side stretches share the rest and keep it centred.
    row->addWidget(card, 100);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // The overlay sits in no layout of its parent, so it takes the parent's size now and follows
    // it through the event filter. The parent must therefore not be null. It starts hidden, and
    // showing it is up to the caller.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void ReportProgressOverlay::setTexts(const QString& title, const QString& text, const QString& cancel) {
    title_->setText(title);
    text_->setText(text);
    cancel_->setText(cancel);
}

// Shows a progress value and its stage. Zero, a negative value and NaN all give the moving busy
// bar with "0%" beneath it; any other value is shown in steps of a thousandth, so 0.4567 sets the
// bar to 457 and the text to "46%".
void ReportProgressOverlay::present(double progress, const QString& stage) {
    const double clamped = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    stage_->setText(stage);
    if (clamped <= 0.0) {
        bar_->setRange(0, 0);  // indeterminate
    } else {
        // Also takes the bar out of the busy state that an earlier zero may have left it in.
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(std::lround(clamped * 1000)));
    }
    percent_->setText(reportPercentText(clamped));
}

// Keeps the overlay covering its parent. The event is only observed: the base class returns false,
// so the parent still handles its own resize.
bool ReportProgressOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Fills the whole overlay with the surface colour, letting 8 percent of the screen beneath show
// through. The card is a child widget and is painted on top of it.
void ReportProgressOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor backdrop = appColorScheme().surface;
    backdrop.setAlphaF(kBackdropOpacity);
    p.fillRect(rect(), backdrop);
}

}  // namespace zelvo
