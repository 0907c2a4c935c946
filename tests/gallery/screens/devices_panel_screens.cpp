// The devices panel as the settings screen holds it: the demo account's devices with a paid seat;
// seats needing attention (a short balance, a seat in grace, a cancelled one) beside an unnamed device
// and a long name; nothing loaded yet; and the trial plan, which offers no seat.
#include <QDateTime>
#include <QVBoxLayout>

#include "app/shell/theme/app_theme.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/gallery/screens/devices_panel_support.h"

namespace zelvo {
namespace {

std::int64_t noon(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toSecsSinceEpoch();
}

usermanager::DeviceLimitState attention() {
    usermanager::DeviceLimitState state = galleryDemoDevices();
    state.set_extra_seat_balance_attention_required(true);
    state.set_paid_extra_seats(2);
    state.set_effective_limit(4);
    state.set_active_device_count(4);
    auto* grace = state.mutable_extra_seats(0);
    grace->set_in_grace(true);
    grace->set_grace_expires_at_unix(noon(2026, 12, 20));
    auto* canceled = state.add_extra_seats();
    canceled->set_seat_id("seat-2");
    canceled->set_expires_at_unix(noon(2027, 1, 4));
    canceled->set_canceled(true);
    auto* unnamed = state.add_devices();
    unnamed->set_device_id("dev-3");
    unnamed->set_platform("android");
    auto* office = state.add_devices();
    office->set_device_id("dev-4");
    office->set_device_name("Office workstation in the meeting room on the third floor, next to the printer");
    office->set_platform("windows");
    return state;
}

const GalleryRegistration kDevicesPanel{
    {"devices-panel",
     {"devices-with-seat", "attention", "nothing-loaded", "trial"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         std::optional<usermanager::DeviceLimitState> state;
         if (name == "devices-with-seat") state = galleryDemoDevices();
         if (name == "attention") state = attention();
         if (name == "trial") {
             usermanager::DeviceLimitState trial;
             trial.set_included_limit(2);
             trial.set_effective_limit(2);
             trial.set_active_device_count(1);
             trial.set_extra_seat_price_rub("0");
             *trial.add_devices() = galleryDemoDevices().devices(0);
             state = trial;
         }
         auto* page = new QWidget;
         auto* column = new QVBoxLayout(page);
         column->setContentsMargins(20, 20, 20, 20);
         column->addWidget(galleryDevicesPanel(environment, state, page));
         column->addStretch(1);
         return environment.inFrame(page);
     }}};

}  // namespace
}  // namespace zelvo
