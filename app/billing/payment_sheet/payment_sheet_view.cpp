/*
 * Draws the payment sheet and shows it as a modal panel. PaymentSheet owns the state object;
 * clicks call the state, the state reports a change, and onStateChanged either refreshes the step
 * on show or has showStep build another one and cross-fade to it. Each built step leaves a
 * refreshStep_ function behind, which rewrites the parts that can change without a rebuild.
 * StepStage and StepScrollArea carry the height of the current step up to the sheet, so the panel
 * grows and shrinks with its content. When the state asks to close, the closed signal becomes the
 * outcome that showPaymentSheetWith returns.
 */
#include "app/billing/payment_sheet/payment_sheet_view.h"

#include <QClipboard>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "app/billing/money/money.h"
#include "app/billing/payment_sheet/payment_sheet_texts.h"
#include "app/billing/plans/plan_names.h"
#include "app/billing/plans/plan_offer.h"
#include "app/connection/home/ui/wrap_layout.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/button_styles.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/sheet_parts.h"
#include "engine/async/spawn.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

// A store's price ("1 000,00 ₽") read left to right inside Arabic text, its groups in their order.
QString leftToRight(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

// The space between the rows of a step, and between the two buttons of the error step.
constexpr int kGap = 12;
constexpr int kTileIcon = 48;
constexpr int kRadius = 14;
// The height of the large buttons and the least height of the amount field.
// SideBySideCard::heightForWidth adds this constant instead of measuring its button, so a button
// of another height there would make the card's height wrong.
constexpr int kPrimaryHeight = 48;
constexpr int kTopUpButtonWidth = 170;

// HexArgb puts the alpha first, "#AARRGGBB", which is the order Qt style sheets read: opaque red
// becomes "#ffff0000". The web's order, with alpha last, would give other colours.
QString css(const QColor& colour) { return colour.name(QColor::HexArgb); }

// The symbols of the sheet, drawn on the line icons' 24-unit grid.
enum class Symbol { card, wallet, crypto, star, telegram, chevron, pending, check, error, info, lock };

// The switch only lays down strokes in grid coordinates; colour, size and mirroring are applied by
// paintLineIconPixmap. A new symbol needs an enum value and a case here, since there is no default
// and an unhandled value draws nothing.
QPixmap symbolPixmap(Symbol symbol, const QColor& colour, int size, bool mirrored) {
    return paintLineIconPixmap(
        [symbol](QPainter& p) {
            switch (symbol) {
            case Symbol::card:
                p.drawRoundedRect(QRectF(3, 6, 18, 12), 2, 2);
                p.drawLine(QPointF(3, 10), QPointF(21, 10));
                p.drawLine(QPointF(6, 14.5), QPointF(10, 14.5));
                break;
            case Symbol::wallet:
                p.drawRoundedRect(QRectF(3, 6, 18, 13), 2, 2);
                p.drawLine(QPointF(5, 6), QPointF(16, 3.5));
                p.drawRoundedRect(QRectF(14, 10.5, 7, 4), 1.5, 1.5);
                break;
            case Symbol::crypto:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawLine(QPointF(10, 7), QPointF(10, 17));
                // Qt counts arc angles in sixteenths of a degree, anticlockwise from three
                // o'clock. Starting at -90 and spanning 180 gives the right half of the ellipse.
                p.drawArc(QRectF(8, 7, 7, 5), -90 * 16, 180 * 16);
                p.drawArc(QRectF(8, 12, 8, 5), -90 * 16, 180 * 16);
                p.drawLine(QPointF(10, 7), QPointF(11.5, 7));
                p.drawLine(QPointF(10, 17), QPointF(12, 17));
                break;
            case Symbol::star: {
                QPainterPath star;
                // Ten corners, 36 degrees apart, take turns between the outer radius 9 and the
                // inner 4.2, starting straight up. Corner 0 lies at (12, 3.6) and corner 1 at
                // about (9.5, 9.2). The sine is subtracted because y grows downwards on the
                // painter.
                for (int i = 0; i < 10; ++i) {
                    const double r = i % 2 ? 4.2 : 9.0;
                    const double a = M_PI / 2 + i * M_PI / 5;
                    const QPointF point(12 + r * std::cos(a), 12.6 - r * std::sin(a));
                    if (i) {
                        star.lineTo(point);
                    } else {
                        star.moveTo(point);
                    }
                }
                star.closeSubpath();
                p.drawPath(star);
                break;
            }
            case Symbol::telegram: {
                QPainterPath plane;
                plane.moveTo(3, 11);
                plane.lineTo(21, 4);
                plane.lineTo(17, 20);
                plane.lineTo(11, 14);
                plane.closeSubpath();
                p.drawPath(plane);
                p.drawLine(QPointF(11, 14), QPointF(21, 4));
                break;
            }
            case Symbol::chevron:
                p.drawLine(QPointF(9, 6), QPointF(15, 12));
                p.drawLine(QPointF(15, 12), QPointF(9, 18));
                break;
            case Symbol::pending:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawLine(QPointF(12, 7), QPointF(12, 12));
                p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
                break;
            case Symbol::check:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawLine(QPointF(8, 12.5), QPointF(11, 15.5));
                p.drawLine(QPointF(11, 15.5), QPointF(16.5, 9));
                break;
            case Symbol::error:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawLine(QPointF(9, 9), QPointF(15, 15));
                p.drawLine(QPointF(15, 9), QPointF(9, 15));
                break;
            case Symbol::info:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
                p.drawPoint(QPointF(12, 7.8));
                break;
            case Symbol::lock:
                p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
                // The upper half of an ellipse whose box is 8 to 16 across and 4 to 16 down, so
                // its ends lie at height 10. The two short lines below carry them down to the
                // body, which starts at 11.
                p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
                p.drawLine(QPointF(8, 10), QPointF(8, 11));
                p.drawLine(QPointF(16, 10), QPointF(16, 11));
                p.drawLine(QPointF(12, 15), QPointF(12, 17));
                break;
            }
        },
        colour, size, 2.0, mirrored);
}

// The drawing is mirrored by the parent's reading direction at the time of the call and then stays
// a fixed picture. A later change of direction needs a new label, which PaymentSheet::retranslate
// gets by building the step anew.
QLabel* symbolLabel(Symbol symbol, const QColor& colour, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbol, colour, size, parent && parent->layoutDirection() == Qt::RightToLeft));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A label for text that may come from data. Plain text mode shows markup characters as they are
// instead of interpreting them, and word wrap makes the label's height depend on its width, which
// the step's height calculation relies on.
QLabel* textLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// A title that may be a Latin name ("Telegram Stars") stays at the reading start of an Arabic tile.
void alignToReadingStart(QLabel* label, const QWidget* within) {
    // AlignAbsolute keeps Qt from swapping left and right in a right-to-left widget. Without it
    // the AlignRight chosen here for Arabic would be turned back to the left. Without a widget to
    // ask, the text goes to the left.
    const bool rtl = within && within->layoutDirection() == Qt::RightToLeft;
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
}

// The look shared by the amount, currency and price chips. The colours are written into the text
// when it is made, so a chip keeps them until it is given a new style sheet.
QString chipStyle() {
    const auto& s = appColorScheme();
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                          " padding: 6px 12px; }"
                          "QPushButton:checked { background: %4; color: %5; border-color: %6; }")
        .arg(css(s.surfaceContainerHigh), css(s.onSurface), css(s.outlineVariant), css(s.primaryContainer),
             css(s.onPrimaryContainer), css(s.primary));
}

