// The profile page as the signed-in app opens it (the home screen's profile button, the status-bar
// menu's profile entries, the home screen's top-up and Telegram-linking paths): its state over the
// process-wide account, payments and policy, the account's one security controller, and its sheets:
// the real plans sheet, transaction history and account security (a page pushed above the profile,
// where the Telegram linking it may open has a navigator; it shows above a payment sheet open there,
// and the plans sheet closes before it), and the payment sheet behind a hook.
#pragma once

#include <functional>
#include <memory>

#include "app/billing/profile/profile_screen_state.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class SignedInAccountSecurity;

// How the profile opens the payment sheet over a window; completes once it is closed.
using ProfilePaymentSheetHook = std::function<QCoro::Task<>(QWidget* host, ProfilePaymentRequest request)>;

// The profile's sheets over the installed context's URL opener and settings; the account security
// page over `security`'s controller and screen wiring; the payment sheet through `payment` (empty: the
// real one).
ProfileSheets profileSheets(std::shared_ptr<SignedInAccountSecurity> security, ProfilePaymentSheetHook payment = {});

// Opens the news channel (the setting `news_channel_link`) in an external application; its outcome is
// ignored. Empty without an installed context.
std::function<void()> newsChannelOpener();

// A new profile page with its balance, traffic, subscription and referral sections, or null while no
// account is signed in. It closes itself (with the pages above it) when the account signs out.
QWidget* buildProfilePage(std::shared_ptr<SignedInAccountSecurity> security, std::shared_ptr<Scheduler> scheduler,
                          bool openTopUp, bool openSecurity, ProfilePaymentSheetHook payment = {});

}  // namespace zelvo
