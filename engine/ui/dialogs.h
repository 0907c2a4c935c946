// A small alert or confirmation dialog over a window, awaited for the button the user chose.
#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace zelvo {

// Shows `title` and `message` (plain text: they may come from a server) with one button per label,
// in order, and returns the index of the pressed button; no result when the dialog is dismissed
// (Escape, a click outside) or the window goes away. The dialog sits on the host's top-level window and
// stays open when the host itself is deleted (a page swap). StateError for a null host or no buttons.
QCoro::Task<std::optional<int>> showDialog(QWidget* host, QString title, QString message, QStringList buttons);

}  // namespace zelvo
