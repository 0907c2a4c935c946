// The system's open and save dialogs. Both run modally and give the chosen path, or nothing when the
// user cancels.
#pragma once

#include <optional>
#include <string>

namespace zelvo {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // `nameFilter` as Qt writes it: "Backups (*.zelvobak)"; empty shows every file.
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& nameFilter = {}) const = 0;
    // Only the file name of `suggestedName` counts: it never chooses the folder.
    virtual std::optional<std::string> saveFile(const std::string& title, const std::string& suggestedName,
                                                const std::string& nameFilter = {}) const = 0;
};

}  // namespace zelvo
