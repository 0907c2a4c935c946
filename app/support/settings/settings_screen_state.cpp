/*
 * Holds what the settings screen shows and carries out what its controls ask for, by way of the
 * services and callbacks in deps_. An action changes fields, emits changed() for the redraw and
 * leaves slow work to a coroutine. The state can be destroyed during a wait, so a coroutine that
 * needs it afterwards takes a token from alive_ first and tests it before it touches a field
 * again. Texts and messages go through host_, the screen's widget, and a message is dropped when
 * no texts can be found there. Debug reports carry a run number, so that a late answer from an old
 * run changes nothing.
 */
#include "app/support/settings/settings_screen_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/services/haptics.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/contacts/support_contacts_service.h"
#include "app/support/diagnostic_errors.h"
#include "engine/async/hold_captures.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"
#include "engine/core/text.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/navigator.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr LocalizedText kSystem{"System", "Системная", "跟随系统", "حسب النظام"};
constexpr LocalizedText kUseDeviceLanguage{"Use the device language when Zelvo supports it",
                                           "Использовать язык устройства, если он поддерживается",
                                           "当 Zelvo 支持设备语言时自动使用", "استخدام لغة الجهاز عندما يدعمها Zelvo"};
constexpr LocalizedText kAppLanguagePrefix{"App language: ", "Язык приложения: ", "应用语言：", "لغة التطبيق: "};
constexpr LocalizedText kCheckingStartup{"Checking startup registration...", "Проверяем системный автозапуск...",
                                         "正在检查启动注册...", "جارٍ التحقق من تسجيل بدء التشغيل..."};
constexpr LocalizedText kStartupRepair{"Auto start needs repair. Try switching it again.",
                                       "Автозапуск нужно восстановить. Попробуйте переключить ещё раз.",
                                       "自动启动需要修复。请再切换一次。", "يحتاج التشغيل التلقائي إلى إصلاح. جرّب تبديله مرة أخرى."};
constexpr LocalizedText kOpensAfterLogin{"The app will open after macOS login", "Приложение откроется после входа в macOS",
                                         "登录 macOS 后应用会打开", "سيفتح التطبيق بعد تسجيل الدخول إلى macOS"};
constexpr LocalizedText kStartManually{"Start manually only", "Запуск только вручную", "仅手动启动", "تشغيل يدوي فقط"};
constexpr LocalizedText kRestoresProtection{"Zelvo will restore protection if the connection drops",
                                            "Zelvo сама вернёт защиту, если связь прервётся",
                                            "如果连接中断，Zelvo 会自动恢复保护", "سيعيد Zelvo الحماية إذا انقطع الاتصال"};
constexpr LocalizedText kReconnectManually{"Reconnect manually", "Повторное подключение вручную", "手动重新连接",
                                           "إعادة الاتصال يدويا"};
constexpr LocalizedText kTrafficStaysInside{"During a VPN session, traffic stays inside the protected connection",
                                            "Во время VPN-сессии трафик остаётся внутри защищённого подключения",
                                            "VPN 会话期间，流量会保持在受保护连接内", "أثناء جلسة VPN يبقى المرور داخل الاتصال المحمي"};
constexpr LocalizedText kRestoresInternet{"If connection drops, Zelvo will restore internet without blocking it",
                                          "При сбое Zelvo восстановит интернет без блокировки",
                                          "连接中断时，Zelvo 会恢复网络而不阻断", "إذا انقطع الاتصال، سيعيد Zelvo الإنترنت دون حظره"};
constexpr LocalizedText kSupport{"Support", "Поддержка", "支持", "الدعم"};
constexpr LocalizedText kCheckingConnection{"Checking connection", "Проверяем подключение", "正在检查连接",
                                            "جارٍ فحص الاتصال"};
constexpr LocalizedText kSendingReport{"Sending report", "Отправляем отчёт", "正在发送报告", "إرسال التقرير"};
constexpr LocalizedText kFinishing{"Finishing", "Завершаем", "正在完成", "إنهاء العملية"};
constexpr LocalizedText kReportSent{"Report sent to support", "Отчёт отправлен в поддержку", "报告已发送给支持团队",
                                    "تم إرسال التقرير إلى الدعم"};
