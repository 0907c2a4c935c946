/*
 * Builds the password form, places it in a modal sheet and turns whichever way the sheet closes
 * into a single answer. The form checks its text through acceptedBackupPassword and reports by
 * signal. openBackupPasswordDialog ties those signals, the sheet's dismissal and its destruction
 * to one shared callback, which the first of them empties. askBackupPassword completes a
 * PendingResult from that callback, so a coroutine can wait for the password. No encryption and no
 * file access happens here.
 */
#include "app/account/backup/backup_password_dialog.h"

#include <memory>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/backup/recovery_backup_transfer.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/ui/modal_sheet.h"
#include "engine/ui/pending_result.h"

namespace zelvo {
namespace {

// The translations are positional (English, Russian, Chinese, Arabic) and carry no language tag,
// so two swapped strings would still compile and show up in the wrong language.
constexpr LocalizedText kExportTitle{"Protect the backup", "Защитите резервную копию", "保护备份",
                                     "حماية النسخة الاحتياطية"};
constexpr LocalizedText kImportTitle{"Open encrypted backup", "Открыть защищённую копию", "打开加密备份",
                                     "فتح نسخة مشفرة"};
constexpr LocalizedText kExportExplanation{
    "Choose a password for this file. Zelvo will encrypt the backup before saving it.",
    "Задайте пароль для файла. Zelvo зашифрует резервный ключ перед сохранением.",
    "为这个文件设置密码。Zelvo 会在保存前加密备份。",
    "اختر كلمة مرور لهذا الملف. سيقوم Zelvo بتشفير النسخة قبل حفظها."};
constexpr LocalizedText kImportExplanation{"Enter the password you used when exporting this backup.",
                                           "Введите пароль, который использовали при экспорте этой копии.",
                                           "输入导出此备份时使用的密码。",
                                           "أدخل كلمة المرور التي استخدمتها عند تصدير هذه النسخة."};
constexpr LocalizedText kFieldLabel{"Backup password", "Пароль для копии", "备份密码", "كلمة مرور النسخة"};
constexpr LocalizedText kCancel{"Cancel", "Отмена", "取消", "إلغاء"};
constexpr LocalizedText kChooseFile{"Choose file", "Выбрать файл", "选择文件", "اختيار ملف"};
constexpr LocalizedText kOpenFile{"Open file", "Открыть файл", "打开文件", "فتح ملف"};

// Hidden characters show as bullets (U+2022) whatever the style's own mask is.
constexpr const char* kBulletMask = "QLineEdit { lineedit-password-character: 8226; }";

}  // namespace

// Creates the widgets without text and leaves every caption to retranslate, so the wording for
// each purpose is chosen in one place.
BackupPasswordDialogView::BackupPasswordDialogView(BackupPasswordPurpose purpose, QWidget* parent)
    : ScreenView(parent), purpose_(purpose) {
    setObjectName("backupPasswordDialog");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing::kMedium);

    title_ = new QLabel(this);
    title_->setObjectName("title");
    // Plain text stops QLabel from guessing that a caption is rich text and interpreting markup in
    // it.
    title_->setTextFormat(Qt::PlainText);
    QFont titleFont = title_->font();
    titleFont.setBold(true);
    // The title is sized relative to the inherited font, so it grows and shrinks with it.
    titleFont.setPointSizeF(titleFont.pointSizeF() * typescale::kTitle);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    layout->addWidget(title_);

    explanation_ = new QLabel(this);
    explanation_->setObjectName("explanation");
    explanation_->setTextFormat(Qt::PlainText);
    explanation_->setWordWrap(true);
    layout->addWidget(explanation_);

    auto* fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(spacing::kSmall / 2);
    fieldLabel_ = new QLabel(this);
    fieldLabel_->setObjectName("fieldLabel");
    fieldLabel_->setTextFormat(Qt::PlainText);
    fieldLabel_->setForegroundRole(QPalette::PlaceholderText);
    field_ = new QLineEdit(this);
    field_->setObjectName("password");
    // Only the display is masked: text() still returns the real characters, which the checks below
    // depend on.
    field_->setEchoMode(QLineEdit::Password);
    field_->setStyleSheet(kBulletMask);
    fieldLabel_->setBuddy(field_);
    fieldBox->addWidget(fieldLabel_);
    fieldBox->addWidget(field_);
    layout->addLayout(fieldBox);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(spacing::kSmall);
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("cancel");
    cancel_->setFlat(true);
    // Inside a QDialog an auto-default button can be pressed by Return. With this off for both
    // buttons, Return is left to the field's returnPressed.
    cancel_->setAutoDefault(false);
    actions->addWidget(cancel_);
    confirm_ = new QPushButton(this);
    confirm_->setObjectName("confirm");
    confirm_->setAutoDefault(false);
    QPalette filled = confirm_->palette();
    filled.setColor(QPalette::Button, appColorScheme().primary);
    filled.setColor(QPalette::ButtonText, appColorScheme().onPrimary);
    confirm_->setPalette(filled);
    // textChanged fires only on a change, so the state for the initially empty field has to be set
    // by hand.
    confirm_->setEnabled(false);
    actions->addWidget(confirm_);
    layout->addSpacing(spacing::kSmall);
    layout->addLayout(actions);

