// The home screen in each connection state: idle with a location chosen, connecting, connected with a
// traffic balance and a measured latency, disconnecting, and with no locations to choose from.
#include "app/connection/home/ui/home_page_view.h"
#include "app/connection/home/ui/home_shell.h"
#include "app/connection/locations/chooser/location_card.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

// latencyChecked follows from the latency argument: std::nullopt gives an entry that counts as not
// measured, rather than one measured at zero.
ServerEntry location(std::int64_t id, const char* name, const char* code, const char* mode, std::optional<int> latency,
                     bool connectable = true) {
    ServerEntry entry;
    entry.id = id;
    entry.name = name;
    entry.code = code;
    entry.mode = mode;
    entry.latencyMs = latency;
    entry.latencyChecked = latency.has_value();
    entry.connectable = connectable;
    return entry;
}

// The state no-locations returns the defaults, so it has no plan or traffic balance either. The
// state idle matches no branch below and keeps just the servers, the selection and the traffic.
HomeViewInputs inputsFor(const std::string& state, AppLanguage language) {
    HomeViewInputs inputs;
    if (state == "no-locations") return inputs;
    inputs.servers = {location(1, "Frankfurt", "DE", "STANDARD", 42), location(2, "London", "GB", "GAMING", 87),
                      location(3, "Paris", "FR", "ZELVO_5G", std::nullopt), location(4, "Moscow", "RU", "STANDARD", 160, false)};
    inputs.selected = inputs.servers.front();
    inputs.trafficPlan.planMode = "ZELVO_5G";
    // 12 GiB plus 512 MiB, which is 12.5 GiB. The LL suffix makes the product 64-bit; it would not
    // fit a 32-bit int.
    inputs.trafficPlan.trafficBalanceBytes = 12LL * 1073741824 + 536870912;
    if (state == "connecting") {
        inputs.busy = true;
    } else if (state == "connected") {
        inputs.connected = true;
        // 18187 seconds, or 5:03:07, so hours, minutes and seconds all differ and the last two
        // need a leading zero.
        inputs.connectedSeconds = 5 * 3600 + 3 * 60 + 7;
    } else if (state == "disconnecting") {
        // Unlike connecting, which sets busy alone, this state is still connected while busy. 754
        // seconds is 12 minutes 34 seconds.
        inputs.connected = true;
        inputs.busy = true;
        inputs.disconnecting = true;
        inputs.connectedSeconds = 754;
    }
    return inputs;
}

const GalleryRegistration kHome{{"home", {"idle", "connecting", "connected", "disconnecting", "no-locations"},
                                 [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
    auto* page = new HomePageView(environment.scheduler());
    const HomeViewInputs inputs = inputsFor(state, environment.language());
    page->setInputs(inputs);
    auto* card = new LocationCard;
    // The card takes its values from the same inputs as the page, so the two cannot show different
    // states.
    card->setInputs({inputs.serversLoading, inputs.servers, inputs.selected, inputs.connected, false});
    page->panel()->setLocationCard(card);
    return environment.inFrame(new HomeShell(page));
}}};

}  // namespace
}  // namespace zelvo
