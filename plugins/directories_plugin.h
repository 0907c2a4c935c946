// The user's standard folders.
#pragma once

#include "engine/platform/directories.h"

#include <string>

namespace zelvo {

// Keeps no state: each call asks Qt again, and the support folder depends on the application's
// name there.
class DirectoriesPlugin : public Directories {
public:
    std::string temporaryDirectory() const override;
    std::string applicationSupportDirectory() const override;
    std::string documentsDirectory() const override;
};

}  // namespace zelvo
