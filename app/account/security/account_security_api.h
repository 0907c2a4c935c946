// The four account changes as the backend offers them, each turned into an AccountActionResult.
// Every operation is an authorized call (10 s, one token refresh and one repeat on status 16) and
// never fails: a refusal and a failed call both come back as a result with `success` false.
#pragma once

#include <string>

#include <QCoro/QCoroTask>

#include "app/account/security/account_action_result.h"
#include "app/account/telegram/telegram_auth_challenge.h"

namespace zelvo {

class ApiClient;

class AccountSecurityApi {
public:
    explicit AccountSecurityApi(ApiClient& api) : api_(api) {}

    QCoro::Task<AccountActionResult> setAccountLoginPassword(std::string login, std::string password);
    QCoro::Task<AccountActionResult> requestAccountEmailLinkCode(std::string email);
    QCoro::Task<AccountActionResult> confirmAccountEmailLink(std::string email, std::string code);
    QCoro::Task<AccountActionResult> linkTelegramAccount(TelegramAuthChallenge challenge);

private:
    ApiClient& api_;
};

}  // namespace zelvo
