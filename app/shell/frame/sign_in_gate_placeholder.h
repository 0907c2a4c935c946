// Stands where the sign-in gate goes until the account screens exist: the signed-out page.
#pragma once

#include <QWidget>

class QLabel;

namespace zelvo {

class SignInGatePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit SignInGatePlaceholder(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QLabel* title_;
    QLabel* message_;
};

}  // namespace zelvo
