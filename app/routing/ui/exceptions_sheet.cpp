/*
 * Builds and runs the editor for what bypasses the tunnel. The sheet owns the selected countries
 * and services as vectors; tiles and region chips only report taps, the sheet changes its vector
 * and then pushes the new state back to them. The two rule texts live in their editors and are
 * parsed when result() is called, which happens on Save. showExceptionsSheet() places the sheet in
 * a modal panel, ties its height to the window behind it, and turns its saved and cancelled
 * signals into the awaited answer.
 */
#include "app/routing/ui/exceptions_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/connection/home/ui/home_colours.h"
#include "app/connection/home/ui/wrap_layout.h"
#include "app/routing/bypass_service.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/button_styles.h"
#include "app/shell/ui/clamped_text.h"
#include "app/shell/ui/line_icons.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/shell/ui/sheet_parts.h"
#include "engine/core/text.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

constexpr int kTileRadius = 16;
constexpr int kIconTile = 34;
constexpr int kIconTileRadius = 10;
constexpr int kCheckSize = 18;
constexpr int kFieldRadius = 16;
constexpr int kEditorHeight = 96;
constexpr int kHandleWidth = 42;
constexpr int kHandleHeight = 4;

// fromRgba() keeps the alpha byte of the value; the QColor constructor that takes a QRgb would
// ignore it.
QColor argb(std::uint32_t value) { return QColor::fromRgba(value); }

// Linear blend of the four channels, alpha included: t = 0 gives a, t = 1 gives b, and a channel
// going from 0.2 to 0.6 stands at 0.3 when t = 0.25.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t, a.alphaF() * (1 - t) + b.alphaF() * t);
}

// The service's icon on its tinted square.
class ServiceIconTile : public QWidget {
public:
    ServiceIconTile(std::string id, QWidget* parent) : QWidget(parent), id_(std::move(id)) { setFixedSize(kIconTile, kIconTile); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = argb(bypassServiceColor(id_));
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(colour, 0.18));
        painter.drawRoundedRect(QRectF(rect()), kIconTileRadius, kIconTileRadius);
        const BypassServiceIcon icon = bypassServiceIcon(id_);
        // 34 * 0.6 = 20.4, which leaves a margin of 6.8 on each side to centre the glyph.
        const double glyph = kIconTile * 0.6;
        // The glyph is flipped only when its icon asks for it and the layout runs right to left;
        // other icons look the same in both directions.
        paintBypassServiceGlyph(painter, icon.name, QRectF((kIconTile - glyph) / 2, (kIconTile - glyph) / 2, glyph, glyph), colour,
                                icon.mirrorsInRtl && layoutDirection() == Qt::RightToLeft);
    }

private:
    std::string id_;
};

}  // namespace

// The initialisers run in declaration order, so id_ is already filled when the icon tile copies
// it. They must read id_, not the parameter id, which has been moved from by then.
QuickServiceTile::QuickServiceTile(std::string id, QWidget* parent)
    : ScreenView(parent),
      id_(std::move(id)),
      iconTile_(new ServiceIconTile(id_, this)),
      label_(new ClampedText(2, this)),
      description_(new ClampedText(4, this)),
      check_(new EasedValue(this, kCheckFadeMs)),
      frame_(new EasedValue(this, kFrameMs)) {
    setObjectName(QString::fromStdString("service:" + id_));
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kWidth);
    setMinimumHeight(kMinHeight);
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    label_->setObjectName("label");
    description_->setObjectName("description");
    description_->setForegroundRole(QPalette::PlaceholderText);
    QFont small = description_->font();
    small.setPointSizeF(small.pointSizeF() * 0.88);
    description_->setFont(small);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    column->setSpacing(6);
    // Leading follows the layout direction, so the icon stays in the corner opposite the check
    // mark that paintEvent() draws.
    column->addWidget(iconTile_, 0, Qt::AlignLeading);
    column->addWidget(label_);
    column->addWidget(description_);
    // Takes up spare height when the texts are short, keeping icon and texts at the top.
    column->addStretch();
    // Must come after the labels are created, because retranslate() writes to them.
    retranslateNow();
}

// selected_ changes at once, while the two eased values only get a new target and the painting
// catches up. The early return lets ExceptionsSheet::toggleService() call this on all its tiles
// without disturbing the unchanged ones.
void QuickServiceTile::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    check_->setTarget(selected ? 1 : 0);
    frame_->setTarget(selected ? 1 : 0);
}

QString QuickServiceTile::label() const { return label_->text(); }

// Both texts are looked up by id_ and language, so the id is all the tile has to remember.
void QuickServiceTile::retranslate(const AppLocalizations& texts) {
    label_->setText(QString::fromStdString(bypassServiceLabel(id_, texts.localeName())));
    description_->setText(QString::fromStdString(bypassServiceDescription(id_, texts.localeName())));
}

void QuickServiceTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = argb(bypassServiceColor(id_));
    const double f = frame_->value();
    // Half of the 1.5 pen width: a stroke is centred on its path, so without the inset its outer
    // half would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(mix(palette().color(QPalette::Midlight), faded(colour, 0.16), f));
    // f serves as the border's opacity too, so the coloured frame fades in with the background;
    // only at rest, with f at 0, is the thin neutral border drawn.
    painter.setPen(f > 0 ? QPen(faded(colour, f), 1.5) : QPen(palette().color(QPalette::Mid), 1));
    painter.drawRoundedRect(box, kTileRadius, kTileRadius);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The badge sits at the trailing edge: on the right in left-to-right layouts and on the left
    // otherwise. In the first case x is 154 - 18 = 136, less the small spacing.
    const double x = rtl ? spacing::kSmall : width() - spacing::kSmall - kCheckSize;
    paintCheckBadge(painter, QRectF(x, spacing::kSmall, kCheckSize, kCheckSize), colour, check_->value());
}

// Pressing another button while the left one is held clears pressed_, so the later left release no
// longer counts as a tap.
void QuickServiceTile::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    ScreenView::mousePressEvent(event);
}

// A tap needs the left press and the left release both on this tile; dragging off before letting
// go cancels it.
void QuickServiceTile::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    // The tile does not select itself; the sheet does so in response. The base handler still runs
    // on this object afterwards, so a directly connected slot must not delete the tile.
    if (clicked) emit tapped(id_);
    ScreenView::mouseReleaseEvent(event);
}

ExceptionRulesField::ExceptionRulesField(const QString& text, QWidget* parent)
    : QFrame(parent), label_(new QLabel(text, this)), editor_(new QPlainTextEdit(this)) {
    QFont bold = label_->font();
    bold.setBold(true);
    label_->setFont(bold);
    // Keeps QLabel from guessing that a text is rich text and interpreting markup in it.
    label_->setTextFormat(Qt::PlainText);
    // Tab moves on to the next control instead of entering a tab character into the rules.
    editor_->setTabChangesFocus(true);
    editor_->setFixedHeight(kEditorHeight);
    editor_->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kMedium, spacing::kMedium, spacing::kMedium, spacing::kMedium);
    column->setSpacing(spacing::kSmall);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(spacing::kSmall);
    auto* icon = new QLabel(this);
    icon->setPixmap(lineIconPixmap(LineIcon::globe, palette().color(QPalette::WindowText), 18, devicePixelRatioF()));
    heading->addWidget(icon);
    heading->addWidget(label_, 1);
    column->addLayout(heading);
    column->addWidget(editor_);
}

void ExceptionRulesField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Midlight));
    // The half-pixel inset keeps the one-pixel outline inside the widget and sharp on the pixel
    // grid.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kFieldRadius, kFieldRadius);
}

