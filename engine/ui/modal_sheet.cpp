#include "engine/ui/modal_sheet.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "engine/core/errors.h"

namespace zelvo {
namespace {
constexpr int kMargin = 24;
constexpr int kCentredPanelMaxWidth = 400;
// How much of the page shows through the scrim (the palette's shadow colour).
constexpr int kScrimAlpha = 110;

QWidget* windowOf(QWidget* host) {
    if (!host) throw StateError("a modal sheet needs a host widget");
    return host->window();
}
}  // namespace

ModalSheet::ModalSheet(QWidget* host, SheetPlacement placement)
    : QWidget(windowOf(host)), panel_(new QFrame(this)) {
    setFocusPolicy(Qt::StrongFocus);
    inheritFrom(host);
    panel_->setObjectName("modalSheetPanel");
    panel_->setFrameShape(QFrame::StyledPanel);
    panel_->setAutoFillBackground(true);
    // A surface raised above the page (the page's own colour would melt into the scrim).
    panel_->setBackgroundRole(QPalette::Base);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);

    auto* layout = new QVBoxLayout(this);
    if (placement == SheetPlacement::Bottom) {
        layout->setContentsMargins(0, kMargin, 0, 0);
        layout->addStretch(1);
        layout->addWidget(panel_);
    } else {
        // The panel widens up to its bound before a text wraps, and is as tall as its wrapped texts
        // need (a panel placed by alignment would get only its one-line height).
        layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
        panel_->setMaximumWidth(kCentredPanelMaxWidth);
        panel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* row = new QHBoxLayout;
        row->addStretch(0);
        row->addWidget(panel_, 1);
        row->addStretch(0);
        layout->addStretch(1);
        layout->addLayout(row);
        layout->addStretch(1);
    }

    QWidget* window = parentWidget();
    window->installEventFilter(this);
    setGeometry(window->rect());
    // Only the window owns the sheet: a page swap that deletes `host` leaves it open, so the
    // coroutine awaiting it still gets the user's answer (and checks its own guard then).
    hide();
}

void ModalSheet::inheritFrom(QWidget* host) {
    // What the host shows may be inherited (nothing set on it): mark every role as set, or the
    // sheet would keep its window's.
    QPalette palette = host->palette();
    palette.setResolveMask(~QPalette::ResolveMask(0));
    setPalette(palette);
    QFont font = host->font();
    font.setResolveMask(QFont::AllPropertiesResolved);
    setFont(font);
    setLayoutDirection(host->layoutDirection());
    // The nearest ancestor's value wins; the toolkit's own properties stay where they are.
    for (QWidget* w = host; w; w = w->parentWidget()) {
        for (const QByteArray& name : w->dynamicPropertyNames()) {
            if (!name.startsWith("_q_") && !property(name.constData()).isValid())
                setProperty(name.constData(), w->property(name.constData()));
        }
    }
}

void ModalSheet::setContent(QWidget* content) {
    if (content_) delete content_;
    content_ = content;
    if (content_) panel_->layout()->addWidget(content_);
}

void ModalSheet::open() {
    if (ended_) return;
    setGeometry(parentWidget()->rect());
    show();
    raise();
    // Keys go to the sheet, not to the page below; Tab moves on into the panel.
    setFocus(Qt::OtherFocusReason);
}

void ModalSheet::end() {
    if (ended_) return;
    ended_ = true;
    hide();
    deleteLater();
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ModalSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalSheet::mousePressEvent(QMouseEvent* event) {
    // Presses inside the panel that no child took arrive here too; only the scrim dismisses.
    event->accept();
    if (!panel_->geometry().contains(event->position().toPoint())) emit dismissRequested();
}

void ModalSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor scrim = palette().color(QPalette::Shadow);
    scrim.setAlpha(kScrimAlpha);
    painter.fillRect(rect(), scrim);
}

}  // namespace zelvo