constexpr LocalizedText kReportFailed{"Could not send the report. Try again later.",
                                      "Не удалось отправить отчёт. Попробуйте позже.", "无法发送报告。请稍后重试。",
                                      "تعذر إرسال التقرير. حاول لاحقا."};
constexpr LocalizedText kReportCancelled{"Report collection cancelled", "Сбор отчёта отменён", "报告收集已取消",
                                         "تم إلغاء جمع التقرير"};
constexpr LocalizedText kEnableFailed{"Could not enable auto start. Try again.",
                                      "Не удалось включить автозапуск. Попробуйте ещё раз.", "无法启用自动启动。请重试。",
                                      "تعذر تفعيل التشغيل التلقائي. حاول مرة أخرى."};
constexpr LocalizedText kDisableFailed{"Could not disable auto start. Try again.",
                                       "Не удалось отключить автозапуск. Попробуйте ещё раз.", "无法停用自动启动。请重试。",
                                       "تعذر تعطيل التشغيل التلقائي. حاول مرة أخرى."};
constexpr LocalizedText kContactCopied{"Contact copied", "Контакт скопирован", "联系方式已复制", "تم نسخ جهة التواصل"};
constexpr LocalizedText kContactsUnavailable{"Support contacts are temporarily unavailable.",
                                             "Контакты поддержки временно недоступны.", "支持联系方式暂时不可用。",
                                             "جهات الدعم غير متاحة مؤقتا."};
// English in every language but Russian.
constexpr LocalizedText kBugReportCreated{"Bug report created: ", "Баг-репорт создан: ", "Bug report created: ",
                                          "Bug report created: "};

// Started without waiting for it. sendDiagnosticsReport() calls this inside catch handlers, where
// C++ allows no co_await.
void errorHaptic() { spawn(playErrorHaptic(), "Settings.playErrorHaptic"); }

// Keeps "no language chosen" apart from a code, so that followShownLanguage() can pass the
// difference on.
std::optional<std::string> codeOf(const std::optional<AppLanguage>& language) {
    if (!language) return std::nullopt;
    return languageCode(*language);
}

}  // namespace

QString reportStageText(const AppLocalizations& texts, double progress) {
    // NaN has to be tested by name: it compares false with every number, so without the test it
    // would fall through to the first stage.
    if (std::isnan(progress) || progress >= 0.9) return pick(texts, kFinishing);
    if (progress >= 0.5) return pick(texts, kSendingReport);
    return pick(texts, kCheckingConnection);
}

// The scheme decides. A file: link is refused, and so is a relative one, which can be valid for
// QUrl but has an empty scheme.
bool isOpenableContactUrl(const QUrl& url) {
    static const QStringList allowed{"https", "http", "mailto", "tg"};
    return url.isValid() && allowed.contains(url.scheme().toLower());
}

// Each language is named in itself, whatever language is shown, so users can find their own in a
// list they cannot read. Other codes, the empty one included, give the translated System text.
QString settingsLanguageName(const AppLocalizations& texts, const std::string& code) {
    if (code == "en") return QStringLiteral("English");
    if (code == "ru") return QStringLiteral("Русский");
    if (code == "zh") return QStringLiteral("中文");
    if (code == "ar") return QStringLiteral("العربية");
    return pick(texts, kSystem);
}

// Changes in support_ are turned into changed(), so the screen has a single signal to listen to.
SettingsScreenState::SettingsScreenState(SettingsScreenDependencies dependencies, QWidget& host)
    : deps_(std::move(dependencies)), host_(&host),
      support_(*deps_.supportContacts, [this] { emit changed(); }) {
    if (!deps_.settings || !deps_.appearance || !deps_.supportContacts)
        throw StateError("the settings screen needs its settings, appearance and support services");
    // Gives the first draw a language before loadPreferences() has read the stored one.
    selectedLocale_ = deps_.appearance->locale().value();
    // Launch at login has no fallback: a missing factory and a factory that returns null both end
    // in the exception below.
    if (deps_.makeLaunchAtStartup) launchService_ = deps_.makeLaunchAtStartup();
    if (!launchService_) throw StateError("the settings screen needs launch at login");
    launchAtStartupController_ = std::make_unique<LaunchAtStartupController>(*launchService_);
}

