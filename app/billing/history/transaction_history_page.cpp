/*
 * Draws the account transactions held by a PaymentsStore and shows them in a modal sheet. A
 * refresh raises a flag, has the store load and lowers the flag again. The page is not handed the
 * result: it subscribes to the store's list and error text and to the flag, and each change leads
 * to a redraw that picks one of three stacked areas, busy, message or list. Rows are snapshots in
 * one language, so a changed list or language means building them anew. The subscriptions must
 * exist before the first load starts; the sheet function adds closing and the height limit from
 * outside.
 */
#include "app/billing/history/transaction_history_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/billing/history/transaction_labels.h"
#include "app/billing/payments/payments_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/sheet_parts.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {

// The pictures of the page, drawn in code.
class TransactionHistoryIcon : public QWidget {
public:
    // Debit and credit mark the rows, error and empty go with the message area, refresh and close
    // sit in the header's buttons.
    enum class Kind { debit, credit, error, empty, refresh, close };

    // The icon lets mouse events through, so a press on it reaches the button or row it lies on.
    TransactionHistoryIcon(Kind kind, int size, QWidget* parent) : QWidget(parent), kind_(kind) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColour(const QColor& colour) {
        colour_ = colour;
        update();
    }
    void setKind(Kind kind) {
        kind_ = kind;
        update();
    }
    // A light tile of the colour behind the picture (the rows' tiles).
    void setTiled(bool tiled) { tiled_ = tiled; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up at every paint, so an icon that was given no colour follows a change of
        // palette.
        const QColor colour = colour_.isValid() ? colour_ : palette().color(QPalette::WindowText);
        const QRectF box = QRectF(rect());
        if (tiled_) {
            QColor tint = colour;
            tint.setAlphaF(0.16f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tint);
            painter.drawRoundedRect(box, 12, 12);
        }
        // On a tile the picture takes half the width and stays centred: a 40 px tile gives s = 20,
        // with the glyph running from 10 to 30 on both axes. Without a tile it fills the width.
        const double s = tiled_ ? box.width() * 0.5 : box.width();
        const QRectF glyph(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
        // The stroke grows with the picture but stops thinning at 1.6: a 16 px picture would get
        // 16 / 11 = 1.45 and is given 1.6, while a 40 px one gets about 3.6.
        QPen pen(colour, std::max(1.6, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The tile leaves its tint set as the brush; without this reset drawPath would fill the
        // shapes with it.
        painter.setBrush(Qt::NoBrush);
        // Maps a unit square, with y growing downwards, onto the glyph, so one set of coordinates
        // serves every size. In an untiled 16 px icon at(0.25, 0.75) is the point (4, 12).
        const auto at = [&glyph](double x, double y) {
            return QPointF(glyph.left() + x * glyph.width(), glyph.top() + y * glyph.height());
        };
        QPainterPath path;
        switch (kind_) {
        case Kind::debit:  // out of the balance: an arrow up and away
            path.moveTo(at(0.25, 0.75));
            path.lineTo(at(0.75, 0.25));
            path.moveTo(at(0.38, 0.25));
            path.lineTo(at(0.75, 0.25));
            path.lineTo(at(0.75, 0.62));
            break;
        case Kind::credit:  // into the balance: an arrow down and in
            path.moveTo(at(0.75, 0.25));
            path.lineTo(at(0.25, 0.75));
            path.moveTo(at(0.25, 0.38));
            path.lineTo(at(0.25, 0.75));
            path.lineTo(at(0.62, 0.75));
            break;
        case Kind::error:
            // The circle is drawn in by 8 % on each side so that half the stroke's width still
            // fits inside the widget: at 40 px that is 3.2 against about 1.8.
            path.addEllipse(glyph.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
            path.moveTo(at(0.5, 0.3));
            path.lineTo(at(0.5, 0.56));
            // The dot of the exclamation mark: a line of almost no length, which the pen's round
            // caps turn into a disc.
            path.moveTo(at(0.5, 0.7));
            path.lineTo(at(0.5, 0.71));
            break;
        case Kind::empty:  // a receipt with no lines on it
            path.moveTo(at(0.22, 0.1));
            path.lineTo(at(0.78, 0.1));
            path.lineTo(at(0.78, 0.9));
            path.lineTo(at(0.65, 0.82));
            path.lineTo(at(0.5, 0.9));
            path.lineTo(at(0.35, 0.82));
            path.lineTo(at(0.22, 0.9));
            path.closeSubpath();
            path.moveTo(at(0.36, 0.36));
            path.lineTo(at(0.64, 0.36));
            break;
        case Kind::refresh:
            // Angles count anticlockwise from three o'clock, so the arc runs from 60 to 350
            // degrees and leaves a gap of 70 at the upper right, where the arrowhead goes. Without
            // arcMoveTo, arcTo would first draw a line from the path's current position to the
            // arc.
            path.arcMoveTo(glyph.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15), 60);
            path.arcTo(glyph.adjusted(s * 0.15, s * 0.15, -s * 0.15, -s * 0.15), 60, 290);
            path.moveTo(at(0.62, 0.08));
            path.lineTo(at(0.8, 0.22));
            path.lineTo(at(0.6, 0.34));
            break;
        case Kind::close:
            path.moveTo(at(0.22, 0.22));
            path.lineTo(at(0.78, 0.78));
            path.moveTo(at(0.78, 0.22));
            path.lineTo(at(0.22, 0.78));
            break;
        }
        painter.drawPath(path);
    }

private:
    Kind kind_;
    QColor colour_;
    bool tiled_ = false;
};

// "Refresh" with its icon on the reading side's start; while loading it is disabled and a small
// spinner stands where the icon was.
class RefreshButton : public QPushButton {
public:
    explicit RefreshButton(QWidget* parent) : QPushButton(parent) {
        setObjectName("refresh");
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(spacing::kMedium, spacing::kSmall / 2, spacing::kMedium, spacing::kSmall / 2);
        row->setSpacing(spacing::kSmall / 2 + 2);
        // Index 0 is the icon and index 1 the spinner; setBusy and busy rely on that order. The
        // fixed size keeps the label from moving when they swap.
        slot_ = new QStackedWidget(this);
        slot_->setFixedSize(kIcon, kIcon);
        slot_->setAttribute(Qt::WA_TransparentForMouseEvents);
        slot_->addWidget(new TransactionHistoryIcon(TransactionHistoryIcon::Kind::refresh, kIcon, slot_));
        spinner_ = new BusyIndicator(kIcon, slot_);
        slot_->addWidget(spinner_);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(slot_);
        row->addWidget(label_);
    }
    // The text lives in a child label, not in the button's own text, so the surrounding layout is
    // told that the size hint may have changed.
    void setLabel(const QString& text) {
        label_->setText(text);
        updateGeometry();
    }
    QString label() const { return label_->text(); }
    // A disabled button sends no clicks, so no second refresh can be started from here while one
    // is shown as running.
    void setBusy(bool busy) {
        setEnabled(!busy);
        slot_->setCurrentIndex(busy ? 1 : 0);
    }
    bool busy() const { return slot_->currentIndex() == 1; }
    // The hint comes from the inner layout, because the button's own text is empty and would not
    // make room for the label. The height is at least 34, as high as the close button; the 0
    // leaves the width as the layout gives it.
    QSize sizeHint() const override { return layout()->sizeHint().expandedTo({0, 34}); }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kIcon = 16;
    QStackedWidget* slot_;
    BusyIndicator* spinner_;
    QLabel* label_;
};

// ---- state ---------------------------------------------------------------------------------------

TransactionHistoryPageState::TransactionHistoryPageState(PaymentsStore& store) : store_(store) {}

// Starts the first load once; later calls do nothing.
void TransactionHistoryPageState::setUp() {
    if (setUp_) return;
    setUp_ = true;
    spawn([this] { return refresh(); }, "TransactionHistoryPageState.refresh");
}

QCoro::Task<> TransactionHistoryPageState::refresh() {
    // The token is taken before the wait because the state may be destroyed while the store is
    // loading. After the wait it must be checked before a member is touched.
    const auto alive = alive_.token();
    // Raised before the load begins, so observers can show it as busy from the start. The loaded
    // rows or the error text reach the page through the store, not through this coroutine.
    refreshing_.set(true);
    auto loading = store_.loadTransactions(kLimit);
    co_await std::move(loading);
    if (!alive) co_return;
    refreshing_.set(false);
}

// ---- a row ---------------------------------------------------------------------------------------

TransactionRow::TransactionRow(const AppLocalizations& texts, const AccountTransaction& transaction, QWidget* parent)
    : QWidget(parent), debit_(isDebitTransaction(transaction)) {
    setObjectName("transaction");
    // The one debit test made at construction decides the colour, the arrow and the form of the
    // amount, so the three cannot disagree.
    const QColor colour = debit_ ? kDebitRed : kCreditGreen;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    row->setSpacing(spacing::kMedium);
    tile_ = new TransactionHistoryIcon(
        debit_ ? TransactionHistoryIcon::Kind::debit : TransactionHistoryIcon::Kind::credit, kTile, this);
    tile_->setTiled(true);
    tile_->setColour(colour);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    kind_ = new ClampedText(2, this);
    kind_->setObjectName("kind");
    QFont bold = kind_->font();
    bold.setBold(true);
    kind_->setFont(bold);
    // Labels are worked out here once and not again; a change of language needs new rows.
    kind_->setText(transactionKindLabel(texts, transaction.kind));
    details_ = new ClampedText(4, this);
    details_->setObjectName("details");
    details_->setForegroundRole(QPalette::PlaceholderText);
    details_->setText(transactionDetailsText(texts, transaction));
    column->addWidget(kind_);
    column->addWidget(details_);
    amount_ = new ClampedText(1, this);
    amount_->setObjectName("amount");
    QFont heavy = amount_->font();
    heavy.setWeight(QFont::Black);
    amount_->setFont(heavy);
    // Under the sheet's panel the inherited foreground role is Text: name the role the colour is in.
    QPalette amountPalette = amount_->palette();
    amountPalette.setColor(QPalette::WindowText, colour);
    amount_->setPalette(amountPalette);
    amount_->setForegroundRole(QPalette::WindowText);
    amount_->setTextDirection(Qt::LeftToRight);  // "-299,00 ₽" reads the same in every language
    amount_->setText(transactionAmountText(transaction, debit_));
    // The amount keeps the width of its hint while the text column, with stretch 1, takes what is
    // left. Long descriptions therefore give way to the amount and not the reverse.
    amount_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(tile_, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
    row->addWidget(amount_, 0, Qt::AlignVCenter);
}

QString TransactionRow::kindText() const { return kind_->text(); }
QString TransactionRow::detailsText() const { return details_->text(); }
QString TransactionRow::amountText() const { return amount_->text(); }

void TransactionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Midlight));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

// ---- the page ------------------------------------------------------------------------------------

TransactionHistoryPage::TransactionHistoryPage(PaymentsStore& store, QWidget* parent)
    : ScreenView(parent), state_(store) {
    setObjectName("profile_transaction_history_sheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kSmall, 0, spacing::kSmall, spacing::kSmall);
    column->setSpacing(spacing::kMedium);
    column->addWidget(new DragHandle({kHandleWidth, kHandleHeight}, this), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kSmall);
    title_ = new QLabel(this);
    title_->setObjectName("title");
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    refresh_ = new RefreshButton(this);
    auto* close = new QToolButton(this);
    close->setObjectName("close");
    close->setAutoRaise(true);
    close->setFixedSize(34, 34);
    auto* closeLayout = new QHBoxLayout(close);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addWidget(new TransactionHistoryIcon(TransactionHistoryIcon::Kind::close, 16, close), 0, Qt::AlignCenter);
    close_ = close;
    header->addWidget(title_, 1);
    header->addWidget(refresh_, 0, Qt::AlignVCenter);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The first page added becomes the current one, so the busy page stands here until a redraw
    // chooses another.
    area_ = new QStackedWidget(this);
    area_->setObjectName("area");
    loadingPage_ = new QWidget(area_);
    auto* loadingLayout = new QVBoxLayout(loadingPage_);
    loadingLayout->addWidget(new BusyIndicator(32, loadingPage_), 0, Qt::AlignCenter);
    messagePage_ = new QWidget(area_);
    auto* messageLayout = new QVBoxLayout(messagePage_);
    messageLayout->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kExtraLarge);
    messageLayout->setSpacing(spacing::kMedium);
    messageIcon_ = new TransactionHistoryIcon(TransactionHistoryIcon::Kind::empty, 40, messagePage_);
    messageIcon_->setForegroundRole(QPalette::PlaceholderText);
    message_ = new QLabel(messagePage_);
    message_->setObjectName("message");
    // Failure texts from the store are shown here too; plain text keeps any markup in them from
    // being interpreted.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    messageLayout->addWidget(messageIcon_, 0, Qt::AlignHCenter);
    messageLayout->addWidget(message_);
    auto* listHolder = new QWidget;  // under the page from the start, so the rows find their language
    rowsLayout_ = new QVBoxLayout(listHolder);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(kRowGap);
    auto* scroll = new FittingScrollArea(area_);
    scroll->setObjectName("transactions");
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder takes the viewport's width, so rows adapt to the page instead of needing the
    // sideways scroll bar that is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(listHolder);
    // Has to come after setWidget, which turns the holder's background filling on; otherwise the
    // holder would paint over the panel behind the rows.
    listHolder->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    listPage_ = scroll;
    area_->addWidget(loadingPage_);
    area_->addWidget(messagePage_);
    area_->addWidget(listPage_);
    column->addWidget(area_, 1);

    connect(refresh_, &QPushButton::clicked, this, [this] { spawn(state_.refresh(), "TransactionHistoryPage.refresh"); });
    // The page only asks to be closed; whoever shows it connects this signal and does the closing.
    connect(close_, &QAbstractButton::clicked, this, &TransactionHistoryPage::closeRequested);
    // The area follows the list, the load and the text of a failure; nothing else redraws it.
    transactionsChanged_ = state_.store().transactions().subscribe([this](const auto&) { redrawList(); });
    errorChanged_ = state_.store().errorText().subscribe([this](const auto&) { redrawList(); });
    // The flag matters in two places: the button's spinner in any case, and the area when there
    // are no rows to show.
    refreshingChanged_ = state_.refreshing().subscribe([this](bool) {
        redrawHeader();
        redrawList();
    });
    // Texts come first, then the load; by now all three subscriptions are in place, so nothing the
    // load changes is missed.
    retranslateNow();
    state_.setUp();
}

QAbstractButton* TransactionHistoryPage::refreshButton() const { return refresh_; }

// Gives the rows last built, even while another area is in front: an emptied list only switches
// the area and leaves them in place. Use shownArea to learn what is visible.
QList<TransactionRow*> TransactionHistoryPage::rows() const { return listPage_->findChildren<TransactionRow*>(); }

QString TransactionHistoryPage::shownArea() const {
    if (area_->currentWidget() == loadingPage_) return "loading";
    if (area_->currentWidget() == messagePage_) return "message";
    return "list";
}

QString TransactionHistoryPage::messageText() const { return message_->text(); }

void TransactionHistoryPage::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, {"Transaction history", "История операций", "交易记录", "سجل المعاملات"}));
    refresh_->setLabel(pick(texts, {"Refresh", "Обновить", "刷新", "تحديث"}));
    close_->setToolTip(pick(texts, {"Close", "Закрыть", "关闭", "إغلاق"}));
    // The list itself may be unchanged, but its rows hold text in the former language, so the
    // comparison in redrawList must be overruled.
    rowsDrawn_ = false;
    redrawHeader();
    redrawList();
}

