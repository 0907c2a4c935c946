// The home page over its state: it holds the HomePageState it was given, shows what the state
// publishes (connection, locations, session time, health, notices) and the account's traffic plan,
// and turns the presses into the state's operations.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/account/snapshot/traffic_plan.h"
#include "app/account/store/same_content.h"
#include "engine/async/observable.h"
#include "engine/async/scheduler.h"
#include "engine/async/subscription.h"

namespace zelvo {

class HomePageState;
class HomePageView;
class UnstableConnectionBanner;
struct HomeViewInputs;

// What the header buttons open; a button without an action is disabled.
struct HomePageActions {
    std::function<void()> openSettings;
    std::function<void()> openProfile;
};

class HomePage : public QWidget {
    Q_OBJECT
public:
    // Starts `state` (its loads, listeners and first status sync) once the page holds it.
    HomePage(std::unique_ptr<HomePageState> state, ObservableView<TrafficPlanState, SameContent> trafficPlan,
             std::shared_ptr<Scheduler> scheduler, HomePageActions actions = {}, QWidget* parent = nullptr);
    ~HomePage() override;

    HomePageState& state() const { return *state_; }
    HomePageView* view() const { return view_; }
    // The warning strip above the page, shown while the connection is restoring itself.
    UnstableConnectionBanner* unstableBanner() const { return banner_; }

    // Where the location card goes (the page owns it).
    void setLocationCard(QWidget* card);
    void setTrafficStatsRow(QWidget* row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showNotice();
    void showUnstableBanner();

    std::unique_ptr<HomePageState> state_;
    ObservableView<TrafficPlanState, SameContent> trafficPlan_;
    std::shared_ptr<Scheduler> scheduler_;
    HomePageActions actions_;
    UnstableConnectionBanner* banner_;
    HomePageView* view_;
    std::uint64_t lastNotice_ = 0;
    std::uint64_t lastBanner_ = 0;
    bool staleWhileHidden_ = false;  // a tick came while hidden
    std::vector<Subscription> subscriptions_;  // after the state: cancelled before it goes
};

}  // namespace zelvo
