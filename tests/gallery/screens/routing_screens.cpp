// Split tunnelling: the apps-and-websites card of the home screen (closed, open, and open while
// connected), the exceptions sheet, and the application picker (a list, a search, nothing found).
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/connection/home/home_page_state.h"
#include "app/connection/home/ui/apps_and_websites_card.h"
#include "app/routing/apps/app_selection.h"
#include "app/routing/apps/ui/app_selection_sheet.h"
#include "app/routing/routing_settings.h"
#include "app/routing/ui/exceptions_sheet.h"
#include "app/shell/frame/app_settings.h"
#include "app/shell/settings/settings_store.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// Keeps the home controller as long as the picture.
class StateHolder : public QObject {
public:
    // Takes the controller over from the caller and passes the parent to QObject, so deleting the
    // picture's frame deletes both.
    StateHolder(std::unique_ptr<HomePageState> state, QObject* parent) : QObject(parent), state_(std::move(state)) {}
    ~StateHolder() override = default;

private:
    std::unique_ptr<HomePageState> state_;
};

InstalledApp sampleApp(const char* id, const char* name, const char* detail) {
    InstalledApp app;
    app.id = id;
    app.name = name;
    app.detail = detail;
    return app;
}

// Other code leans on these entries. The ids of Mail and My Bank are the ones ticked in the
// picker, and the search for "ma" is meant to find Mail and Maps, so renaming an app can change a
// picture.
std::vector<InstalledApp> sampleApps() {
    return {sampleApp("com.example.mail", "Mail", "Mail and calendar"), sampleApp("com.example.browser", "Web Browser", "Browser"),
            sampleApp("com.example.bank", "My Bank", "Банк"), sampleApp("com.example.music", "Music", "Music player"),
            sampleApp("com.example.maps", "Maps", "Карты"), sampleApp("com.example.chat", "Chat", "Messenger"),
            sampleApp("com.example.games", "Arcade", "Игры"), sampleApp("com.example.notes", "Notes", "Notes and lists")};
}

// The stretch under the content takes the spare height, so the card keeps its own height at the
// top of the page.
QWidget* pageWith(QWidget* content) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kLarge);
    column->addWidget(content);
    column->addStretch();
    return page;
}

const GalleryRegistration kRoutingCard{
    {"home-routing-card",
     {"collapsed", "expanded", "connected"},
     [](const std::string& shown, GalleryEnvironment& environment) -> QWidget* {
         // The app's run-time settings at their defaults, as the services behind the controller read them.
         AppContext::current().settings = RuntimeSettings(appSettingDefinitions());
         // The settings and this empty store are put into the shared context before `create` is
         // handed it, so the controller does not start from what another picture left there.
         AppContext::current().secureStore = std::make_shared<InMemorySecureStore>();
         auto state = HomePageState::create(AppContext::current(), HomeSheets{});
         SettingsStore& settings = SettingsStore::instance();
         // The values are saved first and loaded into the controller afterwards, the way it would
         // find them at start-up. A save placed after the two loads below would not be picked up
         // by them.
         testing::runTask(settings.save(RoutingSettings::bypassCountries, {"ru"}));
         testing::runTask(settings.save(RoutingSettings::bypassDomains, {"example.com", "*.example.org"}));
         testing::runTask(settings.save(RoutingSettings::bypassServiceIds, {"telegram"}));
         testing::runTask(settings.save(RoutingSettings::excludedApps, {"com.example.mail", "com.example.bank"}));
         // Spelled out as a std::string so that the setting is saved as text and not as a
         // character pointer.
         testing::runTask(settings.save(RoutingSettings::appBypassMode, std::string("bypassSelected")));
         testing::runTask(state->loadBypassExceptions());
         testing::runTask(state->loadAppBypassSettings());
         // These calls toggle and do not set, so each runs exactly once, from closed to open; a
         // second call would close the section again. "connected" passes through here too.
         if (shown != "collapsed") {
             state->toggleDirectSection();
             state->toggleAppSection();
         }
         // Run to its end before the card is built, so the card is drawn from the connected state
         // at once.
         if (shown == "connected") testing::runTask(state->onConnectionStateChanged(true));
         auto* card = new AppsAndWebsitesCard(*state);
         QWidget* frame = environment.inFrame(pageWith(card));
         // The card keeps working on the same controller: moving the unique_ptr changes its owner,
         // not the address of the object.
         new StateHolder(std::move(state), frame);
         return frame;
     }}};

const GalleryRegistration kExceptionsSheet{
    {"exceptions-sheet",
     {"open"},
     [](const std::string&, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         // Countries and services are lists, but the websites are one text with a line for each.
         // The task is spawned and not waited for, because the picture is of the sheet while it is
         // still open.
         spawn(showExceptionsSheet(page, {{"ru"}, {"telegram", "banking"}, "example.com\n*.example.org", "10.10.0.0/16"}),
               "gallery.exceptionsSheet");
         return frame;
     }}};

const GalleryRegistration kAppPicker{
    {"app-picker",
     {"list", "search", "empty"},
     [](const std::string& shown, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         AppSelectionRequest request;
         request.firstPage.apps = sampleApps();
         // Larger than the eight apps given, so the sheet is told of a longer list than its first
         // page holds.
         request.firstPage.total = 245;
         request.selectedAppIds = {"com.example.mail", "com.example.bank"};
         request.mode = AppBypassMode::vpnOnlySelected;
         // Answers with a future that is already complete and holds no icon, so no row is left
         // waiting for one.
         request.iconLoader = [](const InstalledApp&) {
             Completer<std::optional<QByteArray>> none;
             none.setValue(std::nullopt);
             return none.future();
         };
         // Ignores the page number and matches names only, whatever their case: "ma" gives Mail
         // and Maps with a total of 2, "zzz" gives nothing. An empty query finds nothing either,
         // as the unsearched list comes from the first page above. The query is taken by value, so
         // the coroutine has its own copy.
         request.pageLoader = [](int, std::string query) -> QCoro::Task<InstalledAppPage> {
             InstalledAppPage found;
             for (const InstalledApp& app : sampleApps())
                 if (!query.empty() && lowerCased(app.name).find(lowerCased(query)) != std::string::npos) found.apps.push_back(app);
             found.total = static_cast<int>(found.apps.size());
             co_return found;
         };
         // The sheet gets the same scheduler that is advanced below; with another one, the search
         // would not see the time pass.
         auto scheduler = environment.scheduler();
         spawn(showAppSelectionSheet(page, std::move(request), scheduler), "gallery.appPicker");
         // Lets the spawned task open the sheet before it is looked for.
         testing::drainEvents();
         if (shown != "list") {
             auto* sheet = frame->window()->findChild<AppSelectionSheet*>();
             // The sheet may belong to the page's window and not the frame's. If neither has it,
             // the picture is returned without a search.
             if (!sheet) sheet = page->window()->findChild<AppSelectionSheet*>();
             if (sheet) {
                 const QString text = shown == "search" ? "ma" : "zzz";
                 sheet->searchField()->setText(text);
                 // Qt emits `textEdited` for typing only, not for `setText`, so the signal is sent
                 // by hand to start the search.
                 emit sheet->searchField()->textEdited(text);
                 // Virtual time, so nothing really waits: a delay of up to 320 ms that the sheet
                 // has put on the scheduler runs out here, and the drain then lets the results in.
                 scheduler->advance(std::chrono::milliseconds(320));
                 testing::drainEvents();
             }
         }
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