void TransactionHistoryPage::redrawHeader() { refresh_->setBusy(state_.refreshing().value()); }

// Chooses the area by rank: existing rows, then a running load, then a failure, then the empty
// notice. Safe to repeat, since it works only from current values and not from what changed.
void TransactionHistoryPage::redrawList() {
    const AppLocalizations* texts = nullptr;
    try {
        texts = &AppLocalizations::of(this);
    } catch (const StateError&) {
        return;  // not under a frame yet: the first retranslate draws it
    }
    const auto& transactions = state_.store().transactions().value();
    const bool refreshing = state_.refreshing().value();
    // Rows win over everything else, so a refresh or a failed load leaves the known transactions
    // on view; the busy state then shows only in the header.
    if (!transactions.empty()) {
        // One refresh flips the flag twice and each flip comes through here, so rows are rebuilt
        // only when the list differs from the one drawn. A list that goes from A, B to empty and
        // back to A, B reuses its rows.
        if (!rowsDrawn_ || transactions != drawn_) rebuildRows(*texts);
        area_->setCurrentWidget(listPage_);
        return;
    }
    // Checked before the error text, so a message from an earlier attempt is not shown while a new
    // one is running.
    if (refreshing) {
        area_->setCurrentWidget(loadingPage_);
        return;
    }
    // A missing, empty or blank error counts as none: an error of two spaces is trimmed to nothing
    // and gives the empty notice.
    const QString error = QString::fromStdString(state_.store().errorText().value().value_or("")).trimmed();
    messageIcon_->setKind(error.isEmpty() ? TransactionHistoryIcon::Kind::empty : TransactionHistoryIcon::Kind::error);
    message_->setText(error.isEmpty() ? pick(*texts, {"No transactions yet.", "Операций пока нет.", "暂无交易。",
                                                      "لا توجد معاملات بعد."})
                                      : error);
    area_->setCurrentWidget(messagePage_);
}

