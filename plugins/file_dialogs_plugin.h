// Native open and save dialogs (QFileDialog). Both run modally and give the chosen path, or nothing
// when the user cancels.
#pragma once

#include "engine/platform/file_dialogs.h"

#include <optional>
#include <string>

class QWidget;

namespace zelvo {

class FileDialogsPlugin : public FileDialogs {
public:
    // `parent` centres the dialogs over the window; not owned, may be null.
    explicit FileDialogsPlugin(QWidget* parent = nullptr) : parent_(parent) {}

    // `nameFilter` as Qt writes it: "Backups (*.zelvobak)"; empty shows every file.
    std::optional<std::string> openFile(const std::string& title, const std::string& nameFilter = {}) const override;
    std::optional<std::string> saveFile(const std::string& title, const std::string& suggestedName,
                                        const std::string& nameFilter = {}) const override;

private:
    QWidget* parent_;
};

}  // namespace zelvo
