// The two backup actions of a screen, from the password dialog to the message that ends them:
//
//   exportRecoveryBackup(host, phrase)   asks for a password over host's window, then saves the sealed
//                                        phrase where the user chooses; the saved file, or none;
//   importRecoveryBackup(host)           asks for the password, then opens the file the user chooses;
//                                        the phrase in it, or none.
//
// `busy` is set from the confirmed password until the end (the file dialog is open meanwhile); a
// screen disables its buttons while it is set, and a second action started meanwhile does nothing.
// Each outcome shows its text through `showMessage` in host's language: the saved path, the imported
// key, a cancelled open dialog, or one failure text per action (the errors' own messages are for the
// log, never shown). A cancelled save dialog shows nothing. When the flows object or the host goes
// away meanwhile, the action ends without a message and without a result.
//
// The flows object belongs to the screen that shows the buttons. The sign-in confirmation dialog,
// which has its own error line, uses askBackupPassword, RecoveryBackupTransfer::importBackup and the
// two import texts below directly.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "app/account/backup/recovery_backup_transfer.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/alive_guard.h"

class QWidget;

namespace zelvo {

inline constexpr LocalizedText kBackupSavedText{"Encrypted backup saved: ", "Защищённая копия сохранена: ",
                                                "加密备份已保存：", "تم حفظ النسخة المشفرة: "};
inline constexpr LocalizedText kBackupPasswordTooShortText{
    "Use at least 8 characters for the backup password.", "Пароль для копии должен быть не короче 8 символов.",
    "备份密码至少需要 8 个字符。", "استخدم 8 أحرف على الأقل لكلمة مرور النسخة."};
inline constexpr LocalizedText kBackupExportFailedText{
    "Could not save the encrypted backup. Try again.",
    "Не получилось сохранить защищённую копию. Попробуйте ещё раз.", "无法保存加密备份。请重试。",
    "تعذر حفظ النسخة المشفرة. حاول مرة أخرى."};
inline constexpr LocalizedText kBackupImportedText{"Backup key imported", "Резервный ключ импортирован",
                                                   "备用密钥已导入", "تم استيراد المفتاح الاحتياطي"};
inline constexpr LocalizedText kBackupFileNotSelectedText{"Backup file not selected", "Файл резервной копии не выбран",
                                                          "未选择备份文件", "لم يتم اختيار ملف النسخة الاحتياطية"};
inline constexpr LocalizedText kBackupImportFailedText{
    "Could not open the encrypted backup. Check the password and try again.",
    "Не получилось открыть защищённую копию. Проверьте пароль и попробуйте ещё раз.",
    "无法打开加密备份。请检查密码并重试。", "تعذر فتح النسخة المشفرة. تحقق من كلمة المرور وحاول مرة أخرى."};

struct RecoveryBackupFlowsDependencies {
    RecoveryBackupTransfer transfer;
    // Shows a message on the screen (`error` for a failure). None shows it in a snack bar on the host.
    std::function<void(const QString& text, bool error)> showMessage;
};

class RecoveryBackupFlows : public QObject {
    Q_OBJECT
public:
    explicit RecoveryBackupFlows(RecoveryBackupFlowsDependencies dependencies, QObject* parent = nullptr);

    bool busy() const { return busy_; }

    // The export of `phrase` (as the screen shows it; normalised on the way). `host` parents the
    // password dialog and picks the language of the messages. `saved`, when given, runs on success
    // before the message shows, so the screen shows the saved file when the message comes.
    QCoro::Task<std::optional<RecoveryBackupSaved>> exportRecoveryBackup(
        QWidget* host, std::string phrase, std::function<void(const RecoveryBackupSaved&)> saved = {});
    // The phrase of the chosen backup file, normalised (its words are not checked against the word
    // list here), or none. `imported`, when given, gets it before the message shows.
    QCoro::Task<std::optional<std::string>> importRecoveryBackup(
        QWidget* host, std::function<void(const std::string& phrase)> imported = {});

signals:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);
    void show(QWidget* host, const QString& text, bool error);

    RecoveryBackupFlowsDependencies dependencies_;
    bool busy_ = false;
    // From the click to the end, the password dialog included.
    bool running_ = false;
    AliveGuard alive_;
};

}  // namespace zelvo
