#include "app/connection/home/ui/home_page.h"

#include <QVBoxLayout>

#include "app/connection/home/home_page_state.h"
#include "app/connection/home/ui/apps_and_websites_card.h"
#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/locations/chooser/location_chooser.h"
#include "app/connection/monitors/traffic_stats_row.h"
#include "app/connection/monitors/unstable_connection_notice.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {

HomePage::HomePage(std::unique_ptr<HomePageState> state, ObservableView<TrafficPlanState, SameContent> trafficPlan,
                   std::shared_ptr<Scheduler> scheduler, HomePageActions actions, QWidget* parent)
    : QWidget(parent),
      state_(std::move(state)),
      trafficPlan_(trafficPlan),
      scheduler_(std::move(scheduler)),
      actions_(std::move(actions)),
      banner_(new UnstableConnectionBanner(this)),
      view_(new HomePageView(scheduler_, this)) {
    setObjectName("homePageBound");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The banner is a strip across the top, over the page; hidden until the state asks for it. Its
    // margins are its own, so a hidden banner leaves no gap above the page.
    layout->addWidget(banner_);
    layout->addWidget(view_, 1);

    // The location card follows the state by itself and opens the chooser.
    view_->panel()->setLocationCard(createHomeLocationCard(*state_));
    view_->panel()->setTrafficStatsRow(createHomeTrafficStatsRow(*state_, state_->trafficStats()));
    view_->panel()->setRoutingCard(new AppsAndWebsitesCard(*state_));
    view_->card()->setHeaderActions(static_cast<bool>(actions_.openSettings), static_cast<bool>(actions_.openProfile));
    connect(view_, &HomePageView::connectPressed, this, [this] { spawn(state_->toggleConnection(), "HomePage.toggleConnection"); });
    connect(view_, &HomePageView::disconnectPressed, this, [this] { spawn(state_->disconnect(), "HomePage.disconnect"); });
    connect(view_, &HomePageView::settingsPressed, this, [this] {
        if (actions_.openSettings) actions_.openSettings();
    });
    connect(view_, &HomePageView::profilePressed, this, [this] {
        if (actions_.openProfile) actions_.openProfile();
    });

    const auto changed = [this](const auto&) { refresh(); };
    subscriptions_.push_back(state_->connection().subscribe(changed));
    subscriptions_.push_back(state_->locations().subscribe(changed));
    // The session clock ticks every second: a hidden page catches up when it is shown again.
    subscriptions_.push_back(state_->connectedSeconds().subscribe([this](const auto&) {
        if (isVisible())
            refresh();
        else
            staleWhileHidden_ = true;
    }));
    subscriptions_.push_back(state_->connectionUnstable().subscribe(changed));
    subscriptions_.push_back(trafficPlan_.subscribe(changed));
    subscriptions_.push_back(state_->notice().subscribe([this](const auto&) { showNotice(); }));
    if (state_->notice().value()) lastNotice_ = state_->notice().value()->serial;
    subscriptions_.push_back(state_->unstableBanner().subscribe([this](const auto&) { showUnstableBanner(); }));
    if (state_->unstableBanner().value()) lastBanner_ = *state_->unstableBanner().value();
    refresh();
    state_->initState();
}

HomePage::~HomePage() {
    // The views (the location card's binding among them) go before the state they read.
    subscriptions_.clear();
    delete view_;
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_->setShown(true);
    if (!staleWhileHidden_) return;
    staleWhileHidden_ = false;
    refresh();
}

void HomePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Hidden with its window, or its window minimised: the state's clocks for the screen stop.
    state_->setShown(false);
}

void HomePage::setLocationCard(QWidget* card) { view_->panel()->setLocationCard(card); }

void HomePage::setTrafficStatsRow(QWidget* row) { view_->panel()->setTrafficStatsRow(row); }

void HomePage::refresh() {
    HomeViewInputs inputs;
    const HomeConnectionState& connection = state_->connectionState();
    inputs.connected = connection.connected;
    inputs.busy = connection.busy;
    inputs.disconnecting = connection.disconnecting;
    inputs.statusNote = connection.statusNote;
    inputs.serversLoading = state_->serversLoading();
    inputs.servers = state_->servers();
    inputs.selected = state_->selectedServer();
    inputs.connectedSeconds = state_->connectedSeconds().value();
    inputs.connectionUnstable = state_->connectionUnstable().value();
    inputs.trafficPlan = trafficPlan_.value();
    view_->setInputs(inputs);
}

void HomePage::showNotice() {
    const std::optional<HomeNotice>& notice = state_->notice().value();
    if (!notice || notice->serial == lastNotice_) return;
    lastNotice_ = notice->serial;
    // On the top-level window, so that the notice outlives a page swap.
    SnackBar::showOn(window(), notice->text, *scheduler_, notice->duration);
}

void HomePage::showUnstableBanner() {
    const std::optional<std::uint64_t>& serial = state_->unstableBanner().value();
    if (!serial || *serial == lastBanner_) return;
    lastBanner_ = *serial;
    // A new signal replaces the strip already shown.
    banner_->hide();
    banner_->showMessage(connectionDroppedText(AppLocalizations::of(this)));
}

}  // namespace zelvo
