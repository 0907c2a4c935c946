// The sign-in gate's pages: the progress page of the waits, the hand-off splash early and late in its
// flight, and the placeholder of the app shell it hands over to. (The sign-in page is the root view's
// signed-out picture.)
#include <chrono>

#include "app/shell/frame/app_shell_placeholder.h"
#include "app/shell/frame/gate/post_auth_handoff.h"
#include "app/shell/frame/gate/sign_in_screen.h"
#include "engine/async/virtual_scheduler.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;

const GalleryRegistration kSignInGate{{"sign-in-gate", {"progress", "handoff-start", "handoff-flight", "app-shell"},
                                       [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
    if (state == "progress") return environment.inFrame(new GateProgressPage);
    if (state == "app-shell") return environment.inFrame(new AppShellPlaceholder);
    auto* handoff = new PostAuthHandoffScreen(environment.scheduler());
    QWidget* framed = environment.inFrame(handoff);
    environment.scheduler()->advance(state == "handoff-start" ? 300ms : 1100ms);
    return framed;
}}};

}  // namespace
}  // namespace zelvo
