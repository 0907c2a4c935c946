// The settings screen's state: the preferences it shows (launch at login, auto-recovery, leak
// protection, the language), the debug report run with its progress, the bug report draft, the
// support information, and every action of the screen. Every change is applied and stored at once.
//
//   loadPreferences      the stored switches and language; the system's launch-at-login registration
//                        wins over the stored one (and replaces it), an unreadable one shows the
//                        repair subtitle.
//   sendDiagnosticsReport / cancelDiagnosticsReport
//                        one report run at a time shows its overlay. Each run has a number of its own:
//                        cancelling ends the current run at once, and a run that is no longer the
//                        current one is told it was cancelled at its next step and touches neither the
//                        overlay, nor the progress, nor the messages of a later run.
//   openContact          opens only https, http, mailto and tg links (the support information comes
//                        from an unauthenticated answer); any other link is copied instead.
//
// The state lives as long as its screen (`host`): a result that arrives after the screen has gone is
// dropped, with its message. Messages are snack bars at the bottom of the screen for 4 seconds.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/shell/l10n/app_locale.h"
#include "app/support/bug_report/bug_report_dialog.h"
#include "app/support/bug_report/bug_report_service.h"
#include "app/support/contacts/support_info.h"
#include "app/support/contacts/support_info_loader.h"
#include "app/support/diagnostic_probe_service.h"
#include "app/support/launch/launch_at_startup_service.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class AppearanceController;
class AppLocalizations;
class SettingsStore;
class SupportContactsService;

// What the profile page is asked to open once it has loaded.
enum class ProfileRequest { security, topUp };

// What the settings screen hands the devices panel it embeds.
struct SettingsDevicesPanelActions {
    // When an extra device seat cannot be paid for lack of balance.
    std::function<void()> openProfileWithTopUp;
    std::function<void()> openProfileSecurity;
};

struct SettingsScreenDependencies {
    SettingsStore* settings = nullptr;
    AppearanceController* appearance = nullptr;
    SupportContactsService* supportContacts = nullptr;
    // The debug report upload (the diagnostics service's).
    std::function<QCoro::Task<>(DiagnosticUploadCallbacks)> uploadReport;
    // The bug report service's submit: title, description, category.
    std::function<QCoro::Task<BugReportResult>(std::string, std::string, std::string)> submitBugReport;
    // Makes the launch-at-login service for the screen's life (its making sets the facility up).
    std::function<std::unique_ptr<LaunchAtStartupService>()> makeLaunchAtStartup;
    // Opens a link in an external application; true when it opened.
    std::function<QCoro::Task<bool>(std::string url)> openExternal;
    // Puts a text on the clipboard. Empty: the application's clipboard.
    std::function<void(const QString&)> copyToClipboard;
    // The pages pushed on the screen's navigator: the support chat, and the profile with its request.
    // A hook that is empty or gives no page opens nothing.
    std::function<QWidget*()> buildSupportChatPage;
    std::function<QWidget*(ProfileRequest)> buildProfilePage;
    // The devices panel embedded in the screen. Empty: the screen's own empty slot.
    std::function<QWidget*(SettingsDevicesPanelActions, QWidget* parent)> buildDevicesPanel;
    // Times the snack bars.
    std::shared_ptr<Scheduler> scheduler;
};

class SettingsScreenState : public QObject {
    Q_OBJECT
public:
    // `host` is the screen: its texts, its window for the bug report sheet, its bottom for the
    // messages, its navigator for the pages. Takes the language in effect from the appearance
    // controller and makes the launch-at-login controller; loadPreferences is the screen's to start.
    SettingsScreenState(SettingsScreenDependencies dependencies, QWidget& host);
    ~SettingsScreenState() override;

    bool launchAtLogin() const { return launchAtLogin_; }
    bool launchAtLoginBusy() const { return launchAtLoginBusy_; }
    const std::optional<std::string>& launchAtLoginError() const { return launchAtLoginError_; }
    bool autoReconnect() const { return autoReconnect_; }
    bool killSwitch() const { return killSwitch_; }
    bool reportRunning() const { return reportRunning_; }
    bool bugReportBusy() const { return bugReportBusy_; }
    bool reportCancelled() const { return reportCancelled_; }
    bool supportLoading() const { return support_.loading(); }
    bool telegramLinkPreparing() const { return telegramLinkPreparing_; }
    const std::optional<AppLanguage>& selectedLocale() const { return selectedLocale_; }
    double reportProgress() const { return reportProgress_; }
    const std::optional<QString>& reportStage() const { return reportStage_; }
    BugReportDraft draft() const { return {draftTitle_, draftDescription_, draftCategory_}; }
    const std::string& supportLocale() const { return support_.supportLocale(); }
    const std::optional<SupportInfo>& supportInfo() const { return support_.info(); }
    const SettingsScreenDependencies& dependencies() const { return deps_; }
    // Whether loadPreferences has applied what it read; until then the switches show their initial values.
    bool preferencesLoaded() const { return preferencesLoaded_; }

