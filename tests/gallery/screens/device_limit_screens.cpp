// The device-limit dialog over an empty page: nothing chosen yet, a device chosen, the removal
// running, a failed removal, and an account without other devices.
#include <memory>

#include <QRadioButton>

#include "app/account/device_limit/device_limit_dialog.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/pending_result.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

// Device names are the user's own; the sample ones are in the picture's language.
usermanager::DeviceLimitState sampleDevices(AppLanguage language, bool others) {
    const bool arabic = language == AppLanguage::ar;
    usermanager::DeviceLimitState state;
    // With the others, four devices stand against this limit of 2; without them only the current
    // one is listed.
    state.set_effective_limit(2);
    auto add = [&](const char* id, const char* name, const char* platform, bool current) {
        auto* device = state.add_devices();
        device->set_device_id(id);
        device->set_device_name(name);
        device->set_platform(platform);
        device->set_current(current);
    };
    add("this", arabic ? "هذا الجهاز" : "This Mac", "", true);
    if (others) {
        // The platform is in Arabic too, since the gallery reports Latin letters in a visible
        // Arabic label as not translated.
        add("laptop", arabic ? "الحاسوب المحمول القديم" : "Old laptop", arabic ? "ماك" : "macos", false);
        add("phone", arabic ? "هاتف العمل" : "Work phone", arabic ? "آيفون" : "ios", false);
        // A name of two spaces and an empty platform show how the dialog presents a device with
        // nothing readable to its name.
        add("unnamed", "  ", "", false);
    }
    return state;
}

// Suspends until the answer is completed. The parameter is taken by value, so the coroutine frame
// holds its own handle while it waits; a result without a value counts as false.
QCoro::Task<bool> neverAnswers(PendingResult<bool> answer) {
    const std::optional<bool> result = co_await answer;
    co_return result.value_or(false);
}

QCoro::Task<bool> refuses() { co_return false; }

const GalleryRegistration kDeviceLimit{
    {"device-limit",
     {"choose", "selected", "busy", "error", "no-other-devices"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         DeviceLimitResolution resolution;
         resolution.deviceLimitTicket = "ticket";
         resolution.deviceLimitState = sampleDevices(environment.language(), name != "no-other-devices");
         DeviceLimitDialogDependencies dependencies;
         // Shared with the resolve callback, so it lives as long as that callback does. Nothing
         // here completes it, which keeps the "busy" removal running.
         auto pending = std::make_shared<PendingResult<bool>>();
         dependencies.resolve = [pending, name](std::string) {
             return name == "busy" ? neverAnswers(*pending) : refuses();
         };
         dependencies.sessionError = [] { return std::optional<QString>(); };
         auto* state = new DeviceLimitDialogState(std::move(resolution), std::move(dependencies));
         ModalSheet* sheet = openDeviceLimitDialog(page, *state, {});
         // The sheet can only adopt the state now, because opening it needs the state first. From
         // here on the state is deleted together with the sheet.
         state->setParent(sheet);
         // The other three pictures need a device selected before the removal can be confirmed.
         if (name != "choose" && name != "no-other-devices") {
             state->select("laptop");
             // The row is found by its object name, "device:" plus an id from sampleDevices, so
             // the two must stay in step.
             if (auto* row = sheet->findChild<QRadioButton*>("device:laptop")) row->setChecked(true);
         }
         // Spawned rather than waited for: in "busy" the confirmation never finishes, and waiting
         // would keep the frame from being returned.
         if (name == "busy" || name == "error") spawn(state->confirm(), "gallery.deviceLimit");
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
