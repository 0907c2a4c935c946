// The home page: the connection card and the location panel in one scrolling page, side by side when
// the page is at least 760 wide, else one over the other.
#pragma once

#include <QWidget>
#include <memory>

#include "app/connection/home/ui/connection_card.h"
#include "app/connection/home/ui/location_panel.h"
#include "engine/async/scheduler.h"

class QBoxLayout;
class QScrollArea;

namespace zelvo {

// Everything the page shows, taken from the home controller and the account's traffic plan.
struct HomeViewInputs {
    bool connected = false;
    bool busy = false;
    bool disconnecting = false;
    bool serversLoading = false;
    StatusNote statusNote;
    std::vector<ServerEntry> servers;
    std::optional<ServerEntry> selected;
    std::int64_t connectedSeconds = 0;
    bool connectionUnstable = false;
    TrafficPlanState trafficPlan;
};

class HomePageView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;

    explicit HomePageView(std::shared_ptr<Scheduler> scheduler, QWidget* parent = nullptr);

    void setInputs(const HomeViewInputs& inputs);
    bool wide() const { return wide_; }

    ConnectionCard* card() const { return card_; }
    LocationPanel* panel() const { return panel_; }

signals:
    void connectPressed();
    void disconnectPressed();
    void settingsPressed();
    void profilePressed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setWide(bool wide);

    bool wide_ = false;
    QScrollArea* scroll_;
    QWidget* content_;
    QBoxLayout* layout_;
    ConnectionCard* card_;
    LocationPanel* panel_;
};

}  // namespace zelvo