// Only the two vectors are moved out of values here; its two texts stay intact and are read
// further down, when the editors are filled.
ExceptionsSheet::ExceptionsSheet(ExceptionsSheetValues values, QWidget* parent)
    : ScreenView(parent), countries_(std::move(values.countries)), serviceIds_(std::move(values.serviceIds)) {
    setObjectName("exceptionsSheet");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(spacing::kMedium);
    outer->addWidget(new DragHandle({kHandleWidth, kHandleHeight}, this), 0, Qt::AlignHCenter);

    auto* body = new QWidget(this);  // under the sheet from the start, so the views find their language
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing::kMedium);

    title_ = new QLabel(body);
    title_->setObjectName("title");
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    title_->setFont(titleFont);
    subtitle_ = new QLabel(body);
    subtitle_->setObjectName("subtitle");
    subtitle_->setWordWrap(true);
    subtitle_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title_);
    column->addWidget(subtitle_);

    servicesHeading_ = new QLabel(body);
    servicesHeading_->setObjectName("servicesHeading");
    QFont bold = servicesHeading_->font();
    bold.setBold(true);
    servicesHeading_->setFont(bold);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(spacing::kSmall);
    auto* headingIcon = new QLabel(body);
    headingIcon->setPixmap(lineIconPixmap(LineIcon::check, homecolours::kAmber, 18, devicePixelRatioF()));
    headingRow->addWidget(headingIcon);
    headingRow->addWidget(servicesHeading_, 1);
    column->addLayout(headingRow);
    servicesNote_ = new QLabel(body);
    servicesNote_->setObjectName("servicesNote");
    servicesNote_->setWordWrap(true);
    servicesNote_->setForegroundRole(QPalette::PlaceholderText);
    // Names a device and the product, in Latin letters in every language.
    servicesNote_->setProperty("languageNeutral", true);
    column->addWidget(servicesNote_);
    auto* tilesBox = new QWidget(body);
    auto* tilesLayout = new WrapLayout(tilesBox, kTileGap);
    tilesLayout->setContentsMargins(0, 0, 0, 0);
    // Tiles come only from the built-in list. A selected id that is not in that list gets no tile,
    // but it stays in serviceIds_ and is given back on Save.
    for (const BypassService& service : builtInBypassServices()) {
        auto* tile = new QuickServiceTile(service.id, tilesBox);
        tile->setSelected(std::find(serviceIds_.begin(), serviceIds_.end(), service.id) != serviceIds_.end());
        // The tap goes through toggleService(), which keeps serviceIds_ as the one source of truth
        // and then updates the tiles from it.
        connect(tile, &QuickServiceTile::tapped, this, [this](const std::string& id) { toggleService(id); });
        tilesLayout->addWidget(tile);
        tiles_.push_back(tile);
    }
    column->addWidget(tilesBox);

    regions_ = new RegionChipsRow(body);
    regions_->setSelectedCountries(countries_);
    // The same round trip as for services: the chip reports its code, and the row is then given
    // the whole new selection.
    connect(regions_, &RegionChipsRow::toggled, this, [this](const std::string& code) { toggleCountry(code); });
    column->addWidget(regions_);

    domains_ = new ExceptionRulesField(QString(), body);
    domains_->setObjectName("domains");
    domains_->editor()->setPlainText(QString::fromStdString(values.domainsText));
    ipRules_ = new ExceptionRulesField(QString(), body);
    ipRules_->setObjectName("ipRules");
    ipRules_->label()->setProperty("languageNeutral", true);  // "IP / CIDR" in every language
    ipRules_->editor()->setPlainText(QString::fromStdString(values.ipRulesText));
    column->addWidget(domains_);
    column->addWidget(ipRules_);

    scroll_ = new FittingScrollArea(this);
    scroll_->setObjectName("exceptionsScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the wrapped texts and the tiles reflow; this
    // matters because horizontal scrolling is switched off.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->verticalScrollBar()->setStyleSheet(thinScrollBarStyleSheet(appColorScheme().outlineVariant));
    scroll_->setWidget(body);
    // Must follow setWidget(), which turns on the body's background filling; both fills are off so
    // that the panel shows through.
    body->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // Only this row of the outer layout stretches, so when the height is capped the scroll area
    // gives way and the handle and buttons stay in view.
    outer->addWidget(scroll_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(spacing::kMedium);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("cancel");
    save_ = new QPushButton(this);
    save_->setObjectName("save");
    save_->setDefault(true);
    for (QPushButton* button : {cancel_, save_}) {
        button->setFixedHeight(kActionButtonHeight);
        button->setCursor(Qt::PointingHandCursor);
    }
    cancel_->setStyleSheet(secondaryButtonStyle());
    save_->setStyleSheet(primaryButtonStyle());
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(save_, 1);
    outer->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &ExceptionsSheet::cancelled);
    // result() is evaluated at the click, so the signal carries the editors' text as it stands
    // then.
    connect(save_, &QPushButton::clicked, this, [this] { emit saved(result()); });
    // Last, because retranslate() writes to the labels, fields and buttons created above.
    retranslateNow();
}

// The four members have the same type and are filled by position, so a swap would still compile:
// the order must stay countries, domains, IP rules, services.
ExceptionsSheetResult ExceptionsSheet::result() const {
    return {countries_, parseExceptionInput(domains_->editor()->toPlainText().toStdString()),
            parseExceptionInput(ipRules_->editor()->toPlainText().toStdString()), serviceIds_};
}

namespace {

// Switching an entry off and on again moves it to the end: {de, fr} without de is {fr}, and adding
// de back gives {fr, de}.
std::vector<std::string> toggled(const std::vector<std::string>& set, const std::string& entry) {
    std::vector<std::string> copy = set;
    if (const auto found = std::find(copy.begin(), copy.end(), entry); found != copy.end())
        copy.erase(found);
    else
        copy.push_back(entry);
    return copy;
}

}  // namespace

void ExceptionsSheet::toggleService(const std::string& id) {
    serviceIds_ = toggled(serviceIds_, id);
    // The selection is recomputed for all tiles from the vector, and setSelected() ignores those
    // that did not change.
    for (QuickServiceTile* tile : tiles_)
        tile->setSelected(std::find(serviceIds_.begin(), serviceIds_.end(), tile->id()) != serviceIds_.end());
}

void ExceptionsSheet::toggleCountry(const std::string& code) {
    countries_ = toggled(countries_, code);
    regions_->setSelectedCountries(countries_);
}

// The old screen's filter is removed first, so only one widget drives the limit. A null screen
// ends the following but leaves the last maximum height in force.
void ExceptionsSheet::followHeightOf(QWidget* screen, int reserved) {
    if (screen_) screen_->removeEventFilter(this);
    screen_ = screen;
    reserved_ = reserved;
    if (screen_) screen_->installEventFilter(this);
    applyLimit();
}

