// Where the program's packaged files are: the bundle's root, resources and private frameworks
// folders (each may be missing), and the folder name under which the engine packages App's assets.
#pragma once

#include <optional>
#include <string>

namespace zelvo::system {

struct AppBundle {
    // The folder under which the engine packages App's assets inside its resources.
    static constexpr const char* kEngineAssetFolder = "app_assets";

    std::optional<std::string> bundlePath;
    std::optional<std::string> resourcesPath;
    std::optional<std::string> privateFrameworksPath;

    // The system's resource lookup: the resource named `base` with extension `extension`, when the
    // resources folder holds it.
    std::optional<std::string> pathForResource(const std::string& base, const std::string& extension) const;

    // The folder named `name` inside the resources folder, when there is one.
    std::optional<std::string> pathForFolder(const std::string& name) const;

    // The running program's layout: its own folder as the root, with "resources" and "frameworks"
    // beside the executable when they exist.
    static AppBundle current();
};

}  // namespace zelvo::system
