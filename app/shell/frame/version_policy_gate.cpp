#include "app/shell/frame/version_policy_gate.h"

#include <QVBoxLayout>

namespace zelvo {

VersionPolicyGate::VersionPolicyGate(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName("versionPolicyGate");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) layout->addWidget(child_);
}

}  // namespace zelvo
