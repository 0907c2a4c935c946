// Saving a recovery phrase to an encrypted backup file and reading one back, through the system's save
// and open dialogs. The screens ask for the password first (backup_password_dialog.h) and show their
// own texts for the outcomes (recovery_backup_flows.h); this type does the file work:
//
//   exportBackup   checks the password, lets the user choose where to save, seals the phrase on a
//                  worker and replaces the chosen file atomically, flushed to storage;
//   importBackup   checks the password, lets the user choose a file, reads it (at most 64 KiB) and
//                  opens it on a worker.
//
// A value: it holds the codec's settings and the dialogs it was given, nothing of a phrase or a file.
// The coroutines copy what they need before their first wait, so the value may go away meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/account/backup/recovery_backup.h"
#include "engine/core/errors.h"

namespace zelvo {

class FileDialogs;

// The save dialog was closed without a location.
class RecoveryBackupCancelled : public Error {
public:
    RecoveryBackupCancelled() : Error("the recovery backup was not saved: no file chosen") {}
    std::string typeName() const override { return "RecoveryBackupCancelled"; }
    std::string textForm() const override { return "RecoveryBackupCancelled"; }
};

// What an export wrote.
struct RecoveryBackupSaved {
    std::string path;
};

// A backup password counts once trimmed (white space at both ends) and at least this long, in UTF-16
// code units; the trimmed text is the password, on export and on import alike.
inline constexpr int kBackupPasswordMinLength = 8;

// The password `typed` stands for: the trimmed text, or none when it is too short.
std::optional<QString> acceptedBackupPassword(const QString& typed);

// The file type the open dialog offers.
inline constexpr const char* kRecoveryBackupNameFilter = "Zelvo encrypted recovery backup (*.zelvobak *.json)";

class RecoveryBackupTransfer {
public:
    // `dialogs` may be null (no dialogs registered): every pick then fails with StateError.
    explicit RecoveryBackupTransfer(std::shared_ptr<const FileDialogs> dialogs, RecoveryBackupService service = {});
    // The dialogs of the installed AppContext.
    static RecoveryBackupTransfer fromContext(RecoveryBackupService service = {});

    const RecoveryBackupService& service() const { return service_; }

    // The save dialog with the suggested name "zelvo-vpn-recovery.zelvobak" and no type filter; the
    // path exactly as chosen (no extension added), or none when the dialog was cancelled.
    std::optional<std::string> pickSaveFile() const;
    // The open dialog for one file of the backup type; none when cancelled.
    std::optional<std::string> pickBackupFile() const;

    // Normalises `phrase` (FormatError "Recovery phrase is empty" when nothing is left), checks the
    // password (RecoveryBackupPasswordError when too short), asks where to save (RecoveryBackupCancelled
    // when nowhere), seals the phrase on a worker and replaces the file. A failed write leaves any
    // earlier content of the file as it was (std::filesystem::filesystem_error).
    QCoro::Task<RecoveryBackupSaved> exportBackup(QString password, std::string phrase) const;

    // Checks the password (RecoveryBackupPasswordError when too short, before any dialog), asks for the
    // file (none when cancelled), reads it and returns the phrase sealed in it. Fails as
    // readRecoveryBackupFile and RecoveryBackupService::decode do.
    QCoro::Task<std::optional<std::string>> importBackup(QString password) const;

private:
    std::shared_ptr<const FileDialogs> dialogs_;
    RecoveryBackupService service_;
};

// Replaces the content of `path` with `text` in one step: written to a temporary file beside it,
// flushed to storage, then renamed over it, so that a failure leaves the old content whole.
// std::filesystem::filesystem_error when it cannot.
void writeRecoveryBackupFile(const std::string& path, const std::string& text);

}  // namespace zelvo