    // Display rules, in the language of `texts`.
    QString languageSubtitle(const AppLocalizations& texts) const;
    QString launchAtLoginSubtitle(const AppLocalizations& texts) const;
    QString autoReconnectSubtitle(const AppLocalizations& texts) const;
    QString leakProtectionSubtitle(const AppLocalizations& texts) const;
    // The support card's title: the information's own (also when empty) while one is held, else "Support".
    QString supportTitle(const AppLocalizations& texts) const;
    // The support panel's loading flag: loading and nothing held yet.
    bool supportPanelLoading() const { return support_.loading() && !support_.info(); }

    QCoro::Task<> loadPreferences();
    // "" follows the system.
    QCoro::Task<> setLanguage(std::string code);
    QCoro::Task<> setLaunchAtLogin(bool enabled);
    QCoro::Task<> setAutoReconnect(bool enabled);
    QCoro::Task<> setLeakProtection(bool enabled);

    QCoro::Task<> sendDiagnosticsReport();
    void cancelDiagnosticsReport();

    QCoro::Task<> openBugReportDialog();
    void saveBugReportDraft(BugReportDraft draft);
    // Fails with BugReportFormError carrying the text the form shows.
    QCoro::Task<BugReportResult> submitBugReport(BugReportDraft draft);

    void openSupportChat();
    void openProfileSecurity();
    void openProfileWithTopUp();
    QCoro::Task<> copyContact(std::string text);
    QCoro::Task<> openContact(SupportContact contact);
    QCoro::Task<> openTelegramSupport();

    // The support information in the language the screen shows now (the chosen one, else that of
    // the texts); loads only when that language changed.
    void followShownLanguage();

    // A snack bar at the bottom of the screen for 4 seconds.
    void showMessage(const QString& text);

signals:
    // Something the screen shows changed.
    void changed();

private:
    const AppLocalizations* texts() const;
    void pushPage(QWidget* page);
    void setReportProgress(std::uint64_t run, AppLanguage language, double progress);
    bool isCurrentRun(std::uint64_t run) const { return run != 0 && *activeRun_ == run; }

    SettingsScreenDependencies deps_;
    QPointer<QWidget> host_;
    std::unique_ptr<LaunchAtStartupService> launchService_;
    std::unique_ptr<LaunchAtStartupController> launchAtStartupController_;
    SupportInfoLoader support_;
    bool launchAtLogin_ = false;
    bool launchAtLoginBusy_ = false;
    std::optional<std::string> launchAtLoginError_;
    bool autoReconnect_ = false;
    bool killSwitch_ = false;
    bool reportRunning_ = false;
    bool bugReportBusy_ = false;
    bool reportCancelled_ = false;
    bool telegramLinkPreparing_ = false;
    bool preferencesLoaded_ = false;
    std::optional<AppLanguage> selectedLocale_;
    double reportProgress_ = 0.0;
    std::optional<QString> reportStage_;
    std::string draftTitle_;
    std::string draftDescription_;
    std::string draftCategory_ = "connection";
    // The number of the report run the overlay shows; 0 while none runs. Runs count from 1. Shared
    // with the runs' cancel checks, which may outlive the screen.
    std::shared_ptr<std::uint64_t> activeRun_ = std::make_shared<std::uint64_t>(0);
    std::uint64_t lastRun_ = 0;
    AliveGuard alive_;
};

// The report stage for a progress value: "Checking connection" below 0.5, "Sending report" below 0.9,
// "Finishing" from 0.9 and for a value that is not a number.
QString reportStageText(const AppLocalizations& texts, double progress);

// Whether a contact link may be handed to another application: https, http, mailto or tg.
bool isOpenableContactUrl(const QUrl& url);

// The native name of a language code ("en", "ru", "zh", "ar"); the localised "System" for any other.
QString settingsLanguageName(const AppLocalizations& texts, const std::string& code);

}  // namespace zelvo