// The caller sets the text and the click handler. The name may be empty, as in SideBySideCard,
// whose subclasses name the button afterwards.
QPushButton* primaryButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedHeight(kPrimaryHeight);
    button->setStyleSheet(primaryButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton* secondaryButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFixedHeight(kPrimaryHeight);
    button->setStyleSheet(secondaryButtonStyle());
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A bordered notice in place of a method that is not on offer.
QWidget* notice(const QString& name, const QString& text, QWidget* parent) {
    const auto& s = appColorScheme();
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    // The border is tied to the box by its object name, because QLabel derives from QFrame and a
    // plain QFrame rule would frame the icon and the text as well. The name is put into the
    // selector, so it has to be a simple identifier.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: %3px; background: transparent; }"
                                      "QLabel { color: %4; border: none; }")
                           .arg(name, css(s.outlineVariant), QString::number(kRadius), css(s.onSurfaceVariant)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(spacing::kLarge, spacing::kMedium, spacing::kLarge, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    row->addWidget(symbolLabel(Symbol::info, s.onSurfaceVariant, 20, box));
    row->addWidget(textLabel(text, box), 1);
    return box;
}

// Opens the link of the link card; when nothing on this machine opens it (no web browser), the link
// goes to the clipboard and a notice on the sheet's window says so and shows it, for the user to
// paste into a browser. A refused link still fails to the caller. The link is never logged.
QCoro::Task<> openLinkOrOfferIt(QPointer<QWidget> host, QCoro::Task<bool> opening, QString link) {
    // The host is held by a QPointer because the sheet may be destroyed while the link is being
    // opened. It has to be tested after this await, not before. The link is taken by value, so it
    // stays in the coroutine for as long as it runs.
    const bool opened = co_await std::move(opening);
    if (opened || !host) co_return;
    Log::warning("PaymentSheet", "⚠️ Nothing opened the payment link (no web browser): it is offered to copy");
    // A platform may have no clipboard, so the pointer is tested before it is used.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(link);
    const QString text = pick(currentAppLocalizations(),
                              {"No web browser opened the payment link. It is copied: paste it into a browser.",
                               "Браузер не открыл ссылку на оплату. Ссылка скопирована: вставьте её в браузер.",
                               "没有浏览器打开付款链接。链接已复制，请粘贴到浏览器中。",
                               "لم يفتح أي متصفح رابط الدفع. تم نسخ الرابط: الصقه في متصفح."});
    // The link reads left to right in every language.
    SnackBar::showOn(host->window(), text + QChar('\n') + QChar(0x2066) + link + QChar(0x2069));
}

// Gives back two things: the empty view as the result and its column through the pointer. The view
// owns the column, so the caller only adds to it. The key becomes the object name by which the
// step's view can be found.
QWidget* stepColumn(const char* key, QWidget* parent, QVBoxLayout** column) {
    auto* view = new QWidget(parent);
    view->setObjectName(key);
    *column = new QVBoxLayout(view);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(kGap);
    return view;
}

// Has to be called from the widget's own paintEvent, since it opens a painter on it. The half-unit
// inset keeps a border one unit wide inside the widget: in a card 200 wide the line's centre runs
// from 0.5 to 199.5, so the stroke covers 0 to 1 and 199 to 200.
void paintCard(QWidget* widget, const QColor& fill, const QColor& border) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

// "Open secure payment" and the link's host; the whole card is the button.
class PaymentLinkCard : public QPushButton {
public:
    // The button's own text stays empty; the icon, the title and the host are child widgets in a
    // layout. That is why sizeHint and paintEvent are overridden below.
    PaymentLinkCard(const QString& title, const QString& host, QWidget* parent) : QPushButton(parent) {
        setObjectName("payment_link_card");
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        const auto& s = appColorScheme();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(spacing::kLarge, spacing::kMedium, spacing::kLarge, spacing::kMedium);
        row->setSpacing(spacing::kMedium);
        row->addWidget(symbolLabel(Symbol::card, s.onPrimaryContainer, 24, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLabel = textLabel(title, this, 1.0, true);
        titleLabel->setWordWrap(false);
        // The texts cover much of the card. Letting mouse events through them hands the press to
        // the button, so a click on the words counts as a click on the card.
        titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        host_ = new ClampedText(2, this);
        host_->setText(host);
        host_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A host name reads left to right, also on a card in an Arabic interface.
        host_->setTextDirection(Qt::LeftToRight);
        // Both texts lie on the primary container colour, so they take the colour meant for it
        // instead of the window's text colour.
        QPalette onCard = palette();
        onCard.setColor(QPalette::WindowText, s.onPrimaryContainer);
        titleLabel->setPalette(onCard);
        host_->setPalette(onCard);
        texts->addWidget(titleLabel);
        texts->addWidget(host_);
        row->addLayout(texts, 1);
        row->addWidget(symbolLabel(Symbol::chevron, s.onPrimaryContainer, 20, this));
        setMinimumHeight(64);
    }
    QString host() const { return host_->text(); }
    // QPushButton would measure its own text and icon, which are empty here, and come out too
    // small for the children.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Replaces the push button's painting altogether. The card therefore looks the same when
    // hovered, pressed or focused.
    void paintEvent(QPaintEvent*) override {
        const auto& s = appColorScheme();
        paintCard(this, s.primaryContainer, s.primary);
    }

private:
    ClampedText* host_;
};

// The App Store section's explanation card: a lock in a square, the title and the text, then the
// rows and chips the section puts under them.
class AppStoreInfoCard : public QWidget {
public:
    // Builds only the fixed head of the card. buildAppStoreSection then adds the rows through
    // column().
    AppStoreInfoCard(const AppLocalizations& texts, QWidget* parent) : QWidget(parent) {
        setObjectName("payment_ios_iap_info");
        const auto& s = appColorScheme();
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
        column_->setSpacing(spacing::kMedium);
        auto* head = new QHBoxLayout;
        head->setSpacing(spacing::kMedium);
        auto* square = new QLabel(this);
        square->setFixedSize(40, 40);
        square->setAlignment(Qt::AlignCenter);
        // The lock is symmetrical, so it is not mirrored for any reading direction.
        square->setPixmap(symbolPixmap(Symbol::lock, s.onPrimaryContainer, 22, false));
        square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }").arg(css(s.primaryContainer)));
        head->addWidget(square, 0, Qt::AlignTop);
        auto* heading = new QVBoxLayout;
        heading->setSpacing(4);
        auto* title = textLabel(pick(texts, {"Secure App Store checkout", "Безопасная оплата в App Store", "通过 App Store 安全结账",
                                             "دفع آمن عبر App Store"}),
                                this, 1.0, true);
        title->setObjectName("payment_ios_iap_title");
        auto* body = textLabel(
            pick(texts, {"In App Store builds, purchases and balance top-ups are completed through the App Store. Your Zelvo "
                         "balance can also be used for subscriptions when enough funds are available.",
                         "В версиях из App Store покупки и пополнение баланса проходят через App Store. Подписку также "
                         "можно оплатить с баланса Зелво, если на нем достаточно средств.",
                         "在 App Store 版本中，购买和余额充值通过 App Store 完成。余额充足时，也可以使用 Zelvo 余额支付订阅。",
                         "في إصدارات App Store تتم عمليات الشراء وشحن الرصيد عبر App Store. ويمكن أيضا استخدام رصيد Zelvo "
                         "للاشتراكات عند توفر رصيد كاف."}),
            this);
        QPalette muted = body->palette();
        muted.setColor(QPalette::WindowText, s.onSurfaceVariant);
        body->setPalette(muted);
        heading->addWidget(title);
        heading->addWidget(body);
        head->addLayout(heading, 1);
        column_->addLayout(head);
    }
    // What is added here appears under the heading in the order of the calls. The layout stays the
    // card's.
    QVBoxLayout* column() const { return column_; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& s = appColorScheme();
        paintCard(this, s.surfaceContainerHigh, s.outlineVariant);
    }

private:
    QVBoxLayout* column_;
};

// A label in a column 92 wide, a gap of 10, then its value.
QWidget* summaryRow(const QString& name, const QString& label, const QString& value, QWidget* parent) {
    // The row's name tells the rows apart; the two labels inside have the same names in every row
    // and are to be looked up within their row.
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* labelText = textLabel(label, row);
    labelText->setObjectName("summary_label");
    // A fixed label width lines the values up over several rows: each begins 92 + 10 = 102 from
    // the row's reading start. A longer label wraps instead of pushing its value away.
    labelText->setFixedWidth(92);
    QPalette muted = labelText->palette();
    muted.setColor(QPalette::WindowText, appColorScheme().onSurfaceVariant);
    labelText->setPalette(muted);
    auto* valueText = textLabel(value, row, 1.0, true);
    valueText->setObjectName("summary_value");
    // A value may begin with a Latin name or a figure: it still starts where the label's line starts.
    alignToReadingStart(labelText, parent);
    alignToReadingStart(valueText, parent);
    line->addWidget(labelText, 0, Qt::AlignTop);
    line->addWidget(valueText, 1, Qt::AlignTop);
    return row;
}

}  // namespace

// ---- PaymentMethodTile -------------------------------------------------------------------------------

PaymentMethodTile::PaymentMethodTile(Icon icon, QWidget* parent) : QWidget(parent) {
    // StrongFocus lets the tile take the focus by Tab as well as by a click, which keyPressEvent
    // needs in order to receive keys.
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const auto& s = appColorScheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    const Symbol symbol = icon == Icon::card      ? Symbol::card
                          : icon == Icon::wallet  ? Symbol::wallet
                          : icon == Icon::crypto  ? Symbol::crypto
                          : icon == Icon::star    ? Symbol::star
                                                  : Symbol::telegram;
    // The star and the plane both stand for Telegram, so they share its blue square. The other
    // three take the theme's container colours.
    const bool telegram = icon == Icon::star || icon == Icon::telegram;
    auto* square = new QLabel(this);
    square->setFixedSize(kTileIcon, kTileIcon);
    square->setAlignment(Qt::AlignCenter);
    // The symbols in the square keep their form in a right-to-left layout, whereas the chevron at
    // the end of the row goes through symbolLabel and is mirrored there.
    square->setPixmap(symbolPixmap(symbol, telegram ? kOnTelegramBlue : s.onPrimaryContainer, 24, false));
    square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                              .arg(css(telegram ? kTelegramBlue : s.primaryContainer)));
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = textLabel({}, this, 1.0, true);
    // The direction is taken from the parent given to the constructor. A tile built without one
    // starts its title at the left.
    alignToReadingStart(title_, parent);
    subtitle_ = new ClampedText(2, this);
    QPalette muted = subtitle_->palette();
    muted.setColor(QPalette::WindowText, s.onSurfaceVariant);
    subtitle_->setPalette(muted);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    row->addWidget(symbolLabel(Symbol::chevron, s.onSurfaceVariant, 20, this));
}

void PaymentMethodTile::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

QString PaymentMethodTile::title() const { return title_->text(); }
QString PaymentMethodTile::subtitle() const { return subtitle_->text(); }

// The press is the tile's: it never reaches the sheet behind it.
void PaymentMethodTile::mousePressEvent(QMouseEvent* event) { event->accept(); }

// The accepted press makes Qt send the release here even if the pointer has left the tile. The
// test of the position lets the user call the choice off by moving away before letting go.
void PaymentMethodTile::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint())) emit clicked();
}

