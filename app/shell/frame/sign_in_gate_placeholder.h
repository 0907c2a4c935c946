// Stands where the sign-in gate goes until the account screens exist: the signed-out page.
#pragma once

#include "app/shell/ui/screen_view.h"

class QLabel;

namespace zelvo {

class SignInGatePlaceholder : public ScreenView {
    Q_OBJECT
public:
    explicit SignInGatePlaceholder(QWidget* parent = nullptr);

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    QLabel* title_;
    QLabel* message_;
};

}  // namespace zelvo