SettingsScreenState::~SettingsScreenState() = default;

// Gives null when there is no host or the host is under no frame. The texts can change during a
// wait, so the coroutines ask again afterwards and do not keep the pointer.
const AppLocalizations* SettingsScreenState::texts() const {
    if (!host_) return nullptr;
    try {
        return &AppLocalizations::of(host_);
    } catch (const StateError&) {
        return nullptr;
    }
}

QString SettingsScreenState::languageSubtitle(const AppLocalizations& t) const {
    if (!selectedLocale_) return pick(t, kUseDeviceLanguage);
    return pick(t, kAppLanguagePrefix) + settingsLanguageName(t, languageCode(*selectedLocale_));
}

// The order of the tests sets what wins: a change under way hides an older error, and an error
// hides the on or off text.
QString SettingsScreenState::launchAtLoginSubtitle(const AppLocalizations& t) const {
    if (launchAtLoginBusy_) return pick(t, kCheckingStartup);
    if (launchAtLoginError_) return pick(t, kStartupRepair);
    return pick(t, launchAtLogin_ ? kOpensAfterLogin : kStartManually);
}

QString SettingsScreenState::autoReconnectSubtitle(const AppLocalizations& t) const {
    return pick(t, autoReconnect_ ? kRestoresProtection : kReconnectManually);
}

QString SettingsScreenState::leakProtectionSubtitle(const AppLocalizations& t) const {
    return pick(t, killSwitch_ ? kTrafficStaysInside : kRestoresInternet);
}

// The title from the support information is shown as it came, whatever the app's language; the
// translated word stands in until there is one.
QString SettingsScreenState::supportTitle(const AppLocalizations& t) const {
    if (support_.info()) return QString::fromStdString(support_.info()->title);
    return pick(t, kSupport);
}

// Without a host or a scheduler the message is dropped silently, so callers need no check of their
// own.
void SettingsScreenState::showMessage(const QString& text) {
    if (!host_ || !deps_.scheduler) return;
    SnackBar::showOn(host_, text, *deps_.scheduler);
}

// Passes on both the chosen language, if there is one, and the language on screen, with "en" where
// no frame gives one. It reads selectedLocale_, so that field has to be set before the call.
void SettingsScreenState::followShownLanguage() {
    const AppLocalizations* t = texts();
    support_.setSupportLocale(resolveSupportLocale(codeOf(selectedLocale_), t ? t->localeName() : std::string("en")));
}

// ---- preferences ------------------------------------------------------------------------------------

QCoro::Task<> SettingsScreenState::loadPreferences() {
    // The values are collected in locals and written to the fields together after the last wait,
    // so the screen goes from its starting values to the stored ones in a single redraw.
    const auto alive = alive_.token();
    SettingsStore& settings = *deps_.settings;
    auto readingAutoStart = settings.loadAutoStart();
    const bool storedAutoStart = co_await std::move(readingAutoStart);
    auto readingReconnect = settings.loadAutoReconnect();
    const bool reconnect = co_await std::move(readingReconnect);
    auto readingKillSwitch = settings.loadKillSwitch();
    const bool killSwitch = co_await std::move(readingKillSwitch);
    auto readingLocale = settings.loadLocaleCode();
    const std::optional<std::string> locale = co_await std::move(readingLocale);
    if (!alive) co_return;

    // The stored value is the fallback for the case that the system cannot be asked.
    bool launch = storedAutoStart;
    std::optional<std::string> error;
    auto querying = launchAtStartupController_->queryStatus();
    const LaunchAtStartupStatus status = co_await std::move(querying);
    if (status.ok) {
        // Example: false is stored, but the app is registered in the system. launch becomes true,
        // and true is written back, so the store agrees at the next start.
        launch = status.enabled;
        if (launch != storedAutoStart) {
            // The system's registration wins.
            auto writing = settings.setAutoStart(launch);
            co_await std::move(writing);
        }
    } else {
        // The query failed: the switch keeps the stored value, and the error makes the subtitle
        // ask for a repair.
        error = status.error;
    }
    // Tested again, because the query and the write above were further waits in which the screen
    // may have closed.
    if (!alive) co_return;
    launchAtLogin_ = launch;
    launchAtLoginError_ = error;
    autoReconnect_ = reconnect;
    killSwitch_ = killSwitch;
    selectedLocale_ = normalizeAppLocale(locale);
    // Set before changed(), so that whoever redraws on the signal already sees the load as done.
    preferencesLoaded_ = true;
    emit changed();
    followShownLanguage();
}

