#include "app/connection/conflict/vpn_conflict_exception.h"

#include <algorithm>
#include <string_view>

namespace zelvo {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// `word` occurs in `text` with no letter right before or right after it.
bool containsWord(std::string_view text, std::string_view word) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startsClean = at == 0 || !isAsciiLetter(text[at - 1]) || !isAsciiLetter(word.front());
        const auto end = at + word.size();
        const bool endsClean = end == text.size() || !isAsciiLetter(text[end]) || !isAsciiLetter(word.back());
        if (startsClean && endsClean) return true;
    }
    return false;
}

}  // namespace

bool isVpnConflictText(const std::string& textForm) {
    std::string text = textForm;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::string_view words[] = {"active vpn", "system route", "another vpn", "vpn conflict",
                                                 "conflicts with zelvo vpn", "utun", "happ", "hiddify",
                                                 "wireguard", "tailscale", "openvpn", "sing-box"};
    if (std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return containsWord(text, w); }))
        return true;
    return containsWord(text, " via tun") && containsWord(text, "dns");
}

bool isVpnConflictError(const std::exception_ptr& error) {
    if (!error) return false;
    if (errorAs<VpnConflictException>(error)) return true;
    return isVpnConflictText(describe(error).textForm);
}

}  // namespace zelvo
