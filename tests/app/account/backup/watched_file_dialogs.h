// The platform seam's fake file dialogs, which also run a check while each dialog is open (what the
// screen shows behind it, for instance).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "testing/platform_fakes/platform_fakes.h"

namespace zelvo::testing::backup {

class WatchedFileDialogs : public FakeFileDialogs {
public:
    std::optional<std::string> openFile(const std::string& title, const std::string& nameFilter) const override {
        if (whileOpen) whileOpen();
        return FakeFileDialogs::openFile(title, nameFilter);
    }
    std::optional<std::string> saveFile(const std::string& title, const std::string& suggestedName,
                                        const std::string& nameFilter) const override {
        if (whileOpen) whileOpen();
        return FakeFileDialogs::saveFile(title, suggestedName, nameFilter);
    }
    std::function<void()> whileOpen;
};

}  // namespace zelvo::testing::backup