// code is taken by value because the coroutine outlives the call, and a reference to the caller's
// string could dangle after the first wait.
QCoro::Task<> SettingsScreenState::setLanguage(std::string code) {
    const auto alive = alive_.token();
    // An empty code is the picker's System entry and becomes nullopt, which means no choice of the
    // user's own.
    const std::optional<std::string> chosen = code.empty() ? std::nullopt : std::optional(code);
    selectedLocale_ = normalizeAppLocale(chosen);
    // Emitted before the choice is stored, so the picker and the subtitle answer at once. The
    // support language follows after the wait, when the appearance has taken the new locale.
    emit changed();
    auto storing = deps_.appearance->setLocale(chosen);
    co_await std::move(storing);
    if (!alive) co_return;
    followShownLanguage();
}

// Unlike the two switches below, this one shows the new value after the system has accepted it.
// Until then launchAtLogin_ keeps the old value and the busy flag hides the switch.
QCoro::Task<> SettingsScreenState::setLaunchAtLogin(bool enabled) {
    // A second call during the wait would race the first for the registration, so it is ignored.
    if (launchAtLoginBusy_) co_return;
    const auto alive = alive_.token();
    launchAtLoginBusy_ = true;
    // Clears the error of an earlier try, so a repeat that succeeds also removes the repair text.
    launchAtLoginError_.reset();
    emit changed();
    auto changing = launchAtStartupController_->setEnabled(enabled);
    const LaunchAtStartupStatus status = co_await std::move(changing);
    if (!alive) co_return;
    if (status.ok) {
        auto writing = deps_.settings->setAutoStart(enabled);
        co_await std::move(writing);
        // Each wait needs its own test: the state may have outlived the system call and gone
        // during the write.
        if (!alive) co_return;
        launchAtLogin_ = enabled;
        launchAtLoginBusy_ = false;
        emit changed();
        co_return;
    }
    // After a failure the system's answer counts and not the wish: if enabling failed and the
    // status says disabled, the switch returns to off. The store is left as it was.
    launchAtLogin_ = status.enabled;
    launchAtLoginBusy_ = false;
    launchAtLoginError_ = status.error;
    emit changed();
    if (const AppLocalizations* t = texts()) showMessage(pick(*t, enabled ? kEnableFailed : kDisableFailed));
}

// Shows the new value first and writes it afterwards. Nothing of the state is used after the wait,
// so no token is needed.
QCoro::Task<> SettingsScreenState::setAutoReconnect(bool enabled) {
    autoReconnect_ = enabled;
    emit changed();
    auto writing = deps_.settings->setAutoReconnect(enabled);
    co_await std::move(writing);
}

// Works in the same order as setAutoReconnect(). A wait that is followed by use of a field would
// call for a token here too.
QCoro::Task<> SettingsScreenState::setLeakProtection(bool enabled) {
    killSwitch_ = enabled;
    emit changed();
    auto writing = deps_.settings->setKillSwitch(enabled);
    co_await std::move(writing);
}

// ---- the debug report ---------------------------------------------------------------------------------

void SettingsScreenState::setReportProgress(std::uint64_t run, AppLanguage language, double progress) {
    // Drops progress from a run that was cancelled or replaced; otherwise a late call would move
    // the bar of the run after it.
    if (!isCurrentRun(run)) return;
    // The bar needs a number from 0 to 1: 1.2 becomes 1, -0.1 becomes 0. NaN is caught first,
    // because std::clamp would hand it through.
    reportProgress_ = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // Takes the raw progress, so NaN leaves the bar at 0 while the stage reads as finishing.
    reportStage_ = reportStageText(lookupAppLocalizations(language), progress);
    emit changed();
}

