// Server maps from the server list answer, and the entries the home screen reads from any map.
#include <gtest/gtest.h>

#include "app/account/snapshot/country.h"
#include "app/connection/locations/location_title.h"
#include "app/connection/locations/server_entry.h"
#include "app/connection/locations/server_list_mapper.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// A complete, valid server which the mapper tests copy and then change in one or two fields, so a
// difference in the map comes from those fields. The logical id and the display label have spaces
// around them, and the mapper trims both: " srv-de-1 " is expected back as "srv-de-1".
ServerInfo frankfurt() {
    ServerInfo s;
    s.set_id(1402);
    s.set_ip("198.51.100.5");
    s.set_port("443");
    s.set_location("Frankfurt");
    s.set_pro(true);
    s.set_connection_count(7);
    s.set_country(XRAY_SERVER_COUNTRY_GERMANY);
    s.set_city(XRAY_SERVER_CITY_FRANKFURT);
    s.set_logical_server_id(" srv-de-1 ");
    s.set_mode(XRAY_SERVER_ROUTE_MODE_STANDARD);
    s.set_billable(true);
    s.set_connectable(true);
    s.add_reliability_tags("stable");
    s.add_reliability_tags("fast");
    s.set_display_label(" Frankfurt ");
    return s;
}

TEST(ServerListMapperTest, ServerMapHasEveryKeyInOrder) {
    // The map is compared as text, so the order of its keys and the type of each value count as
    // much as the content: the number 1402 becomes the string "1402", while the port text "443"
    // becomes the number 443. The server's own id wins here even though a logical id is set; that
    // one goes to route_id.
    EXPECT_EQ(ServerListMapper().fromServerInfo(frankfurt()).dump(),
              R"({"id":"1402","name":"Frankfurt","flag":"🇩🇪","code":"DE","city":"Frankfurt","mode":"STANDARD",)"
              R"("billable":true,"connectable":true,"quota_limit_exceeded":false,"reliability_tags":["stable","fast"],)"
              R"("display_label":"Frankfurt","route_id":"srv-de-1","diagnostic_capable":true,)"
              R"("config":{"address":"198.51.100.5","port":443,"isPro":true,"connections":7}})");
}

TEST(ServerListMapperTest, ServerIdsModesAndBilling) {
    const ServerListMapper mapper;
    // No id and no logical id: the id of "ip:port:code:mode"; unspecified mode is usable even when the
    // server says it is not connectable.
    ServerInfo bare;
    bare.set_ip("1.2.3.4");
    bare.set_port("443");
    bare.set_country(XRAY_SERVER_COUNTRY_GERMANY);
    bare.set_connectable(false);
    auto map = mapper.fromServerInfo(bare);
    // The expected id uses the normalized country code and the word STANDARD, although no mode was
    // set. It is compared as text because ids in the map are strings.
    EXPECT_EQ(map["id"], std::to_string(routeNumericId("1.2.3.4:443:DE:STANDARD")));
    EXPECT_EQ(map["connectable"], true);
    // With neither a location nor a display label, the name comes from the country.
    EXPECT_EQ(map["name"], "Germany");
    // An exhausted quota outranks the leniency for an unspecified mode: the same server turns from
    // connectable to not connectable.
    bare.set_quota_limit_exceeded(true);
    EXPECT_EQ(mapper.fromServerInfo(bare)["connectable"], false);

    ServerInfo logical = frankfurt();
    // An id of 0 counts as no id. The logical id comes next, ahead of the address form used for
    // the bare server, and it is trimmed before the number is made from it.
    logical.set_id(0);
    EXPECT_EQ(mapper.fromServerInfo(logical)["id"], std::to_string(routeNumericId("srv-de-1")));

    ServerInfo gaming = frankfurt();
    // The mode can overrule the server's billable flag in both directions: GAMING turns the
    // fixture's true into false, and ZELVO_5G below turns a false into true.
    gaming.set_mode(XRAY_SERVER_ROUTE_MODE_GAMING);
    gaming.set_connectable(false);
    EXPECT_EQ(mapper.fromServerInfo(gaming)["billable"], false);
    EXPECT_EQ(mapper.fromServerInfo(gaming)["connectable"], false);  // a mode given: its flag counts
    ServerInfo fiveG = frankfurt();
    fiveG.set_mode(XRAY_SERVER_ROUTE_MODE_ZELVO_5G);
    fiveG.set_billable(false);
    EXPECT_EQ(mapper.fromServerInfo(fiveG)["billable"], true);
    EXPECT_EQ(mapper.fromServerInfo(fiveG)["mode"], "ZELVO_5G");

    ServerInfo byLocation = frankfurt();
    // Without a country, the location text is read as one. " united_kingdom " gives the code GB
    // and the proper name "United Kingdom", not the raw text.
    byLocation.clear_country();
    byLocation.set_location(" united_kingdom ");
    byLocation.clear_display_label();
    EXPECT_EQ(mapper.fromServerInfo(byLocation)["code"], "GB");
    EXPECT_EQ(mapper.fromServerInfo(byLocation)["name"], "United Kingdom");
}

