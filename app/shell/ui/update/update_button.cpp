/*
 * Runs an update from a button press to the installer or the browser, and draws its progress.
 * UpdateButtonState holds the busy flag and the last progress, and emits changed() whenever either
 * is altered; UpdateButton answers that signal by redrawing everything from the state. A click
 * starts the startUpdate coroutine, which finds an address, tries the self-updater when the
 * address is an accepted manifest, and otherwise opens the address in the browser. Its messages
 * travel back through the showMessage callback. After each wait the coroutines check a token,
 * because the button may have been destroyed meanwhile.
 */
#include "app/shell/ui/update/update_button.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/update/update_manifest.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/icon_label_button.h"
#include "app/shell/ui/line_icons.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/app_context.h"
#include "engine/core/text.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

using Phase = DesktopSelfUpdateProgressPhase;

constexpr int kCompactLabelPixels = 12;
constexpr int kFullLabelPixels = 14;
constexpr int kDetailMaxWidth = 340;

const LocalizedText kLatestVersion{"You already have the latest version.", "У вас уже установлена актуальная версия.",
                                   "你已经安装了最新版本。", "لديك أحدث إصدار بالفعل."};
const LocalizedText kInstallerOpening{"The update installer is opening.", "Открываем установщик обновления.",
                                      "正在打开更新安装器。", "جار فتح مثبت التحديث."};
const LocalizedText kFailed{"Could not prepare the update. Try again.",
                            "Не удалось подготовить обновление. Попробуйте ещё раз.", "无法准备更新。请重试。",
                            "تعذر تجهيز التحديث. حاول مرة أخرى."};
const LocalizedText kFallback{"Opening the download page for manual update.",
                              "Открываем страницу загрузки для ручного обновления.", "正在打开下载页面以手动更新。",
                              "جارٍ فتح صفحة التنزيل للتحديث اليدوي."};

const LocalizedText kPreparing{"Preparing...", "Готовим...", "正在准备...", "جار التجهيز..."};

// The texts are static because a reference to one of them is returned.
const LocalizedText& phaseLabel(Phase phase) {
    static const LocalizedText fetching{"Checking update...", "Проверяем обновление...", "正在检查更新...",
                                        "جارٍ فحص التحديث..."};
    static const LocalizedText downloading{"Downloading...", "Скачиваем...", "正在下载...", "جارٍ التنزيل..."};
    static const LocalizedText verifying{"Verifying...", "Проверяем...", "正在验证...", "جارٍ التحقق..."};
    static const LocalizedText opening{"Opening installer...", "Открываем установщик...", "正在打开安装器...",
                                       "جارٍ فتح المثبت..."};
    switch (phase) {
        case Phase::fetchingManifest: return fetching;
        case Phase::downloadingArtifact: return downloading;
        case Phase::verifyingArtifact: return verifying;
        case Phase::readyToInstall: return opening;
    }
    // Reached only by a value outside the four phases; the switch has no default, so a compiler
    // can warn when a new phase is not handled.
    return fetching;
}

