// The devices panel for the gallery: over an account store that holds a given device state, on a fake
// backend of its own that the pictures never call.
#pragma once

#include <optional>

#include "app/api/schema/usermanager_account.pb.h"

class QWidget;

namespace zelvo {

class GalleryEnvironment;

// The demo account's devices and seat with fixed dates: this Mac, an iPhone and one renewing seat.
usermanager::DeviceLimitState galleryDemoDevices();

// A panel holding `state` (none: nothing loaded yet); what it stands on lives as long as it does.
QWidget* galleryDevicesPanel(GalleryEnvironment& environment, std::optional<usermanager::DeviceLimitState> state,
                             QWidget* parent = nullptr);

}  // namespace zelvo
