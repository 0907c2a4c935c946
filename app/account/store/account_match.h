// Whether a sign-in answer is for the account signed in now: what a re-authentication must prove
// before anything of the answer is kept.
//
// Ids are compared trimmed and exactly. An id missing on either side proves nothing, so the answer is
// not taken for the signed-in account: only an answer that names the same user passes.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "app/api/schema/usermanager_account.pb.h"
#include "app/api/schema/usermanager_auth.pb.h"

namespace zelvo {

class AppLocalizations;

enum class AccountMatch {
    same,      // both name the same user
    another,   // both name a user, and they differ
    unproven,  // the answer or the session names no user
};

// The answer's `user_id` trimmed, else its attribute "user.id" trimmed; empty when neither is given.
std::string answerUserId(const usermanager::AuthenticateResponse& answer);

// The signed-in user: the stored user id of the session, else the loaded profile's; none when both
// are missing or blank.
std::optional<std::string> signedInUserId(const std::optional<std::string>& storedUserId,
                                          const std::optional<usermanager::GetMeResponse>& profile);

AccountMatch matchAccount(const std::optional<std::string>& signedInUser, const usermanager::AuthenticateResponse& answer);

// The session error after a refused match, in the texts object's or the current language: "These
// sign-in details belong to another account. ..." or, when unproven, "Could not confirm that these
// sign-in details belong to the account you are signed in to."
QString accountMismatchText(AccountMatch match, const AppLocalizations& texts);
QString accountMismatchText(AccountMatch match);

}  // namespace zelvo