TEST(ServerListMapperTest, InvalidServersAndRoutesNameTheirFault) {
    const ServerListMapper mapper;
    // Each case spoils an otherwise valid server through change and gives the whole text of the
    // error that must follow.
    struct Case {
        std::function<void(ServerInfo&)> change;
        std::string message;
    };
    // Text made only of spaces counts as empty. A bad port is quoted as it was received, so a
    // missing one leaves nothing after the colon. The last case must clear the country as well as
    // blank the location, because a country alone is enough to map a server.
    const std::vector<Case> cases = {
        {[](ServerInfo& s) { s.set_ip("  "); }, "Server IP is empty"},
        {[](ServerInfo& s) { s.set_port("0"); }, "Invalid server port: 0"},
        {[](ServerInfo& s) { s.set_port("abc"); }, "Invalid server port: abc"},
        {[](ServerInfo& s) { s.clear_port(); }, "Invalid server port: "},
        {[](ServerInfo& s) { s.clear_country(); s.set_location(" "); }, "Server location is empty"},
    };
    for (const auto& c : cases) {
        ServerInfo server = frankfurt();
        c.change(server);
        // The message is compared too, so the exception is caught by hand. The failure line is
        // reached only when the mapper accepts the broken server.
        try {
            mapper.fromServerInfo(server);
            ADD_FAILURE() << c.message;
        } catch (const FormatError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    RouteOptionInfo route;
    route.set_country_code("  ");
    EXPECT_THROW(mapper.fromRouteOption(route), FormatError);
}

TEST(ServerListMapperTest, RouteOptionMap) {
    RouteOptionInfo route;
    // The country is normalized before it is used, so "deutschland" reaches the id, the name, the
    // flag and the code as Germany or DE.
    route.set_country_code("deutschland");
    route.set_city("Frankfurt");
    route.set_mode(XRAY_SERVER_ROUTE_MODE_ZELVO_5G);
    route.add_server_ids("a");
    route.add_server_ids("b");
    route.add_reliability_tags("stable");
    route.set_connectable(true);
    const auto map = ServerListMapper().fromRouteOption(route);
    // Without a route id, the id is made from code, mode and the server ids joined by commas:
    // "DE:ZELVO_5G:a,b". The map has the same keys in the same order as a server's, with an empty
    // address, port 0 and no connections, since a route names no single machine. Billable is true
    // because of the mode; the route never set it.
    EXPECT_EQ(map.dump(),
              "{\"id\":\"" + std::to_string(routeNumericId("DE:ZELVO_5G:a,b")) +
                  R"(","name":"Germany","flag":"🇩🇪","code":"DE","city":"Frankfurt","mode":"ZELVO_5G",)"
                  R"("billable":true,"connectable":true,"quota_limit_exceeded":false,"reliability_tags":["stable"],)"
                  R"("display_label":"","route_id":"","diagnostic_capable":false,)"
                  R"("config":{"address":"","port":0,"isPro":true,"connections":0}})");
    // A route id replaces the composed key and is trimmed first, so " r-1 " counts as "r-1". A
    // given country name wins over the one derived from the code, and the quota flag overrules
    // connectable as it does for servers.
    route.set_route_id(" r-1 ");
    route.set_country_name("Germania");
    route.set_quota_limit_exceeded(true);
    const auto named = ServerListMapper().fromRouteOption(route);
    EXPECT_EQ(named["id"], std::to_string(routeNumericId("r-1")));
    EXPECT_EQ(named["name"], "Germania");
    EXPECT_EQ(named["connectable"], false);
}

TEST(ServerListMapperTest, NormalizeCountry) {
    // Full names, three-letter codes and enum names in either case all lead to a two-letter code.
    // Unknown text is not rejected but upper-cased, so "x" gives "X", and blank text gives an
    // empty code, which callers have to treat as no country.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"deutschland", "DE"}, {"united_kingdom", "GB"}, {"ITA", "IT"}, {"x", "X"}, {"   ", ""},
        {"XRAY_SERVER_COUNTRY_GERMANY", "DE"}, {"xray_server_country_russia", "RU"}, {"Россия", "RU"}};
    for (const auto& [text, code] : cases) EXPECT_EQ(ServerListMapper::normalizeCountry(text), code) << text;
}

