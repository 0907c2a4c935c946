// The user's standard folders.
#pragma once

#include <string>

namespace zelvo {

class DirectoriesPlugin {
public:
    std::string temporaryDirectory() const;
    std::string applicationSupportDirectory() const;
    std::string documentsDirectory() const;
};

}  // namespace zelvo