// Runs one debug report from start to message. Cancelling does not stop this coroutine: it goes on
// to its wait's end and leaves at the test for the current run.
QCoro::Task<> SettingsScreenState::sendDiagnosticsReport() {
    if (reportRunning_ || !deps_.uploadReport) co_return;
    const auto alive = alive_.token();
    // Each run gets a new number, and activeRun_ holds that of the current one, or 0 when there is
    // none. The number tells an old run's callbacks from those of a new one.
    const std::uint64_t run = ++lastRun_;
    *activeRun_ = run;
    reportRunning_ = true;
    reportCancelled_ = false;
    reportProgress_ = 0.0;
    reportStage_.reset();
    emit changed();
    // The stage texts of this run stay in the language shown when it started.
    const AppLocalizations* startTexts = texts();
    // The language is copied as a value, since the texts behind the pointer may be gone or changed
    // by the time progress arrives. Without a frame it is English.
    const AppLanguage language = startTexts ? startTexts->language() : AppLanguage::en;

    // isCancelled holds a copy of the activeRun_ pointer and not this, because the upload may
    // still ask after the state is gone. Example: for run 3, a cancel writes 0, and 0 != 3 gives
    // true. onProgress does use this and therefore goes through alive_.guard().
    DiagnosticUploadCallbacks callbacks;
    // A run is cancelled once another (or none) is the current one; a screen that went away cancels
    // nothing, and the report is still sent.
    callbacks.isCancelled = [active = activeRun_, run] { return *active != run; };
    callbacks.onProgress = alive_.guard([this, run, language](double progress) { setReportProgress(run, language, progress); });
    // A copy in the coroutine's own frame, so the callable outlives the upload even when deps_ is
    // destroyed first.
    const auto upload = deps_.uploadReport;
    // settle() turns a thrown error into an outcome, so the test below comes first for failures as
    // well as successes.
    auto uploading = settle(upload(std::move(callbacks)));
    const auto outcome = co_await std::move(uploading);
    // A cancelled run ends here without a word: cancelDiagnosticsReport() has already reset the
    // fields and shown its message, and a newer run may be using them by now.
    if (!alive || !isCurrentRun(run)) co_return;

    if (outcome.ok()) {
        if (const AppLocalizations* t = texts()) showMessage(pick(*t, kReportSent));
    } else {
        // The error is thrown again to sort it by type; the handlers go from the special cases to
        // the general one.
        try {
            std::rethrow_exception(outcome.error());
        } catch (const DiagnosticsCancelledException&) {
            // Cancelled: nothing to say.
        } catch (const DebugReportUploadException& refused) {
            errorHaptic();
            const std::string detail(trim(refused.message()));
            QString text = texts() ? pick(*texts(), kReportFailed) : QString();
            // A refusal can carry an explanation, which is added after the translated sentence. A
            // blank one is trimmed to nothing and adds no trailing space.
            if (!detail.empty()) text += QStringLiteral(" ") + QString::fromStdString(detail);
            if (texts()) showMessage(text);
        } catch (...) {
            errorHaptic();
            if (const AppLocalizations* t = texts()) showMessage(pick(*t, kReportFailed));
        }
    }
    *activeRun_ = 0;
    // Reached after success and failure alike. If the flag stayed set, the guard at the top would
    // refuse each later report.
    reportRunning_ = false;
    emit changed();
}

// Ends the run for the screen at once, without waiting for the upload to notice. A new report may
// start straight away: with run 4 cancelled and run 5 started, run 4 sees 5 != 4 and still counts
// as cancelled.
void SettingsScreenState::cancelDiagnosticsReport() {
    *activeRun_ = 0;
    reportCancelled_ = true;
    reportRunning_ = false;
    emit changed();
    if (const AppLocalizations* t = texts()) showMessage(pick(*t, kReportCancelled));
}

// ---- bug reports ----------------------------------------------------------------------------------------

