// The location panel of the home page: its title with the number of locations, the location card,
// the traffic statistics while connected, and the controller's error and reconnect notes.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "app/connection/home/connection_state_machine.h"
#include "app/connection/locations/server_entry.h"
#include "app/shell/ui/painters/country_flag_painter.h"
#include "app/shell/ui/painters/painter_view.h"
#include "app/shell/ui/screen_view.h"

class QLabel;
class QVBoxLayout;

namespace zelvo {

class ElidedText;
class LatencyPill;
class RouteBadges;

struct LocationPanelInputs {
    bool connected = false;
    bool serversLoading = false;
    std::vector<ServerEntry> servers;
    std::optional<ServerEntry> selected;
    StatusNote statusNote;
};

// The selected location (or the first one) in one row: flag, title, route badges and latency. Stands
// where the location card goes when the page is given none.
class LocationSummary : public ScreenView {
    Q_OBJECT
public:
    explicit LocationSummary(QWidget* parent = nullptr);
    void setInputs(const LocationPanelInputs& inputs);

protected:
    void retranslate(const AppLocalizations& texts) override;
    void paintEvent(QPaintEvent* event) override;

private:
    LocationPanelInputs inputs_;
    QWidget* row_;
    PainterView<CountryFlagPainter>* flag_;
    ElidedText* title_;
    RouteBadges* badges_;
    LatencyPill* latency_;
    QLabel* message_;
};

class LocationPanel : public ScreenView {
    Q_OBJECT
public:
    explicit LocationPanel(QWidget* parent = nullptr);

    void setInputs(const LocationPanelInputs& inputs);
    // Puts `card` where the location card goes (the panel owns it); the summary row stands there
    // until then.
    void setLocationCard(QWidget* card);
    // The traffic statistics of the selected location, shown while connected with a selection.
    void setTrafficStatsRow(QWidget* row);
    // The apps-and-websites card, below the location card and its notes (the panel owns it).
    void setRoutingCard(QWidget* card);
    QWidget* routingCard() const { return routingCard_; }

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void placeSlots();

    LocationPanelInputs inputs_;
    QVBoxLayout* layout_;
    QLabel* title_;
    QLabel* count_;
    LocationSummary* summary_;
    QWidget* card_ = nullptr;
    QWidget* trafficStats_ = nullptr;
    QWidget* routingCard_ = nullptr;
    QLabel* note_;
};

}  // namespace zelvo