void TransactionHistoryPage::rebuildRows(const AppLocalizations& texts) {
    // The layout owns its items but not the widgets in them, so both are deleted. Deleting at
    // once, not later, also keeps old rows out of what rows() finds. The loop ends when takeAt
    // returns null.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A copy, kept to compare with the store's list at the next redraw.
    drawn_ = state_.store().transactions().value();
    for (const AccountTransaction& transaction : drawn_)
        rowsLayout_->addWidget(new TransactionRow(texts, transaction, rowsLayout_->parentWidget()));
    rowsDrawn_ = true;
}

// Moves the event filter from the former screen to the new one, so only one is followed. With null
// the page stops following and keeps the last maximum height it was given.
void TransactionHistoryPage::followHeightOf(QWidget* screen, int reserved) {
    if (screen_) screen_->removeEventFilter(this);
    screen_ = screen;
    reserved_ = reserved;
    if (screen_) screen_->installEventFilter(this);
    applyLimit();
}

void TransactionHistoryPage::applyLimit() {
    // The share is cut to whole pixels before the reserve comes off: a share of 700.8 px with 40
    // reserved allows 660. The floor of 0 covers a screen smaller than the reserve, as a maximum
    // height may not be negative.
    if (screen_) setMaximumHeight(std::max(0, int(screen_->height() * kMaxHeightShare) - reserved_));
}