QCoro::Task<> SettingsScreenState::openBugReportDialog() {
    // A sheet needs a host to stand on, and while a report is being sent no second form is opened.
    if (bugReportBusy_ || !host_) co_return;
    const auto alive = alive_.token();
    BugReportDialogInput input;
    // The form starts from the kept draft and reports its changes back, so text typed before the
    // sheet was dismissed is there at the next opening.
    input.initial = draft();
    input.onChanged = alive_.guard([this](const BugReportDraft& changedDraft) { saveBugReportDraft(changedDraft); });
    // The lambda is mutable because it moves input into the dialog, so it can build the sheet's
    // content once.
    auto showing = showModalSheet<bool>(host_, [this, input = std::move(input), alive](SheetController<bool> sheet) mutable {
        // The form's state keeps this callback and goes with the sheet, which the user may dismiss while
        // the report is sent: each call holds its own captures.
        input.onSubmit = holdCaptures([this, alive, sheet](BugReportDraft submitted) -> QCoro::Task<> {
            if (!alive) throw BugReportFormError("Could not send the bug report. Try again.");
            auto submitting = submitBugReport(std::move(submitted));
            co_await std::move(submitting);
            sheet.close(true);
        });
        auto* dialog = new BugReportDialog(std::move(input));
        // Dismissing ends the sheet without a result, while a sent report closes it with true. The
        // dialog is also the connection's context, so the connection goes with it.
        QObject::connect(dialog, &BugReportDialog::closeRequested, dialog, [sheet] { sheet.dismiss(); });
        return dialog;
    });
    co_await std::move(showing);
}

// Emits no changed(), because the screen draws nothing from the draft.
void SettingsScreenState::saveBugReportDraft(BugReportDraft changedDraft) {
    draftTitle_ = std::move(changedDraft.title);
    draftDescription_ = std::move(changedDraft.description);
    draftCategory_ = std::move(changedDraft.category);
}

// Failures leave as BugReportFormError, with a text the form can show. The exception passes
// through onSubmit and skips its sheet.close(), so the form stays open for another try.
QCoro::Task<BugReportResult> SettingsScreenState::submitBugReport(BugReportDraft submitted) {
    const auto alive = alive_.token();
    // Settled before the wait, because the failure text is needed even when the state is gone and
    // texts() can no longer be called.
    const bool russian = [this] {
        const AppLocalizations* t = texts();
        return t && t->language() == AppLanguage::ru;
    }();
    bugReportBusy_ = true;
    emit changed();
    // Copied for the same reason as the upload callable: it has to last until the sending ends.
    const auto submit = deps_.submitBugReport;
    auto submitting = settle(submit(submitted.title, submitted.description, submitted.category));
    auto outcome = co_await std::move(submitting);
    if (!alive) {
        // The screen went away meanwhile: nothing of it is touched, and the form still learns how it went
        // (a sent report closes it).
        if (outcome.ok()) co_return BugReportResult(outcome.value());
        throw BugReportFormError(bugReportFailureText(outcome.error(), russian).toStdString());
    }
    // Cleared before the two ways part, so the button is released after a failure too.
    bugReportBusy_ = false;
    // The draft fields are left alone here, so nothing typed is lost when the sending fails.
    if (!outcome.ok()) {
        emit changed();
        errorHaptic();
        throw BugReportFormError(bugReportFailureText(outcome.error(), russian).toStdString());
    }
    // The report is sent, so the next form starts blank. The category goes back to "connection"
    // and not to an empty string.
    draftTitle_.clear();
    draftDescription_.clear();
    draftCategory_ = "connection";
    emit changed();
    BugReportResult result = outcome.value();
    if (const AppLocalizations* t = texts())
        showMessage(pick(*t, kBugReportCreated) +
                    QString::fromStdString(result.ticketKey.empty() ? result.bugTicketId : result.ticketKey));
    co_return result;
}

// ---- support ------------------------------------------------------------------------------------------------

void SettingsScreenState::pushPage(QWidget* page) {
    // Takes ownership of the page: it goes to a navigator or is deleted.
    if (!page) return;
    // Climbs from the host through its parents and takes the nearest navigator, so a nested one
    // wins over an outer one.
    for (QWidget* widget = host_; widget; widget = widget->parentWidget())
        if (auto* navigator = qobject_cast<Navigator*>(widget)) {
            navigator->push(page);
            return;
        }
    // No navigator was found, or there is no host. Nobody else owns the page, so it would leak
    // without this.
    delete page;
}

