#include "app/account/backup/recovery_backup_transfer.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QSaveFile>

#include "app/account/backup/recovery_backup_worker.h"
#include "app/account/recovery/recovery_phrase.h"
#include "engine/core/app_context.h"
#include "engine/platform/file_dialogs.h"

namespace zelvo {
namespace {

const FileDialogs& dialogsOf(const std::shared_ptr<const FileDialogs>& dialogs) {
    if (!dialogs) throw StateError("no file dialogs on this machine");
    return *dialogs;
}

std::filesystem::filesystem_error writeError(const std::string& path, const QSaveFile& file) {
    // QSaveFile keeps no errno; the message names what went wrong.
    return std::filesystem::filesystem_error("cannot save the recovery backup: " + file.errorString().toStdString(),
                                             std::filesystem::path(path), std::make_error_code(std::errc::io_error));
}

}  // namespace

std::optional<QString> acceptedBackupPassword(const QString& typed) {
    QString password = typed.trimmed();
    if (password.size() < kBackupPasswordMinLength) return std::nullopt;
    return password;
}

RecoveryBackupTransfer::RecoveryBackupTransfer(std::shared_ptr<const FileDialogs> dialogs,
                                               RecoveryBackupService service)
    : dialogs_(std::move(dialogs)), service_(service) {}

RecoveryBackupTransfer RecoveryBackupTransfer::fromContext(RecoveryBackupService service) {
    return RecoveryBackupTransfer(AppContext::current().fileDialogs, service);
}

std::optional<std::string> RecoveryBackupTransfer::pickSaveFile() const {
    return dialogsOf(dialogs_).saveFile({}, std::string(kRecoveryBackupFileName));
}

std::optional<std::string> RecoveryBackupTransfer::pickBackupFile() const {
    return dialogsOf(dialogs_).openFile({}, kRecoveryBackupNameFilter);
}

QCoro::Task<RecoveryBackupSaved> RecoveryBackupTransfer::exportBackup(QString password, std::string phrase) const {
    std::string normalised = normalizeRecoveryPhrase(phrase);
    if (normalised.empty()) throw FormatError("Recovery phrase is empty");
    const std::optional<QString> accepted = acceptedBackupPassword(password);
    if (!accepted) throw RecoveryBackupPasswordError();
    const int iterations = service_.iterations();
    const std::optional<std::string> path = pickSaveFile();
    if (!path) throw RecoveryBackupCancelled();

    // Nothing of `this` is used past this wait.
    auto sealing = encodeRecoveryBackupOnWorker(std::move(normalised), iterations, accepted->toStdString());
    const std::string text = co_await std::move(sealing);
    writeRecoveryBackupFile(*path, text);
    co_return RecoveryBackupSaved{*path};
}

QCoro::Task<std::optional<std::string>> RecoveryBackupTransfer::importBackup(QString password) const {
    const std::optional<QString> accepted = acceptedBackupPassword(password);
    if (!accepted) throw RecoveryBackupPasswordError();
    const RecoveryBackupService service = service_;
    const std::optional<std::string> path = pickBackupFile();
    if (!path) co_return std::nullopt;

    std::string text = readRecoveryBackupFile(*path);
    // A file may name any count up to the reader's bound: the derivation runs off the window's thread.
    auto opening = decodeRecoveryBackupOnWorker(service, std::move(text), accepted->toStdString());
    co_return co_await std::move(opening);
}

void writeRecoveryBackupFile(const std::string& path, const std::string& text) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) throw writeError(path, file);
    // Only the owner reads it, whatever the umask or the mode of a file it replaces; set before a byte
    // is written.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw writeError(path, file);
    }
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        throw writeError(path, file);
    }
    // Flushes, syncs to storage and renames over the old file; on failure the old file stays.
    if (!file.commit()) throw writeError(path, file);
}

}  // namespace zelvo
