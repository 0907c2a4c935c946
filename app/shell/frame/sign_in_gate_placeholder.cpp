#include "app/shell/frame/sign_in_gate_placeholder.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "engine/core/errors.h"

namespace zelvo {

SignInGatePlaceholder::SignInGatePlaceholder(QWidget* parent) : QWidget(parent) {
    setObjectName("signInGate");
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(2);
    title_ = new QLabel(this);
    title_->setObjectName("signedOutTitle");
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    QFont font = title_->font();
    font.setPointSizeF(font.pointSizeF() * 2);
    font.setBold(true);
    title_->setFont(font);
    message_ = new QLabel(this);
    message_->setObjectName("signedOutMessage");
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addSpacing(12);
    layout->addWidget(message_);
    layout->addStretch(3);
    retranslate();
}

void SignInGatePlaceholder::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void SignInGatePlaceholder::retranslate() {
    title_->setText("Zelvo VPN");
    const AppLocalizations* texts = nullptr;
    try {
        texts = &AppLocalizations::of(this);
    } catch (const StateError&) {
        // Not under the app frame yet; the frame's first build sends a language change.
    }
    message_->setText(pick(texts,
                           {"You are signed out.", "Вы не вошли в аккаунт.", "您尚未登录。",
                            "لم تقم بتسجيل الدخول."},
                           "You are signed out."));
}

}  // namespace zelvo
