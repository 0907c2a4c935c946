/*
 * Runs the export and the import of a recovery phrase as two coroutines of the same shape: ask for
 * the password, run the transfer, then turn its outcome into at most one message. Both share
 * `running_`, which admits one action at a time, and `busy_`, which covers only the part after the
 * password. After each wait the alive token is tested before a member is touched, since this
 * object may be gone, and the guarded host pointer is tested before a widget is used. A failed
 * transfer arrives as an Outcome, so the branches below sort errors as values.
 */
#include "app/account/backup/recovery_backup_flows.h"

#include <utility>

#include <QPointer>
#include <QWidget>

#include "app/account/backup/backup_password_dialog.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/ui/snack_bar.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "RecoveryBackup";

}  // namespace

RecoveryBackupFlows::RecoveryBackupFlows(RecoveryBackupFlowsDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

void RecoveryBackupFlows::setBusy(bool busy) {
    // A repeated value sends no signal, so listeners hear of changes only.
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged(busy);
}

void RecoveryBackupFlows::show(QWidget* host, const QString& text, bool error) {
    if (dependencies_.showMessage)
        dependencies_.showMessage(text, error);
    else
        SnackBar::showOn(host->window(), text);
}

QCoro::Task<std::optional<RecoveryBackupSaved>> RecoveryBackupFlows::exportRecoveryBackup(
    QWidget* host, std::string phrase, std::function<void(const RecoveryBackupSaved&)> saved) {
    // `busy_` is still false while the password dialog is open, so it could not stop a second
    // start; `running_` can.
    if (running_ || !host) co_return std::nullopt;
    running_ = true;
    const auto alive = alive_.token();
    QPointer<QWidget> shown(host);

    auto asking = askBackupPassword(host, BackupPasswordPurpose::exportBackup);
    const std::optional<QString> password = co_await std::move(asking);
    if (!alive) co_return std::nullopt;
    if (!password || !shown) {
        // `busy_` was not set yet, so only `running_` needs undoing.
        running_ = false;
        co_return std::nullopt;
    }

    setBusy(true);
    auto exporting = dependencies_.transfer.exportBackup(*password, std::move(phrase));
    auto settling = settle(std::move(exporting));
    const Outcome<RecoveryBackupSaved> written = co_await std::move(settling);
    if (!alive) co_return std::nullopt;
    running_ = false;
    std::optional<RecoveryBackupSaved> result;
    if (shown) {
        const AppLocalizations& texts = AppLocalizations::of(shown);
        if (written.ok()) {
            result = written.value();
            if (saved) saved(*result);
            // The callback may have destroyed this object. The file is saved all the same, so the
            // local result is returned, but no member may be touched any more.
            if (!alive) co_return result;
            if (shown) show(shown, pick(texts, kBackupSavedText) + QString::fromStdString(result->path), false);
        } else if (errorAs<RecoveryBackupCancelled>(written.error())) {
            // Closing the save dialog is the user's choice: nothing to say.
        } else if (errorAs<RecoveryBackupPasswordError>(written.error())) {
            show(shown, pick(texts, kBackupPasswordTooShortText), true);
        } else {
            Log::warning(kTag, "The recovery backup could not be saved (" + describe(written.error()).typeName + ")");
            show(shown, pick(texts, kBackupExportFailedText), true);
        }
    }
    // Outside the host test, so that busy ends even when the host went away during the transfer.
    setBusy(false);
    co_return result;
}

QCoro::Task<std::optional<std::string>> RecoveryBackupFlows::importRecoveryBackup(
    QWidget* host, std::function<void(const std::string& phrase)> imported) {
    if (running_ || !host) co_return std::nullopt;
    running_ = true;
    const auto alive = alive_.token();
    QPointer<QWidget> shown(host);

    auto asking = askBackupPassword(host, BackupPasswordPurpose::importBackup);
    const std::optional<QString> password = co_await std::move(asking);
    if (!alive) co_return std::nullopt;
    if (!password || !shown) {
        running_ = false;
        co_return std::nullopt;
    }

    setBusy(true);
    auto importing = dependencies_.transfer.importBackup(*password);
    auto settling = settle(std::move(importing));
    const Outcome<std::optional<std::string>> opened = co_await std::move(settling);
    if (!alive) co_return std::nullopt;
    running_ = false;
    std::optional<std::string> result;
    if (shown) {
        const AppLocalizations& texts = AppLocalizations::of(shown);
        if (!opened.ok()) {
            // A wrong password and a damaged file end alike; the log keeps the kind.
            Log::warning(kTag, "The recovery backup could not be opened (" + describe(opened.error()).typeName + ")");
            show(shown, pick(texts, kBackupImportFailedText), true);
        } else if (!opened.value() || opened.value()->empty()) {
            // No file chosen and a file with an empty phrase get the same text, and neither yields
            // a result.
            show(shown, pick(texts, kBackupFileNotSelectedText), true);
        } else {
            result = opened.value();
            if (imported) imported(*result);
            if (!alive) co_return result;
            if (shown) show(shown, pick(texts, kBackupImportedText), false);
        }
    }
    setBusy(false);
    co_return result;
}

}  // namespace zelvo
