/*
 * Runs one choice at a time, from opening the sheet to making the result the selection, and keeps
 * a card in step with the screen state. The binding rebuilds the card's inputs when the locations,
 * the connection or the open flag change, and turns the card's signals into spawned tasks. The
 * open flag is both the chevron's source and the lock against a second sheet.
 */
#include "app/connection/locations/chooser/location_chooser.h"

#include "app/connection/home/home_page_state.h"
#include "app/connection/locations/chooser/location_chooser_sheet.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"

namespace zelvo {

LocationChooserHooks hooksFor(HomePageState& state) {
    LocationChooserHooks hooks;
    // The hooks capture the state by reference, so it must outlive them and any chooser that holds
    // them.
    hooks.servers = [&state] { return state.servers(); };
    hooks.selected = [&state] { return state.selectedServer(); };
    hooks.select = [&state](const ServerEntry& entry) { state.selectServer(entry); };
    hooks.measureSelectedLatency = [&state] { return state.measureSelectedLatency(); };
    return hooks;
}

LocationChooser::LocationChooser(QWidget* host, LocationChooserHooks hooks) : host_(host), hooks_(std::move(hooks)) {
    if (!host) throw StateError("the location chooser needs a host view");
}

LocationChooser::~LocationChooser() = default;

QCoro::Task<> LocationChooser::open() {
    // The host pointer turns null when the widget is deleted. An open sheet makes a second tap
    // return without effect.
    if (!host_ || sheetOpen_.value()) co_return;
    // Taken before the wait: afterwards this object may be gone, so no member may be used until
    // the token has been tested.
    const auto alive = alive_.token();
    sheetOpen_.set(true);
    const std::optional<ServerEntry> selected = hooks_.selected();
    auto choosing = showLocationChooserSheet(host_, hooks_.servers(), selected ? std::optional(selected->id) : std::nullopt);
    const std::optional<ServerEntry> chosen = co_await std::move(choosing);
    if (!alive) co_return;  // the screen closed meanwhile: the choice is dropped
    sheetOpen_.set(false);
    if (!chosen) co_return;
    hooks_.select(*chosen);
    // The measurement is not awaited, so open() ends right after the selection. An entry that
    // already has a latency keeps it.
    if (!chosen->latencyMs) spawn(hooks_.measureSelectedLatency(), "LocationChooser.measureSelectedLatency");
}

namespace {

// Lives as a child of the card: the chooser and the subscriptions that keep the card's inputs current.
class HomeLocationCardBinding : public QObject {
public:
    HomeLocationCardBinding(LocationCard* card, HomePageState& state)
        : QObject(card), card_(card), state_(state), chooser_(card, hooksFor(state)) {
        locations_ = state_.locations().subscribe([this](const HomeLocations&) { update(); });
        connection_ = state_.connection().subscribe([this](const HomeConnectionState&) { update(); });
        open_ = chooser_.sheetOpen().subscribe([this](bool) { update(); });
        QObject::connect(card, &LocationCard::openRequested, this,
                         [this] { spawn(chooser_.open(), "LocationCard.openLocationChooser"); });
        QObject::connect(card, &LocationCard::refreshRequested, this,
                         [this] { spawn(state_.loadServers(true), "LocationCard.refresh"); });
        // Gives the card its first inputs without waiting for a change.
        update();
    }

private:
    void update() {
        LocationCardInputs inputs;
        inputs.loading = state_.serversLoading();
        inputs.servers = state_.servers();
        inputs.selected = state_.selectedServer();
        inputs.connected = state_.connected();
        inputs.chooserOpen = chooser_.sheetOpen().value();
        card_->setInputs(inputs);
    }

    LocationCard* card_;
    HomePageState& state_;
    LocationChooser chooser_;
    // The subscriptions are declared after chooser_, so they are destroyed before it and cannot
    // call update() on a chooser that is gone.
    Subscription locations_;
    Subscription connection_;
    Subscription open_;
};

}  // namespace

LocationCard* createHomeLocationCard(HomePageState& state, QWidget* parent) {
    auto* card = new LocationCard(parent);
    new HomeLocationCardBinding(card, state);
    return card;
}

}  // namespace zelvo
