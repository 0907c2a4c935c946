// The settings screen: its top (the App card), scrolled to the devices panel (the demo account's
// devices) and to the support and report cards, and a debug report in progress under its overlay.
#include <memory>
#include <string>

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QObject>
#include <QScrollArea>
#include <QScrollBar>

#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/shell/services/launch_at_startup.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/shell/settings/settings_store.h"
#include "app/support/contacts/support_contacts_service.h"
#include "app/support/settings/settings_screen.h"
#include "contracts/launch_at_login_contract.h"
#include "engine/channels/engine_messenger.h"
#include "engine/channels/method_channel.h"
#include "engine/async/spawn.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "app/shell/frame/window_policy.h"
#include "engine/ui/pending_result.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/gallery/screens/devices_panel_support.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// The backend's support information in the picture's language, launch at login answered as on, and
// a report upload that stays at its sending step; kept alive by the picture it is drawn in.
struct GallerySettingsServices : QObject {
    // The support answer is prepared before the client and the contacts service exist, so it is
    // ready for their first request. No tokens are stored: the client is signed out, and the
    // devices reach the screen another way.
    GallerySettingsServices(AppLanguage language) {
        // Only Arabic has texts of its own; any other language gets the English ones.
        const bool arabic = language == AppLanguage::ar;
        usermanager::GetSupportInfoResponse info;
        info.set_success(true);
        info.set_title(arabic ? "دعم Zelvo VPN" : "Zelvo VPN Support");
        info.set_description(arabic ? "إذا كان الاتصال أو الاشتراك غير مستقر، راسلنا في التطبيق أو عبر بوت الدعم."
                                    : "If VPN, subscription, or sign-in is unstable, contact us in the app or through "
                                      "the Telegram support bot.");
        info.set_working_hours(arabic ? "يوميا من 10:00 إلى 21:00 بتوقيت موسكو" : "MSK: Mon-Fri 10:00-21:00");
        auto* mail = info.add_links();
        mail->set_kind("email");
        mail->set_label(arabic ? "الدعم" : "Support");
        mail->set_value("support@zelvo.app");
        mail->set_url("mailto:support@zelvo.app");
        auto* news = info.add_links();
        news->set_kind("telegram");
        news->set_label(arabic ? "الأخبار" : "News");
        news->set_value("t.me/zelvo_news");
        news->set_url("https://t.me/zelvo_news");
        // Placed in the backend's queue for this one method, in contrast to a standing handler
        // that computes each answer.
        backend.enqueue<usermanager::GetSupportInfoResponse>(testing::kUserManager, "GetSupportInfo", info);
        SecureStorage storage(secure, AppContext::current().preferences);
        api = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                          ClientIdentityProvider(storage, "direct"), backend.endpoint());
        contacts = std::make_unique<SupportContactsService>(*api, SupportContactSettings{});
        // The host's end of the channel answers true to whatever method is called, without looking
        // at its name. The facility below speaks from the app's end of the same messenger, so its
        // questions arrive here.
        MethodChannel(contracts::launch_at_login::kChannel, messenger.hostSide())
            .setMethodCallHandler([](const MethodCall&, std::shared_ptr<MethodResult> result) { result->success(true); });
        facility = std::make_unique<LaunchAtStartup>(messenger.appSide());
    }
    // The contacts service refers to the client, so it goes first. The remaining members follow in
    // reverse order of declaration, which removes the facility before its messenger and the
    // backend last.
    ~GallerySettingsServices() override {
        contacts.reset();
        api.reset();
    }

    testing::FakeBackend backend;
    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<SupportContactsService> contacts;
    // Has to stay declared above the facility, which is built on its app side.
    EngineMessenger messenger;
    std::unique_ptr<LaunchAtStartup> facility;
    PendingResult<bool> uploadEnd;  // never answered
};

// Reports 58% once and then waits for a result that does not come, so the overlay stays at that
// figure. Both parameters are taken by value because the coroutine is still suspended on them
// after the caller has returned.
QCoro::Task<> uploadThatStaysAtSending(PendingResult<bool> end, DiagnosticUploadCallbacks callbacks) {
    callbacks.onProgress(0.58);
    co_await end;
}

