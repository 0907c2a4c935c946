/*
 * Lays out the update card and fills in its texts, leaving the update itself to the UpdateButton
 * it holds. The constructor builds the widgets, copies the update-related options into the button
 * and then asks for the first translation. Later language changes come back through retranslate,
 * where a text given in the options wins over the built-in one. Colours are picked from one scheme
 * by the `dark` option, both here and in the painted backgrounds.
 */
#include "app/shell/ui/update/app_updates_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/line_icons.h"

namespace zelvo {
namespace {

constexpr int kTileRadius = 12;
constexpr int kTileIcon = 22;
constexpr int kCardRadius = 16;

const LocalizedText kTitle{"App updates", "Обновления приложения", "应用更新", "تحديثات التطبيق"};
const LocalizedText kSubtitle{
    "Check the current release and download a verified desktop update when it is available.",
    "Проверьте актуальный релиз и скачайте проверенное обновление для desktop, если оно доступно.",
    "检查当前版本，并在可用时下载已验证的桌面更新。",
    "تحقق من الإصدار الحالي ونزّل تحديث سطح المكتب الموثق عند توفره."};
const LocalizedText kButton{"Check updates", "Проверить обновления", "检查更新", "فحص التحديثات"};

class Tile : public QWidget {
public:
    Tile(bool dark, QWidget* parent) : QWidget(parent), dark_(dark) {
        setObjectName("appUpdatesIcon");
        setFixedSize(AppUpdatesCard::kTileSize, AppUpdatesCard::kTileSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const ColorScheme& scheme = appColorScheme();
        painter.setBrush(dark_ ? scheme.primaryContainer : scheme.surfaceContainerHighest);
        painter.drawRoundedRect(rect(), kTileRadius, kTileRadius);
        const QPixmap icon = sharedStandardIcon(this, QStyle::SP_BrowserReload).pixmap(kTileIcon, kTileIcon);
        // Centres the icon's box: (42 - 22) / 2 puts it 10 px from the left and top edges.
        painter.drawPixmap((width() - kTileIcon) / 2, (height() - kTileIcon) / 2, icon);
    }

private:
    bool dark_;
};

}  // namespace

AppUpdatesCard::AppUpdatesCard(AppUpdatesCardOptions options, QWidget* parent)
    : ScreenView(parent), options_(std::move(options)) {
    setObjectName("appUpdatesCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
    column->setSpacing(spacing::kMedium);
    auto* header = new QHBoxLayout;
    header->setSpacing(spacing::kMedium);
    // Aligned to the top so that the tile stays beside the title when the subtitle wraps onto more
    // lines.
    header->addWidget(new Tile(options_.dark, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(spacing::kSmall / 2);
    title_ = new QLabel(this);
    title_->setObjectName("appUpdatesTitle");
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName("appUpdatesSubtitle");
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    const ColorScheme& scheme = appColorScheme();
    QPalette colours = palette();
    // The scheme has no separate light variant here, so a light card swaps roles: its background
    // is painted in onSurface and its title drawn in surface. Changing one of the two means
    // changing the other, or the title loses its contrast.
    colours.setColor(QPalette::WindowText, options_.dark ? scheme.onSurface : scheme.surface);
    title_->setPalette(colours);
    // The same palette object is changed and used again; the title keeps its colour because
    // setPalette took its own copy.
    colours.setColor(QPalette::WindowText, options_.dark ? scheme.onSurfaceVariant : scheme.outline);
    subtitle_->setPalette(colours);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    header->addLayout(texts, 1);
    column->addLayout(header);

    // Copied one by one, not moved, because options_ stays in use for the texts and colours. The
    // fixed address is not among them, so the button depends on the provider for one.
    UpdateButtonOptions buttonOptions;
    buttonOptions.updateUrlProvider = options_.updateUrlProvider;
    buttonOptions.latestVersionNotice = options_.latestVersionNotice;
    buttonOptions.urlOpener = options_.urlOpener;
    buttonOptions.updater = options_.updater;
    button_ = new UpdateButton(std::move(buttonOptions), this);
    column->addWidget(button_);
    // Has to come last: under a frame it calls retranslate at once, and that uses title_,
    // subtitle_ and button_, which have no value until they are assigned above.
    retranslateNow();
}

void AppUpdatesCard::retranslate(const AppLocalizations& texts) {
    // An optional that holds an empty string still counts as given and leaves the title blank;
    // only an unset one selects the translated text.
    title_->setText(options_.title ? *options_.title : pick(texts, kTitle));
    subtitle_->setText(options_.subtitle ? *options_.subtitle : pick(texts, kSubtitle));
    button_->setLabel(options_.buttonLabel ? *options_.buttonLabel : pick(texts, kButton));
}

void AppUpdatesCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ColorScheme& scheme = appColorScheme();
    painter.setBrush(options_.dark ? scheme.surfaceContainerHigh : scheme.onSurface);
    painter.drawRoundedRect(rect(), kCardRadius, kCardRadius);
}

}  // namespace zelvo
