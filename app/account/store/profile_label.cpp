/*
 * Turns a sign-in answer into one display label through a chain of early returns, so an earlier
 * source wins over a later one and the last line guarantees a non-empty result.
 */
#include "app/account/store/profile_label.h"

#include <array>
#include <string_view>

#include "app/account/snapshot/profile_mapping.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

// A missing key and a blank value both come back as an empty string, so callers need a single
// test.
std::string attribute(const usermanager::AuthenticateResponse& response, const char* key) {
    const auto& attrs = response.attrs();
    const auto found = attrs.find(key);
    return found == attrs.end() ? std::string() : trimmed(found->second);
}

}  // namespace

std::string profileLabelFromAuthResponse(const std::string& identity, const usermanager::AuthenticateResponse& response) {
    static constexpr std::array<const char*, 15> keys = {
        "user.login",  "login",    "telegram.username", "telegram_username", "apple.email",
        "apple_email", "google.email", "google_email",  "username",          "display_name",
        "displayName", "user.name", "name",             "user.email",        "email"};
    for (const char* key : keys) {
        std::string value = attribute(response, key);
        if (!value.empty() && !isPlaceholderEmail(value)) return value;
    }
    std::string given = trimmed(identity);
    if (!given.empty() && given != "seed_phrase" && !isPlaceholderEmail(given)) return given;
    std::string userId = trimmed(response.user_id());
    if (userId.empty()) userId = attribute(response, "user.id");
    if (!userId.empty()) return "Профиль #" + userId;
    return "Seed аккаунт";
}

}  // namespace zelvo
