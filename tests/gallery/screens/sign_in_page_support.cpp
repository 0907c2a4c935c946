/*
 * Builds the sign-in pictures on a real account store and API client whose endpoint is a fake
 * backend held in the same object, so a picture's requests are answered in process. The account
 * has to exist first, since the page's dependencies and the gate both refer to its store without
 * owning it. Time comes from the environment's virtual scheduler and the phrase from a counter,
 * which keeps renderings equal. The two helpers at the end act on a page that is already built:
 * one requests a code and moves the time on, the other shows the window and scrolls it.
 */
#include "tests/gallery/screens/sign_in_page_support.h"

#include <QScrollArea>
#include <QScrollBar>

#include "app/account/sign_in/sign_in_page.h"
#include "app/shell/frame/gate/sign_in_page_factory.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "app/shell/settings/appearance_controller.h"
#include "app/account/store/account_store.h"
#include "app/api/facades/xray_connection_service.h"
#include "app/api/identity/secure_storage.h"
#include "app/api/session/api_client.h"
#include "app/api/session/token_store.h"
#include "app/api/identity/client_identity_provider.h"
#include "app/api/identity/device_identity.h"
#include "app/api/schema/usermanager_auth.pb.h"
#include "app/shell/frame/window_policy.h"
#include "engine/async/virtual_scheduler.h"
#include "engine/core/app_context.h"
#include "plugins/in_memory_secure_store.h"
#include "testing/backend/fake_backend.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {

// The backend comes first because the client needs its endpoint; the client, the connection
// service and the store follow in that order, each taking a reference to what was built before it.
GalleryAccount::GalleryAccount()
    : backend_(std::make_unique<testing::FakeBackend>()), secure_(std::make_shared<InMemorySecureStore>()) {
    backend_->on<usermanager::RequestEmailCodeRequest, usermanager::RequestEmailCodeResponse>(
        testing::kUserManager, "RequestEmailCode", [](const auto&, const auto&) {
            usermanager::RequestEmailCodeResponse answer;
            answer.set_success(true);
            return answer;
        });
    std::shared_ptr<PreferenceStore> preferences = AppContext::current().preferences;
    SecureStorage storage(secure_, preferences);
    api_ = std::make_unique<ApiClient>(TokenStore(storage), DeviceIdentityProvider(storage),
                                       ClientIdentityProvider(storage, "direct"), backend_->endpoint());
    xray_ = std::make_unique<XrayConnectionService>(*api_);
    store_ = std::make_unique<AccountStore>(
        AccountStoreDependencies{*api_, *xray_, preferences, AppContext::current().clock, AccountStoreHooks{}});
}

// Defined here because the header only forward-declares the members' types, and unique_ptr needs
// them complete to delete them. Members go in reverse order of declaration, so the store is gone
// before the client it refers to, and the backend goes last.
GalleryAccount::~GalleryAccount() = default;

namespace {

// The same bytes every time: the pictures do not change from one rendering to the next.
RecoveryPhraseGenerator::RandomSource galleryRandom() {
    // The counter is shared, so copies of the returned function continue one sequence instead of
    // each starting over. From 0 the bytes are 13, 110, 207, then 304 cut to 48.
    auto counter = std::make_shared<unsigned>(0);
    return [counter](std::span<std::uint8_t> bytes) {
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>((*counter)++ * 97 + 13);
    };
}

}  // namespace

SignInPageDependencies galleryPageDependencies(GalleryAccount& account, GalleryEnvironment& environment) {
    return SignInPageDependencies{account.store(), RecoveryPhraseGenerator(galleryRandom()), environment.scheduler(),
                                  environment.scheduler()->clock(), {}, {}, {}, {}, {}};
}

QWidget* gallerySignInGate(GalleryAccount& account, GalleryEnvironment& environment) {
    AccountStore* store = &account.store();
    AppearanceController* appearance = &environment.appearance();
    std::shared_ptr<VirtualScheduler> scheduler = environment.scheduler();
    // Captures pointers and the shared scheduler by value, because the gate keeps this builder
    // beyond the return of this function. The account must therefore outlive the gate. Each page
    // built gets a new counter, hence the same phrase again.
    const auto page = [store, appearance, scheduler](SignInScreen& gate) {
        return buildSignInPage(gate, {*store, *appearance, nullptr, scheduler, scheduler->clock(), {}, galleryRandom()});
    };
    return new SignInScreen({*store, nullptr, scheduler, {}, page, {}});
}

void markRegistrationCodeRequested(SignInPageState& state, GalleryEnvironment& environment) {
    testing::runTask(state.requestEmailCode(true));
    environment.scheduler()->advance(std::chrono::seconds(1));
}

void scrollToForm(QWidget& frame, SignInPage& page, bool toEnd) {
    auto* scroll = page.findChild<QScrollArea*>("signInScroll");
    QWidget* form = page.form();
    if (!scroll || !form) return;
    // Laid out at the window's size first, so that the form has its place.
    frame.resize(static_cast<int>(kMainWindowSize.width), static_cast<int>(kMainWindowSize.height));
    frame.show();
    testing::drainEvents();
    // The form's top is measured in the coordinates of the scrolled content, the same ones the
    // bar's value uses. With a top of 400 the bar goes to 140, leaving 260 pixels visible above
    // the form; with a top of 200 it stays at 0.
    const int top = form->mapTo(scroll->widget(), QPoint(0, 0)).y();
    QScrollBar* bar = scroll->verticalScrollBar();
    bar->setValue(toEnd ? bar->maximum() : std::max(0, top - 260));
}

}  // namespace zelvo
