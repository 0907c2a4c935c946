/*
 * Shows a searchable list of applications with check boxes, lets the user pick some and hands back
 * the chosen ids. The sheet holds widgets only; selection, query and paging live in
 * AppSelectionSheetState. User actions call the state, the state reports through onChanged, and
 * rebuild then brings the widgets in line with it, so no handler changes a row directly.
 * showAppSelectionSheet wraps the sheet in a modal panel and turns its applied and closed signals
 * into the result of the dialog.
 */
#include "app/routing/apps/ui/app_selection_sheet.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/routing/apps/app_selection_state.h"
#include "app/routing/apps/ui/app_icon.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/busy_indicator.h"
#include "app/shell/ui/button_styles.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/shell/ui/sheet_parts.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

constexpr int kHandleWidth = 42;
constexpr int kHandleHeight = 4;
constexpr int kIconSize = 36;
constexpr int kIconRadius = 10;
constexpr int kRingSize = 20;
constexpr int kHeaderIcon = 20;

// The plain line takes its colour from the foreground role, so it follows the palette.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

// Fills the row from the application and the state as they are now. Later only the check mark and
// a late icon are updated, by rebuild; the texts stay as built.
AppSelectionRow::AppSelectionRow(const InstalledApp& app, bool selected, AppSelectionSheetState& state, QWidget* parent)
    : QWidget(parent), app_(app), id_(app.id), check_(new QCheckBox(this)) {
    setObjectName(QString::fromStdString("app:" + app.id));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, spacing::kSmall, 0, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    const std::optional<IconFuture> loaded = state.iconOf(app);
    // Remembers whether the icon already has a source, be it a pending load or non-empty bytes. If
    // neither exists yet, takeIcon asks again on later rebuilds.
    iconTaken_ = loaded.has_value() || (app.iconBytes && !app.iconBytes->isEmpty());
    icon_ = new AppIcon(app.name, app.detail, app.iconBytes, loaded, kIconSize, kIconRadius, this);
    auto* icon = icon_;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One line each, cut with an ellipsis.
    auto* name = new ClampedText(1, this);
    name->setObjectName("name");
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setText(QString::fromStdString(app.name));
    auto* detail = new ClampedText(1, this);
    detail->setObjectName("detail");
    detail->setForegroundRole(QPalette::PlaceholderText);
    QFont small = detail->font();
    small.setPointSizeF(small.pointSizeF() * 0.88);
    detail->setFont(small);
    // An application without a detail shows its id on the second line, so the line is not missing.
    detail->setText(QString::fromStdString(app.detail.value_or(app.id)));
    texts->addWidget(name);
    texts->addWidget(detail);
    check_->setObjectName("check");
    check_->setChecked(selected);
    // The box follows the selection: its click goes through the row's toggle.
    check_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Together with the mouse setting above, this keeps the keyboard from ticking the box without
    // the state knowing.
    check_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(check_, 0, Qt::AlignVCenter);
}

// Attaches a load that became known after the row was built. It does so once; the flag is set
// before following, so later rebuilds do not start a second wait on the same icon.
void AppSelectionRow::takeIcon(const AppSelectionSheetState& state) {
    if (iconTaken_) return;
    const std::optional<IconFuture> loaded = state.iconOf(app_);
    if (!loaded) return;
    iconTaken_ = true;
    icon_->follow(*loaded);
}

// A press dragged off the row and released outside does nothing. The signal does not tick the box:
// the sheet toggles the state, whose change notice updates it. The handler may replace all rows,
// yet the base call after it is still valid because old rows are deleted later, from the event
// loop.
void AppSelectionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit toggled();
    QWidget::mouseReleaseEvent(event);
}

