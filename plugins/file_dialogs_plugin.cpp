/*
 * Shows Qt's static file dialogs and converts between their QString values and the interface's
 * strings. Both methods pass the answer through one helper, which turns the empty path of a
 * cancelled dialog into nullopt.
 */
#include "plugins/file_dialogs_plugin.h"

#include <QDir>
#include <QFileDialog>

namespace zelvo {
namespace {
std::optional<std::string> chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}
}  // namespace

std::optional<std::string> FileDialogsPlugin::openFile(const std::string& title, const std::string& nameFilter) const {
    return chosen(QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), QString(),
                                               QString::fromStdString(nameFilter)));
}

std::optional<std::string> FileDialogsPlugin::saveFile(const std::string& title, const std::string& suggestedName,
                                                       const std::string& nameFilter) const {
    // Only the file name of the suggestion counts: it never chooses the folder.
    const QString name = QFileInfo(QString::fromStdString(suggestedName)).fileName();
    // A suggestion of "old/copy.bak" starts the dialog at "copy.bak" in the home folder; one
    // ending in a slash leaves the name empty.
    return chosen(QFileDialog::getSaveFileName(parent_, QString::fromStdString(title), QDir::homePath() + "/" + name,
                                               QString::fromStdString(nameFilter)));
}

}  // namespace zelvo