// The manifest carries no signature: the detail says what is fetched, not that it is signed.
const LocalizedText& phaseDetail(const std::optional<DesktopSelfUpdateProgress>& progress) {
    static const LocalizedText preparing{"Preparing the verified desktop update flow.",
                                         "Готовим проверенный сценарий обновления приложения.",
                                         "正在准备经过验证的桌面更新流程。", "جارٍ تجهيز مسار تحديث سطح المكتب الموثق."};
    static const LocalizedText fetching{"Fetching the update manifest.", "Загружаем манифест обновления.",
                                        "正在获取更新清单。", "جارٍ جلب بيان التحديث."};
    static const LocalizedText downloading{"Downloading the installer package.", "Скачиваем установщик приложения.",
                                           "正在下载安装程序包。", "جارٍ تنزيل حزمة التثبيت."};
    static const LocalizedText verifying{"Verifying SHA-256 before launch.", "Проверяем SHA-256 перед запуском.",
                                         "启动前正在验证 SHA-256。", "جارٍ التحقق من SHA-256 قبل التشغيل."};
    static const LocalizedText opening{
        "The installer will close Zelvo, remove old versions, install the update, and repair the VPN helper.",
        "Установщик закроет Зелво VPN, удалит старые версии, установит обновление и восстановит VPN Helper.",
        "安装器会关闭 Zelvo、移除旧版本、安装更新并修复 VPN Helper。",
        "سيغلق المثبت Zelvo ويزيل الإصدارات القديمة ويثبت التحديث ويصلح VPN Helper."};
    // No report has arrived yet, which is the case between the click and the updater's first
    // callback, including the wait for the provider.
    if (!progress) return preparing;
    switch (progress->phase) {
        case Phase::fetchingManifest: return fetching;
        case Phase::downloadingArtifact: return downloading;
        case Phase::verifyingArtifact: return verifying;
        case Phase::readyToInstall: return opening;
    }
    return preparing;
}

// `texts` is null when the button has no frame above it, so the English text goes along as the
// fallback.
QString text(const AppLocalizations* texts, const LocalizedText& localized) {
    return pick(texts, localized, localized.en);
}

}  // namespace

QString updateProgressLabel(const AppLocalizations* texts, const std::optional<DesktopSelfUpdateProgress>& progress,
                            bool compact) {
    std::optional<int> percent;
    // An unknown or zero total gives no percentage, which also keeps the division below away from
    // zero.
    if (progress && progress->totalBytes && *progress->totalBytes > 0) {
        // Clamped so that receiving more than the announced total still shows 100: 512 of 2048
        // bytes gives 0.25 and so 25, while 3000 of 2048 gives 100.
        const double share = std::clamp(double(progress->receivedBytes) / double(*progress->totalBytes), 0.0, 1.0);
        percent = static_cast<int>(std::lround(share * 100));
    }
    const QString phase = progress ? text(texts, phaseLabel(progress->phase)) : text(texts, kPreparing);
    // At 25 percent of a download the compact form reads "25%" and the full one "Downloading...
    // 25%".
    if (percent) return compact ? QString("%1%").arg(*percent) : QString("%1 %2%").arg(phase).arg(*percent);
    // Without a percentage the compact form shows the general preparing text for every phase, not
    // the name of the phase.
    return compact ? text(texts, kPreparing) : phase;
}

QString updateProgressDetail(const AppLocalizations* texts, const std::optional<DesktopSelfUpdateProgress>& progress) {
    return text(texts, phaseDetail(progress));
}

// --- state ---

namespace {

// Without an installed application context there is nothing to build the standard updater from, so
// one with default options takes its place.
DesktopUpdater defaultUpdater() {
    if (AppContext::isInstalled()) return DesktopUpdater::standard(AppContext::current());
    return DesktopUpdater(DesktopUpdater::Options{});
}

}  // namespace

