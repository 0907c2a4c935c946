/*
 * Delivers an application catalogue page by page, from the server when it answers and from a
 * compiled-in table otherwise. search asks the client and passes the reply to pageOf, which
 * filters the entries and converts them with toCatalogItem. If the request throws, or a blank
 * query finds the server's catalogue empty, builtInPage cuts the page out of what filterBuiltIn
 * matches. Both ways give the same AppCatalogPage, and a failed request leaves its trace in the
 * debug log.
 */
#include "app/routing/catalog/service_routing_catalog.h"

#include <algorithm>

#include "app/api/session/api_client.h"
#include "app/routing/apps/installed_app.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "ServiceRoutingCatalog";

// The icons are the applications' store pictures on a public image host of our choosing; they are
// addresses only and are never fetched by this client.
#define ZELVO_CATALOG_ICON(slug) "https://cdn.quennaford.com/catalog/icons/" slug ".jpg"

// Each row holds bundle id, name, category and icon address. Row order is the order in which the
// built-in pages list the applications, so moving a row can move it to another page. The macro
// joins adjacent string literals, so its argument has to be a literal too.
constexpr AppCatalogEntry kBuiltIn[] = {
    {"ph.telegra.Telegraph", "Telegram", "messaging", ZELVO_CATALOG_ICON("telegram")},
    {"com.google.ios.youtube", "YouTube", "video", ZELVO_CATALOG_ICON("youtube")},
    {"com.hammerandchisel.discord", "Discord", "messaging", ZELVO_CATALOG_ICON("discord")},
    {"com.valvesoftware.Steam", "Steam", "games", ZELVO_CATALOG_ICON("steam")},
    {"com.roblox.robloxmobile", "Roblox", "games", ZELVO_CATALOG_ICON("roblox")},
    {"net.whatsapp.WhatsApp", "WhatsApp", "messaging", ZELVO_CATALOG_ICON("whatsapp")},
    {"com.burbn.instagram", "Instagram", "social", ZELVO_CATALOG_ICON("instagram")},
    {"com.facebook.Facebook", "Facebook", "social", ZELVO_CATALOG_ICON("facebook")},
    {"com.facebook.Messenger", "Messenger", "messaging", ZELVO_CATALOG_ICON("messenger")},
    {"com.zhiliaoapp.musically", "TikTok", "video", ZELVO_CATALOG_ICON("tiktok")},
    {"com.atebits.Tweetie2", "X", "social", ZELVO_CATALOG_ICON("x")},
    {"tv.twitch", "Twitch", "video", ZELVO_CATALOG_ICON("twitch")},
    {"com.netflix.Netflix", "Netflix", "video", ZELVO_CATALOG_ICON("netflix")},
    {"com.spotify.client", "Spotify", "music", ZELVO_CATALOG_ICON("spotify")},
    {"us.zoom.videomeetings", "Zoom", "productivity", ZELVO_CATALOG_ICON("zoom")},
    {"com.microsoft.skype.teams", "Microsoft Teams", "productivity", ZELVO_CATALOG_ICON("teams")},
    {"com.google.Tachyon", "Google Meet", "productivity", ZELVO_CATALOG_ICON("meet")},
    {"com.toyopagroup.picaboo", "Snapchat", "social", ZELVO_CATALOG_ICON("snapchat")},
    {"com.reddit.Reddit", "Reddit", "social", ZELVO_CATALOG_ICON("reddit")},
    {"pinterest", "Pinterest", "social", ZELVO_CATALOG_ICON("pinterest")},
    {"com.linkedin.LinkedIn", "LinkedIn", "social", ZELVO_CATALOG_ICON("linkedin")},
    {"com.viber", "Viber", "messaging", ZELVO_CATALOG_ICON("viber")},
    {"org.whispersystems.signal", "Signal", "messaging", ZELVO_CATALOG_ICON("signal")},
    {"com.tencent.xin", "WeChat", "messaging", ZELVO_CATALOG_ICON("wechat")},
    {"com.openai.chat", "ChatGPT", "productivity", ZELVO_CATALOG_ICON("chatgpt")},
    {"com.disney.disneyplus", "Disney+", "video", ZELVO_CATALOG_ICON("disneyplus")},
    {"com.amazon.aiv.AIVApp", "Prime Video", "video", ZELVO_CATALOG_ICON("primevideo")},
    {"com.google.ios.youtubemusic", "YouTube Music", "music", ZELVO_CATALOG_ICON("youtubemusic")},
    {"com.google.Dynamite", "Google Chat", "productivity", ZELVO_CATALOG_ICON("googlechat")},
    {"com.supercell.laser", "Brawl Stars", "games", ZELVO_CATALOG_ICON("brawlstars")},
    {"com.supercell.magic", "Clash of Clans", "games", ZELVO_CATALOG_ICON("clashofclans")},
    {"com.supercell.scroll", "Clash Royale", "games", ZELVO_CATALOG_ICON("clashroyale")},
    {"com.tencent.ig", "PUBG Mobile", "games", ZELVO_CATALOG_ICON("pubgmobile")},
    {"com.activision.callofduty.shooter", "Call of Duty Mobile", "games", ZELVO_CATALOG_ICON("codmobile")},
    {"com.miHoYo.GenshinImpact", "Genshin Impact", "games", ZELVO_CATALOG_ICON("genshin")},
    {"com.HoYoverse.hkrpgoversea", "Honkai: Star Rail", "games", ZELVO_CATALOG_ICON("starrail")},
    {"com.mojang.minecraftpe", "Minecraft", "games", ZELVO_CATALOG_ICON("minecraft")},
    {"com.innersloth.amongus", "Among Us", "games", ZELVO_CATALOG_ICON("amongus")},
    {"com.nianticlabs.pokemongo", "Pokemon GO", "games", ZELVO_CATALOG_ICON("pokemongo")},
    {"com.riotgames.league.wildrift", "League of Legends: Wild Rift", "games", ZELVO_CATALOG_ICON("wildrift")},
    {"com.dts.freefireth", "Free Fire", "games", ZELVO_CATALOG_ICON("freefire")},
    {"com.dreamgames.royalmatch", "Royal Match", "games", ZELVO_CATALOG_ICON("royalmatch")},
    {"com.scopely.monopolygo", "MONOPOLY GO!", "games", ZELVO_CATALOG_ICON("monopolygo")},
    {"com.midasplayer.apps.candycrushsaga", "Candy Crush Saga", "games", ZELVO_CATALOG_ICON("candycrush")},
};

