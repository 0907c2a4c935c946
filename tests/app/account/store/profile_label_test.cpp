// The identity label after a sign-in: attribute order, the placeholder address in any case, the
// identity the user typed, and the Russian fall-backs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/account/snapshot/profile_mapping.h"
#include "app/account/store/profile_label.h"

namespace zelvo {
namespace {

// Feeds a table of sign-in answers to profileLabelFromAuthResponse and compares the label text it
// returns. A row fills the attributes and the user id of an AuthenticateResponse and passes the
// identity beside it, so a row shows which source wins once the earlier ones are blank or
// unusable.
struct LabelCase {
    const char* name;
    std::map<std::string, std::string> attrs;
    std::string identity;
    // Copied into the response unchanged. Two blanks count as no id, so the last row ends in the
    // fixed text and not in "Профиль #" with nothing after it.
    std::string userId;
    std::string expected;
};

TEST(ProfileLabelFromAuthResponse, PicksTheFirstUsableSource) {
    const std::string placeholderUpper = "NO-EMAIL@ZELVO.INVALID";
    const std::vector<LabelCase> cases = {
        {"placeholder skipped in any case, value trimmed", {{"google_email", placeholderUpper}, {"name", "  Anna "}},
         "", "", "Anna"},
        {"login before e-mail", {{"email", "a@b.c"}, {"user.login", "alice"}}, "x@y.z", "", "alice"},
        {"blank attributes fall to the identity", {{"login", "   "}}, " bob@mail.example ", "9", "bob@mail.example"},
        {"recovery phrase falls to the user id", {}, "seed_phrase", "7", "Профиль #7"},
        {"placeholder identity falls to user.id", {{"user.id", " 12 "}}, std::string(kPlaceholderEmail), "",
         "Профиль #12"},
        {"nothing at all", {}, "", "  ", "Seed аккаунт"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        usermanager::AuthenticateResponse response;
        for (const auto& [key, value] : c.attrs) (*response.mutable_attrs())[key] = value;
        response.set_user_id(c.userId);
        EXPECT_EQ(profileLabelFromAuthResponse(c.identity, response), c.expected);
    }
}

}  // namespace
}  // namespace zelvo