// The updater is picked from options_, not from `options`, which has been moved from by then. This
// relies on options_ being declared before updater_, since members are initialised in declaration
// order.
UpdateButtonState::UpdateButtonState(UpdateButtonOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      updater_(options_.updater ? *options_.updater : defaultUpdater()) {
    // When neither the options nor a context supply an opener it stays empty, and openInBrowser
    // then reports a failure.
    if (!options_.urlOpener && AppContext::isInstalled()) options_.urlOpener = externalUrlOpener(AppContext::current().urlOpener);
}

bool UpdateButtonState::enabled() const {
    // A provider alone is enough, since its answer is known only after asking. A fixed address
    // made of blanks counts as none.
    return !busy_ && (static_cast<bool>(options_.updateUrlProvider) || !trim(options_.updateUrl).empty());
}

void UpdateButtonState::setBusy(bool busy) {
    busy_ = busy;
    // Progress is dropped with the busy flag, so the next run does not begin by showing the last
    // percentage of this one.
    if (!busy) progress_.reset();
    emit changed();
}

void UpdateButtonState::showProgress(const DesktopSelfUpdateProgress& progress) {
    // A report that comes in after the run has ended must not leave progress behind in an idle
    // state.
    if (!busy_) return;
    progress_ = progress;
    emit changed();
}

void UpdateButtonState::say(const QString& message) {
    if (showMessage) showMessage(message);
}

QCoro::Task<> UpdateButtonState::startUpdate(const AppLocalizations* texts) {
    // Taken before the first wait, while this object certainly exists; afterwards the token is the
    // one thing that may be read before knowing whether it still does.
    const auto alive = alive_.token();
    // Set before anything is awaited, so enabled() turns false and a second click cannot start a
    // parallel run.
    busy_ = true;
    progress_.reset();
    emit changed();
    // The steps sit in an inner coroutine so that each early co_return ends only them and still
    // reaches the cleanup below. A coroutine lambda keeps its captures in the lambda object, so
    // `running` must stay a local that outlives the task made from it.
    auto running = [&]() -> QCoro::Task<> {
        std::string address = trimmed(options_.updateUrl);
        if (options_.updateUrlProvider) {
            const auto provider = options_.updateUrlProvider;  // a copy: the call may outlive this object
            auto asking = provider();
            const std::optional<std::string> answer = co_await std::move(asking);
            if (!alive) co_return;
            // The provider's answer replaces the fixed address even when it is empty; there is no
            // falling back to updateUrl, and no answer means the latest version is installed.
            address = answer ? trimmed(*answer) : std::string();
        }
        if (address.empty()) {
            say(options_.latestVersionNotice ? *options_.latestVersionNotice : text(texts, kLatestVersion));
            co_return;
        }
        // On the "app_store" channel the self-updater is never run, whatever the address; it goes
        // to the browser, like an address that is not an accepted manifest.
        if (updater_.options().distributionChannel != "app_store" && isAcceptedUpdateManifestUrl(address)) {
            auto updating = updater_.run(address, [this, alive](const DesktopSelfUpdateProgress& progress) {
                // Progress may be reported after the button is gone, so the captured token is
                // tested before `this` is used.
                if (alive) showProgress(progress);
            });
            const DesktopSelfUpdateResult result = co_await std::move(updating);
            if (!alive) co_return;
            if (result.outcome == DesktopSelfUpdateOutcome::started) {
                say(text(texts, kInstallerOpening));
                co_return;
            }
            // A failure ends here without opening the browser, so the user can press the button
            // again.
            if (result.outcome == DesktopSelfUpdateOutcome::failed) {
                say(text(texts, kFailed));
                co_return;
            }
            // Any outcome other than started or failed lands here: the user is told about the
            // manual way, and the same address is then opened below.
            say(text(texts, kFallback));
        }
        auto opening = openInBrowser(address, texts);
        co_await std::move(opening);
    };
    auto work = running();
    // The result is held back instead of thrown here, so that the busy flag is cleared on failure
    // too; rethrow then passes an exception on to the caller.
    auto outcome = co_await settle(std::move(work));
    // With the object gone there is no state left to reset, and an exception held in `outcome` is
    // not passed on.
    if (!alive) co_return;
    setBusy(false);
    outcome.rethrow();
}

QCoro::Task<> UpdateButtonState::openInBrowser(std::string address, const AppLocalizations* texts) {
    const auto alive = alive_.token();
    bool opened = false;
    if (options_.urlOpener) {
        const auto opener = options_.urlOpener;  // a copy: the call may outlive this object
        auto opening = opener(address);
        opened = co_await std::move(opening);
    }
    // This must come before say(), which reads a member.
    if (!alive) co_return;
    // Covers both a missing opener and one that reports it could not open the address.
    if (!opened) say(text(texts, kFailed));
}

// --- view ---

UpdateButton::UpdateButton(UpdateButtonOptions options, QWidget* parent)
    : ScreenView(parent), state_(new UpdateButtonState(std::move(options), this)) {
    const bool compact = state_->options().compact;
    setObjectName(compact ? "updateButtonCompact" : "updateButton");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kSmall);
    button_ = new IconLabelButton(this);
    button_->setObjectName("updateButtonAction");
    QFont font = button_->font();
    font.setPixelSize(compact ? kCompactLabelPixels : kFullLabelPixels);
    font.setBold(true);
    button_->setFont(font);
    button_->setCursor(Qt::PointingHandCursor);
    // Three times the label size: a 14 px label gives a button at least 42 px high.
    if (!compact) button_->setMinimumHeight(font.pixelSize() * 3);
    layout->addWidget(button_);
    if (!compact) {
        detail_ = new QLabel(this);
        detail_->setObjectName("updateButtonDetail");
        detail_->setTextFormat(Qt::PlainText);
        detail_->setWordWrap(true);
        detail_->setAlignment(Qt::AlignCenter);
        detail_->setMaximumWidth(kDetailMaxWidth);
        QPalette muted = detail_->palette();
        muted.setColor(QPalette::WindowText, appColorScheme().onSurfaceVariant);
        detail_->setPalette(muted);
        // Centred by stretches, not by an alignment: an aligned label loses its wrapped height.
        auto* detailRow = new QHBoxLayout;
        detailRow->setContentsMargins(0, 0, 0, 0);
        detailRow->addStretch(1);
        detailRow->addWidget(detail_, 100);
        detailRow->addStretch(1);
        detail_->hide();
        layout->addLayout(detailRow);
    }
    // The state is a child object, so Qt deletes it only after this class's own members are gone;
    // the guard ties the callback to alive_ for that reason.
    state_->showMessage = alive_.guard([this](const QString& message) {
        // A message that arrives while the button is hidden is dropped, not kept for later.
        if (isVisible()) SnackBar::showOn(window(), message);
    });
    connect(state_, &UpdateButtonState::changed, this, [this] { render(); });
    connect(button_, &QPushButton::clicked, this, [this] {
        // Checked again at the click, since the state decides whether a run may start and the
        // widget's enabled flag only mirrors it.
        if (!state_->enabled()) return;
        spawn(state_->startUpdate(texts()), "UpdateButton.startUpdate");
    });
    // Draws the first state even without a frame, where retranslateNow returns without calling
    // retranslate.
    render();
    retranslateNow();
}

