#include "app/connection/conflict/vpn_conflict_exception.h"

#include <algorithm>
#include <string_view>

#include "engine/core/text.h"

namespace zelvo {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Term {
    std::string_view text;
    // Only for words that also begin common English words ("happ" in "happened"): no letter may follow.
    bool wholeWord = false;
};

// `term` begins a word of `text` (no letter right before it); what follows may continue
// the word ("VPNs", "WireGuardKit", "tunnel0") unless the term is a whole word.
bool containsTerm(std::string_view text, const Term& term) {
    for (auto at = text.find(term.text); at != std::string_view::npos; at = text.find(term.text, at + 1)) {
        const bool startsWord = at == 0 || !isAsciiLetter(text[at - 1]) || !isAsciiLetter(term.text.front());
        const auto end = at + term.text.size();
        const bool endsRight = !term.wholeWord || end == text.size() || !isAsciiLetter(text[end]);
        if (startsWord && endsRight) return true;
    }
    return false;
}

}  // namespace

bool isVpnConflictText(const std::string& textForm) {
    const std::string text = toLowerAscii(textForm);
    static constexpr Term terms[] = {{"active vpn"}, {"system route"}, {"another vpn"}, {"vpn conflict"},
                                     {"conflicts with zelvo vpn"}, {"utun"}, {"happ", true}, {"hiddify"},
                                     {"wireguard"}, {"tailscale"}, {"openvpn"}, {"sing-box"}};
    if (std::any_of(std::begin(terms), std::end(terms), [&](const Term& t) { return containsTerm(text, t); }))
        return true;
    return containsTerm(text, {" via tun"}) && containsTerm(text, {"dns"});
}

bool isVpnConflictError(const std::exception_ptr& error) {
    if (!error) return false;
    if (errorAs<VpnConflictException>(error)) return true;
    return isVpnConflictText(describe(error).textForm);
}

}  // namespace zelvo
