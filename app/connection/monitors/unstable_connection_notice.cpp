/*
 * Holds the banner and the dialog for a degraded connection, and the gate that limits how often
 * the dialog appears. The gate, UnstableConnectionNotice, knows nothing of widgets: it gets the
 * dialog as a function, marks itself busy before calling it and clears that mark once the awaited
 * task has ended. The banner has no such limit, so showMessage shows it or replaces its text on
 * each call. Both surfaces use the same text helpers and the same icon painter, which is given
 * colours to suit the background it lies on.
 */
#include "app/connection/monitors/unstable_connection_notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/connection/monitors/connection_status_colours.h"
#include "app/shell/theme/app_theme.h"
#include "engine/core/errors.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

const LocalizedText kDropped{"Connection dropped. Zelvo is restoring protection.",
                             "Подключение прервалось. Zelvo восстанавливает защиту.", "连接已中断。Zelvo 正在恢复保护。",
                             "انقطع الاتصال. يعيد Zelvo الحماية."};
const LocalizedText kUnstable{"Connection is unstable", "Связь нестабильна", "连接不稳定", "الاتصال غير مستقر"};
const LocalizedText kOk{"OK", "Понятно", "知道了", "حسنا"};
const LocalizedText kDisconnected{"Disconnected", "Отключено", "未连接", "غير متصل"};

constexpr int kIconSize = 22;

// A rounded warning triangle in `colour` with the exclamation mark cut out in `mark`.
QPixmap warningIcon(const QColor& colour, const QColor& mark) {
    // The pixmap holds 44 by 44 device pixels but, at ratio 2, is laid out and painted as 22 by
    // 22, which keeps it sharp on dense screens. The ratio has to be set before the painter opens,
    // because the painter takes its scale from it.
    const qreal ratio = 2.0;
    QPixmap icon(int(kIconSize * ratio), int(kIconSize * ratio));
    icon.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents; without this fill the area around the triangle could
    // show garbage.
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = kIconSize;
    QPainterPath triangle;
    triangle.moveTo(s * 0.5, s * 0.08);
    triangle.lineTo(s * 0.96, s * 0.9);
    triangle.lineTo(s * 0.04, s * 0.9);
    triangle.closeSubpath();
    // The round joins of this outline are what round the corners. It is 0.08 * 22 = 1.76 wide, so
    // 0.88 lies outside the path, exactly the 0.04 * 22 left free at each side; a wider pen would
    // be clipped.
    painter.setPen(QPen(colour, s * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(colour);
    painter.drawPath(triangle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark);
    // The mark is painted over the triangle, not erased from it, so it looks cut out only when
    // `mark` matches the background behind the icon.
    painter.drawRoundedRect(QRectF(s * 0.455, s * 0.34, s * 0.09, s * 0.3), s * 0.045, s * 0.045);
    painter.drawEllipse(QPointF(s * 0.5, s * 0.75), s * 0.055, s * 0.055);
    return icon;
}

}  // namespace

QString connectionDroppedText(const AppLocalizations& texts) { return pick(texts, kDropped); }
QString connectionUnstableTitle(const AppLocalizations& texts) { return pick(texts, kUnstable); }
QString connectionNoticeOkText(const AppLocalizations& texts) { return pick(texts, kOk); }
QString disconnectedStatusText(const AppLocalizations& texts) { return pick(texts, kDisconnected); }

UnstableConnectionNotice::UnstableConnectionNotice(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {
    // Refusing a null clock here lets the other methods use clock_ without a check.
    if (!clock_) throw StateError("UnstableConnectionNotice needs a clock");
}

bool UnstableConnectionNotice::dialogDue() const {
    if (dialogOpen_) return false;
    // Monotonic time keeps a changed system clock from blocking or hastening the dialog. The
    // interval runs from the opening, not the closing: opened at 100 s and closed at 400 s, the
    // next is due from 700 s on.
    return !lastDialogAt_ || clock_->monotonicNow() - *lastDialogAt_ >= kDialogInterval;
}

QCoro::Task<bool> UnstableConnectionNotice::showDialogIfDue(std::function<QCoro::Task<>()> show) {
    if (!dialogDue()) co_return false;
    // Both marks are set before `show` runs, so a second signal during the dialog finds
    // dialogDue() false. The time is kept even when `show` fails, so a failed dialog also uses up
    // its interval.
    dialogOpen_ = true;
    lastDialogAt_ = clock_->monotonicNow();
    // This object may be destroyed while the dialog is open; the token, taken before the wait,
    // tells afterwards whether its members may still be touched.
    const auto alive = alive_.token();
    std::exception_ptr failure;
    try {
        auto showing = show();
        co_await std::move(showing);
    } catch (...) {
        // The failure is held back until dialogOpen_ is cleared, since a mark left set would block
        // later dialogs.
        failure = std::current_exception();
    }
    if (alive) dialogOpen_ = false;
    if (failure) std::rethrow_exception(failure);
    co_return true;
}

UnstableConnectionBanner::UnstableConnectionBanner(QWidget* parent) : ScreenView(parent) {
    setObjectName("unstableConnectionBanner");
    // The strip keeps clear of the window's edges; the room goes with it when it is hidden.
    setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kMedium, spacing::kSmall);
    auto* row = new QHBoxLayout(this);
    // A layout works inside its widget's contents margins, so these add to the ones above: the
    // outer keep the strip off the window's edges, the inner keep its content off the strip's
    // border.
    row->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kSmall, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    icon_ = new QLabel(this);
    icon_->setPixmap(warningIcon(connection_colours::onWarning(), connection_colours::warning()));
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    // Left to itself a QLabel guesses the format, and a message containing markup would be shown
    // as rich text.
    message_->setTextFormat(Qt::PlainText);
    ok_ = new QPushButton(this);
    ok_->setFlat(true);
    ok_->setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    // The children inherit this palette: WindowText colours the message and ButtonText the button,
    // to contrast with the strip that paintEvent fills.
    p.setColor(QPalette::WindowText, connection_colours::onWarning());
    p.setColor(QPalette::ButtonText, connection_colours::onWarning());
    setPalette(p);
    QFont bold = ok_->font();
    bold.setBold(true);
    ok_->setFont(bold);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(message_, 1);
    row->addWidget(ok_, 0, Qt::AlignVCenter);
    connect(ok_, &QPushButton::clicked, this, &QWidget::hide);
    // An explicit hide keeps the strip down when its parent is shown; only a later show() brings
    // it up.
    hide();
    retranslateNow();
}

void UnstableConnectionBanner::showMessage(const QString& message) {
    message_->setText(message);
    show();
}

// The message is not touched here, because it arrives from the caller as finished text.
void UnstableConnectionBanner::retranslate(const AppLocalizations& texts) { ok_->setText(connectionNoticeOkText(texts)); }

void UnstableConnectionBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(connection_colours::warning());
    // contentsRect() leaves out the outer margins, so the gap around the strip stays unpainted.
    painter.drawRoundedRect(contentsRect(), spacing::kMedium, spacing::kMedium);
}