// Return and Enter are two keys in Qt, the second being the one on the keypad. Any other key goes
// to QWidget, which ignores it so that it can reach the parent, for instance Tab for moving the
// focus.
void PaymentMethodTile::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PaymentMethodTile::paintEvent(QPaintEvent*) {
    const auto& s = appColorScheme();
    // The border is the only sign of the focus. QWidget's standard focus handlers ask for a
    // repaint, so it follows the focus without further code.
    paintCard(this, s.surfaceContainerHigh, hasFocus() ? s.primary : s.outlineVariant);
}

// ---- SideBySideCard ----------------------------------------------------------------------------------

SideBySideCard::SideBySideCard(const QString& objectName, int buttonWidth, QWidget* parent)
    : QWidget(parent), buttonWidth_(buttonWidth) {
    setObjectName(objectName);
    const auto& s = appColorScheme();
    // The icon and the texts sit in a widget of their own, so the outer box holds just two items,
    // this widget and the button. Turning the box's direction is then enough to change between
    // stacked and side by side.
    texts_ = new QWidget(this);
    auto* row = new QHBoxLayout(texts_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing::kMedium);
    auto* square = new QLabel(texts_);
    square->setFixedSize(kTileIcon, kTileIcon);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(symbolPixmap(Symbol::telegram, kOnTelegramBlue, 24, false));
    square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }").arg(css(kTelegramBlue)));
    row->addWidget(square, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = textLabel({}, texts_, 1.0, true);
    alignToReadingStart(title_, parent);
    text_ = new ClampedText(6, texts_);
    QPalette muted = text_->palette();
    muted.setColor(QPalette::WindowText, s.onSurfaceVariant);
    text_->setPalette(muted);
    column->addWidget(title_);
    column->addWidget(text_);
    row->addLayout(column, 1);
    // The button has no name yet; the subclasses set one that fits what it does. For a set width,
    // the narrower padding below is made by replacing a piece of primaryButtonStyle(), so that
    // text has to match the style word for word.
    button_ = primaryButton({}, this);
    // A button of a set width keeps its text inside with a narrow padding.
    if (buttonWidth_ > 0) button_->setStyleSheet(primaryButtonStyle().replace("padding: 0 16px", "padding: 0 6px"));
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    layout_->setSpacing(spacing::kMedium);
    layout_->addWidget(texts_, 1);
    layout_->addWidget(button_);
    // The card begins in the arrangement for width 0; resizeEvent corrects it once the real width
    // is known.
    arrange(0);
}

void SideBySideCard::setTexts(const QString& title, const QString& text, const QString& button) {
    title_->setText(title);
    text_->setText(text);
    button_->setText(button);
}

// Sets everything that depends on the arrangement, and sideBySide_ with it, so that resizeEvent
// can tell when the threshold is crossed. Its rules must stay in step with heightForWidth, which
// works out the same arrangement without applying it.
void SideBySideCard::arrange(int width) {
    sideBySide_ = width >= kWideFrom;
    layout_->setDirection(sideBySide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (sideBySide_ && buttonWidth_ > 0) {
        button_->setFixedWidth(buttonWidth_);
    } else {
        // setFixedWidth sets both the minimum and the maximum, so both have to be released.
        // Otherwise a card that becomes narrow again would keep the button at its set width
        // instead of letting it fill the row.
        button_->setMinimumWidth(0);
        button_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // An empty alignment lets the stacked button fill the width. Side by side it is centred
    // against the texts.
    layout_->setAlignment(button_, sideBySide_ ? Qt::AlignVCenter : Qt::Alignment());
}

// Works out the height without touching the layout. For texts 60 high, with m for
// spacing::kMedium, side by side gives max(60, 48) + 2m = 60 + 2m, and stacked gives 60 + m + 48 +
// 2m = 108 + 3m. Side by side the texts also lose the button's width and one gap, so they may wrap
// into more lines.
int SideBySideCard::heightForWidth(int width) const {
    const bool wide = width >= kWideFrom;
    const int inner = width - 2 * spacing::kMedium;
    const int buttonWidth = wide ? (buttonWidth_ > 0 ? buttonWidth_ : button_->sizeHint().width()) : 0;
    const int textWidth = wide ? inner - buttonWidth - spacing::kMedium : inner;
    const int textsHeight = texts_->layout()->hasHeightForWidth() ? texts_->layout()->totalHeightForWidth(textWidth)
                                                                  : texts_->sizeHint().height();
    const int body = wide ? std::max(textsHeight, kPrimaryHeight) : textsHeight + spacing::kMedium + kPrimaryHeight;
    return body + 2 * spacing::kMedium;
}

void SideBySideCard::resizeEvent(QResizeEvent* event) {
    // The arrangement comes first and the height second. Setting the height causes another resize
    // event, but that one finds both limits already at the wanted value and does not set them
    // again, so it ends there.
    const bool wide = width() >= kWideFrom;
    if (wide != sideBySide_) arrange(width());
    // Exactly as tall as its texts need at this width: no gaps between them when stacked.
    const int wanted = heightForWidth(width());
    if (wanted != minimumHeight() || wanted != maximumHeight()) setFixedHeight(wanted);
    QWidget::resizeEvent(event);
}

void SideBySideCard::paintEvent(QPaintEvent*) {
    const auto& s = appColorScheme();
    paintCard(this, s.surfaceContainerHigh, s.outlineVariant);
}

// The button takes its natural width when side by side, as the set width is 0. With no callback to
// call, the button stays visible but disabled.
TelegramStarsLinkPrompt::TelegramStarsLinkPrompt(std::function<void()> onLinkTelegram, const AppLocalizations& texts,
                                                 QWidget* parent)
    : SideBySideCard("payment_method_telegram_stars_locked", 0, parent) {
    button()->setObjectName("telegram_stars_link_prompt_button");
    setTexts("Telegram Stars",
             pick(texts, {"Telegram must be linked", "Нужно привязать Telegram", "需要绑定 Telegram", "يجب ربط Telegram"}),
             pick(texts, {"Open account security", "Открыть безопасность аккаунта", "打开账号安全", "فتح أمان الحساب"}));
    // The callback has to be tested before the next line moves it into the click handler.
    button()->setEnabled(static_cast<bool>(onLinkTelegram));
    if (onLinkTelegram) connect(button(), &QPushButton::clicked, this, [link = std::move(onLinkTelegram)] { link(); });
}

TelegramTopUpCard::TelegramTopUpCard(bool telegramLinked, std::function<void()> openTopUp,
                                     std::function<void()> onLinkTelegram, const AppLocalizations& texts, QWidget* parent)
    : SideBySideCard("payment_ios_telegram_topup_card", kTopUpButtonWidth, parent) {
    const QString title = pick(texts, {"Top up in Telegram", "Пополнение в Telegram", "在 Telegram 充值", "شحن الرصيد في Telegram"});
    const QString text = pick(
        texts, {"Other top-up methods are available in Telegram. The bot will open balance top-up with Telegram Stars, "
                "crypto, and other options.",
                "Пополнить другими способами можно в Telegram. Бот сразу откроет пополнение баланса: доступны Telegram "
                "Stars, крипта и другие варианты.",
                "其他充值方式可在 Telegram 使用。机器人会直接打开余额充值，可选择 Telegram Stars、加密货币和其他方式。",
                "تتوفر طرق الشحن الأخرى في Telegram. سيفتح البوت شحن الرصيد مباشرة مع Telegram Stars والعملات الرقمية "
                "وخيارات أخرى."});
    // The same card serves two purposes: with Telegram linked the button opens the top-up,
    // otherwise it leads to linking first. The button's name differs as well, so the two can be
    // told apart from outside.
    if (telegramLinked) {
        button()->setObjectName("payment_ios_telegram_topup_button");
        setTexts(title, text, pick(texts, {"Open Telegram top-up", "Открыть пополнение", "打开 Telegram 充值", "فتح الشحن في Telegram"}));
        if (openTopUp) connect(button(), &QPushButton::clicked, this, [open = std::move(openTopUp)] { open(); });
    } else {
        button()->setObjectName("payment_ios_telegram_link_button");
        setTexts(title, text, pick(texts, {"Link Telegram", "Привязать Telegram", "绑定 Telegram", "ربط Telegram"}));
        button()->setEnabled(static_cast<bool>(onLinkTelegram));
        if (onLinkTelegram) connect(button(), &QPushButton::clicked, this, [link = std::move(onLinkTelegram)] { link(); });
    }
}

// ---- CurrencyChipGrid --------------------------------------------------------------------------------

CurrencyChipGrid::CurrencyChipGrid(QWidget* parent) : QWidget(parent) {
    // Without this flag the parent's layout would go by sizeHint alone and never ask
    // heightForWidth, and the rows gained by a narrow width would get no room.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Meant to be called at each refresh. The buttons are made anew only when the list of codes
// differs from the one drawn; with the same list the same buttons stay and just their checked
// marks and handlers are renewed.
void CurrencyChipGrid::setChips(const std::vector<std::string>& codes, const std::string& chosen,
                                std::function<void(std::string)> choose) {
    std::vector<std::string> drawn;
    for (auto* chip : chips_) drawn.push_back(chip->text().toStdString());
    // The order counts too: the same codes in another order are drawn again. Keeping the buttons
    // for an equal list matters because a refresh may come from a click on one of them, and
    // deletion here is immediate.
    if (drawn != codes) {
        qDeleteAll(chips_);
        chips_.clear();
        for (const auto& code : codes) {
            auto* chip = new QPushButton(QString::fromStdString(code), this);
            chip->setObjectName(QString::fromStdString("payment_currency_" + code));
            chip->setCheckable(true);
            chip->setStyleSheet(chipStyle());
            chip->setCursor(Qt::PointingHandCursor);
            chip->setProperty("languageNeutral", true);  // a currency code reads the same in every language
            chip->show();  // the grid may already be on screen
            chips_.push_back(chip);
        }
        arrange(width());
        updateGeometry();
    }
    for (auto* chip : chips_) {
        // The earlier handler has to go first, or one click would run the old and the new
        // callback. The checked mark is then set from the chosen code, which also overrides what
        // the click itself toggled on the checkable button.
        chip->disconnect(this);
        chip->setChecked(chip->text().toStdString() == chosen);
        connect(chip, &QPushButton::clicked, this, [chip, choose] {
            if (choose) choose(chip->text().toStdString());
        });
    }
}

// The first chip stands for all: they share one style and hold one line of text. Without chips the
// height is 0.
int CurrencyChipGrid::chipHeight() const { return chips_.isEmpty() ? 0 : chips_.front()->sizeHint().height(); }

// Places the chips by hand, since the grid has no layout. With a gap of 8, a width of 300 and two
// columns, each chip is 150 - 4 = 146 wide and the columns start at 0 and 154. Right to left, the
// first column moves to 300 - 0 - 146 = 154, so the reading order begins on the right.
void CurrencyChipGrid::arrange(int width) {
    columns_ = width >= kTwoColumnsFrom ? 2 : 1;
    const int chipWidth = columns_ == 2 ? width / 2 - spacing::kSmall / 2 : width;
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < chips_.size(); ++i) {
        const int column = i % columns_;
        int x = column * (chipWidth + spacing::kSmall);
        if (mirrored) x = width - x - chipWidth;
        chips_[i]->setGeometry(x, (i / columns_) * (chipHeight() + spacing::kSmall), chipWidth, chipHeight());
    }
}

int CurrencyChipGrid::heightForWidth(int width) const {
    const int columns = width >= kTwoColumnsFrom ? 2 : 1;
    // Division rounding up: five chips in two columns give (5 + 1) / 2 = 3 rows with two gaps
    // between them. No chips give 0 rows, which is caught below so that no negative gap is
    // counted.
    const int rows = (static_cast<int>(chips_.size()) + columns - 1) / columns;
    return rows ? rows * chipHeight() + (rows - 1) * spacing::kSmall : 0;
}

QSize CurrencyChipGrid::sizeHint() const {
    // Unbounded, chips are 140 wide, two to a row.
    constexpr int kUnboundedChip = 140;
    return {2 * kUnboundedChip + spacing::kSmall, heightForWidth(2 * kUnboundedChip + spacing::kSmall)};
}

// The column count and the chip widths depend on the width, so the chips are placed again at each
// change of size.
void CurrencyChipGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width());
}