#undef ZELVO_CATALOG_ICON

// Lower-cases only the text searched. The caller has to pass part in lower case already, as
// filterBuiltIn does, or a capital in it would never match.
bool contains(const std::string& text, const std::string& part) { return lowerCased(text).find(part) != std::string::npos; }

}  // namespace

// Converts the constant rows into catalogue items once, on the first call; later calls return the
// same vector.
const std::vector<AppCatalogItem>& builtInAppCatalog() {
    static const std::vector<AppCatalogItem> items = [] {
        std::vector<AppCatalogItem> out;
        for (const AppCatalogEntry& e : kBuiltIn) out.push_back({e.bundleId, e.name, e.category, std::string(e.iconUrl)});
        return out;
    }();
    return items;
}

std::unique_ptr<ServiceRoutingCatalogRepository> ServiceRoutingCatalogRepository::createDefault(AppContext&) {
    return std::make_unique<ServiceRoutingCatalogRepository>(ApiClient::instance());
}

// The query is taken by value so that the coroutine frame owns it: it is used again after the
// co_await, when a caller's temporary could be gone.
QCoro::Task<AppCatalogPage> ServiceRoutingCatalogRepository::search(int page, std::string query) {
    // Has to precede the unsigned cast below, where -1 would turn into page 4294967295.
    page = std::max(page, 1);
    try {
        auto call = client_.searchServiceRoutingCatalog(std::uint32_t(page), query);
        const usermanager::SearchServiceRoutingCatalogResponse response = co_await std::move(call);
        co_return pageOf(response, page, query);
    } catch (const std::exception& e) {
        Log::debug(kTag, std::string("the built-in catalogue stands in: ") + e.what());
    }
    co_return builtInPage(page, query);
}

