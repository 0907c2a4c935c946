/*
 * Keeps two constant tables keyed by the same service ids, one with the domains and address blocks
 * to route and one with texts, colour and icon, plus a small table of region names. Lookups scan a
 * table in order and compare ids exactly; the presentation getters answer an unknown id with a
 * fallback instead of an error. The tables are built on first use and live until the program ends,
 * so the references and pointers handed out stay valid.
 */
#include "app/routing/bypass_service.h"

#include <array>

namespace zelvo {

namespace {

// en, ru, zh, ar
using Texts = std::array<const char*, 4>;

// Looks at the first two characters only, so ru-RU gives 1. The comparison is case-sensitive: RU,
// like an empty code, gives 3. The result stays within 0 to 3 and can index a Texts without a
// check.
std::size_t languageIndex(std::string_view code) {
    if (code.substr(0, 2) == "en") return 0;
    if (code.substr(0, 2) == "ru") return 1;
    if (code.substr(0, 2) == "zh") return 2;
    return 3;
}

// How a service is shown, apart from what it routes. The id has to equal the one in
// builtInBypassServices, or that service gets the fallback label, colour and icon.
struct ServicePresentation {
    const char* id;
    Texts label;
    Texts description;
    std::uint32_t color;
    const char* icon;
    bool mirrorsInRtl;
};

const std::array<ServicePresentation, 5>& presentations() {
    // Give all four texts in the order of Texts. A shorter list would compile and leave null
    // pointers, and making a std::string from one is undefined.
    static const std::array<ServicePresentation, 5> table = {{
        {"telegram",
         {"Telegram", "Telegram", "Telegram", "Telegram"},
         {"Messenger and bot links", "Мессенджер и ссылки бота", "聊天和机器人链接", "المراسلة وروابط البوت"},
         0xFF229ED9, "send", true},
        {"instagram",
         {"Instagram", "Instagram", "Instagram", "Instagram"},
         {"Feed, media, and CDN", "Лента, медиа и CDN", "动态、媒体和 CDN", "الخلاصة والوسائط و CDN"},
         0xFFE1306C, "photo_camera", false},
        {"ai",
         {"AI tools", "AI-сервисы", "AI 工具", "أدوات AI"},
         {"ChatGPT, Claude, Gemini", "ChatGPT, Claude, Gemini", "ChatGPT、Claude、Gemini", "ChatGPT و Claude و Gemini"},
         0xFF10A37F, "auto_awesome", false},
        {"banking",
         {"Banks", "Банки", "银行", "البنوك"},
         {"Open banking directly", "Открывать банки напрямую", "银行服务直连", "فتح الخدمات البنكية مباشرة"},
         0xFF16A34A, "account_balance", false},
        {"yandex",
         {"Yandex", "Яндекс", "Yandex", "Yandex"},
         {"Search, maps, cloud", "Поиск, карты, облако", "搜索、地图、云", "البحث والخرائط والسحابة"},
         0xFFFFCC00, "travel_explore", false},
    }};
    return table;
}

// Compares characters, not pointers, since id is a string_view. The result points into the static
// table and is not to be freed.
const ServicePresentation* findPresentation(std::string_view id) {
    for (const auto& p : presentations()) {
        if (id == p.id) return &p;
    }
    return nullptr;
}

}  // namespace

const std::vector<BypassService>& builtInBypassServices() {
    static const std::vector<BypassService> services = {
        {"telegram",
         {"telegram.org", "t.me", "telegram.me", "telegram.dog", "telegra.ph", "desktop.telegram.org",
          "api.telegram.org"},
         {"91.108.4.0/22", "91.108.8.0/22", "91.108.12.0/22", "91.108.16.0/22", "91.108.20.0/22", "91.108.56.0/22",
          "95.161.64.0/20", "149.154.160.0/20"}},
        {"instagram", {"instagram.com", "cdninstagram.com", "fbcdn.net", "facebook.com", "graph.instagram.com"}, {}},
        {"ai",
         {"chatgpt.com", "oaistatic.com", "oaiusercontent.com", "openai.com", "anthropic.com", "claude.ai",
          "gemini.google.com", "generativelanguage.googleapis.com"},
         {}},
        {"banking",
         {"sberbank.ru", "sber.ru", "tbank.ru", "tinkoff.ru", "vtb.ru", "alfabank.ru", "gazprombank.ru",
          "raiffeisen.ru", "open.ru", "sovcombank.ru", "pochtabank.ru", "psbank.ru", "yoomoney.ru", "nspk.ru",
          "gosuslugi.ru", "nalog.gov.ru"},
         {}},
        {"yandex", {"ya.ru", "yandex.ru", "yandex.com", "yandex.net", "yastatic.net", "yandex.cloud"}, {}},
    };
    return services;
}

const BypassService* findBypassService(std::string_view id) {
    for (const auto& service : builtInBypassServices()) {
        if (service.id == id) return &service;
    }
    return nullptr;
}

std::string bypassServiceLabel(std::string_view id, std::string_view languageCode) {
    const auto* p = findPresentation(id);
    // An unknown id is shown as it stands, whereas its description below is empty.
    return p ? p->label[languageIndex(languageCode)] : std::string(id);
}

std::string bypassServiceDescription(std::string_view id, std::string_view languageCode) {
    const auto* p = findPresentation(id);
    return p ? p->description[languageIndex(languageCode)] : std::string();
}

std::uint32_t bypassServiceColor(std::string_view id) {
    const auto* p = findPresentation(id);
    // The fallback is an opaque red.
    return p ? p->color : 0xFFDC2626;
}

BypassServiceIcon bypassServiceIcon(std::string_view id) {
    const auto* p = findPresentation(id);
    return p ? BypassServiceIcon{p->icon, p->mirrorsInRtl} : BypassServiceIcon{"public", false};
}

const std::vector<std::string>& bypassRegionCodes() {
    static const std::vector<std::string> codes = {"ru", "ir", "cn"};
    return codes;
}

std::string bypassRegionLabel(std::string_view code, std::string_view languageCode) {
    static const std::array<std::pair<const char*, Texts>, 3> labels = {{
        {"ru", {"Russia", "Россия", "俄罗斯", "روسيا"}},
        {"ir", {"Region IR", "Регион IR", "区域 IR", "المنطقة IR"}},
        {"cn", {"Region CN", "Регион CN", "区域 CN", "المنطقة CN"}},
    }};
    // Codes match in lower case only. RU misses the table and comes out as RU below, not as
    // Russia, and a code added to bypassRegionCodes without a row here would appear upper-cased in
    // every language.
    for (const auto& [c, texts] : labels) {
        if (code == c) return texts[languageIndex(languageCode)];
    }
    std::string upper(code);
    for (char& ch : upper) {
        // Changes ASCII letters only, so de becomes DE and other bytes stay as they are.
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return upper;
}

}  // namespace zelvo