QCoro::Task<> showUnstableConnectionDialog(QWidget* host) {
    if (!host) throw StateError("the unstable-connection dialog needs a host");
    const AppLocalizations& texts = AppLocalizations::of(host);
    auto shown = showModalSheet<bool>(
        host,
        [&texts](SheetController<bool> sheet) {
            auto* content = new QWidget;
            content->setObjectName("unstableConnectionDialog");
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge, spacing::kLarge);
            column->setSpacing(spacing::kMedium);
            auto* icon = new QLabel(content);
            // The sheet's base colour as the mark makes the exclamation mark look like a hole in
            // the triangle.
            icon->setPixmap(warningIcon(connection_colours::warning(), content->palette().color(QPalette::Base)));
            icon->setAlignment(Qt::AlignHCenter);
            auto* title = new QLabel(connectionUnstableTitle(texts), content);
            title->setObjectName("title");
            title->setAlignment(Qt::AlignHCenter);
            QFont font = title->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * typescale::kTitle);
            title->setFont(font);
            auto* message = new QLabel(connectionDroppedText(texts), content);
            message->setObjectName("message");
            message->setWordWrap(true);
            message->setAlignment(Qt::AlignHCenter);
            auto* ok = new QPushButton(connectionNoticeOkText(texts), content);
            ok->setObjectName("ok");
            ok->setDefault(true);
            // The lambda keeps its own copy of `sheet`, because the builder's parameter is gone by
            // the time of the click.
            QObject::connect(ok, &QPushButton::clicked, content, [sheet] { sheet.close(true); });
            column->addWidget(icon);
            column->addWidget(title);
            column->addWidget(message);
            column->addSpacing(spacing::kSmall);
            column->addWidget(ok, 0, Qt::AlignHCenter);
            return content;
        },
        SheetPlacement::Centre);
    // The sheet's result is dropped: however it was closed, the caller simply resumes, and
    // showDialogIfDue can then clear its open mark.
    co_await std::move(shown);
}

}  // namespace zelvo
