/*
 * Builds and draws the boxes of the referral card: a notice with a link button, rows whose text
 * can be copied, and a field for entering a promo code. Each keeps the values of its last
 * present() in values_, and its click handlers read the action from there when they run, so a new
 * present() replaces an action without reconnecting anything. The promo field's onEdited is the
 * exception, fixed at construction. An empty action is skipped. Each box paints its own rounded
 * ground, and its child widgets draw on top of it.
 */
#include "app/billing/profile/referral_widgets.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QValidator>
#include <QVBoxLayout>

#include "app/billing/profile/profile_widgets.h"
#include "app/connection/home/ui/home_colours.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/plain_label.h"

namespace zelvo {
namespace {

constexpr int kBoxRadius = 12;
constexpr int kIconSize = 18;
constexpr int kCopySize = 32;
constexpr int kBusySize = 18;

// Gives the colour as #AARRGGBB, which Qt style sheets read, so a translucent colour keeps its
// alpha; opaque white becomes #ffffffff.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// Changes one role in a copy of the label's palette and leaves the others as they are. WindowText
// is the role a QLabel draws its text with.
void setTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Works from the widget's current font, so a second call with a factor other than 1 scales again.
// The font must be sized in points, as pointSizeF() is -1 for one sized in pixels.
void makeBold(QWidget* widget, double factor = 1.0) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(true);
    widget->setFont(font);
}

// Writes every letter as a capital, as it is typed or pasted.
class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    // QLineEdit takes over the text as changed here, so textChanged already carries the capitals.
    // The result is Acceptable for an empty text too, which matters for Enter: QLineEdit emits
    // returnPressed only for acceptable input.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

}  // namespace

// ---- TelegramLinkNotice ---------------------------------------------------------------------------------

TelegramLinkNotice::TelegramLinkNotice(QWidget* parent) : QWidget(parent) {
    setObjectName("profile_referral_telegram_notice");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    column->setSpacing(spacing::kSmall);
    title_ = plainLabel(this, "profile_referral_telegram_title");
    makeBold(title_);
    body_ = plainLabel(this, "profile_referral_telegram_body");
    setTextColour(body_, appColorScheme().onSurfaceVariant);
    button_ = profileButton(this, "profile_referral_link_telegram_button", true);
    column->addWidget(title_);
    column->addWidget(body_);
    column->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (values_.onLink) values_.onLink();
    });
}

void TelegramLinkNotice::present(TelegramLinkNoticeValues values) {
    // The argument is empty or unspecified after the move, so the lines below read from values_.
    values_ = std::move(values);
    title_->setText(values_.title);
    body_->setText(values_.body);
    button_->setText(values_.buttonLabel);
}

void TelegramLinkNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faded(kTelegramBlue, 0.5), 1));
    painter.setBrush(faded(kTelegramBlue, 0.12));
    // A pen 1 wide is centred on its path, so the path is moved in by half a pixel to keep the
    // whole border inside the widget. At a width of 100 it runs from 0.5 to 99.5 and the stroke
    // covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}

// ---- CopyableRow ----------------------------------------------------------------------------------------

CopyableRow::CopyableRow(const char* rowName, const char* copyName, QWidget* parent) : QWidget(parent) {
    setObjectName(rowName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kSmall, spacing::kSmall);
    row->setSpacing(spacing::kSmall);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    label_ = plainLabel(this, "copyable_label", false);
    setTextColour(label_, appColorScheme().onSurfaceVariant);
    text_ = new ClampedText(2, this);
    text_->setObjectName("copyable_text");
    makeBold(text_);
    texts->addWidget(label_);
    texts->addWidget(text_);
    copy_ = new QToolButton(this);
    copy_->setObjectName(copyName);
    copy_->setAutoRaise(true);
    copy_->setCursor(Qt::PointingHandCursor);
    copy_->setFixedSize(kCopySize, kCopySize);
    copy_->setIconSize(QSize(kIconSize, kIconSize));
    copy_->setIcon(QIcon(profileIconPixmap(ProfileIcon::copy, appColorScheme().primary, kIconSize, 2.0)));
    row->addLayout(texts, 1);
    row->addWidget(copy_, 0, Qt::AlignVCenter);
    // The tool button accepts the left clicks made on it, so they do not go on to
    // mouseReleaseEvent of the row and one click copies once.
    connect(copy_, &QToolButton::clicked, this, [this] {
        if (values_.onCopy) values_.onCopy();
    });
}

void CopyableRow::present(CopyableRowValues values) {
    values_ = std::move(values);
    const bool isReady = ready();
    label_->setText(values_.label);
    // The placeholder takes the text's place until the row is ready. The copy button is then
    // hidden, which also frees its width in the row for the texts.
    text_->setText(isReady ? values_.text : values_.placeholder);
    // A code or a link holds only Latin letters, digits and marks between them, so it reads left to
    // right within a right-to-left line as well, on the reading side like the label above it.
    text_->setTextDirection(layoutDirection());
    copy_->setVisible(isReady);
    copy_->setToolTip(values_.copyTooltip);
    // The button has an icon and no text, so a screen reader has nothing to read unless a name is
    // set.
    copy_->setAccessibleName(values_.copyTooltip);
    setCursor(isReady ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString CopyableRow::shownText() const { return text_->text(); }

// Makes the whole row a copy target besides its button. Labels ignore mouse events by default, so
// a click on one travels up to here. The position is checked because the widget that was pressed
// also gets the release when the pointer has left it; dragging out of the row thus cancels the
// copy.
void CopyableRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && values_.onCopy)
        values_.onCopy();
}

void CopyableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(appColorScheme().surfaceContainerHigh);
    // With no border to draw, the full rectangle is filled without the half-pixel inset the
    // outlined boxes use.
    painter.drawRoundedRect(QRectF(rect()), kBoxRadius, kBoxRadius);
}

PromoCodeRow::PromoCodeRow(QWidget* parent)
    : CopyableRow("profile_referral_code_copy_row", "profile_referral_code_copy_icon", parent) {}

InviteLinkRow::InviteLinkRow(QWidget* parent)
    : CopyableRow("profile_referral_link_copy_row", "profile_referral_copy_icon", parent) {}

// ---- PromoCodeEntry -------------------------------------------------------------------------------------

PromoCodeEntry::PromoCodeEntry(std::function<void(const QString&)> onEdited, QWidget* parent) : QWidget(parent) {
    setObjectName("profile_referral_promo_entry");
    const ColorScheme& scheme = appColorScheme();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    column->setSpacing(spacing::kSmall);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(spacing::kMedium);
    auto* icon = new QLabel(this);
    icon->setFixedSize(kIconSize + 4, kIconSize + 4);
    icon->setPixmap(profileIconPixmap(ProfileIcon::gift, scheme.primary, kIconSize + 4, devicePixelRatioF()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(this, "profile_referral_promo_title");
    makeBold(title_);
    description_ = plainLabel(this, "profile_referral_promo_description");
    setTextColour(description_, scheme.onSurfaceVariant);
    texts->addWidget(title_);
    texts->addWidget(description_);
    heading->addWidget(icon, 0, Qt::AlignTop);
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    auto* row = new QHBoxLayout;
    row->setSpacing(spacing::kSmall);
    field_ = new QLineEdit(this);
    field_->setObjectName("profile_referral_promo_code_field");
    field_->setMinimumHeight(40);
    // setValidator does not take ownership; the field as parent is what deletes the validator.
    field_->setValidator(new CapitalsValidator(field_));
    // The colours fill %1 to %5 in this order: ground, text, border, border with focus, text when
    // disabled.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                         " padding: 0 10px; } QLineEdit:focus { border-color: %4; }"
                                         " QLineEdit:disabled { color: %5; }")
                              .arg(css(scheme.surfaceContainerHighest), css(scheme.onSurface), css(scheme.outlineVariant),
                                   css(scheme.primary), css(scheme.outline)));
    apply_ = profileButton(this, "profile_referral_promo_apply_button", true);
    // The indicator sits in a layout of the button itself, so it appears centred where the label
    // was; present() clears the label while it is visible.
    auto* applyLayout = new QHBoxLayout(apply_);
    applyLayout->setContentsMargins(0, 0, 0, 0);
    busy_ = new BusyIndicator(kBusySize, apply_, scheme.onSurface);
    busy_->setObjectName("profile_referral_promo_busy");
    busy_->hide();
    applyLayout->addWidget(busy_, 0, Qt::AlignCenter);
    row->addWidget(field_, 1);
    row->addWidget(apply_, 0);
    column->addLayout(row);

    message_ = plainLabel(this, "profile_referral_promo_message");
    message_->hide();
    column->addWidget(message_);

    // onEdited is copied into the connection and serves for the widget's whole life. It is the way
    // the typed code gets out, since onApply takes no argument, and textChanged also reports
    // changes made by code.
    connect(field_, &QLineEdit::textChanged, this, [onEdited](const QString& text) {
        if (onEdited) onEdited(text);
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { apply(); });
    connect(apply_, &QPushButton::clicked, this, [this] { apply(); });
}

// Enter and the button both come here. The guard reads the applying flag of the last present();
// this class does not set it, so the owner has to present applying as true once a request starts.
// The field's content is not checked, so an empty code reaches onApply as well.
void PromoCodeEntry::apply() {
    if (values_.applying || !values_.onApply) return;
    values_.onApply();
}

void PromoCodeEntry::present(PromoCodeEntryValues values) {
    // The field's text is left alone here: what the user typed stays through applying and through
    // an error message.
    values_ = std::move(values);
    title_->setText(values_.title);
    description_->setText(values_.description);
    field_->setPlaceholderText(values_.hint);
    field_->setEnabled(!values_.applying);
    apply_->setEnabled(!values_.applying);
    // While applying the button keeps its width and shows the indicator instead of its label.
    apply_->setMinimumWidth(apply_->fontMetrics().horizontalAdvance(values_.buttonLabel) + 2 * spacing::kLarge + 2);
    apply_->setText(values_.applying ? QString() : values_.buttonLabel);
    // While applying the button has no text, so its accessible name tells of the work in progress
    // instead.
    apply_->setAccessibleName(values_.applying ? values_.busyLabel : values_.buttonLabel);
    busy_->setAccessibleName(values_.busyLabel);
    busy_->setVisible(values_.applying);
    message_->setText(values_.message);
    // A hidden label takes no room in the column, so the box shrinks when there is no message.
    message_->setVisible(!values_.message.isEmpty());
    setTextColour(message_, values_.messageIsError ? kDebitRed : kCreditGreen);
}

void PromoCodeEntry::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(appColorScheme().outlineVariant, 1));
    painter.setBrush(appColorScheme().surfaceContainer);
    // Inset by half a pixel for the 1 wide border, as in TelegramLinkNotice.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBoxRadius, kBoxRadius);
}

}  // namespace zelvo
