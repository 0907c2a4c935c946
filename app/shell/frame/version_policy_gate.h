// The client-version gate over the rest of the app. Until the version policy exists it always lets
// its child through.
#pragma once

#include <QWidget>

namespace zelvo {

class VersionPolicyGate : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `child`.
    explicit VersionPolicyGate(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

private:
    QWidget* child_;
};

}  // namespace zelvo
