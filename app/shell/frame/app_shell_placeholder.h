// Stands where the app shell goes until the home screens exist: the signed-in page.
#pragma once

#include "app/shell/ui/screen_view.h"

class QLabel;

namespace zelvo {

class AppShellPlaceholder : public ScreenView {
    Q_OBJECT
public:
    explicit AppShellPlaceholder(QWidget* parent = nullptr);

protected:
    void retranslate(const AppLocalizations& texts) override;

private:
    QLabel* message_;
};

}  // namespace zelvo
