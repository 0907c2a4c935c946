// The built-in quick services and regions: catalogue shape, texts, and how a selection reaches the
// rules of the next start.
#include <gtest/gtest.h>

#include <set>

#include "app/connection/routes/routing_choices.h"
#include "app/routing/bypass_rule_checks.h"
#include "app/routing/bypass_service.h"

namespace zelvo {
namespace {

using Strings = std::vector<std::string>;

// The order matters as well as the sizes: other checks reach telegram and banking by their
// positions 0 and 3.
TEST(RoutingServices, CatalogueShape) {
    const auto& services = builtInBypassServices();
    const std::pair<const char*, std::size_t> shape[] = {
        {"telegram", 7}, {"instagram", 5}, {"ai", 8}, {"banking", 16}, {"yandex", 6}};
    // This has to stop the test, because the loop uses the same index for `shape`, and a sixth
    // service would read past its end.
    ASSERT_EQ(services.size(), 5u);
    for (std::size_t i = 0; i < services.size(); ++i) {
        EXPECT_EQ(services[i].id, shape[i].first);
        EXPECT_EQ(services[i].domains.size(), shape[i].second) << services[i].id;
        // Every entry is a valid rule that the normalisation keeps, and none repeats.
        EXPECT_EQ(normalizeRuleList(services[i].domains, isValidBypassDomainRule), services[i].domains);
        // Telegram alone brings address ranges; the other services work by host name only.
        EXPECT_EQ(services[i].cidrs.empty(), services[i].id != "telegram");
    }
    EXPECT_EQ(services[0].cidrs, (Strings{"91.108.4.0/22", "91.108.8.0/22", "91.108.12.0/22", "91.108.16.0/22",
                                          "91.108.20.0/22", "91.108.56.0/22", "95.161.64.0/20", "149.154.160.0/20"}));
    EXPECT_EQ(bypassRegionCodes(), (Strings{"ru", "ir", "cn"}));
}

// Russian, English and Chinese have their own texts and other languages fall to Arabic. An id
// outside the catalogue is its own label and has an empty description.
TEST(RoutingServices, TextsInFourLanguages) {
    struct Case {
        const char* id;
        const char* language;
        const char* label;
        const char* description;
    };
    const Case cases[] = {
        {"yandex", "ru", "Яндекс", "Поиск, карты, облако"},
        {"yandex", "en", "Yandex", "Search, maps, cloud"},
        {"yandex", "zh", "Yandex", "搜索、地图、云"},
        {"yandex", "ar", "Yandex", "البحث والخرائط والسحابة"},
        {"ai", "zh", "AI 工具", "ChatGPT、Claude、Gemini"},
        {"ai", "ru", "AI-сервисы", "ChatGPT, Claude, Gemini"},
        {"banking", "fr", "البنوك", "فتح الخدمات البنكية مباشرة"},  // any other language: Arabic
        {"telegram", "en", "Telegram", "Messenger and bot links"},
        {"instagram", "ru", "Instagram", "Лента, медиа и CDN"},
        {"custom", "en", "custom", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bypassServiceLabel(c.id, c.language), c.label) << c.id << ' ' << c.language;
        EXPECT_EQ(bypassServiceDescription(c.id, c.language), c.description) << c.id << ' ' << c.language;
    }
    // A region can have a translated name, as here, or the word for region followed by its code in
    // capitals. A code outside bypassRegionCodes(), such as "de", gives just the capitals.
    EXPECT_EQ(bypassRegionLabel("ru", "zh"), "俄罗斯");
    EXPECT_EQ(bypassRegionLabel("ir", "ar"), "المنطقة IR");
    EXPECT_EQ(bypassRegionLabel("cn", "ru"), "Регион CN");
    EXPECT_EQ(bypassRegionLabel("de", "en"), "DE");
}

TEST(RoutingServices, ColoursAndIcons) {
    EXPECT_EQ(bypassServiceColor("telegram"), 0xFF229ED9u);
    EXPECT_EQ(bypassServiceColor("instagram"), 0xFFE1306Cu);
    EXPECT_EQ(bypassServiceColor("ai"), 0xFF10A37Fu);
    EXPECT_EQ(bypassServiceColor("banking"), 0xFF16A34Au);
    EXPECT_EQ(bypassServiceColor("yandex"), 0xFFFFCC00u);
    // An unknown id gets a colour of its own instead of failing, and the same holds for its icon
    // below.
    EXPECT_EQ(bypassServiceColor("other"), 0xFFDC2626u);
    // Names go into a set, so a size of 6 for five services plus the unknown id proves that no two
    // share an icon.
    std::set<std::string> icons;
    for (const auto& service : builtInBypassServices()) {
        icons.insert(bypassServiceIcon(service.id).name);
        EXPECT_EQ(bypassServiceIcon(service.id).mirrorsInRtl, service.id == "telegram");
    }
    icons.insert(bypassServiceIcon("other").name);
    EXPECT_EQ(icons.size(), 6u);
}

// Selected ids are trimmed and compared without letter case, unknown ones are dropped, and the
// result follows the catalogue instead of the order of selection. That is why telegram comes
// before banking here, and only once.
TEST(RoutingServices, SelectionReachesTheRulesOnce) {
    RoutingChoices choices;
    choices.bypassServiceIds = {"banking", " Telegram ", "unknown", "telegram"};
    EXPECT_EQ(selectedBypassServiceIds(choices.bypassServiceIds), (Strings{"telegram", "banking"}));
    choices.bypassDomains = {"T.ME", "mine.example.com"};
    choices.bypassIpRules = {"91.108.4.0/22", "198.51.100.0/24"};

    const auto domains = effectiveBypassDomains(choices);
    // The user's rules first, then the services' in catalogue order; "t.me" only once, user spelling.
    ASSERT_EQ(domains.size(), 2u + 7u - 1u + 16u);
    EXPECT_EQ(domains[0], "T.ME");
    EXPECT_EQ(domains[2], "telegram.org");
    // Banking is the later of the two chosen services in the catalogue, so its last domain closes
    // the list.
    EXPECT_EQ(domains.back(), builtInBypassServices()[3].domains.back());

    const auto ips = effectiveBypassIpRules(choices);
    EXPECT_EQ(ips.size(), 2u + 8u - 1u);
    EXPECT_EQ(ips[0], "91.108.4.0/22");
    EXPECT_EQ(ips[1], "198.51.100.0/24");

    choices.bypassServiceIds = {"banking"};
    choices.bypassIpRules.clear();
    EXPECT_TRUE(effectiveBypassIpRules(choices).empty());  // banking adds only host names
}

// The first list leads and decides the spelling. "A.COM" and "b.com " both match entries already
// taken from it, so the second list adds only "c.com".
TEST(RoutingServices, MergeUniqueRules) {
    EXPECT_EQ(mergeUniqueRules({" a.com", "", "B.com"}, {"A.COM", "b.com ", "c.com"}),
              (Strings{"a.com", "B.com", "c.com"}));
}

// Only the mode and the applications are carried over. The domains stay out of this value and
// reach the next start through effectiveBypassDomains() instead.
TEST(RoutingServices, AppRoutingRulesFromStoredValues) {
    RoutingChoices choices;
    choices.appBypassMode = "vpnOnlySelected";
    choices.excludedApps = {"com.example.a", "bad-id", " com.example.A "};
    choices.bypassDomains = {"ignored.example.com"};
    const AppBypassRules rules = loadAppRoutingRules(choices);
    EXPECT_EQ(rules.mode, AppBypassMode::vpnOnlySelected);
    EXPECT_EQ(rules.apps, (Strings{"com.example.a"}));
    EXPECT_TRUE(rules.bypassDomains.empty());
    choices.appBypassMode = "VpnOnlySelected";  // exact names only
    // The valid application is still stored, so disabled comes from the misspelt mode name and not
    // from an empty list.
    EXPECT_EQ(loadAppRoutingRules(choices).mode, AppBypassMode::disabled);
}

}  // namespace
}  // namespace zelvo