// ---- the stage of the steps -------------------------------------------------------------------------

// Holds the step on show at the top, at the height its width gives it, and the step going away over
// it while they cross-fade. Its own height is the shown step's, or the one the change of height has
// reached.
class StepStage : public QWidget {
public:
    // Fixed in height means that the layout gives the stage exactly the height it reports, neither
    // stretched nor squeezed. During a fade that is what makes the animated height visible.
    explicit StepStage(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

    // Either view may be null. Installing the same filter again is harmless, since Qt keeps it
    // once per object. A view that is no longer one of the two may still have the filter, but
    // eventFilter passes its events by.
    void setViews(QWidget* current, QWidget* leaving) {
        for (QWidget* view : {current, leaving})
            if (view) view->installEventFilter(this);
        current_ = current;
        leaving_ = leaving;
        place();
    }
    // The height during a change of height; none once it has ended.
    void setAnimatedHeight(std::optional<int> height) {
        // Qt caches the sizes of layout items, so the new value has no effect until updateGeometry
        // tells the parent's layout to ask again.
        animatedHeight_ = height;
        updateGeometry();
    }
    // The step's height at a given width, independent of any animated height, so showStep can
    // measure its target before the animation begins. Wrapped labels need more height when narrow;
    // for a view whose layout does not depend on the width, the size hint is enough.
    int heightOf(QWidget* view, int width) const {
        if (!view) return 0;
        QLayout* layout = view->layout();
        return layout && layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : view->sizeHint().height();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return animatedHeight_.value_or(heightOf(current_, width)); }
    QSize sizeHint() const override {
        const int width = current_ ? current_->sizeHint().width() : 0;
        // The height goes by the width the stage has, or by the step's preferred width while it
        // has none.
        return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
    }
    // The width may shrink freely, but the height may not go under the step's own. A lack of
    // height is thus taken up by the scroll area instead of crushing the step.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
        // Another width may give the step another height.
        if (event->size().width() != event->oldSize().width()) updateGeometry();
    }
    // The views are placed by hand and belong to no layout of the stage, so nobody else reacts
    // when a text inside them changes their size. Qt reports this to the view as a LayoutRequest,
    // which is used here to place them again and pass the new height upwards. The event itself
    // goes on to the view.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && (watched == current_ || watched == leaving_)) {
            place();
            updateGeometry();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Both views start at the top left and each has the height its own content needs, so during a
    // fade the taller one may be cut off by the stage. The leaving view is raised because the
    // newer one would otherwise cover it.
    void place() {
        for (QWidget* view : {current_.data(), leaving_.data()})
            if (view) view->setGeometry(0, 0, width(), heightOf(view, width()));
        if (leaving_) leaving_->raise();
    }

    // The sheet deletes its views while the stage may still refer to them. A QPointer becomes null
    // by itself then, so the null tests here are enough.
    QPointer<QWidget> current_;
    QPointer<QWidget> leaving_;
    std::optional<int> animatedHeight_;
};

// The scroll area of the steps: as tall as the shown step is at the width it has (up to what the
// sheet allows), so that the bar shows only when the sheet is really too low.
class StepScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea's own hint is capped by a measure taken from the font and takes no account of
    // height for width. This one asks the content for its height at the width of the viewport and
    // adds the frame on both sides.
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        const int width = viewport()->width() > 0 ? viewport()->width() : widget()->sizeHint().width();
        const int height = widget()->hasHeightForWidth() ? widget()->heightForWidth(width) : widget()->sizeHint().height();
        return {widget()->sizeHint().width(), height + 2 * frameWidth()};
    }
    // With no least size, the sheet can be made lower than its content, and the rest is reached by
    // scrolling.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// ---- PaymentSheet ------------------------------------------------------------------------------------

