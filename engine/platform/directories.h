// The user's standard folders.
#pragma once

#include <string>

namespace zelvo {

// Supplies folder paths as strings through const queries; each implementation decides where the
// folders are.
class Directories {
public:
    virtual ~Directories() = default;
    virtual std::string temporaryDirectory() const = 0;
    virtual std::string applicationSupportDirectory() const = 0;
    virtual std::string documentsDirectory() const = 0;
};

}  // namespace zelvo
