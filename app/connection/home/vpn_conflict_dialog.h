// The other-VPN dialog: an amber warning sign, "Turn off another VPN", the fixed text, then the
// details in a box that scrolls, and one "OK" that closes it. It sits on the host's window, so a page swap
// does not delete it while the home screen waits for it. Closing it starts nothing.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

namespace zelvo {

class AppLocalizations;

// Shows the dialog over `host`'s window (texts of the host's language) and completes once it is
// closed in any way. StateError for a null host.
QCoro::Task<> showVpnConflictDialog(QWidget* host, QString details);

}  // namespace zelvo
