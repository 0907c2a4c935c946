// Opens a verified installer: the plan says what to run for the platform and the installer kind,
// and a launcher starts it without waiting for it. Tests inject a launcher that records the plan.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

namespace zelvo {

struct InstallerLaunchPlan {
    std::string executable;
    std::vector<std::string> arguments;
    bool makeExecutable = false;

    friend bool operator==(const InstallerLaunchPlan&, const InstallerLaunchPlan&) = default;
};

// The plan for `path` on `platform` ("macos", "windows", "linux"); the kind is `format` (trimmed,
// lower-cased) or, when empty, taken from the path's ending. UnsupportedError for a kind the platform
// does not open, or a platform without plans.
InstallerLaunchPlan installerLaunchPlan(const std::string& platform, const std::string& path, const std::string& format);

// The installer kind of a path: "tar.gz", "tar.xz", "appimage", else the text after the last "."
// (empty when there is none or it ends the path).
std::string installerKindOfPath(const std::string& path);

class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts the plan's program detached. Fails when it cannot be started.
    virtual QCoro::Task<> launch(InstallerLaunchPlan plan) = 0;
};

// Starts the program as a detached process (after "chmod +x" when the plan asks for it). On a desktop
// other than macOS, where "open" is not the file opener, an "open" plan goes to "xdg-open".
class DetachedProcessLauncher : public InstallerLauncher {
public:
    QCoro::Task<> launch(InstallerLaunchPlan plan) override;
};

}  // namespace zelvo
