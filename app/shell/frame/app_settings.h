// App's run-time settings: the definitions each subsystem declares next to its code, joined here, and
// the one load at start-up that checks the whole settings file before anything else runs.
#pragma once

#include "engine/core/settings.h"

namespace zelvo {

struct AppContext;

// Every run-time setting App knows: the API's, the tunnel's and the IP-echo probe's.
SettingDefinitions appSettingDefinitions();

// Loads App's settings (defaults overlaid with the file named by ZELVO_SETTINGS_FILE) into `context`.
// FormatError when the file is missing or any value in it is refused; `context` is then unchanged.
void loadAppSettings(AppContext& context);

}  // namespace zelvo
