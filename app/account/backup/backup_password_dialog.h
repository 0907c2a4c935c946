// The backup password dialog: asks for the password that protects (export) or opens (import) an
// encrypted recovery backup. It sits on the top-level window and is awaited without a nested loop;
// Cancel, Escape and a click outside close it without a password.
//
// The confirm button ("Choose file" / "Open file") is enabled only while the trimmed text is long
// enough (acceptedBackupPassword) and closes with the text as typed; Return in the field closes with
// the trimmed text when it is long enough and does nothing otherwise. Either way the caller trims (the
// transfer does), so the blanks around a password never count.
#pragma once

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/shell/ui/screen_view.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvo {

class ModalSheet;

enum class BackupPasswordPurpose { exportBackup, importBackup };

class BackupPasswordDialogView : public ScreenView {
    Q_OBJECT
public:
    explicit BackupPasswordDialogView(BackupPasswordPurpose purpose, QWidget* parent = nullptr);

    BackupPasswordPurpose purpose() const { return purpose_; }
    QLineEdit* field() const { return field_; }
    bool canConfirm() const;

signals:
    void confirmed(const QString& password);
    void cancelled();

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    void submit();

    BackupPasswordPurpose purpose_;
    QLabel* title_;
    QLabel* explanation_;
    QLabel* fieldLabel_;
    QLineEdit* field_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

// Opens the dialog over `host`'s window; `onClosed` gets the password, or none when it was closed
// without one (it runs once, also when the window goes away). The sheet is returned open.
ModalSheet* openBackupPasswordDialog(QWidget* host, BackupPasswordPurpose purpose,
                                     std::function<void(std::optional<QString>)> onClosed);

// The dialog over `host`, awaited: the password, or none. StateError for a null host.
QCoro::Task<std::optional<QString>> askBackupPassword(QWidget* host, BackupPasswordPurpose purpose);

}  // namespace zelvo