PaymentSheet::PaymentSheet(PaymentSheetDependencies dependencies, PaymentSheetRequest request, QWidget* parent)
    : ScreenView(parent) {
    setObjectName("payment_sheet");
    setMaximumWidth(kMaxWidth);
    // The state ends the sheet through this callback: the close button, "Done" and "Close" all
    // call state_->close(), and the signal emitted here is what showPaymentSheetWith listens to.
    state_ = std::make_unique<PaymentSheetState>(std::move(dependencies), std::move(request),
                                                 [this] { emit closed(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kSmall, 0, spacing::kSmall, spacing::kSmall);
    column->setSpacing(0);
    auto* handleRow = new QHBoxLayout;
    handleRow->addStretch();
    handleRow->addWidget(new DragHandle(QSize(42, 4), this));
    handleRow->addStretch();
    column->addLayout(handleRow);
    column->addSpacing(spacing::kMedium);
    auto* header = new QHBoxLayout;
    title_ = textLabel({}, this, typescale::kTitle, true);
    title_->setObjectName("payment_sheet_title");
    auto* close = new QToolButton(this);
    close->setObjectName("payment_sheet_close");
    close->setAutoRaise(true);
    close->setIcon(lineIcon(LineIcon::close, appColorScheme().onSurfaceVariant, 20));
    close->setIconSize(QSize(20, 20));
    close->setCursor(Qt::PointingHandCursor);
    close_ = close;
    connect(close_, &QAbstractButton::clicked, this, [this] { state_->close(); });
    header->addWidget(title_, 1);
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(spacing::kLarge);
    // The steps scroll when the window holds the sheet lower than the step needs.
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    // The height travels outwards from the stage through the body and the scroll area to the
    // sheet. The body is only a carrier, since a scroll area takes a single widget.
    stage_ = new StepStage(body);
    bodyColumn->addWidget(stage_);
    scroll_ = new StepScrollArea(this);
    scroll_->setObjectName("payment_sheet_scroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidget(body);
    // This has to come after setWidget, which turns the filling on. Without it the body and the
    // viewport would paint their own background over the panel's.
    body->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // A step of another height asks the sheet for a new height.
    body->installEventFilter(this);
    column->addWidget(scroll_);
    // Takes any height left over, so a short step stays at the top under the header.
    column->addStretch(1);

    // The listener is in place before setUp, so a change made during setUp already arrives, and
    // onStateChanged drops it because nothing is drawn yet. retranslateNow then draws the first
    // step from the state as it stands. Placed before setUp, it would draw a state that is not
    // prepared.
    state_->setOnChanged(alive_.guard([this] { onStateChanged(); }));
    state_->setUp();
    retranslateNow();
}

PaymentSheet::~PaymentSheet() {
    // The state's listeners end before the widgets they redraw.
    state_->setOnChanged({});
    // The listener is already cleared at this point, so a change that dispose makes redraws
    // nothing.
    state_->dispose();
}

QString PaymentSheet::titleText() const { return title_->text(); }

// A scroll area does not report a change in its content as a change of its own size. Passing it on
// makes the sheet's layout ask StepScrollArea for its hint again.
bool PaymentSheet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && scroll_ && watched == scroll_->widget()) scroll_->updateGeometry();
    return ScreenView::eventFilter(watched, event);
}

// Asks for just the width that makes the panel around it kMaxWidth wide. With margins of 16 on
// each side, the sheet wants kMaxWidth - 32. The height is left to the base class.
QSize PaymentSheet::sizeHint() const {
    QMargins panel;
    if (const QWidget* parent = parentWidget()) {
        panel = parent->contentsMargins();
        if (parent->layout()) panel += parent->layout()->contentsMargins();
    }
    return {kMaxWidth - panel.left() - panel.right(), ScreenView::sizeHint().height()};
}
QAbstractButton* PaymentSheet::closeButton() const { return close_; }

// Most texts are set when a step is built, so a new language needs a new step, not a refresh.
// Clearing shownStep_ marks the step on show as out of date, and the change is made without a
// fade.
void PaymentSheet::retranslate(const AppLocalizations&) {
    shownStep_.reset();
    showStep(false);
}

// The close button is hidden while a payment is being processed, so the header offers no way to
// close the sheet in that step.
void PaymentSheet::refreshHeader(const AppLocalizations& texts) {
    title_->setText(payment_texts::headerTitle(*state_, texts));
    close_->setVisible(state_->step() != PaymentStep::loading);
}

// Sorts a change into one of three. The same step with a refresh function is updated in place, the
// method step is built anew without a fade, and a different step is built and faded in.
void PaymentSheet::onStateChanged() {
    if (!current_) return;  // not drawn yet: the first retranslate draws it
    // The method list changes with the store's methods and currencies: drawn anew, in place.
    const bool redraw = shownStep_ == state_->step() && state_->step() == PaymentStep::method;
    // Updating in place keeps the widgets, and with them the focus and the cursor in the amount
    // field. Building the form anew at each typed character would take both away.
    if (shownStep_ == state_->step() && !redraw && refreshStep_) {
        const AppLocalizations& texts = AppLocalizations::of(this);
        refreshHeader(texts);
        refreshStep_(texts);
        return;
    }
    // The fade is only for a real change of step on a visible sheet. From form to loading it runs;
    // a redraw of the method list or a change behind the scenes is shown at once.
    showStep(!redraw && isVisible());
}

// Replaces the step on show. The order matters: end a running fade, put away what it left, measure
// the old height, build the new view, and only then choose between a direct swap and a new fade.
void PaymentSheet::showStep(bool animate) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    refreshHeader(texts);
    // Stopping an animation early does not emit finished, so the clean-up in that handler does not
    // run and is done here by hand. Deleting the animation also ends its value handler, which
    // holds plain pointers to the two effects.
    if (fade_) {
        fade_->stop();
        delete fade_;
        fade_ = nullptr;
    }
    // Views go later, never at once: the click that changed the step may still be inside one.
    const auto discard = [](QWidget* view) {
        if (!view) return;
        view->hide();
        // The view lives on until the event loop deletes it. Without its name, a search by name
        // finds the new view and not this one.
        view->setObjectName({});
        view->deleteLater();
    };
    discard(leaving_);
    leaving_ = nullptr;
    QWidget* previous = current_;
    // The starting height has to be read before the stage gets its new views. If a fade was cut
    // short, it is the height that fade had reached, so the next one goes on from there without a
    // jump.
    const int fromHeight = stage_->height();
    // The old function belongs to the old view. buildStep has to store a new one along with the
    // view it returns, because the call below would throw on an empty std::function.
    refreshStep_ = {};
    current_ = buildStep(texts);
    shownStep_ = state_->step();
    current_->show();
    refreshStep_(texts);
    // The first drawing has nothing to fade from. A direct swap also clears an animated height
    // that an interrupted fade may have left.
    if (!previous || !animate) {
        discard(previous);
        stage_->setViews(current_, nullptr);
        stage_->setAnimatedHeight(std::nullopt);
        return;
    }
    // The old view stays on top of the new one, aligned at the top, and fades out over it.
    leaving_ = previous;
    // From here on two views are visible at once, and only the new one should be found by its
    // name.
    previous->setObjectName({});
    stage_->setViews(current_, previous);
    auto* outgoing = new QGraphicsOpacityEffect(previous);
    // The widget takes ownership of the effect and deletes the one it had before. If this view was
    // itself still fading in, its old effect goes away here.
    previous->setGraphicsEffect(outgoing);
    auto* incoming = new QGraphicsOpacityEffect(current_);
    // The new view was already shown above, but painting waits for the event loop, so it does not
    // flash at full strength before this takes effect.
    incoming->setOpacity(0);
    current_->setGraphicsEffect(incoming);
    // The target is measured on the view itself at the present width, then the stage is held at
    // the old height so that the growth begins from there.
    const int toHeight = stage_->heightOf(current_, stage_->width());
    stage_->setAnimatedHeight(fromHeight);
    fade_ = new QVariantAnimation(this);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    fade_->setDuration(kFadeMs);
    // The new view appears quickly and the old one lingers at first. Halfway, at t = 0.5, the new
    // one has an opacity of 1 - 0.125 = 0.875 and the old one also 1 - 0.125 = 0.875. The height
    // uses the first curve: from 300 to 500 it stands at 300 + 200 × 0.875 = 475.
    const QEasingCurve in(QEasingCurve::OutCubic), out(QEasingCurve::InCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& value) {
        const double t = value.toDouble();
        incoming->setOpacity(in.valueForProgress(t));
        // The outgoing effect belongs to the leaving view, so it may be touched only while that
        // view exists.
        if (leaving_) outgoing->setOpacity(1.0 - out.valueForProgress(t));
        stage_->setAnimatedHeight(fromHeight + static_cast<int>((toHeight - fromHeight) * in.valueForProgress(t)));
    });
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (leaving_) leaving_->deleteLater();
        leaving_ = nullptr;
        // Removes the effect, and deletes it, so that the step is painted directly again. The
        // stage then goes back to the step's own height, which can follow later changes.
        if (current_) current_->setGraphicsEffect(nullptr);
        stage_->setViews(current_, nullptr);
        stage_->setAnimatedHeight(std::nullopt);
        // The handler runs inside the animation's own signal, so the animation must not be deleted
        // on the spot.
        fade_->deleteLater();
        fade_ = nullptr;
    });
    fade_->start();
}

