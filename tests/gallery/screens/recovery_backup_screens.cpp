// The backup password dialog over an empty page (export, import, a password long enough to confirm),
// and the messages the export and import end with when they fail, each reached by running the action
// with file dialogs that answer as the state needs.
#include <memory>
#include <optional>
#include <string>

#include <QLineEdit>
#include <QPushButton>

#include "app/account/backup/backup_password_dialog.h"
#include "app/account/backup/recovery_backup_flows.h"
#include "engine/async/spawn.h"
#include "engine/platform/file_dialogs.h"
#include "engine/ui/snack_bar.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

constexpr const char* kPhrase = "abandon ability able about above absent absorb abstract absurd abuse access accident";

// Answers every dialog with the same path, or with a cancel.
class AnsweringDialogs : public FileDialogs {
public:
    explicit AnsweringDialogs(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::optional<std::string> openFile(const std::string&, const std::string&) const override { return answer_; }
    std::optional<std::string> saveFile(const std::string&, const std::string&, const std::string&) const override {
        return answer_;
    }

private:
    std::optional<std::string> answer_;
};

BackupPasswordDialogView* passwordDialog(QWidget* frame) { return frame->findChild<BackupPasswordDialogView*>(); }

const GalleryRegistration kBackupPassword{
    {"backup-password",
     {"export", "import", "export-ready"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         const auto purpose =
             state == "import" ? BackupPasswordPurpose::importBackup : BackupPasswordPurpose::exportBackup;
         openBackupPasswordDialog(page, purpose, {});
         if (state == "export-ready") passwordDialog(frame)->field()->setText("  a long password ");
         return frame;
     }}};

// The outcome of one action, as the page shows it.
const GalleryRegistration kBackupMessages{
    {"backup-messages",
     {"export-failed", "import-failed", "file-not-selected"},
     [](const std::string& state, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         std::optional<std::string> answer;
         if (state == "export-failed") answer = "/nonexistent folder/zelvo-vpn-recovery.zelvobak";
         if (state == "import-failed") answer = "/nonexistent folder/backup.zelvobak";
         RecoveryBackupTransfer transfer(std::make_shared<AnsweringDialogs>(answer), RecoveryBackupService(1000, 10000));
         auto* flows = new RecoveryBackupFlows({std::move(transfer), {}}, page);
         if (state == "export-failed")
             spawn(flows->exportRecoveryBackup(page, kPhrase), "gallery.backupExport");
         else
             spawn(flows->importRecoveryBackup(page), "gallery.backupImport");
         BackupPasswordDialogView* dialog = passwordDialog(frame);
         dialog->field()->setText("a long password");
         dialog->findChild<QPushButton*>("confirm")->click();
         testing::spinUntil([&] { return SnackBar::current(frame) != nullptr && !flows->busy(); });
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