void UpdateButton::setLabel(const QString& label) {
    // Kept apart from the button's text: a label set during a run shows up once the run is over.
    label_ = label;
    render();
}

const AppLocalizations* UpdateButton::texts() const {
    // The lookup throws when it finds no catalogue above the button; null stands for that, and the
    // texts then come out in English.
    try {
        return &AppLocalizations::of(this);
    } catch (...) {
        return nullptr;
    }
}

// The progress texts are looked up anew on each redraw, so a language change in the middle of a
// run shows at once. The idle label belongs to the owner, who sets it again through setLabel.
void UpdateButton::retranslate(const AppLocalizations&) { render(); }

void UpdateButton::render() {
    const AppLocalizations* catalogue = texts();
    const bool busy = state_->busy();
    const bool compact = state_->options().compact;
    button_->setEnabled(state_->enabled());
    button_->setIcon(sharedStandardIcon(this, busy ? QStyle::SP_BrowserReload : QStyle::SP_ArrowDown));
    button_->setText(busy ? updateProgressLabel(catalogue, state_->progress(), compact) : label_);
    // A compact button has no detail label, so the pointer stays null.
    if (detail_) {
        detail_->setVisible(busy);
        detail_->setText(busy ? updateProgressDetail(catalogue, state_->progress()) : QString());
    }
}

}  // namespace zelvo
