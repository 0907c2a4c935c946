// The root view: the product name before start-up runs the app frame, then the signed-out page (the
// sign-in gate on its sign-in page).
#include "app/shell/frame/root_view.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/gallery/screens/sign_in_page_support.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

const GalleryRegistration kRootView{{"root", {"splash", "signed-out"}, [](const std::string& state,
                                                                          GalleryEnvironment& environment) {
    auto* root = new RootView;
    if (state == "signed-out") {
        // The gate settles on the sign-in page: nothing is stored.
        auto* account = new GalleryAccount;
        ZelvoVpnAppDependencies dependencies = environment.frameDependencies();
        dependencies.buildSignInGate = [account, &environment] { return gallerySignInGate(*account, environment); };
        root->run(new ZelvoVpnApp(dependencies));
        account->setParent(root);
        testing::drainEvents();
    }
    return static_cast<QWidget*>(root);
}}};

}  // namespace
}  // namespace zelvo