// Builds the view for the present step and sets refreshStep_ for it. The click handlers hold the
// state by reference; it belongs to the sheet, and the connections end with the sheet. Refresh
// functions hold widgets by QPointer, since a view can be gone before the function is.
QWidget* PaymentSheet::buildStep(const AppLocalizations& texts) {
    PaymentSheetState& state = *state_;
    const auto& scheme = appColorScheme();
    QVBoxLayout* column = nullptr;
    switch (state.step()) {
    case PaymentStep::method: {
        // A store build sells through the App Store: its section replaces the list (a traffic package
        // keeps the list in every build).
        if (state.isAppStoreChannel() && !state.request().trafficPackage) return buildAppStoreSection(texts);
        QWidget* view = stepColumn("method", stage_, &column);
        if (state.request().showCardMethod) {
            auto* tile = new PaymentMethodTile(PaymentMethodTile::Icon::card, view);
            tile->setObjectName("payment_method_card");
            tile->setTexts(pick(texts, {"Bank card", "Банковская карта", "银行卡", "بطاقة بنكية"}),
                           pick(texts, {"Visa, Mastercard, MIR", "Visa, Mastercard, МИР", "Visa、Mastercard、MIR", "Visa وMastercard وMIR"}));
            connect(tile, &PaymentMethodTile::clicked, this, [&state] { state.chooseMethod(kMethodCard); });
            column->addWidget(tile);
        }
        if (state.canPayFromBalance()) column->addWidget(fromBalanceTile(view, texts));
        // With several currencies the subtitle lists them, such as "BTC, TON". Without any, a
        // notice takes the place of the tile, so the user sees that the method exists but cannot
        // be chosen.
        if (!state.currencies().empty()) {
            auto* tile = new PaymentMethodTile(PaymentMethodTile::Icon::crypto, view);
            tile->setObjectName("payment_method_crypto");
            QStringList codes;
            for (const auto& code : state.currencies()) codes << QString::fromStdString(code);
            tile->setTexts(pick(texts, {"Cryptocurrency", "Криптовалюта", "加密货币", "عملة رقمية"}), codes.join(", "));
            connect(tile, &PaymentMethodTile::clicked, this, [&state] { state.chooseMethod(kMethodCrypto); });
            column->addWidget(tile);
        } else {
            column->addWidget(notice("payment_crypto_unavailable",
                                     pick(texts, {"Crypto top-up is temporarily unavailable", "Криптопополнение временно недоступно",
                                                  "加密货币充值暂时不可用", "شحن العملات الرقمية غير متاح مؤقتا"}),
                                     view));
        }
        // Three cases: not on offer gives a notice, on offer with Telegram linked gives a tile
        // that can be chosen, and on offer without a link gives a prompt to link the account
        // first.
        if (!state.isTelegramStarsAvailable()) {
            column->addWidget(notice("payment_telegram_stars_unavailable",
                                     pick(texts, {"Telegram Stars are unavailable right now", "Telegram Stars сейчас недоступны",
                                                  "Telegram Stars 当前不可用", "Telegram Stars غير متاحة الآن"}),
                                     view));
        } else if (state.request().telegramLinked) {
            auto* tile = new PaymentMethodTile(PaymentMethodTile::Icon::star, view);
            tile->setObjectName("payment_method_telegram_stars");
            tile->setTexts("Telegram Stars", pick(texts, {"Pay for the subscription in Telegram", "Оплата подписки через Telegram",
                                                          "通过 Telegram 支付订阅", "دفع الاشتراك عبر Telegram"}));
            connect(tile, &PaymentMethodTile::clicked, this, [&state] { state.chooseMethod(kMethodTelegramStars); });
            column->addWidget(tile);
        } else {
            column->addWidget(new TelegramStarsLinkPrompt(state.request().onLinkTelegram, texts, view));
        }
        // Nothing to refresh, because onStateChanged builds this step anew at each change. The
        // function still has to be there, as showStep calls it right after building.
        refreshStep_ = [](const AppLocalizations&) {};
        return view;
    }
    case PaymentStep::form: {
        QWidget* view = stepColumn("form", stage_, &column);
        auto* back = new QPushButton(pick(texts, {"← Back", "← Назад", "← 返回", "← رجوع"}), view);
        back->setObjectName("payment_back_button");
        back->setFlat(true);
        back->setCursor(Qt::PointingHandCursor);
        back->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 0; text-align: left; }")
                                .arg(css(scheme.primary)));
        connect(back, &QPushButton::clicked, this, [&state] { state.backToMethods(); });
        column->addWidget(back, 0, Qt::AlignLeading);
        column->addWidget(textLabel(payment_texts::amountLabel(state, texts), view, 1.0, true));
        // What a form does not need stays null, and the refresh function tests for that. A fixed
        // amount gives only the box; a free one gives the field and the preset chips.
        QPointer<QLineEdit> entry;
        QPointer<QLabel> fixedBox;
        QList<QPointer<QPushButton>> presets;
        if (state.hasFixedAmount()) {
            fixedBox = textLabel({}, view, 1.2, true);
            fixedBox->setObjectName("payment_fixed_amount");
            fixedBox->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 12px; padding: 12px; }")
                                        .arg(css(scheme.surfaceContainerHigh), css(scheme.outlineVariant)));
            column->addWidget(fixedBox);
        } else {
            entry = new QLineEdit(view);
            entry->setObjectName("payment_amount_field");
            entry->setPlaceholderText(pick(texts, {"Enter amount", "Введите сумму", "输入金额", "أدخل المبلغ"}));
            entry->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            entry->setMinimumHeight(kPrimaryHeight);
            entry->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                                " padding: 0 12px; } QLineEdit:focus { border-color: %4; }")
                                     .arg(css(scheme.surfaceContainerHigh), css(scheme.onSurface), css(scheme.outlineVariant),
                                          css(scheme.primary)));
            // textEdited is sent for the user's typing but not for setText. With textChanged, the
            // refresh below would send the text it has just written back to the state.
            connect(entry, &QLineEdit::textEdited, this, [&state](const QString& text) { state.setAmountEntry(text.toStdString()); });
            column->addWidget(entry);
            auto* chips = new QWidget(view);
            auto* wrap = new WrapLayout(chips, spacing::kSmall);
            for (int amount : {100, 300, 500, 1000, 2000}) {
                auto* chip = new QPushButton(QString::number(amount) + " ₽", chips);
                // The refresh function reads the amount back out of this name, so the prefix and
                // the cut made there belong together.
                chip->setObjectName("payment_preset_" + QString::number(amount));
                chip->setCheckable(true);
                chip->setStyleSheet(chipStyle());
                chip->setCursor(Qt::PointingHandCursor);
                // The click toggles the chip by itself, but the checked mark is settled by the
                // refresh, which compares each chip with the amount entry.
                connect(chip, &QPushButton::clicked, this, [&state, amount] { state.choosePreset(amount); });
                wrap->addWidget(chip);
                presets << chip;
            }
            column->addWidget(chips);
        }
        QPointer<CurrencyChipGrid> currencies;
        // Only cryptocurrency payments have a currency to choose. The grid is filled by the
        // refresh function, which showStep runs straight after the build.
        if (state.method() == kMethodCrypto) {
            column->addWidget(textLabel(pick(texts, {"Payment currency", "Валюта оплаты", "支付币种", "عملة الدفع"}), view, 1.0, true));
            currencies = new CurrencyChipGrid(view);
            column->addWidget(currencies);
        }
        if (state.method() == kMethodTelegramStars) {
            column->addWidget(notice(
                "payment_telegram_stars_info",
                pick(texts, {"After the invoice is created, payment will continue in Telegram. The subscription activates when "
                             "Telegram confirms the payment.",
                             "После создания счёта оплата продолжится в Telegram. Подписка активируется, когда Telegram "
                             "подтвердит платёж.",
                             "创建账单后，付款会在 Telegram 中继续。Telegram 确认付款后订阅将激活。",
                             "بعد إنشاء الفاتورة، سيستمر الدفع في Telegram. يتم تفعيل الاشتراك عندما يؤكد Telegram الدفع."}),
                view));
        }
        QPointer<QPushButton> submit = primaryButton("payment_submit_button", view);
        // submit() gives a coroutine task, and a click handler cannot wait for it. It is therefore
        // handed to spawn under a name, as are the other asynchronous actions of the sheet.
        connect(submit, &QPushButton::clicked, this, [&state] { spawn(state.submit(), "PaymentSheet.submit"); });
        column->addWidget(submit);
        refreshStep_ = [&state, entry, fixedBox, presets, currencies, submit](const AppLocalizations& texts) {
            const QString amount = QString::fromStdString(state.amountEntry());
            // The comparison spares the user's cursor: setText would move it to the end even if
            // the text were the same, which would disturb typing in the middle of a number.
            if (entry && entry->text() != amount) entry->setText(amount);
            if (fixedBox) fixedBox->setText(QString::fromStdString(state.normalizedAmount()) + " ₽");
            // "payment_preset_" has 15 characters, so mid(15) of "payment_preset_500" is "500".
            // The comparison is between texts: an entry of "500" checks that chip, while "500.00"
            // checks none.
            for (const auto& chip : presets)
                if (chip) chip->setChecked(chip->objectName().mid(15) == amount);
            // The list is passed at each refresh, so currencies that arrive late appear without
            // building the form again.
            if (currencies)
                currencies->setChips(state.currencies(), state.selectedCurrency(),
                                     [&state](std::string code) { state.chooseCurrency(code); });
            if (submit) {
                submit->setText(payment_texts::primaryButtonLabel(state, texts));
                submit->setEnabled(state.hasValidAmount());
            }
        };
        return view;
    }
    case PaymentStep::loading: {
        QWidget* view = stepColumn("loading", stage_, &column);
        auto* ring = new QWidget(view);
        ring->setFixedSize(72, 72);
        auto* busy = new BusyIndicator(72, ring, scheme.primary);
        busy->move(0, 0);
        // The symbol is 28 wide in a ring of 72, so (72 - 28) / 2 = 22 centres it. Changing either
        // size means changing this offset.
        auto* card = symbolLabel(Symbol::card, scheme.primary, 28, ring);
        card->move(22, 22);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        auto* title = textLabel(pick(texts, {"Processing payment...", "Обрабатываем платёж...", "正在处理付款...", "جار معالجة الدفع..."}),
                                view, 1.2, true);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QPointer<QLabel> detail = textLabel({}, view);
        detail->setObjectName("payment_loading_detail");
        detail->setAlignment(Qt::AlignCenter);
        column->addWidget(detail);
        QPointer<QLabel> second = textLabel({}, view);
        second->setAlignment(Qt::AlignCenter);
        column->addWidget(second);
        auto* bar = new QProgressBar(view);
        // An empty range makes Qt show a moving bar with no percentage, as there is no progress to
        // report.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(120, 4);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        refreshStep_ = [&state, detail, second](const AppLocalizations& texts) {
            if (detail) detail->setText(payment_texts::loadingDetail(state, texts));
            if (second) {
                second->setText(payment_texts::loadingSecondLine(state, texts));
                // A hidden label takes neither height nor spacing in the column. An empty visible
                // one would leave a gap above the bar.
                second->setVisible(!second->text().isEmpty());
            }
        };
        return view;
    }
    case PaymentStep::success: {
        QWidget* view = stepColumn("success", stage_, &column);
        // One question decides the symbol here and, asked again in the text functions, the title
        // and the message: a clock while the payment still has to be made, a green tick when it is
        // done.
        const bool created = state.showsPaymentCreated();
        column->addWidget(symbolLabel(created ? Symbol::pending : Symbol::check, created ? scheme.tertiary : kCreditGreen, 56, view),
                          0, Qt::AlignHCenter);
        auto* title = textLabel(payment_texts::resultTitle(state, texts), view, 1.2, true);
        title->setObjectName("payment_result_title");
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* message = textLabel(payment_texts::resultMessage(state, texts), view);
        message->setObjectName("payment_result_message");
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        // The link is copied into the click handler, so the card opens the address it was built
        // with even if the state's changes later. Without a link there is no card.
        const std::string url = state.paymentUrl();
        if (!url.empty()) {
            auto* link = new PaymentLinkCard(pick(texts, {"Open secure payment", "Открыть безопасную оплату", "打开安全付款", "فتح الدفع الآمن"}),
                                             payment_texts::linkCardHost(url, texts), view);
            connect(link, &QPushButton::clicked, this, [this, &state, url] {
                spawn(openLinkOrOfferIt(this, state.openPaymentLink(url, state.method() == kMethodTelegramStars),
                                        QString::fromStdString(url)),
                      "PaymentSheet.openPaymentLink");
            });
            column->addWidget(link);
        }
        auto* done = primaryButton("payment_done_button", view);
        done->setText(pick(texts, {"Done", "Готово", "完成", "تم"}));
        connect(done, &QPushButton::clicked, this, [&state] { state.close(); });
        column->addWidget(done);
        // The result is written once, when the step is built. A change that leaves the step at
        // success alters only the header.
        refreshStep_ = [](const AppLocalizations&) {};
        return view;
    }
    case PaymentStep::error: {
        QWidget* view = stepColumn("payment-error-step", stage_, &column);
        column->addWidget(symbolLabel(Symbol::error, scheme.error, 56, view), 0, Qt::AlignHCenter);
        auto* title = textLabel(pick(texts, {"Payment error", "Ошибка оплаты", "付款错误", "خطأ في الدفع"}), view, 1.2, true);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        QPointer<QLabel> message = textLabel({}, view);
        message->setObjectName("payment_error_message");
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(kGap);
        auto* retry = primaryButton("payment_retry_button", view);
        retry->setText(pick(texts, {"Try again", "Попробовать снова", "重试", "المحاولة مرة أخرى"}));
        // retry() only tells the state; the view follows when the state reports a step other than
        // this one.
        connect(retry, &QPushButton::clicked, this, [&state] { state.retry(); });
        auto* close = secondaryButton("payment_error_close_button", view);
        close->setText(pick(texts, {"Close", "Закрыть", "关闭", "إغلاق"}));
        connect(close, &QPushButton::clicked, this, [&state] { state.close(); });
        buttons->addWidget(retry, 1);
        buttons->addWidget(close, 1);
        column->addLayout(buttons);
        // The error text can be replaced while this step is on show, so it is written by the
        // refresh, unlike the title above it.
        refreshStep_ = [&state, message](const AppLocalizations& texts) {
            if (message) message->setText(payment_texts::errorMessage(state, texts));
        };
        return view;
    }
    }
    return new QWidget(stage_);
}

