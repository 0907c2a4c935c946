// The location card in its states, the chooser sheet over it, and the unstable-connection banner and
// dialog.
#include <QVBoxLayout>

#include "app/connection/locations/chooser/location_card.h"
#include "app/connection/locations/chooser/location_chooser_sheet.h"
#include "app/connection/monitors/traffic_stats_row.h"
#include "app/connection/monitors/unstable_connection_notice.h"
#include "engine/async/virtual_scheduler.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

// Location names come from the server in the user's language; the sample ones follow the picture's.
std::vector<ServerEntry> sampleServers(AppLanguage language, int extra = 0) {
    const bool arabic = language == AppLanguage::ar;
    auto make = [](std::int64_t id, const char* code, std::string name, const char* mode, std::optional<int> latency) {
        ServerEntry e;
        e.id = id;
        e.code = code;
        e.name = std::move(name);
        e.mode = mode;
        e.latencyMs = latency;
        return e;
    };
    // Callers pick entries by position, so the order matters: index 0 has a latency, index 1 is
    // the ZELVO_5G entry without one, and index 2 is made not connectable below.
    std::vector<ServerEntry> servers{
        make(1, "DE", "", "STANDARD", 42),
        make(2, "GB", "", "ZELVO_5G", std::nullopt),
        make(3, "FR", "", "STANDARD", 95),
        make(4, "RU", "", "GAMING", 128),
        make(5, "FI", arabic ? "فنلندا" : "Finland", "STANDARD", 180),
    };
    servers[2].connectable = false;
    // Ids start at 10 to stay clear of the five fixed entries. With extra = 12 they run from 10 to
    // 21, the latencies from 60 to 137 in steps of 7, and the modes alternate, starting with
    // STANDARD.
    for (int i = 0; i < extra; ++i)
        servers.push_back(make(10 + i, "CN", arabic ? "الصين" : "China", i % 2 ? "GAMING" : "STANDARD", 60 + 7 * i));
    return servers;
}

// A page like the home screen's location panel: the card near the top.
QWidget* pageWith(QWidget* card) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kLarge);
    column->addWidget(card);
    // The stretch takes the spare height, which keeps the card at the top instead of letting it
    // grow.
    column->addStretch();
    return page;
}

const GalleryRegistration kLocationCard{
    {"location-card",
     {"loading", "empty", "connected-empty", "selected", "zelvo-5g", "not-connectable"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* card = new LocationCard;
         QWidget* frame = environment.inFrame(pageWith(card));
         const auto servers = sampleServers(environment.language());
         LocationCardInputs inputs;
         // The flags come straight from the state name, so the state empty is the one that matches
         // no test here and keeps the defaults.
         inputs.loading = state == "loading";
         inputs.connected = state == "connected-empty";
         if (state == "selected" || state == "zelvo-5g" || state == "not-connectable") inputs.servers = servers;
         if (state == "zelvo-5g") inputs.selected = servers[1];
         // The entry sampleServers marks with connectable = false; reordering that list would
         // change what this picture shows.
         if (state == "not-connectable") inputs.selected = servers[2];
         card->setInputs(inputs);
         return frame;
     }}};

const GalleryRegistration kLocationChooser{
    {"location-chooser",
     {"list", "long-list"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* card = new LocationCard;
         QWidget* frame = environment.inFrame(pageWith(card));
         // The long list has 17 entries, the five fixed ones and 12 more, against 5 in the short
         // one.
         const auto servers = sampleServers(environment.language(), state == "long-list" ? 12 : 0);
         // The card is told that the chooser is open, so it agrees with the sheet shown over it;
         // both are given the first server as the selected one.
         card->setInputs({.servers = servers, .selected = servers[0], .chooserOpen = true});
         // The sheet's task is started and not awaited, because the picture needs the sheet open
         // and has no use for its result.
         spawn(showLocationChooserSheet(card, servers, servers[0].id), "gallery.locationChooser");
         return frame;
     }}};

const GalleryRegistration kUnstableConnection{
    {"unstable-connection",
     {"banner", "dialog"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         // As on the home page: the strip across the top with its own margins, the page below it.
         auto* page = new QWidget;
         auto* top = new QVBoxLayout(page);
         // The outer layout has neither margins nor spacing, so the banner reaches the edges; the
         // inner column carries the page's margins.
         top->setContentsMargins(0, 0, 0, 0);
         top->setSpacing(0);
         auto* banner = new UnstableConnectionBanner;
         top->addWidget(banner);
         auto* column = new QVBoxLayout;
         column->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
         // Stretch factor 1 gives the inner column the height left over by the banner.
         top->addLayout(column, 1);
         auto* card = new LocationCard;
         column->addWidget(card);
         column->addStretch();
         QWidget* frame = environment.inFrame(page);
         card->setInputs({.servers = sampleServers(environment.language()), .connected = true});
         banner->showMessage(connectionDroppedText(AppLocalizations::of(banner)));
         // The banner is shown in both states; the dialog state adds the dialog on top of it.
         if (state == "dialog") spawn(showUnstableConnectionDialog(page), "gallery.unstableConnection");
         return frame;
     }}};

const GalleryRegistration kTrafficStats{
    {"traffic-stats",
     {"first-reading", "measured"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto scheduler = environment.scheduler();
         // Shared between this function and the reader below, which copies the current values at
         // each call. Changing them here therefore changes what the next reading returns.
         auto counters = std::make_shared<NativeTrafficCounters>(NativeTrafficCounters{40'000'000, 3'000'000});
         TrafficStatsMonitor::Dependencies d;
         d.scheduler = scheduler;
         // The monitor takes its time from the virtual scheduler, so the interval between readings
         // is exactly what advance() adds and does not depend on how fast the machine is.
         d.clock = scheduler->clock();
         d.reader = [counters]() -> QCoro::Task<std::optional<NativeTrafficCounters>> { co_return *counters; };
         auto monitor = std::make_shared<TrafficStatsMonitor>(std::move(d));

         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         column->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kLarge);
         column->setSpacing(spacing::kMedium);
         auto* card = new LocationCard;
         auto* row = new TrafficStatsRow(monitor->stats());
         column->addWidget(card);
         column->addWidget(row);
         column->addStretch();
         QWidget* frame = environment.inFrame(page);
         // The monitor lives as long as the picture.
         QObject::connect(frame, &QObject::destroyed, [monitor] { monitor->reset(); });
         const auto servers = sampleServers(environment.language());
         card->setInputs({.servers = servers, .selected = servers[0], .connected = true});
         row->setLatency(servers[0].latencyMs);
         // The state first-reading ends here, with the virtual clock not yet moved by this
         // function.
         monitor->start();
         // The counters must grow before the clock moves, or a reading taken during advance()
         // would still see the old values. Over the one second they gain 10,950,000 and 61,000,
         // which are the differences a rate is worked out from.
         if (state == "measured") {
             *counters = {40'000'000 + 10'950'000, 3'000'000 + 61'000};
             scheduler->advance(std::chrono::seconds(1));
         }
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