// Each state shares one path: services, screen, wait for the loads, layout. Only then does the
// name decide about scrolling, the report or the menu, so these start from a finished page.
const GalleryRegistration kSettings{
    {"settings",
     {"top", "language-menu", "devices", "support", "report-in-progress"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* services = new GallerySettingsServices(environment.language());
         // Saved before the screen is built, so it is among the preferences the screen loads.
         testing::runTask(SettingsStore::instance().setAutoReconnect(true));
         SettingsScreenDependencies deps;
         deps.settings = &SettingsStore::instance();
         deps.appearance = &environment.appearance();
         deps.supportContacts = services->contacts.get();
         // The lambda keeps its own copy of the pending result and hands one to each upload.
         deps.uploadReport = [end = services->uploadEnd](DiagnosticUploadCallbacks callbacks) {
             return uploadThatStaysAtSending(end, std::move(callbacks));
         };
         // Holds a plain pointer to the services, which is valid because they are parented to the
         // frame the screen is drawn in. The executable path is fixed, so it does not depend on
         // where the tests run.
         deps.makeLaunchAtStartup = [services] {
             return std::make_unique<LaunchAtStartupService>(*services->facility, "Zelvo VPN", "/opt/zelvo/zelvo-vpn");
         };
         deps.scheduler = environment.scheduler();
         // The demo account's devices, as a signed-in settings screen shows them.
         deps.buildDevicesPanel = [&environment](SettingsDevicesPanelActions, QWidget* parent) {
             return galleryDevicesPanel(environment, galleryDemoDevices(), parent);
         };
         auto* screen = new SettingsScreen(std::move(deps));
         QWidget* frame = environment.inFrame(screen);
         services->setParent(frame);
         SettingsScreenState& state = screen->state();
         // All four are needed: support information may be present while another load is still
         // running. Going on too early could let late text change the heights after the scroll
         // position was chosen.
         testing::spinUntil([&] { return state.preferencesLoaded() && !state.supportLocale().empty() && state.supportInfo() && !state.supportLoading(); });
         // Addresses and links read the same in every language.
         for (auto* value : screen->findChildren<QLabel*>("value")) value->setProperty("languageNeutral", true);
         // The scroll bar has no usable range until the page is laid out at its final size, so
         // this precedes both scrolling states.
         frame->resize(static_cast<int>(kMainWindowSize.width), static_cast<int>(kMainWindowSize.height));
         frame->show();
         testing::drainEvents();
         QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
         // Leaves 20 pixels above the panel: at 900 in the content the bar goes to 880. A negative
         // result is held at the bar's minimum.
         if (name == "devices") bar->setValue(screen->devicesPanel()->mapTo(screen->scrollArea()->widget(), QPoint()).y() - 20);
         if (name == "support") bar->setValue(bar->maximum());
         // Spawned because the upload does not finish; running the task to its end would wait in
         // vain.
         if (name == "report-in-progress") spawn(state.sendDiagnosticsReport(), "gallery.sendDiagnosticsReport");
         if (name == "language-menu") {
             // The menu is a window of its own: its picture is laid over the page where it opens.
             auto* picker = screen->findChild<QToolButton*>("settings_language");
             QMenu* menu = picker->menu();
             // The menu has not been opened, so its style and size are not settled. Both are
             // needed before its width is used below and before it is grabbed.
             menu->ensurePolished();
             menu->adjustSize();
             // In left-to-right layout the right edges line up: a picker 120 wide and a menu 200
             // wide give -80, so the menu starts 80 pixels to the left. In right-to-left layout
             // the left edges line up. The menu hangs 4 pixels below the picker.
             const QPoint below = picker->mapTo(frame, QPoint(picker->layoutDirection() == Qt::RightToLeft ? 0 : picker->width() - menu->width(), picker->height() + 4));
             auto* shown = new QLabel(frame);
             shown->setPixmap(menu->grab());
             shown->adjustSize();
             shown->move(below);
             // A child added to a parent that is already visible stays hidden until it is shown
             // itself.
             shown->show();
         }
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