// The product is cut to whole pixels before the reserve is taken off: a screen 810 high with 30
// reserved gives 696.6, then 696, then 666. The lower bound of 0 matters for very small windows,
// since a widget's maximum height may not be negative. screen_ is a QPointer, so it reads as null
// once the screen is destroyed.
void ExceptionsSheet::applyLimit() {
    if (screen_) setMaximumHeight(std::max(0, int(screen_->height() * kMaxHeightShare) - reserved_));
}

// The event is only observed; passing it to the base class lets the screen handle its own resize.
bool ExceptionsSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == screen_ && event->type() == QEvent::Resize) applyLimit();
    return ScreenView::eventFilter(watched, event);
}

// The texts in each list stand in one fixed order: English, Russian, Chinese, Arabic. Only labels
// and hints are set here, so rules already typed survive a change of language.
void ExceptionsSheet::retranslate(const AppLocalizations& texts) {
    title_->setText(pick(texts, {"Exceptions", "Исключения", "例外", "استثناءات"}));
    subtitle_->setText(pick(texts, {"Choose services, websites, or regions that should use the regular connection.",
                                    "Выберите сервисы, сайты или регионы, которые должны использовать обычное подключение.",
                                    "选择需要使用常规连接的服务、网站或地区。",
                                    "اختر الخدمات أو المواقع أو المناطق التي يجب أن تستخدم الاتصال المعتاد."}));
    servicesHeading_->setText(pick(texts, {"Quick services", "Быстрые сервисы", "快捷服务", "خدمات سريعة"}));
    servicesNote_->setText(pick(
        texts, {"On iPhone this replaces app selection: Zelvo routes popular services by domains and network ranges.",
                "На iPhone это заменяет выбор приложений: Zelvo направляет популярные сервисы по доменам и сетевым диапазонам.",
                "在 iPhone 上它会替代应用选择：Zelvo 会按域名和网络范围路由常用服务。",
                "على iPhone يحل هذا محل اختيار التطبيقات: يوجه Zelvo الخدمات الشائعة حسب النطاقات ونطاقات الشبكة."}));
    domains_->label()->setText(pick(texts, {"Domains", "Домены", "域名", "النطاقات"}));
    ipRules_->label()->setText("IP / CIDR");
    // Example lines; rules are IPv4 only, so the hint offers no IPv6 prefix.
    domains_->editor()->setPlaceholderText("example.com\n*.example.org\nmail.example.net");
    ipRules_->editor()->setPlaceholderText("1.2.3.4\n10.10.0.0/16");
    cancel_->setText(pick(texts, {"Cancel", "Отмена", "取消", "إلغاء"}));
    save_->setText(pick(texts, {"Save", "Сохранить", "保存", "حفظ"}));
}

QCoro::Task<std::optional<ExceptionsSheetResult>> showExceptionsSheet(QWidget* host, ExceptionsSheetValues values) {
    // values is a coroutine parameter and so lives in the coroutine's frame, which is what lets
    // the builder hold it by reference across the wait. The builder moves from it and can
    // therefore build only one filled sheet.
    auto editing = showModalSheet<ExceptionsSheetResult>(host, [&values](SheetController<ExceptionsSheetResult> controller) {
        ModalSheet* modal = controller.sheet();
        // Built inside the panel, so its texts come from the language the sheet carries from the start.
        auto* sheet = new ExceptionsSheet(std::move(values), modal ? modal->panel() : nullptr);
        // Without a modal sheet the content is still built, only without a parent, panel styling
        // or height limit.
        if (modal) {
            roundTopCorners(modal->panel(), ExceptionsSheet::kRadius);
            modal->panel()->layout()->setContentsMargins(ExceptionsSheet::kSideMargin, ExceptionsSheet::kTopMargin,
                                                          ExceptionsSheet::kSideMargin, ExceptionsSheet::kBottomMargin);
            // The space around the sheet counts towards the height share: 10 + 20 = 30 from the
            // layout margins set above, plus the panel's own top margin.
            const int margins = modal->panel()->contentsMargins().top() + ExceptionsSheet::kTopMargin + ExceptionsSheet::kBottomMargin;
            sheet->followHeightOf(modal->parentWidget(), margins);
        }
        // The controller is captured by value because the builder's parameter is gone by the time
        // a button is clicked.
        QObject::connect(sheet, &ExceptionsSheet::saved, sheet, [controller](const ExceptionsSheetResult& result) { controller.close(result); });
        QObject::connect(sheet, &ExceptionsSheet::cancelled, sheet, [controller] { controller.dismiss(); });
        return sheet;
    });
    co_return co_await std::move(editing);
}

}  // namespace zelvo