// The page builders are optional, here and in the two methods below; without one the request does
// nothing.
void SettingsScreenState::openSupportChat() {
    if (deps_.buildSupportChatPage) pushPage(deps_.buildSupportChatPage());
}

void SettingsScreenState::openProfileSecurity() {
    if (deps_.buildProfilePage) pushPage(deps_.buildProfilePage(ProfileRequest::security));
}

void SettingsScreenState::openProfileWithTopUp() {
    if (deps_.buildProfilePage) pushPage(deps_.buildProfilePage(ProfileRequest::topUp));
}

// Contains no wait, so it needs no token; callers test theirs before they call it.
QCoro::Task<> SettingsScreenState::copyContact(std::string text) {
    const std::string value(trim(text));
    // Blank text leaves the clipboard as it is and shows no message.
    if (value.empty()) co_return;
    const QString copied = QString::fromStdString(value);
    // A copier from the dependencies takes precedence over the system clipboard.
    if (deps_.copyToClipboard)
        deps_.copyToClipboard(copied);
    else if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(copied);
    if (const AppLocalizations* t = texts()) showMessage(pick(*t, kContactCopied));
}

// Tries to open the contact and falls back to copying it. The fallback covers a blank link, a
// refused scheme, a missing opener, an opener that throws and one that answers false.
QCoro::Task<> SettingsScreenState::openContact(SupportContact contact) {
    const auto alive = alive_.token();
    const std::string link(trim(contact.url));
    // StrictMode makes a malformed link invalid, where the default mode would try to repair it.
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    // The support information comes from an answer anyone could give: only links of the kinds a
    // contact has are handed to another application.
    if (!link.empty() && isOpenableContactUrl(url) && deps_.openExternal) {
        const auto open = deps_.openExternal;
        // Through settle() an exception counts as "not opened" and leads to the copy below instead
        // of ending the coroutine.
        auto opening = settle(open(url.toString().toStdString()));
        const auto opened = co_await std::move(opening);
        if (!alive) co_return;
        if (opened.ok() && opened.value()) co_return;
    }
    // A contact with a blank value gives its link. If that is blank too, copyContact() does
    // nothing.
    auto copying = copyContact(trim(contact.value).empty() ? link : contact.value);
    co_await std::move(copying);
}

// Asks the support service for a link, opens it, and copies it when it was not opened.
QCoro::Task<> SettingsScreenState::openTelegramSupport() {
    // Further clicks during the preparation are ignored, so one link is requested at a time.
    if (telegramLinkPreparing_) co_return;
    const auto alive = alive_.token();
    telegramLinkPreparing_ = true;
    emit changed();
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine. run
    // is therefore a named local, which lasts until the wait below is over; a temporary would be
    // gone at the first suspension.
    auto run = [this, alive]() -> QCoro::Task<> {
        // Taken before the wait: the screen may close meanwhile, and the link still opens.
        const auto open = deps_.openExternal;
        auto creating = deps_.supportContacts->createTelegramSupportLink();
        const QUrl link = co_await std::move(creating);
        bool opened = false;
        // Without an opener opened stays false, and the link is copied instead.
        if (open) {
            auto opening = open(link.toString().toStdString());
            opened = co_await std::move(opening);
        }
        // Opening needed nothing of the state, but copyContact() does, so the test stands between
        // them.
        if (!alive) co_return;
        if (!opened) {
            auto copying = copyContact(link.toString().toStdString());
            co_await std::move(copying);
        }
    };
    // Without settle() an error would skip the lines below and leave telegramLinkPreparing_ set,
    // which would block each later click.
    auto running = settle(run());
    const auto outcome = co_await std::move(running);
    if (!alive) co_return;
    // Covers a failed request for the link and an opener that throws; unlike in openContact(), the
    // latter gives this message and no copy.
    if (!outcome.ok())
        if (const AppLocalizations* t = texts()) showMessage(pick(*t, kContactsUnavailable));
    telegramLinkPreparing_ = false;
    emit changed();
}

}  // namespace zelvo