// Builds the widgets, connects them, and only then starts the state. Labels and button texts are
// left empty here and filled by retranslate and updateHeader.
AppSelectionSheet::AppSelectionSheet(AppSelectionRequest request, std::shared_ptr<Scheduler> scheduler, QWidget* parent)
    : ScreenView(parent), state_(std::make_unique<AppSelectionSheetState>(std::move(request), std::move(scheduler))) {
    setObjectName("appSelectionSheet");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing::kMedium);
    column->addWidget(new DragHandle({kHandleWidth, kHandleHeight}, this), 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kSmall);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName("title");
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    count_ = new QLabel(this);
    count_->setObjectName("count");
    count_->setForegroundRole(QPalette::PlaceholderText);
    headerTexts->addWidget(title_);
    headerTexts->addWidget(count_);
    reload_ = new QToolButton(this);
    reload_->setObjectName("reload");
    reload_->setAutoRaise(true);
    reload_->setIconSize(QSize(kHeaderIcon, kHeaderIcon));
    reload_->setIcon(lineIcon(LineIcon::refresh, palette().color(QPalette::WindowText), 20));
    searchingRing_ = new BusyIndicator(kRingSize, this);
    searchingRing_->setObjectName("searching");
    close_ = new QToolButton(this);
    close_->setObjectName("close");
    close_->setAutoRaise(true);
    close_->setIconSize(QSize(kHeaderIcon, kHeaderIcon));
    close_->setIcon(lineIcon(LineIcon::close, palette().color(QPalette::WindowText), 20));
    header->addLayout(headerTexts, 1);
    header->addWidget(reload_, 0, Qt::AlignVCenter);
    header->addWidget(searchingRing_, 0, Qt::AlignVCenter);
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    search_ = new QLineEdit(this);
    search_->setObjectName("search");
    {
        const auto& scheme = appColorScheme();
        // Includes the alpha channel, as #AARRGGBB, so translucent theme colours keep their
        // transparency in the style sheet.
        const auto hex = [](const QColor& colour) { return colour.name(QColor::HexArgb); };
        search_->setMinimumHeight(40);
        search_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 12px;"
                                              " padding: 0 12px; } QLineEdit:focus { border-color: %4; }")
                                   .arg(hex(scheme.surfaceContainerHigh), hex(scheme.onSurface), hex(scheme.outlineVariant),
                                        hex(scheme.primary)));
    }
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(spacing::kSmall);
    auto* searchIcon = new QLabel(this);
    searchIcon->setPixmap(lineIconPixmap(LineIcon::search, palette().color(QPalette::PlaceholderText), 18, devicePixelRatioF()));
    searchRow->addWidget(searchIcon);
    searchRow->addWidget(search_, 1);
    column->addLayout(searchRow);

    listBox_ = new QWidget(this);
    listLayout_ = new QVBoxLayout(listBox_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("apps");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->verticalScrollBar()->setStyleSheet(thinScrollBarStyleSheet(appColorScheme().outlineVariant));
    scroll_->setWidget(listBox_);
    listBox_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    empty_ = new QLabel(this);
    empty_->setObjectName("nothingFound");
    empty_->setAlignment(Qt::AlignCenter);
    listRing_ = new BusyIndicator(kRingSize * 2, this);
    listRing_->setObjectName("listSearching");
    // List, empty notice and large ring share this place in the column with equal stretch; rebuild
    // keeps just one of them visible at a time.
    column->addWidget(scroll_, 1);
    column->addWidget(empty_, 1);
    column->addWidget(listRing_, 1, Qt::AlignCenter);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(spacing::kMedium);
    reset_ = new QPushButton(this);
    reset_->setObjectName("reset");
    apply_ = new QPushButton(this);
    apply_->setObjectName("apply");
    apply_->setDefault(true);
    for (QPushButton* button : {reset_, apply_}) {
        button->setFixedHeight(kActionButtonHeight);
        button->setCursor(Qt::PointingHandCursor);
    }
    reset_->setStyleSheet(secondaryButtonStyle());
    apply_->setStyleSheet(primaryButtonStyle());
    bottom->addWidget(reset_, 1);
    // The stretch factors divide the width one to two, which makes the apply button the wider one.
    bottom->addWidget(apply_, 2);
    column->addLayout(bottom);

    connect(reload_, &QToolButton::clicked, this, [this] { state_->reload(); });
    connect(close_, &QToolButton::clicked, this, &AppSelectionSheet::closed);
    // textEdited fires for the user's typing but not for setText, so filling the field from code
    // would not start a search.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) { state_->onQueryChanged(text.toStdString()); });
    connect(reset_, &QPushButton::clicked, this, [this] { state_->reset(); });
    connect(apply_, &QPushButton::clicked, this, [this] { emit applied(state_->selection()); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
    // The range is watched as well as the value: when rows are added or removed the distance to
    // the end changes although the bar has not moved.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scrolled(); });
    // The callback is set before open(), so changes made while opening reach the sheet. The
    // rebuild and the translation before it give the sheet a complete look for the state's initial
    // condition.
    state_->onChanged = [this] { rebuild(); };
    rebuild();
    retranslateNow();
    state_->open();
}

// Cuts the callback first, so that a change reported while the sheet is being torn down cannot
// call rebuild on it.
AppSelectionSheet::~AppSelectionSheet() { state_->onChanged = nullptr; }

// Returns null for an id that is not among the rows shown. The pointer should not be kept, as a
// full rebuild replaces the rows.
AppSelectionRow* AppSelectionSheet::row(const std::string& id) const {
    for (AppSelectionRow* r : rows_)
        if (r->id() == id) return r;
    return nullptr;
}

// Has two paths. When the ids, their order or the paging state changed, all rows are made anew;
// otherwise the existing rows only get their check marks and late icons. Ticking an application
// usually takes the second path, which keeps the widgets and their loaded icons.
void AppSelectionSheet::rebuild() {
    ++builds_;
    const AppSelectionSheetState& s = *state_;
    std::vector<std::string> ids;
    for (const InstalledApp& app : s.shownApps()) ids.push_back(app.id);
    // rowsBuilt_ forces the first pass through here even when the list is empty and so equals the
    // initial rowsFor_.
    if (!rowsBuilt_ || ids != rowsFor_ || s.hasMore() != rowsHadMore_ || s.loadingMore() != rowsLoadingMore_) {
        rowsBuilt_ = true;
        rowsFor_ = ids;
        rowsHadMore_ = s.hasMore();
        rowsLoadingMore_ = s.loadingMore();
        // The old rows go later: a press on one of them may be what led here.
        while (QLayoutItem* item = listLayout_->takeAt(0)) {
            // takeAt hands over the layout item but not its widget, so both are disposed of
            // separately. The stretch at the end has no widget. Hiding comes first because
            // deleteLater leaves the widget in place for a while, and it would still be seen.
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        // These pointers refer to widgets now waiting for deletion, so they are dropped before
        // row() or updateHeader() can use them.
        rows_.clear();
        loadMore_ = nullptr;
        bool first = true;
        for (const InstalledApp& app : s.shownApps()) {
            if (!first) listLayout_->addWidget(divider(listBox_));
            first = false;
            auto* row = new AppSelectionRow(app, s.isSelected(app.id), *state_, listBox_);
            // The id is captured by copy, since the loop's reference to the application does not
            // outlast this rebuild.
            connect(row, &AppSelectionRow::toggled, this, [this, id = app.id] { state_->toggle(id); });
            listLayout_->addWidget(row);
            rows_.push_back(row);
        }
        // The foot of the list is a ring while a page is loading and a button otherwise. The
        // button gets its text from updateHeader at the end of this method.
        if (!s.shownApps().empty() && s.hasMore()) {
            listLayout_->addWidget(divider(listBox_));
            if (s.loadingMore()) {
                auto* ring = new BusyIndicator(kRingSize, listBox_);
                ring->setObjectName("loadingMore");
                listLayout_->addWidget(ring, 0, Qt::AlignHCenter);
            } else {
                loadMore_ = new QPushButton(listBox_);
                loadMore_->setObjectName("loadMore");
                loadMore_->setFlat(true);
                connect(loadMore_, &QPushButton::clicked, this, [this] { spawn(state_->loadMore(), "AppSelection.loadMore"); });
                listLayout_->addWidget(loadMore_, 0, Qt::AlignHCenter);
            }
        }
        // Takes up the spare height, so that a short list stays at the top of the resizable scroll
        // area instead of spreading out.
        listLayout_->addStretch();
    } else {
        for (AppSelectionRow* row : rows_) {
            row->checkBox()->setChecked(s.isSelected(row->id()));
            row->takeIcon(s);
        }
    }
    // Rows present: the list shows, even during a search. No rows: the large ring while searching,
    // the empty notice afterwards. In the header the reload button and the small ring swap places
    // by the searching flag alone.
    const bool none = s.shownApps().empty();
    scroll_->setVisible(!none);
    empty_->setVisible(none && !s.searching());
    listRing_->setVisible(none && s.searching());
    reload_->setVisible(!s.searching());
    searchingRing_->setVisible(s.searching());
    updateHeader();
}

// Sets the texts that depend on the state, which is why both rebuild and retranslate call it. If
// no localizations can be found for the widget, it returns and leaves the texts as they are until
// the next call.
void AppSelectionSheet::updateHeader() {
    const AppLocalizations* texts = nullptr;
    try {
        texts = &AppLocalizations::of(this);
    } catch (const std::exception&) {
        return;
    }
    title_->setText(appSelectionTitle(state_->mode(), *texts));
    count_->setText(appSelectionCount(state_->selection().size(), state_->shownApps().size(), state_->total(), *texts));
    if (loadMore_) loadMore_->setText(pick(*texts, {"Load more", "Загрузить ещё", "加载更多", "تحميل المزيد"}));
}

// Sets the texts that depend on the language alone, then has updateHeader redo the ones that also
// depend on the state.
void AppSelectionSheet::retranslate(const AppLocalizations& texts) {
    search_->setPlaceholderText(pick(texts, {"Search apps", "Поиск приложения", "搜索应用", "البحث عن تطبيق"}));
    empty_->setText(pick(texts, {"Nothing found", "Ничего не найдено", "未找到结果", "لا توجد نتائج"}));
    reset_->setText(pick(texts, {"Reset", "Сбросить", "重置", "إعادة ضبط"}));
    apply_->setText(pick(texts, {"Apply", "Применить", "应用", "تطبيق"}));
    updateHeader();
}

// Reports the distance left to the bottom: a maximum of 900 and a value of 700 give 200. When
// everything fits, both are 0 and so is the distance. A hidden list reports nothing, since its bar
// says nothing about what the user sees.
void AppSelectionSheet::scrolled() {
    if (!scroll_->isVisible()) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    state_->onScroll(bar->maximum() - bar->value());
}

// Ties the sheet's size to the given widget, first letting go of the one followed before. A null
// screen ends the following and leaves the current size. reserved is the height that the
// surroundings of the sheet need.
void AppSelectionSheet::followSizeOf(QWidget* screen, int reserved) {
    if (screen_) screen_->removeEventFilter(this);
    screen_ = screen;
    reserved_ = reserved;
    if (screen_) screen_->installEventFilter(this);
    applyLimit();
}

void AppSelectionSheet::applyLimit() {
    if (!screen_) return;
    // The sheet gets its share of the screen's height less the reserved part. The lower bound of 0
    // matters for very small windows, where the difference would be negative.
    setFixedHeight(std::max(0, int(screen_->height() * kHeightShare) - reserved_));
    // As wide as the window allows, up to 560 with the panel's margins.
    setMinimumWidth(std::max(0, std::min(kMaxWidth, screen_->width()) - 2 * spacing::kLarge));
}

// Only reacts to the resize and passes the event on, so the watched widget still handles it
// itself.
bool AppSelectionSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == screen_ && event->type() == QEvent::Resize) applyLimit();
    return ScreenView::eventFilter(watched, event);
}

// Waits until the sheet is applied or closed. Applying closes it with the selected ids, even if
// there are none; the close button dismisses it without a choice.
QCoro::Task<std::optional<std::vector<std::string>>> showAppSelectionSheet(QWidget* host, AppSelectionRequest request,
                                                                          std::shared_ptr<Scheduler> scheduler) {
    using Chosen = std::vector<std::string>;
    // The references stay valid because the parameters live in this coroutine's frame, which waits
    // for the result below. Both are moved from, so the builder can be used only once.
    auto picking = showModalSheet<Chosen>(host, [&request, &scheduler](SheetController<Chosen> controller) {
        ModalSheet* modal = controller.sheet();
        // Built inside the panel, so its texts come from the language the sheet carries from the start.
        auto* sheet = new AppSelectionSheet(std::move(request), std::move(scheduler), modal ? modal->panel() : nullptr);
        if (modal) {
            roundTopCorners(modal->panel(), AppSelectionSheet::kRadius);
            modal->panel()->setMaximumWidth(AppSelectionSheet::kMaxWidth);
            if (modal->layout()) modal->layout()->setAlignment(modal->panel(), Qt::AlignHCenter | Qt::AlignBottom);
            modal->panel()->layout()->setContentsMargins(spacing::kLarge, 14, spacing::kLarge, spacing::kLarge);
            // Adds up the vertical space around the sheet: the panel's own top margin, then the 14
            // above and kLarge below set on the line before. The two lines must be changed
            // together, or the height limit no longer fits.
            const int margins = modal->panel()->contentsMargins().top() + 14 + spacing::kLarge;
            sheet->followSizeOf(modal->parentWidget(), margins);
        }
        // The sheet is also the context of both connections, so they end with it. The controller
        // is captured by copy, as the parameter is gone once the builder returns.
        QObject::connect(sheet, &AppSelectionSheet::applied, sheet, [controller](const Chosen& chosen) { controller.close(chosen); });
        QObject::connect(sheet, &AppSelectionSheet::closed, sheet, [controller] { controller.dismiss(); });
        return sheet;
    });
    co_return co_await std::move(picking);
}

}  // namespace zelvo