// The tile shared by the plain list and the App Store section. A tap starts the payment from the
// balance directly, without passing through the form as the card and cryptocurrency tiles do
// through chooseMethod.
QWidget* PaymentSheet::fromBalanceTile(QWidget* parent, const AppLocalizations& texts) {
    PaymentSheetState& state = *state_;
    const bool seat = state.isExtraDeviceSeat();
    auto* tile = new PaymentMethodTile(PaymentMethodTile::Icon::wallet, parent);
    tile->setObjectName("subscription_pay_balance");
    tile->setTexts(seat ? pick(texts, {"Pay from balance", "Оплатить с баланса", "从余额支付", "الدفع من الرصيد"})
                        : pick(texts, {"From balance", "С баланса", "从余额支付", "من الرصيد"}),
                   seat ? pick(texts, {"Use your Zelvo balance now", "Списать с баланса Зелво сейчас", "立即使用 Zelvo 余额",
                                       "استخدم رصيد Zelvo الآن"})
                        : pick(texts, {"Use Zelvo balance", "Использовать баланс Zelvo", "从 Zelvo 账户扣款",
                                       "خصم الأموال من حساب Zelvo"}));
    connect(tile, &PaymentMethodTile::clicked, this, [&state] { spawn(state.payFromBalance(), "PaymentSheet.payFromBalance"); });
    return tile;
}

