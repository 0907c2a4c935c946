// Builds the sign-in page for the gate: the page's state over the account store, its messages and
// feature checks through the gate, the device-limit dialog over the gate, the policy's disabled
// features for the method tabs, and the encrypted-backup actions.
#pragma once

#include <memory>

#include "app/account/sign_in/sign_in_page_state.h"

class QWidget;

namespace zelvo {

class AccountStore;
class AppearanceController;
class Clock;
class ClientVersionPolicyService;
class Scheduler;
class SignInScreen;

struct SignInPageFactoryDependencies {
    AccountStore& accountStore;
    AppearanceController& appearance;
    ClientVersionPolicyService* versionPolicy = nullptr;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    SignInBackupActions backupActions;
    // The phrase generator's random source; empty: the operating system's secure one.
    RecoveryPhraseGenerator::RandomSource random = {};
};

QWidget* buildSignInPage(SignInScreen& gate, SignInPageFactoryDependencies dependencies);

}  // namespace zelvo
