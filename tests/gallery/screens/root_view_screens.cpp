// The root view: the product name before start-up runs the app frame, then the signed-out page.
#include "app/shell/frame/root_view.h"
#include "app/shell/frame/zelvo_vpn_app.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

const GalleryRegistration kRootView{{"root", {"splash", "signed-out"}, [](const std::string& state,
                                                                          GalleryEnvironment& environment) {
    auto* root = new RootView;
    if (state == "signed-out") root->run(new ZelvoVpnApp(environment.frameDependencies()));
    return static_cast<QWidget*>(root);
}}};

}  // namespace
}  // namespace zelvo
