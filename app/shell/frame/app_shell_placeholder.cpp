/*
 * Lays out a fixed title over a translated message in one centred column. Only the message label
 * is kept as a member, because retranslate() rewrites it while the title stays the same in every
 * language.
 */
#include "app/shell/frame/app_shell_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo {

AppShellPlaceholder::AppShellPlaceholder(QWidget* parent) : ScreenView(parent) {
    setObjectName("appShell");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge);
    // The spare height is shared 2 to 3 with the stretch at the bottom, so the text sits above the
    // middle: 500 spare pixels put 200 above it and 300 below.
    layout->addStretch(2);
    auto* title = new QLabel("Zelvo VPN", this);
    title->setObjectName("signedInTitle");
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * typescale::kDisplay);
    font.setBold(true);
    title->setFont(font);
    message_ = new QLabel(this);
    message_->setObjectName("signedInMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(title);
    layout->addSpacing(spacing::kMedium);
    layout->addWidget(message_);
    layout->addStretch(3);
    // Last, because retranslate() writes to message_, which must exist by then.
    retranslateNow();
}

void AppShellPlaceholder::retranslate(const AppLocalizations& texts) {
    message_->setText(pick(texts, {"You are signed in.", "Вы вошли в аккаунт.", "您已登录。", "لقد سجلت الدخول."}));
}

}  // namespace zelvo