AppCatalogPage ServiceRoutingCatalogRepository::pageOf(const usermanager::SearchServiceRoutingCatalogResponse& response,
                                                       int page, const std::string& query) {
    AppCatalogPage out;
    for (const auto& entry : response.entries())
        if (entry.active() && !trimmed(entry.bundle_id()).empty()) out.items.push_back(toCatalogItem(entry));
    // All three conditions are needed. A search without hits has to stay empty instead of showing
    // unrelated applications, and a blank query with a positive total means the server has a
    // catalogue, even if this page yields nothing usable.
    if (out.items.empty() && trimmed(query).empty() && response.total() <= 0) return builtInPage(page, query);
    // An absent or non-positive page number is replaced by the requested one, and the page size
    // likewise by kPageSize.
    out.page = response.has_page() && response.page() > 0 ? int(response.page()) : page;
    out.pageSize = response.has_page_size() && response.page_size() > 0 ? int(response.page_size()) : kPageSize;
    out.total = int(response.total());
    return out;
}

AppCatalogItem ServiceRoutingCatalogRepository::toCatalogItem(const usermanager::ServiceRoutingCatalogEntry& entry) {
    AppCatalogItem item;
    item.bundleId = trimmed(entry.bundle_id());
    item.name = trimmed(entry.display_name());
    // Needs bundleId set first. As pageOf has already dropped blank ids, the items it builds have
    // a name to show.
    if (item.name.empty()) item.name = item.bundleId;
    item.category = trimmed(entry.category());
    // A blank address counts as no icon and leaves iconUrl at its default.
    if (entry.has_icon() && !trimmed(entry.icon().url()).empty()) item.iconUrl = trimmed(entry.icon().url());
    return item;
}

std::vector<AppCatalogItem> ServiceRoutingCatalogRepository::filterBuiltIn(const std::string& query) {
    const std::string q = lowerCased(trimmed(query));
    // A blank query returns a copy of the whole table.
    if (q.empty()) return builtInAppCatalog();
    std::vector<AppCatalogItem> out;
    // One hit in name, id or category is enough, and table order is kept. The query games finds a
    // whole category, while clash finds Clash of Clans and Clash Royale by name.
    for (const AppCatalogItem& item : builtInAppCatalog())
        if (contains(item.name, q) || contains(item.bundleId, q) || contains(item.category, q)) out.push_back(item);
    return out;
}

AppCatalogPage ServiceRoutingCatalogRepository::builtInPage(int page, const std::string& query) {
    const std::vector<AppCatalogItem> matching = filterBuiltIn(query);
    AppCatalogPage out;
    // A page of 0 would make the subtraction below -1, and the cast would turn that into a huge
    // index.
    out.page = std::max(page, 1);
    out.pageSize = kPageSize;
    // Counts all matches before the page is cut out, so it can exceed the number of items
    // returned.
    out.total = int(matching.size());
    // Page 1 starts at index 0 and page 2 at kPageSize. The cast comes before the multiplication,
    // so a large page number does not overflow int.
    const std::size_t start = std::size_t(out.page - 1) * kPageSize;
    // Stops at the end of the matches or of the page, whichever comes first. A page past the end
    // has no items but still reports its number and the total.
    for (std::size_t i = start; i < matching.size() && i < start + kPageSize; ++i) out.items.push_back(matching[i]);
    return out;
}

}  // namespace zelvo
