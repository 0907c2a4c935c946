// The routing rules model: list normalisation, the rule and identifier checks, the rules value and
// the native per-app policy.
#include <gtest/gtest.h>

#include "app/routing/app_bypass_rules.h"
#include "app/routing/bypass_rule_checks.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

using Strings = std::vector<std::string>;

// Repeats are found by comparing trimmed, case-folded text, but what comes back is the first
// occurrence, trimmed and otherwise unchanged. So "  Example.com " is returned as "Example.com",
// the two later spellings drop out, and blank or empty entries never reach the result.
TEST(RoutingRules, NormalizeStringListKeepsFirstSpellingAndOrder) {
    EXPECT_EQ(normalizeStringList({"  Example.com ", "example.COM", "EXAMPLE.com  ", "   ", "", "b.org"}),
              (Strings{"Example.com", "b.org"}));
    // Unicode blanks count as white space too.
    EXPECT_EQ(normalizeStringList({"\u00A0a.org\u3000", "\t\nA.ORG"}), (Strings{"a.org"}));
    // The rule variant adds a check per entry: "bad" is refused by isValidBypassIpRule, and the
    // third entry repeats the first once that one is trimmed.
    EXPECT_EQ(normalizeRuleList({" 1.2.3.4 ", "bad", "1.2.3.4"}, isValidBypassIpRule), (Strings{"1.2.3.4"}));
    // Letter case beyond ASCII folds too; texts that only look alike stay apart.
    EXPECT_EQ(normalizeStringList({"Ärger.example", "ärger.example", "Пример.рф", "пример.рф", "ПРИМЕР.РФ",
                                   "Straße.de", "strasse.de", "arger.example"}),
              (Strings{"Ärger.example", "Пример.рф", "Straße.de", "strasse.de", "arger.example"}));
}

// The reader takes surrounding blanks, one optional sign, then decimal digits or "0x" with hex
// digits. A leading zero does not mean octal: "010" is 10, not 8. The sign must touch its digits,
// so "+ 1" gives no value, and neither does a sign or "0x" with nothing after it.
TEST(RoutingRules, LooseIntegerReader) {
    // The last two lines of the table sit at the edge of 64 bits: both limits are read exactly,
    // while one above the maximum gives no value instead of wrapping or being clamped.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"0", 0},         {" 42 ", 42},      {"+7", 7},   {"-0", 0},           {"010", 10},
        {"0x0A", 10},     {"0XfF", 255},     {"-0x10", -16},
        {"", std::nullopt},  {" ", std::nullopt},  {"+", std::nullopt},  {"0x", std::nullopt},
        {"1a", std::nullopt}, {"+ 1", std::nullopt}, {"1.0", std::nullopt}, {"0b1", std::nullopt},
        {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt}, {"99999999999999999999999", std::nullopt},
    };
    // The quotes in the failure text tell the empty input from the one holding a single blank.
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseLooseInteger(text), expected) << '"' << text << '"';
}

