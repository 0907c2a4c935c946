// The system's view of application bundles: opening one (its identifier and info dictionary), the
// workspace's running applications, the application registered for an identifier, and the icon the
// system shows for a bundle. InstalledApplicationSources gathers what a listing of the installed
// applications needs: the folders to walk, the search tool, and the readers above.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "engine/channels/encodable_value.h"

namespace zelvo::system {

struct ApplicationBundle {
    std::optional<std::string> bundleIdentifier;  // CFBundleIdentifier when it is text
    EncodableMap infoDictionary;                   // empty when the bundle has none
};

class BundleReader {
public:
    virtual ~BundleReader() = default;
    // The bundle at `path`, or none when nothing there can be opened as a bundle (no folder).
    // Any thread.
    virtual std::optional<ApplicationBundle> open(const std::string& path) const = 0;
};

// Reads `<path>/Contents/Info.plist` as an XML property list; a folder without a readable one is a
// bundle without identifier.
class InfoPlistBundleReader : public BundleReader {
public:
    std::optional<ApplicationBundle> open(const std::string& path) const override;
};

struct RunningApplication {
    std::optional<std::string> bundlePath;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // Any thread.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    // The bundle path of the application registered for `bundleIdentifier`, if the system knows one.
    // Any thread.
    virtual std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const = 0;
    // The icon the system shows for the file or bundle at `path`; main thread only.
    virtual QImage iconForFile(const std::string& path) const = 0;
};

// This machine's workspace over a set of application folders: no running application has a bundle,
// an identifier is found by walking the folders, and a bundle's icon is its CFBundleIconFile image
// from Contents/Resources, else a drawn tile with the initial of its name.
class FolderWorkspace : public Workspace {
public:
    FolderWorkspace(std::vector<std::string> roots, std::shared_ptr<const BundleReader> bundles);
    std::vector<RunningApplication> runningApplications() const override { return {}; }
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override;
    QImage iconForFile(const std::string& path) const override;

private:
    std::vector<std::string> roots_;
    std::shared_ptr<const BundleReader> bundles_;
};

// The four folders of installed applications, in the order they are walked: "/Applications",
// "/System/Applications", "/System/Library/CoreServices/Applications" and `home` + "/Applications".
std::vector<std::string> standardApplicationRoots(const std::string& home);

struct InstalledApplicationSources {
    std::vector<std::string> roots;
    std::string searchTool = "/usr/bin/mdfind";
    // How long the search tool may run before it is killed.
    std::chrono::milliseconds searchTimeout{10000};
    std::shared_ptr<const BundleReader> bundles = std::make_shared<InfoPlistBundleReader>();
    std::shared_ptr<const Workspace> workspace;
    std::string ownBundleIdentifier;  // the program's own bundle, never listed
};

}  // namespace zelvo::system
