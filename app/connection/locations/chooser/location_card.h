// The location card of the home screen: the selected location (or the first one) with its flag,
// title, mode, badges, latency and a chevron that turns while the chooser is open; a placeholder
// while the list loads; a note with a refresh button when the list is empty.
//
// The card only shows what it is given and reports taps: openRequested() comes only while the VPN is
// not connected (connecting counts as not connected), refreshRequested() from the empty state's
// button, which is enabled only then too.
#pragma once

#include <optional>
#include <vector>

#include "app/connection/locations/server_entry.h"
#include "app/shell/ui/screen_view.h"

class QLabel;
class QStackedLayout;
class QToolButton;
class QVariantAnimation;

namespace zelvo {

class ClampedText;
class CountryFlagView;
class LocationBadgeRow;
class LocationChip;

struct LocationCardInputs {
    bool loading = false;
    std::vector<ServerEntry> servers;
    std::optional<ServerEntry> selected;
    bool connected = false;
    bool chooserOpen = false;
};

class LocationCard : public ScreenView {
    Q_OBJECT
public:
    static constexpr int kLoadingHeight = 78;
    static constexpr int kFlagTile = 54;
    static constexpr int kFlagWidth = 34;
    static constexpr int kFlagHeight = 24;
    static constexpr int kChevronTurnMs = 220;

    explicit LocationCard(QWidget* parent = nullptr);

    void setInputs(const LocationCardInputs& inputs);
    const LocationCardInputs& inputs() const { return inputs_; }

    // The entry shown: the selected one, else the first of the list.
    std::optional<ServerEntry> shownEntry() const;
    // The chevron's turn, 0 (closed) to 1 (half a turn, open).
    double chevronTurn() const { return chevronTurn_; }

    QToolButton* refreshButton() const { return refresh_; }

signals:
    void openRequested();
    void refreshRequested();

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Chevron;
    class Spinner;

    void render();
    bool tappable() const;

    LocationCardInputs inputs_;
    QStackedLayout* pages_;
    QWidget* loadingPage_;
    Spinner* spinner_;
    QWidget* emptyPage_;
    QLabel* emptyText_;
    QToolButton* refresh_;
    QWidget* entryPage_;
    QWidget* flagTile_;
    CountryFlagView* flag_;
    ClampedText* title_;
    ClampedText* mode_;
    LocationBadgeRow* badges_;
    LocationChip* latency_;
    Chevron* chevron_;
    QVariantAnimation* chevronAnimation_;
    double chevronTurn_ = 0;
    bool pressed_ = false;
};

}  // namespace zelvo
