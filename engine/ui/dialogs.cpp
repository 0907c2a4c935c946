/*
 * Builds the content of an alert and awaits it in a modal sheet. showDialog passes a builder,
 * which runs once the sheet's controller exists. Each button closes the sheet through a copy of
 * that controller, and the index it gives becomes the awaited result.
 */
#include "engine/ui/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/core/errors.h"
#include "engine/ui/modal_sheet.h"

namespace zelvo {
namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

QWidget* buildDialog(const QString& title, const QString& message, const QStringList& buttons,
                     const SheetController<int>& controller) {
    auto* content = new QWidget;
    content->setObjectName("dialog");
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        auto* titleLabel = plainLabel(title, content);
        QFont font = titleLabel->font();
        font.setBold(true);
        titleLabel->setFont(font);
        layout->addWidget(titleLabel);
    }
    if (!message.isEmpty()) layout->addWidget(plainLabel(message, content));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], content);
        // Controller and index are captured by value because a click comes after this function has
        // returned. With the labels "Cancel" and "OK", pressing OK closes with 1.
        QObject::connect(button, &QPushButton::clicked, button, [controller, i] { controller.close(i); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    return content;
}

}  // namespace

QCoro::Task<std::optional<int>> showDialog(QWidget* host, QString title, QString message, QStringList buttons) {
    if (buttons.isEmpty()) throw StateError("a dialog needs at least one button");
    // The builder can capture by reference: the parameters live in this coroutine's frame, which
    // stays suspended while the sheet is awaited.
    co_return co_await showModalSheet<int>(
        host, [&](SheetController<int> controller) { return buildDialog(title, message, buttons, controller); },
        SheetPlacement::Centre);
}

}  // namespace zelvo
