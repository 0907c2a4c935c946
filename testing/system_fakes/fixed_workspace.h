// Application bundles and a workspace set by a test: a bundle reader that answers from a table of
// paths (no files needed, so a bundle may lie under "/System/"), and a workspace with a fixed list of
// running applications, registered identifiers and one icon for every file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "macos/system/applications/application_bundles.h"

namespace zelvo::system {

class TableBundleReader : public BundleReader {
public:
    // A bundle at `path` with the identifier and the names given (each absent when empty).
    void add(const std::string& path, const std::string& identifier, const std::string& name = {}) {
        ApplicationBundle bundle;
        if (!identifier.empty()) {
            bundle.bundleIdentifier = identifier;
            bundle.infoDictionary.set(EncodableValue("CFBundleIdentifier"), EncodableValue(identifier));
        }
        if (!name.empty()) bundle.infoDictionary.set(EncodableValue("CFBundleName"), EncodableValue(name));
        bundles_[path] = std::move(bundle);
    }
    std::optional<ApplicationBundle> open(const std::string& path) const override {
        const auto it = bundles_.find(path);
        if (it == bundles_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, ApplicationBundle> bundles_;
};

class FixedWorkspace : public Workspace {
public:
    std::vector<RunningApplication> running;
    std::map<std::string, std::string> registered;  // bundle identifier → bundle path
    QImage icon;

    std::vector<RunningApplication> runningApplications() const override { return running; }
    std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) const override {
        const auto it = registered.find(bundleIdentifier);
        if (it == registered.end()) return std::nullopt;
        return it->second;
    }
    QImage iconForFile(const std::string&) const override { return icon; }
};

}  // namespace zelvo::system
