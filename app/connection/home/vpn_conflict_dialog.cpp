/*
 * Builds a modal sheet around a warning and a plain-text report, then suspends the calling
 * coroutine until the sheet is closed. Texts and pixel ratio are read from the host before the
 * wait. The builder makes the widgets, and its button closes the sheet through the controller.
 */
#include "app/connection/home/vpn_conflict_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/connection/home/home_texts.h"
#include "app/connection/monitors/connection_status_colours.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/core/errors.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

constexpr int kIconSize = 42;
constexpr int kDetailsMaxHeight = 200;

// A warning triangle with an exclamation mark, drawn in `colour`.
QPixmap warningSign(const QColor& colour, qreal ratio) {
    // The pixmap is sized in device pixels, 63 a side at a ratio of 1.5; setting that ratio on it
    // lets the drawing below keep to coordinates from 0 to 42.
    QPixmap pixmap(QSize(kIconSize, kIconSize) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it must be cleared before the triangle is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = kIconSize;
    QPainterPath triangle;
    triangle.moveTo(s / 2, s * 0.06);
    triangle.lineTo(s * 0.97, s * 0.92);
    triangle.lineTo(s * 0.03, s * 0.92);
    triangle.closeSubpath();
    painter.fillPath(triangle, colour);
    // Clear mode erases whatever is drawn next, so the bar and dot become holes through which the
    // sheet's background shows. The black brush only has to be solid; its colour does not appear.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(s * 0.455, s * 0.34, s * 0.09, s * 0.33), s * 0.04, s * 0.04);
    painter.drawEllipse(QPointF(s / 2, s * 0.78), s * 0.055, s * 0.055);
    return pixmap;
}

}  // namespace

QCoro::Task<> showVpnConflictDialog(QWidget* host, QString details) {
    // Thrown inside a coroutine, so the error reaches the caller when it awaits the task rather
    // than at the call itself.
    if (!host) throw StateError("the other-VPN dialog needs a host");
    const AppLocalizations& texts = AppLocalizations::of(host);
    const QString title = home_texts::conflictTitle(texts);
    const QString intro = home_texts::conflictIntro(texts).trimmed();
    const QString ok = home_texts::conflictOk(texts);
    const qreal ratio = host->devicePixelRatioF();
    auto shown = showModalSheet<bool>(
        host,
        [&](SheetController<bool> sheet) {
            auto* content = new QWidget;
            content->setObjectName("vpnConflictDialog");
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge, spacing::kLarge);
            column->setSpacing(spacing::kMedium);

            auto* icon = new QLabel(content);
            icon->setObjectName("icon");
            icon->setPixmap(warningSign(connection_colours::warning(), ratio));
            icon->setAlignment(Qt::AlignHCenter);

            auto* heading = new QLabel(title, content);
            heading->setObjectName("title");
            heading->setTextFormat(Qt::PlainText);
            heading->setAlignment(Qt::AlignHCenter);
            QFont font = heading->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * typescale::kTitle);
            heading->setFont(font);

            // Made without a parent; adding it to the column, which is already installed on
            // content, gives it one.
            auto* message = new QLabel(intro);
            message->setObjectName("message");
            message->setTextFormat(Qt::PlainText);
            message->setWordWrap(true);
            // The details name the system's interfaces, addresses and routes as it prints them:
            // shown as they are, selectable, in a box that scrolls.
            auto* report = new QPlainTextEdit(content);
            report->setObjectName("details");
            report->setReadOnly(true);
            report->setPlainText(details);
            report->setFrameShape(QFrame::NoFrame);
            report->setMaximumHeight(kDetailsMaxHeight);
            column->addWidget(icon);
            column->addWidget(heading);
            column->addWidget(message);
            column->addWidget(report, 1);

            auto* button = new QPushButton(ok, content);
            button->setObjectName("ok");
            button->setDefault(true);
            // The controller is captured by copy because the builder's parameter is gone by the
            // time of a click. With content as context, the connection ends when content is
            // deleted.
            QObject::connect(button, &QPushButton::clicked, content, [sheet] { sheet.close(true); });

            column->addWidget(button, 0, Qt::AlignHCenter);
            return content;
        },
        SheetPlacement::Centre);
    // The sheet's result is dropped, so the caller cannot tell the button from another way of
    // closing.
    co_await std::move(shown);
}

}  // namespace zelvo
