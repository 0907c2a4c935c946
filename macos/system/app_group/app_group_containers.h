// The container folders of app groups, shared by the program and its extensions. Here a group's
// container is a private folder named after the group under one root folder; without a root the
// system has no containers.
#pragma once

#include <optional>
#include <string>

namespace zelvo::system {

class AppGroupContainers {
public:
    explicit AppGroupContainers(std::optional<std::string> root = defaultRoot());

    // "app-groups" in the user's data folder for the program.
    static std::string defaultRoot();

    // The container of `groupIdentifier`, created (mode 0700, as is every folder above it that is
    // missing) when missing. None when there is no
    // root, the identifier is not a plain folder name, or the folder cannot be created.
    std::optional<std::string> containerPath(const std::string& groupIdentifier) const;

private:
    std::optional<std::string> root_;
};

}  // namespace zelvo::system