bool TransactionHistoryPage::eventFilter(QObject* watched, QEvent* event) {
    // Only observes: the resize is still passed on, so the screen handles it as usual.
    if (watched == screen_ && event->type() == QEvent::Resize) applyLimit();
    return ScreenView::eventFilter(watched, event);
}

QCoro::Task<> showTransactionHistorySheet(QWidget* host, PaymentsStore& store) {
    // The store is captured by reference and the page keeps using it, so it must outlive the
    // sheet.
    auto showing = showModalSheet<bool>(host, [&store](SheetController<bool> controller) {
        ModalSheet* modal = controller.sheet();
        auto* page = new TransactionHistoryPage(store, modal ? modal->panel() : nullptr);
        if (modal) {
            roundTopCorners(modal->panel(), 24);
            // These margins lie around the page inside the panel. They are taken off the page's
            // limit so that they count towards the panel's share of the screen's height.
            const int margins = modal->panel()->contentsMargins().top() +
                                modal->panel()->layout()->contentsMargins().top() +
                                modal->panel()->layout()->contentsMargins().bottom();
            page->followHeightOf(modal->parentWidget(), margins);
        }
        // With the page as context the connection ends when the page is destroyed; the controller
        // is held by copy because this builder has returned by the time of the click.
        QObject::connect(page, &TransactionHistoryPage::closeRequested, page, [controller] { controller.dismiss(); });
        return page;
    });
    // Resumes when the sheet has ended; its bool result is not used.
    co_await std::move(showing);
}

}  // namespace zelvo
