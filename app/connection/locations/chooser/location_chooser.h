// The location card and chooser on a home screen: the card follows the screen's locations, its
// connection and the chooser's open flag; a tap opens the chooser, and a location chosen there becomes
// the screen's selection, whose latency is then measured when it is not known yet. Nothing is
// connected, stored or sent on a choice.
//
// LocationChooser runs the round trip over narrow hooks (LocationChooserHooks), so it can sit on any
// screen state; hooksFor(HomePageState&) fills them from the home controller, and
// createHomeLocationCard() gives the home page a card already bound to it:
//
//     auto* card = createHomeLocationCard(state, panel);   // owned by `panel`, bound while it lives
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include "app/connection/locations/chooser/location_card.h"
#include "app/connection/locations/server_entry.h"
#include "engine/async/alive_guard.h"
#include "engine/async/observable.h"
#include "engine/async/subscription.h"

class QWidget;

namespace zelvo {

class HomePageState;

struct LocationChooserHooks {
    std::function<std::vector<ServerEntry>()> servers;
    std::function<std::optional<ServerEntry>()> selected;
    // Makes `entry` the selection (and runs the screen's after-choice hook).
    std::function<void(const ServerEntry&)> select;
    // Measures the selection's latency.
    std::function<QCoro::Task<>()> measureSelectedLatency;
};

LocationChooserHooks hooksFor(HomePageState& state);

class LocationChooser {
public:
    // `host`: the view the sheet opens over (its window); the chooser lives as long as the screen.
    LocationChooser(QWidget* host, LocationChooserHooks hooks);
    ~LocationChooser();
    LocationChooser(const LocationChooser&) = delete;
    LocationChooser& operator=(const LocationChooser&) = delete;

    // Sets the open flag, shows the sheet and waits for it. When the chooser (the screen) is gone by
    // then, the result is dropped. Else the flag is cleared and a chosen location becomes the
    // selection; its latency is measured when unknown. A dismissed sheet changes nothing.
    QCoro::Task<> open();

    // The chooser is open (the card's chevron turns).
    ObservableView<bool> sheetOpen() const { return sheetOpen_.view(); }

private:
    QPointer<QWidget> host_;
    LocationChooserHooks hooks_;
    Observable<bool> sheetOpen_{false};
    AliveGuard alive_;
};

// A location card bound to `state`: its inputs follow the state's locations and connection and the
// chooser; a tap opens the chooser, the empty state's refresh reloads the list with its error shown.
// The card owns the binding; `state` must outlive the card.
LocationCard* createHomeLocationCard(HomePageState& state, QWidget* parent = nullptr);

}  // namespace zelvo
