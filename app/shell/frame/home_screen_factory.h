// The signed-in app shell: the home screen over a HomePageState built from the app's context.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/connection/home/home_sheets.h"
#include "engine/async/scheduler.h"

namespace zelvo {

class HomeTrayConnection;

// Starts the signed-in preload (the billing state and the plan list, side by side, failures ignored)
// and gives a HomeShell holding the home page, its state made from AppContext::current() and the
// process-wide services. The other-VPN and unstable-connection dialogs, the plans sheet and the
// payment sheet are the real ones over the page's window; its account-security sync runs on an AccountSecurityController of its own. With `tray`, the status-bar
// menu connects and disconnects through this screen's state for as long as the screen lives.
// `buildProfilePage` makes the profile page for what it should open on arrival; the header's profile
// button, the top-up paths and the Telegram linking push it on the outermost navigator above the home
// screen and wait until it is closed (a null page opens nothing); without it the button is disabled.
// `buildSettingsPage` likewise makes the page of the header's settings button.
QWidget* buildHomeScreen(std::shared_ptr<Scheduler> scheduler, std::shared_ptr<HomeTrayConnection> tray = nullptr,
                         std::function<QWidget*(ProfileArrival)> buildProfilePage = {},
                         std::function<QWidget*()> buildSettingsPage = {});

}  // namespace zelvo
