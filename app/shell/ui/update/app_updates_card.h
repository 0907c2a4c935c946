// The profile's "App updates" card: an update icon in a rounded tile, a title over a subtitle, and a
// full-width update button with no fixed address: on each tap it asks its provider for one (the
// profile's forced policy check) and, when there is none, says the app is up to date.
#pragma once

#include <optional>

#include <QString>

#include "app/shell/ui/screen_view.h"
#include "app/shell/ui/update/update_button.h"

class QLabel;

namespace zelvo {

struct AppUpdatesCardOptions {
    bool dark = true;
    // None: the card's own texts in the frame's language.
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> buttonLabel;
    std::optional<QString> latestVersionNotice;
    UpdateUrlProvider updateUrlProvider;
    ExternalUrlOpener urlOpener;            // none: the context's URL opener
    std::optional<DesktopUpdater> updater;  // none: the standard one
};

class AppUpdatesCard : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kTileSize = 42;

    explicit AppUpdatesCard(AppUpdatesCardOptions options, QWidget* parent = nullptr);

    UpdateButton* button() const { return button_; }
    QLabel* title() const { return title_; }
    QLabel* subtitle() const { return subtitle_; }

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppUpdatesCardOptions options_;
    QLabel* title_;
    QLabel* subtitle_;
    UpdateButton* button_;
};

}  // namespace zelvo
