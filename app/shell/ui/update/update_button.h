// The one update control of the app: tapped, it takes its update address (or asks its provider for
// one), runs the desktop self-update when the address is a manifest, and otherwise (or when the
// self-update cannot run) opens the address in the browser. While busy it shows the phase and the
// download's percent; messages go to a snack bar for 4 s.
//
//   UpdateButtonOptions options;
//   options.updateUrl = state.updateUrl();  options.compact = true;  options.urlOpener = opener;
//   auto* button = new UpdateButton(std::move(options));
//   button->setLabel(texts.update());
//
// Enabled only with an update address or a provider, and not while busy.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/shell/services/update/desktop_update_progress.h"
#include "app/shell/services/update/desktop_updater.h"
#include "app/shell/services/update/open_external_url.h"
#include "app/shell/ui/screen_view.h"
#include "engine/async/alive_guard.h"

class QLabel;
class QPushButton;

namespace zelvo {

class AppLocalizations;

using UpdateUrlProvider = std::function<QCoro::Task<std::optional<std::string>>()>;

struct UpdateButtonOptions {
    std::string updateUrl;
    bool compact = false;
    ExternalUrlOpener urlOpener;            // none: the context's URL opener through openExternalUrl
    std::optional<DesktopUpdater> updater;  // none: DesktopUpdater::standard of the installed context
    UpdateUrlProvider updateUrlProvider;    // asked on every tap when given
    std::optional<QString> latestVersionNotice;
};

// The button's label while busy, and the detail line under a full-size busy button.
QString updateProgressLabel(const AppLocalizations* texts, const std::optional<DesktopSelfUpdateProgress>& progress,
                            bool compact);
QString updateProgressDetail(const AppLocalizations* texts, const std::optional<DesktopSelfUpdateProgress>& progress);

class UpdateButtonState : public QObject {
    Q_OBJECT
public:
    explicit UpdateButtonState(UpdateButtonOptions options, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    const std::optional<DesktopSelfUpdateProgress>& progress() const { return progress_; }
    bool enabled() const;
    const UpdateButtonOptions& options() const { return options_; }
    const DesktopUpdater& updater() const { return updater_; }

    // The button's action; `texts` is the catalogue of the view's context, or none.
    QCoro::Task<> startUpdate(const AppLocalizations* texts);

    // Keeps what a running update reported last and redraws (ignored while idle).
    void showProgress(const DesktopSelfUpdateProgress& progress);

    // Shows a message (a snack bar); the view sets it.
    std::function<void(const QString&)> showMessage;

signals:
    void changed();

private:
    void setBusy(bool busy);
    void say(const QString& text);
    QCoro::Task<> openInBrowser(std::string address, const AppLocalizations* texts);

    UpdateButtonOptions options_;
    DesktopUpdater updater_;
    bool busy_ = false;
    std::optional<DesktopSelfUpdateProgress> progress_;
    AliveGuard alive_;
};

class UpdateButton : public ScreenView {
    Q_OBJECT
public:
    explicit UpdateButton(UpdateButtonOptions options, QWidget* parent = nullptr);

    UpdateButtonState& state() { return *state_; }
    void setLabel(const QString& label);
    QPushButton* button() const { return button_; }
    // The detail line (full-size buttons only; hidden while idle).
    QLabel* detail() const { return detail_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void render();
    const AppLocalizations* texts() const;

    UpdateButtonState* state_;
    QPushButton* button_;
    QLabel* detail_ = nullptr;
    QString label_;
    AliveGuard alive_;
};

}  // namespace zelvo