// The accepted form depends on the platform: a dotted identifier of at least two parts for macos,
// a drive path ending in ".exe" for windows, a single name for linux. The same text can therefore
// be valid on one platform and refused on another.
TEST(RoutingRules, AppIdentifierPatterns) {
    struct Case {
        AppBypassPlatform platform;
        const char* id;
        bool valid;
    };
    // One letter plus 120 more makes 121 characters, the longest linux name accepted; the checks
    // after the loop try this length and the next one.
    const std::string linuxMax = "a" + std::string(120, 'b');
    // In the windows cases either slash works and the extension may be in any letter case. A bare
    // ".exe" passes inside a folder but not directly under the drive, and a line break after the
    // extension is enough to refuse the path.
    const Case cases[] = {
        {AppBypassPlatform::macos, "com.example.App_1", true},
        {AppBypassPlatform::macos, "com.example-app.x", false},  // hyphen
        {AppBypassPlatform::macos, "example", false},            // one part
        {AppBypassPlatform::macos, "com.1example", false},       // part starts with a digit
        {AppBypassPlatform::macos, "com..example", false},
        {AppBypassPlatform::macos, "com.example.", false},
        {AppBypassPlatform::macos, " com.example", false},  // callers trim first
        {AppBypassPlatform::ios, "org.example.Tool", true},
        {AppBypassPlatform::android, "org.example.tool", true},
        {AppBypassPlatform::windows, "C:\\Program Files\\App\\app.exe", true},
        {AppBypassPlatform::windows, "d:/tools/APP.EXE", true},
        {AppBypassPlatform::windows, "C:\\a\\.exe", true},
        {AppBypassPlatform::windows, "C:\\.exe", false},
        {AppBypassPlatform::windows, "C:\\app.exe\n", false},
        {AppBypassPlatform::windows, "C:\\a?b.exe", false},
        {AppBypassPlatform::windows, "\\\\server\\app.exe", false},
        {AppBypassPlatform::windows, "C:\\app.com", false},
        {AppBypassPlatform::linux, "firefox", true},
        {AppBypassPlatform::linux, "org.mozilla.firefox+beta-1_2", true},
        {AppBypassPlatform::linux, "-firefox", false},
        {AppBypassPlatform::linux, "fire fox", false},
        {AppBypassPlatform::linux, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidAppId(c.platform, c.id), c.valid) << c.id;
    EXPECT_TRUE(isValidAppId(AppBypassPlatform::linux, linuxMax));          // 121 characters
    EXPECT_FALSE(isValidAppId(AppBypassPlatform::linux, linuxMax + "c"));  // 122
}

// Unlike isValidAppId, this check trims its input itself. A host name needs at least two labels,
// and "*." is taken off before they are counted: "*.com" fails because only "com" is left, while
// "*.example.com" leaves two.
TEST(RoutingRules, DomainRuleCheck) {
    // DNS limits a label to 63 characters, so this one just fits and the same label with one more
    // letter does not.
    const std::string label63(63, 'a');
    // "geosite:" and "regexp:" ask for at least one character after the colon, while the text
    // after "full:" and "domain:" may itself start with a wildcard. Prefixes are matched in exact
    // case, hence the refusal of "Geosite:x".
    const std::pair<std::string, bool> cases[] = {
        {"example.com", true},
        {"  sub.example.com  ", true},
        {"*.example.com", true},
        {"domain:*.example.com", true},
        {"full:*.example.com", true},
        {"full:a.b", true},
        {"xn--d1acufc.xn--p1ai", true},
        {"a-b.example.com", true},
        {label63 + ".com", true},
        {label63 + "a.com", false},  // label of 64
        {"example", false},          // single label
        {"example.com.", false},     // trailing dot
        {"-a.example.com", false},
        {"a-.example.com", false},
        {"a_b.example.com", false},
        {"*.com", false},
        {"domain:", false},
        {"exa mple.com", false},
        {"geosite:", false},
        {"geosite:x", true},
        {"regexp:", false},
        {"regexp:.", true},
        {"Geosite:x", false},
        {"", false},
    };
    for (const auto& [rule, valid] : cases) EXPECT_EQ(isValidBypassDomainRule(rule), valid) << rule;
}

// Octets may be written in the same loose forms as in LooseIntegerReader, so "0x0A", "+1", "-0"
// and " 2" all pass. The range is judged on the number read: 256 and -1 fail. IPv6 is refused with
// or without a matching prefix length.
TEST(RoutingRules, IpRuleCheck) {
    // The prefix length runs from 0 to 32 and may not be empty. There must be exactly four octets
    // and at most one slash, and "geoip:" needs a name after it.
    const std::pair<const char*, bool> cases[] = {
        {"1.2.3.4", true},      {"1.2.3.4/0", true},    {"1.2.3.4/32", true},  {"010.0.0.1", true},
        {"0x0A.0.0.1", true},   {"+1.2.3.4", true},     {"1. 2.3.4", true},    {"-0.0.0.0", true},
        {" 10.0.0.0/8 ", true}, {"geoip:ru", true},     {"geoip:", false},     {"1.2.3.4/33", false},
        {"1.2.3.4/", false},    {"1.2.3", false},       {"1.2.3.256", false},  {"1.2.3.4/8/8", false},
        {"1..3.4", false},      {"::1/128", false},     {"fc00::/7", false},   {"1.2.3.4.5", false},
        {"1.2.3.-1", false},    {"", false},
    };
    for (const auto& [rule, valid] : cases) EXPECT_EQ(isValidBypassIpRule(rule), valid) << rule;
}

TEST(RoutingRules, NormalizedForCleansEveryList) {
    AppBypassRules rules;
    // Countries are lowercased and must be two letters. " RU" and "ru" become one "ru", "usa" is
    // too long, "c1" holds a digit, and "Ir" ends as "ir".
    rules.bypassCountries = {" RU", "ru", "usa", "", "c1", "Ir"};
    // Domains, unlike countries, keep the letter case of their first spelling.
    rules.bypassDomains = {" Example.com", "example.COM", "bad_domain", "geosite:x"};
    rules.bypassIpRules = {"1.2.3.4", " 1.2.3.4 ", "1.2.3.4/33", "geoip:ru"};
    rules.mode = AppBypassMode::vpnOnlySelected;
    // Only one application survives: the second repeats the first apart from case, the third has a
    // hyphen and the fourth has a single part.
    rules.apps = {" com.example.App ", "com.example.app", "com.bad-app.x", "single"};
    const AppBypassRules n = rules.normalizedFor(AppBypassPlatform::macos);
    EXPECT_EQ(n.bypassCountries, (Strings{"ru", "ir"}));
    EXPECT_EQ(n.bypassDomains, (Strings{"Example.com", "geosite:x"}));
    EXPECT_EQ(n.bypassIpRules, (Strings{"1.2.3.4", "geoip:ru"}));
    EXPECT_EQ(n.apps, (Strings{"com.example.App"}));
    EXPECT_EQ(n.mode, AppBypassMode::vpnOnlySelected);
    // validate() throws where normalizedFor() silently drops, so a normalised value has to pass
    // it.
    EXPECT_NO_THROW(n.validate());

    // Both identifiers fail on macos. With no application left the mode falls back to disabled,
    // although vpnOnlySelected is still set in the source rules.
    rules.apps = {"bad-id", "x"};
    EXPECT_EQ(rules.normalizedFor(AppBypassPlatform::macos).mode, AppBypassMode::disabled);
    // The platform changes only the applications.
    rules.apps = {"firefox"};
    // "firefox" has one part, which linux accepts and macos would drop.
    const AppBypassRules linuxRules = rules.normalizedFor(AppBypassPlatform::linux);
    EXPECT_EQ(linuxRules.apps, (Strings{"firefox"}));
    EXPECT_EQ(linuxRules.bypassDomains, n.bypassDomains);
}

// The order is applications, then IP rules, then domains. All three lists start with a bad entry,
// and emptying them one at a time uncovers the next message.
TEST(RoutingRules, ValidateReportsTheFirstInvalidEntryInOrder) {
    // Only FormatError is turned into text; an exception of another type would escape and fail the
    // test.
    auto messageOf = [](const AppBypassRules& rules) -> std::string {
        try {
            rules.validate();
        } catch (const FormatError& e) {
            return e.textForm();
        }
        return "passes";
    };
    AppBypassRules rules;
    // The valid first entry shows that the message names the offending identifier and not simply
    // the head of the list.
    rules.apps = {"com.ok.app", "bad-id"};
    rules.bypassIpRules = {"1.2.3.4/33"};
    rules.bypassDomains = {"bad_domain"};
    EXPECT_EQ(messageOf(rules), "FormatException: Invalid app identifier for AppBypassPlatform.macos: bad-id");
    rules.apps.clear();
    EXPECT_EQ(messageOf(rules), "FormatException: Invalid IP/CIDR rule: 1.2.3.4/33");
    rules.bypassIpRules.clear();
    EXPECT_EQ(messageOf(rules), "FormatException: Invalid domain rule: bad_domain");
    rules.bypassDomains.clear();
    rules.bypassCountries = {"not a country"};  // countries are not checked
    EXPECT_EQ(messageOf(rules), "passes");
}

TEST(RoutingRules, NativePolicyForEachStoredMode) {
    struct Case {
        AppBypassMode mode;
        Strings apps;
        bool enabled;
        const char* modeName;
        Strings sentApps;
    };
    // A stored disabled mode still sends its valid applications, with enabled false. The other way
    // round, a selecting mode whose only application is "bad-id" ends with an empty list and is
    // sent as "disabled".
    const Case cases[] = {
        {AppBypassMode::disabled, {"com.example.a", "bad-id"}, false, "disabled", {"com.example.a"}},
        {AppBypassMode::bypassSelected, {" com.example.a ", "com.example.b"}, true, "bypassSelected",
         {"com.example.a", "com.example.b"}},
        {AppBypassMode::vpnOnlySelected, {"com.example.a"}, true, "vpnOnlySelected", {"com.example.a"}},
        {AppBypassMode::bypassSelected, {"bad-id"}, false, "disabled", {}},
        {AppBypassMode::vpnOnlySelected, {}, false, "disabled", {}},
    };
    for (const auto& c : cases) {
        AppBypassRules rules;
        rules.mode = c.mode;
        rules.apps = c.apps;
        EncodableList apps;
        for (const auto& app : c.sentApps) apps.emplace_back(app);
        const EncodableMap policy = rules.toNativePolicy();
        const EncodableMap expected{{"enabled", c.enabled}, {"mode", c.modeName}, {"apps", apps}};
        EXPECT_EQ(policy, expected) << c.modeName;
        // Keys are collected in iteration order, so a policy with the same entries in another
        // order fails here.
        std::vector<std::string> keys;
        for (const auto& [key, value] : policy) keys.push_back(*key.asString());
        EXPECT_EQ(keys, (Strings{"enabled", "mode", "apps"}));
    }
}

// Reading a mode cannot fail: a text that is not an exact name, be it in other letter case or with
// a leading blank, gives disabled.
TEST(RoutingRules, ModeNamesAndReading) {
    EXPECT_EQ(appBypassModeFromName("bypassSelected"), AppBypassMode::bypassSelected);
    EXPECT_EQ(appBypassModeFromName("vpnOnlySelected"), AppBypassMode::vpnOnlySelected);
    for (const char* other : {"BypassSelected", "disabled", "", " vpnOnlySelected"})
        EXPECT_EQ(appBypassModeFromName(other), AppBypassMode::disabled) << other;
    EXPECT_EQ(appBypassModeDebugText(AppBypassMode::vpnOnlySelected), "AppBypassMode.vpnOnlySelected");
    EXPECT_EQ(appBypassPlatformText(AppBypassPlatform::macos), "AppBypassPlatform.macos");
    AppBypassRules rules;
    rules.mode = AppBypassMode::bypassSelected;
    // A selecting mode is not enough by itself; isEnabled() also needs an application in the list.
    EXPECT_FALSE(rules.isEnabled());
    rules.apps = {"com.example.a"};
    EXPECT_TRUE(rules.isEnabled());
}

}  // namespace
}  // namespace zelvo