    connect(field_, &QLineEdit::textChanged, this, [this] { confirm_->setEnabled(canConfirm()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit cancelled(); });
    // The check is repeated at the click, so `confirmed` is emitted only for text that passes at
    // that moment.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (canConfirm()) emit confirmed(field_->text());
    });
    // Has to come last, because retranslate writes to labels and buttons that must exist by then.
    // Called from this class's own constructor, it already reaches this class's override.
    retranslateNow();
}

bool BackupPasswordDialogView::canConfirm() const { return acceptedBackupPassword(field_->text()).has_value(); }

// Emits the value acceptedBackupPassword returned, not the raw field text. An empty optional emits
// nothing, so the dialog stays open for more typing.
void BackupPasswordDialogView::submit() {
    if (const auto password = acceptedBackupPassword(field_->text())) emit confirmed(*password);
}

// Touches captions only, so a change of language keeps the password typed so far.
void BackupPasswordDialogView::retranslate(const AppLocalizations& texts) {
    const bool exporting = purpose_ == BackupPasswordPurpose::exportBackup;
    title_->setText(pick(texts, exporting ? kExportTitle : kImportTitle));
    explanation_->setText(pick(texts, exporting ? kExportExplanation : kImportExplanation));
    fieldLabel_->setText(pick(texts, kFieldLabel));
    cancel_->setText(pick(texts, kCancel));
    confirm_->setText(pick(texts, exporting ? kChooseFile : kOpenFile));
}

ModalSheet* openBackupPasswordDialog(QWidget* host, BackupPasswordPurpose purpose,
                                     std::function<void(std::optional<QString>)> onClosed) {
    auto* sheet = new ModalSheet(host, SheetPlacement::Centre);
    // Whatever closes the sheet first answers; the rest finds the answer given.
    auto answer = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(onClosed));
    // The callback is taken out of the shared slot before it runs, so a second close from inside
    // the callback finds an empty function and cannot answer twice. The lambdas hold `answer` by
    // shared_ptr, which keeps the slot alive after this function returns.
    auto close = [sheet, answer](std::optional<QString> password) {
        if (auto callback = std::exchange(*answer, nullptr)) callback(std::move(password));
        sheet->end();
    };
    // Built under the sheet, which carries the host's language and direction.
    auto* view = new BackupPasswordDialogView(purpose, sheet->panel());
    QObject::connect(view, &BackupPasswordDialogView::confirmed, sheet,
                     [close](const QString& password) { close(password); });
    QObject::connect(view, &BackupPasswordDialogView::cancelled, sheet, [close] { close(std::nullopt); });
    QObject::connect(sheet, &ModalSheet::dismissRequested, sheet, [close] { close(std::nullopt); });
    // Captures `answer` alone and does not go through `close`: when QObject emits destroyed, the
    // ModalSheet part is already gone and end() could no longer be called. After a normal close
    // the slot is empty and this does nothing.
    QObject::connect(sheet, &QObject::destroyed, [answer] {
        if (auto callback = std::exchange(*answer, nullptr)) callback(std::nullopt);
    });
    // The content and all connections are in place before open(), so no signal from the opened
    // sheet can be missed.
    sheet->setContent(view);
    // The sheet takes the focus when it opens and hands it to the field.
    sheet->setFocusProxy(view->field());
    sheet->open();
    return sheet;
}

QCoro::Task<std::optional<QString>> askBackupPassword(QWidget* host, BackupPasswordPurpose purpose) {
    // The callback holds its own copy, which must refer to the same pending result as this one:
    // one copy is completed, the other awaited.
    PendingResult<QString> result;
    openBackupPasswordDialog(host, purpose, [result](std::optional<QString> password) {
        if (password)
            result.complete(std::move(*password));
        else
            result.abandon();
    });
    // Closing without a password abandons the result, which the caller receives as an empty
    // optional, not as an error.
    co_return co_await result;
}

}  // namespace zelvo
