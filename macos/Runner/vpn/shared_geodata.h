// The tunnel core's geodata for the packet-tunnel extension: the bundled files are copied into the
// folder "xray-geodata" of the app group's container before a packet-tunnel start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "macos/system/app_group/app_group_containers.h"
#include "macos/system/bundles/app_bundle.h"
#include "macos/system/core/system_log.h"

namespace zelvo {

class SharedGeodata {
public:
    static inline const std::vector<std::string> fileNames{"geoip.dat", "geosite.dat"};
    static constexpr const char* kFolder = "xray-geodata";

    // `appGroup` names the container the extension reads; `logger` must outlive this object.
    SharedGeodata(std::shared_ptr<system::AppGroupContainers> appGroups, std::string appGroup, system::AppBundle bundle,
                  const system::SystemLog& logger);

    // Copies every file that changed. Throws SystemError: 400 without a container, 401 for a missing
    // bundled file, or the file system's error. The folder is made private (0700).
    void prepare();
    // The first usable (non-empty, readable, regular) bundled copy of `fileName`.
    std::optional<std::string> bundledURL(const std::string& fileName) const;
    static std::optional<std::uint64_t> fileSize(const std::string& path);
    // Copies unless both sizes are known, equal and not zero. The copy goes to a temporary name and
    // is renamed over the destination, so a failed copy leaves the old file in place.
    static void copyFileIfNeeded(const std::string& from, const std::string& to);

private:
    std::shared_ptr<system::AppGroupContainers> appGroups_;
    std::string appGroup_;
    system::AppBundle bundle_;
    const system::SystemLog& logger_;
};

}  // namespace zelvo