// Builds the method step for the App Store channel, under the same view name as the plain list. It
// has up to three parts from top to bottom: the information card, the balance tile, and the
// purchase controls. The first and the last depend on the same checkout flag, so without it the
// balance tile may stand alone.
QWidget* PaymentSheet::buildAppStoreSection(const AppLocalizations& texts) {
    PaymentSheetState& state = *state_;
    const auto& scheme = appColorScheme();
    QVBoxLayout* column = nullptr;
    QWidget* view = stepColumn("method", stage_, &column);
    const bool checkout = state.usesAppStoreCheckout();
    const std::optional<SubscriptionPlan>& plan = state.request().plan;
    if (checkout) {
        auto* card = new AppStoreInfoCard(texts, view);
        // With a plan the card sums up what is bought; otherwise the purchase is a balance top-up
        // and the card shows its amount and, where there is a choice, the offers.
        if (plan) {
            card->column()->addWidget(summaryRow("payment_ios_iap_plan", pick(texts, {"Plan", "Тариф", "套餐", "الخطة"}),
                                                 planDisplayName(texts, *plan), card));
            card->column()->addWidget(summaryRow(
                "payment_ios_iap_duration", pick(texts, {"Valid until", "Действует до", "有效期至", "صالح حتى"}),
                QString::number(plan->durationDays) +
                    pick(texts, {" days of access", " дней доступа", " 天访问", " يوم وصول"}),
                card));
            card->column()->addWidget(summaryRow("payment_ios_iap_price", pick(texts, {"Price", "Стоимость", "价格", "السعر"}),
                                                 QString::number(plan->price) + " ₽", card));
            card->column()->addWidget(summaryRow(
                "payment_ios_iap_traffic", pick(texts, {"Zelvo 5G traffic", "Трафик Zelvo 5G", "Zelvo 5G 流量", "حركة Zelvo 5G"}),
                planTrafficSummary(texts, *plan), card));
        } else {
            const auto offer = state.selectedAppStoreOffer();
            // The row falls back to 500 when no offer is selected or when its amount is blank
            // after trimming, so it is not left without a figure. The amount then goes through
            // normalizeMoneyAmount like any other.
            const std::string amount = offer && !trim(offer->product.amount).empty() ? offer->product.amount : "500";
            card->column()->addWidget(summaryRow(
                "payment_ios_iap_amount",
                pick(texts, {"Top-up amount (₽)", "Сумма пополнения (₽)", "充值金额 (₽)", "مبلغ الشحن (₽)"}),
                QString::fromStdString(normalizeMoneyAmount(amount)) + " ₽", card));
            const auto& offers = state.appStoreOffers();
            // A single offer leaves nothing to choose, and its amount already stands in the row
            // above.
            if (offers.size() >= 2) {
                auto* chips = new QWidget(card);
                auto* wrap = new WrapLayout(chips, spacing::kSmall);
                for (const AppStoreProductOffer& each : offers) {
                    // The store's own price text is used once its details are there. Until then,
                    // or if that text is blank, the chip shows the product's amount in roubles.
                    const QString price = each.details ? QString::fromStdString(each.details->price).trimmed() : QString();
                    auto* chip = new QPushButton(
                        leftToRight(price.isEmpty() ? QString::fromStdString(normalizeMoneyAmount(each.product.amount)) + " ₽" : price),
                        chips);
                    chip->setObjectName(QString::fromStdString("payment_ios_balance_" + each.product.productId));
                    chip->setCheckable(true);
                    chip->setChecked(state.selectedAppStoreProductId() == each.product.productId);
                    // An offer that cannot be bought stays in the row but does not react, so the
                    // row keeps its shape as offers become available.
                    chip->setEnabled(each.canBuy());
                    chip->setStyleSheet(chipStyle());
                    chip->setCursor(Qt::PointingHandCursor);
                    chip->setProperty("languageNeutral", true);  // a price reads the same in every language
                    // The click may come long after this loop has ended and the state's list may
                    // have changed by then, so the handler keeps its own copy of the id and not a
                    // reference to the offer.
                    const std::string id = each.product.productId;
                    connect(chip, &QPushButton::clicked, this, [&state, id] { state.chooseAppStoreOffer(id); });
                    wrap->addWidget(chip);
                }
                card->column()->addWidget(chips);
            }
        }
        column->addWidget(card);
    }
    if (state.showsBalanceTileWithAppStore()) column->addWidget(fromBalanceTile(view, texts));
    if (checkout) {
        // The two flags give four cases. Busy shows the progress inside a disabled button whatever
        // ready is; ready alone gives the buy button; neither gives the disabled "unavailable"
        // button, or for a balance top-up the Telegram card in its place.
        const bool ready = state.isAppStoreProductReady();
        const bool busy = state.appStoreBusy();
        if (state.isAppStoreBalanceTopUp() && !ready && !busy) {
            auto* fallback = new TelegramTopUpCard(
                state.request().telegramLinked, [&state] { spawn(state.openTelegramTopUp(), "PaymentSheet.openTelegramTopUp"); },
                state.request().onLinkTelegram, texts, view);
            // Renames the card in this role, replacing the name its constructor gave it.
            fallback->setObjectName("payment_ios_telegram_topup_fallback");
            column->addWidget(fallback);
        } else {
            // The name follows ready alone, so a busy button for a product that is ready still has
            // the buy name.
            auto* buy = primaryButton(ready ? "payment_ios_iap_buy_button" : "payment_ios_iap_unavailable_button", view);
            buy->setEnabled(ready && !busy);
            if (busy) {
                // A small turning arc and the text, centred together.
                auto* inside = new QHBoxLayout(buy);
                inside->setContentsMargins(spacing::kLarge, 0, spacing::kLarge, 0);
                inside->setSpacing(spacing::kSmall);
                auto* turning = new BusyIndicator(18, buy, scheme.onSurfaceVariant);
                turning->setObjectName("payment_ios_iap_progress");
                auto* label = new QLabel(pick(texts, {"Preparing App Store payment...", "Готовим оплату через App Store...",
                                                      "正在准备 App Store 支付...", "جار تجهيز الدفع عبر App Store..."}),
                                         buy);
                label->setObjectName("payment_ios_iap_busy_text");
                // The label covers part of the button, and this keeps it from taking mouse events
                // meant for the button.
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
                QPalette muted = label->palette();
                muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
                label->setPalette(muted);
                inside->addStretch();
                inside->addWidget(turning);
                inside->addWidget(label);
                inside->addStretch();
            } else if (ready) {
                // The place of the price differs between the languages, so a variant is picked
                // first and the price put in for %1 afterwards. The isolating marks keep the
                // figure and its sign in order inside the Arabic sentence.
                buy->setText(pick(texts, {"Buy for %1", "Купить за %1", "以 %1 购买", "اشتر بسعر %1"})
                                 .arg(leftToRight(QString::fromStdString(state.appStorePriceText()))));
            } else {
                buy->setText(pick(texts, {"App Store checkout is temporarily unavailable", "Оплата через App Store временно недоступна",
                                          "App Store 结账暂时不可用", "الدفع عبر App Store غير متاح مؤقتا"}));
            }
            // Connected in all cases, because a disabled button sends no clicks; setEnabled above
            // is what decides.
            connect(buy, &QPushButton::clicked, this, [&state] { spawn(state.buyWithAppStore(), "PaymentSheet.buyWithAppStore"); });
            column->addWidget(buy);
        }
        // Restoring is offered for plans, not for balance top-ups, and only when the state has a
        // purchases object to work with.
        if (plan && state.appStorePurchases()) {
            auto* restore = new QPushButton(pick(texts, {"Restore purchase", "Восстановить покупку", "恢复购买", "استعادة الشراء"}), view);
            restore->setObjectName("payment_ios_iap_restore_button");
            restore->setFlat(true);
            restore->setCursor(Qt::PointingHandCursor);
            restore->setMinimumHeight(40);
            // Held back while another App Store action runs, in step with the buy button.
            restore->setEnabled(!busy);
            restore->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 12px; padding: 0 16px; }"
                                                  "QPushButton:hover { background: %2; }"
                                                  "QPushButton:disabled { color: %3; }")
                                       .arg(css(scheme.primary), css(scheme.surfaceContainerHigh), css(scheme.onSurfaceVariant)));
            connect(restore, &QPushButton::clicked, this,
                    [&state] { spawn(state.restoreAppStorePurchase(), "PaymentSheet.restoreAppStorePurchase"); });
            column->addWidget(restore);
        }
    }
    // As with the plain list, the section is built anew at each change, so the refresh has nothing
    // to do.
    refreshStep_ = [](const AppLocalizations&) {};
    return view;
}

// ---- showing -----------------------------------------------------------------------------------------

QCoro::Task<PaymentSheetOutcome> showPaymentSheetWith(QWidget* host, PaymentSheetDependencies dependencies,
                                                      PaymentSheetRequest request) {
    // The builder refers to the coroutine's own parameters, which stay alive in its frame until
    // the sheet has ended. It moves them into the sheet, so it can be run just once.
    auto showing = showModalSheet<PaymentSheetOutcome>(
        host, [&dependencies, &request](SheetController<PaymentSheetOutcome> controller) {
            ModalSheet* modal = controller.sheet();
            // The panel is the parent, which PaymentSheet::sizeHint counts on when it subtracts
            // the margins around the sheet. Without a modal the sheet is made with no parent, and
            // the placing below is left out.
            auto* sheet = new PaymentSheet(std::move(dependencies), std::move(request), modal ? modal->panel() : nullptr);
            if (modal) {
                QFrame* panel = modal->panel();
                panel->setMaximumWidth(PaymentSheet::kMaxWidth);
                // Expanding makes the panel use the width there is, up to the maximum set above.
                // The vertical policy is kept, so the height still follows the content up to
                // kMaxHeight, beyond which the steps scroll.
                panel->setSizePolicy(QSizePolicy::Expanding, panel->sizePolicy().verticalPolicy());
                panel->setMaximumHeight(PaymentSheet::kMaxHeight);
                // In a window wider than the panel it stays in the middle, resting on the lower
                // edge. That is why only the top corners are rounded.
                modal->layout()->setAlignment(panel, Qt::AlignHCenter | Qt::AlignBottom);
                roundTopCorners(panel, 24);
            }
            // The controller is copied into the handler, so it remains usable after this function
            // has returned. The sheet is the context object, so the connection ends with it.
            QObject::connect(sheet, &PaymentSheet::closed, sheet,
                             [controller] { controller.close(PaymentSheetOutcome::closed); });
            return sheet;
        });
    const auto outcome = co_await std::move(showing);
    // No value means that the modal ended without the state's close(). That is reported as
    // dismissed, so callers can tell it from closed.
    co_return outcome.value_or(PaymentSheetOutcome::dismissed);
}

}  // namespace zelvo
