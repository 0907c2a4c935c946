// The other-VPN dialog: an amber warning sign, "Turn off another VPN", a scrolling body (the fixed
// text, then the details) and one "OK" that closes it. It sits on the host's window, so a page swap
// does not delete it while the home screen waits for it. Closing it starts nothing.
#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

namespace zelvo {

class AppLocalizations;

// The body: the fixed text in `texts`' language followed by `details`.
QString vpnConflictDialogBody(const AppLocalizations& texts, const QString& details);

// Shows the dialog over `host`'s window (texts of the host's language) and completes once it is
// closed in any way. StateError for a null host.
QCoro::Task<> showVpnConflictDialog(QWidget* host, QString details);

}  // namespace zelvo
