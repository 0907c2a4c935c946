/*
 * Builds a single column with a bold, enlarged title above a word-wrapped message. The title is
 * fixed text set once by the constructor, while the message gets its wording in retranslate(), so
 * only the message follows the language.
 */
#include "app/shell/frame/sign_in_gate_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"

namespace zelvo {

SignInGatePlaceholder::SignInGatePlaceholder(QWidget* parent) : ScreenView(parent) {
    setObjectName("signInGate");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge, spacing::kExtraLarge);
    // Spare height is shared 2 to 3 above and below the text, which puts it a little over the
    // middle: 500 spare pixels become 200 above and 300 below.
    layout->addStretch(2);
    title_ = new QLabel(this);
    title_->setObjectName("signedOutTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * typescale::kDisplay);
    font.setBold(true);
    title_->setFont(font);
    title_->setText("Zelvo VPN");
    message_ = new QLabel(this);
    message_->setObjectName("signedOutMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addSpacing(spacing::kMedium);
    layout->addWidget(message_);
    layout->addStretch(3);
    // Comes last because retranslate() writes to message_, which has to exist by then.
    retranslateNow();
}

void SignInGatePlaceholder::retranslate(const AppLocalizations& texts) {
    message_->setText(pick(texts, {"You are signed out.", "Вы не вошли в аккаунт.", "您尚未登录。", "لم تقم بتسجيل الدخول."}));
}

}  // namespace zelvo