TEST(ServerEntryTest, FromMapDefaultsAndLooseBools) {
    // An empty map is valid input: each missing key gets a default. A missing connectable reads as
    // true but a missing billable as false, and a missing address stays absent instead of becoming
    // an empty string.
    const auto empty = ServerEntry::fromMap(ServerMap::object());
    EXPECT_EQ(empty.id, 0);
    EXPECT_EQ(empty.name, "Unknown");
    EXPECT_EQ(empty.flag, "🌍");
    EXPECT_EQ(empty.code, "UN");
    EXPECT_EQ(empty.mode, "STANDARD");
    EXPECT_TRUE(empty.connectable);
    EXPECT_FALSE(empty.billable);
    EXPECT_EQ(empty.address, std::nullopt);

    // Text is trimmed and its case ignored. A value that is not understood, such as "maybe" or
    // null, falls back to the default of true, so only a clear negative closes a server.
    const std::vector<std::pair<ServerMap, bool>> connectable = {
        {"no", false}, {" YES ", true}, {"maybe", true}, {"0", false}, {1, true}, {false, false}, {nullptr, true}};
    for (const auto& [value, expected] : connectable) {
        ServerMap map = {{"connectable", value}};
        EXPECT_EQ(ServerEntry::fromMap(map).connectable, expected) << value.dump();
    }

    // The blank config address sends the search to the outbounds. "direct" has the wrong tag, the
    // first proxy has an empty vnext, and the second proxy supplies the address, trimmed.
    const auto parsed = ServerEntry::fromMap(ServerMap::parse(
        R"({"id":"1402","mode":" gaming ","billable":"yes","reliability_tags":[" a ",null,"",7],"display_label":"L",
            "config":{"address":" ","port":"8443","outbounds":[{"tag":"direct"},
              {"tag":"proxy","settings":{"vnext":[]}},
              {"tag":"proxy","settings":{"vnext":[{"address":" 198.51.100.9 ","port":0}]}}]}})"));
    EXPECT_EQ(parsed.id, 1402);
    EXPECT_EQ(parsed.mode, "GAMING");
    EXPECT_TRUE(parsed.billable);
    // Tags are trimmed, null and empty ones are dropped, and the number 7 is kept as text.
    EXPECT_EQ(parsed.reliabilityTags, (std::vector<std::string>{"a", "7"}));
    EXPECT_EQ(parsed.address, "198.51.100.9");  // from the first qualifying proxy outbound
    EXPECT_EQ(parsed.port, 8443);               // the config's own port wins

    // A built-in style map with its country code as id reads as id 0 and is not listed.
    EXPECT_EQ(ServerEntry::fromMap(ServerMap{{"id", "DE"}}).id, 0);
    EXPECT_TRUE(listedServerEntries({ServerMap{{"id", "DE"}}}).empty());

    // withLatency returns a changed copy and leaves parsed as it was, which is why parsed can be
    // used again below.
    const auto measured = parsed.withLatency(42);
    EXPECT_EQ(measured.latencyMs, 42);
    EXPECT_TRUE(measured.latencyChecked);
    EXPECT_FALSE(parsed.withLatency(std::nullopt).latencyMs);
}

TEST(ServerEntryTest, DefaultSelection) {
    ServerEntry closed;
    closed.id = 1;
    closed.connectable = false;
    ServerEntry exhausted;
    exhausted.id = 2;
    exhausted.quotaLimitExceeded = true;
    ServerEntry usable;
    usable.id = 3;
    // The first entry that is both connectable and within its quota is chosen, wherever it stands:
    // 1 is closed, 2 is exhausted, so 3 wins. If none qualifies, the first entry is returned even
    // though it cannot be used, and only an empty list gives no selection.
    EXPECT_EQ(defaultServerEntry({closed, exhausted, usable})->id, 3);
    EXPECT_EQ(defaultServerEntry({closed, exhausted})->id, 1);
    EXPECT_EQ(defaultServerEntry({}), std::nullopt);
}

TEST(LocationTitleTest, KnownCodesInEachLanguageOthersByName) {
    struct Case {
        const char* code;
        const char* name;
        AppLanguage language;
        const char* title;
    };
    // A known code decides the title and the name "x" is ignored; codes are trimmed, matched in
    // either case, and "uk" counts as GB. NL has no title of its own here, so the trimmed name is
    // used, and a blank name falls back to the code.
    const std::vector<Case> cases = {
        {" de ", "x", AppLanguage::en, "Germany"},   {"DE", "x", AppLanguage::ru, "Германия"},
        {"uk", "x", AppLanguage::zh, "英国"},          {"GB", "x", AppLanguage::ar, "المملكة المتحدة"},
        {"FR", "x", AppLanguage::ru, "Франция"},      {"RU", "x", AppLanguage::ar, "روسيا"},
        {"NL", " Amsterdam ", AppLanguage::en, "Amsterdam"}, {"NL", " ", AppLanguage::en, "NL"},
    };
    for (const auto& c : cases) {
        ServerEntry entry;
        entry.code = c.code;
        entry.name = c.name;
        EXPECT_EQ(locationTitle(entry, lookupAppLocalizations(c.language)).toStdString(), c.title) << c.code;
    }
}

}  // namespace
}  // namespace zelvo
