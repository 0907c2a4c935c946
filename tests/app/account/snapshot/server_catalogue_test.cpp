// The route catalogue of the app snapshot as server maps.
#include <gtest/gtest.h>

#include <string>

#include "app/account/snapshot/country.h"
#include "app/account/snapshot/server_catalogue.h"

namespace zelvo {
namespace {

// Turns route options into ordered JSON server maps and checks their keys, fallbacks and flags. An
// entry prefers the display part of an option, falls back to its route part, and then to the
// country table or the code itself. The helper below returns a complete, connectable route whose
// route and display values differ on purpose; tests copy it and spoil one property at a time. An
// option without a country yields no entry, so a single conversion returns an optional and the
// list conversion leaves such options out.
XrayRouteOption frankfurt5g() {
    XrayRouteOption option;
    option.set_connectable(true);
    auto* route = option.mutable_route();
    route->set_route_id(" route-de-1 ");
    route->set_country_code("ru");  // display's code wins
    route->set_city("Route city");
    route->set_mode(XRAY_ROUTE_MODE_ZELVO_5G);
    route->add_reliability_tags("route-tag");
    auto* transport = route->mutable_primary_transport();
    transport->set_host(" de1.example.net ");
    transport->set_port(443);
    auto* display = option.mutable_display();
    display->set_display_label(" Frankfurt 1 ");
    display->set_country_code("germany");
    display->set_country_name("Deutschland");
    display->set_city("Frankfurt");
    display->add_reliability_tags("stable");
    display->add_reliability_tags("fast");
    return option;
}

// Compares the dumped text because looking up keys one by one would not notice a changed order.
// The id is the numeric hash of the trimmed route id "route-de-1", written as a string.
TEST(ServerCatalogueTest, EntryHasItsKeysInTheFixedOrder) {
    const auto entry = serverCatalogueEntry(frankfurt5g());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->dump(),
              R"({"id":"305814032","name":"Frankfurt 1","flag":"🇩🇪","code":"DE","city":"Frankfurt",)"
              R"("mode":"ZELVO_5G","billable":true,"connectable":true,"quota_limit_exceeded":false,)"
              R"("reliability_tags":["stable","fast"],"display_label":"Frankfurt 1","route_id":"route-de-1",)"
              R"("diagnostic_capable":true,)"
              R"("config":{"address":"de1.example.net","port":443,"isPro":true,"connections":0}})");
}

// The display part holds nothing but a blank country name, so city, code and tags have to come
// from the route, and the name from the country table.
TEST(ServerCatalogueTest, FallsBackToTheRouteAndToTheCountryTable) {
    XrayRouteOption option;
    option.set_connectable(true);
    auto* route = option.mutable_route();
    route->set_country_code(" united_kingdom ");
    route->set_city(" London ");  // cities are not trimmed
    route->set_mode(XRAY_ROUTE_MODE_GAMING);
    route->add_reliability_tags("route-tag");
    // The hops matter because there is no route id: the id is then hashed from country code, mode
    // and the comma-separated server ids, here "GB:GAMING:s1,s2".
    route->add_hops()->set_server_id("s1");
    route->add_hops()->set_server_id("s2");
    option.mutable_display()->set_country_name("   ");

    const auto entry = serverCatalogueEntry(option);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ((*entry)["code"], "GB");
    EXPECT_EQ((*entry)["name"], "United Kingdom");
    EXPECT_EQ((*entry)["flag"], "🇬🇧");
    EXPECT_EQ((*entry)["city"], " London ");
    EXPECT_EQ((*entry)["mode"], "GAMING");
    // Follows from the mode: GAMING is not billable, while the ZELVO_5G entry above is.
    EXPECT_EQ((*entry)["billable"], false);
    EXPECT_EQ((*entry)["reliability_tags"], nlohmann::ordered_json::array({"route-tag"}));
    EXPECT_EQ((*entry)["route_id"], "");
    EXPECT_EQ((*entry)["id"], std::to_string(routeNumericId("GB:GAMING:s1,s2")));
    // No transport: no address to probe.
    EXPECT_EQ((*entry)["config"].dump(), R"({"address":"","port":0,"isPro":false,"connections":0})");
    // A missing transport only rules out diagnostics; the route can still be offered for
    // connection.
    EXPECT_EQ((*entry)["connectable"], true);
    EXPECT_EQ((*entry)["diagnostic_capable"], false);
}

// Neither country is in the table. "nl" has a name of its own, which is trimmed and used; "usa"
// has none, so the name becomes the code, shortened to its first two characters.
TEST(ServerCatalogueTest, UnknownCountriesKeepTheirNamesAndGetTheGlobe) {
    XrayRouteOption named;
    named.mutable_route()->set_country_code("nl");
    named.mutable_display()->set_country_name(" Nederland ");
    const auto withName = serverCatalogueEntry(named);
    ASSERT_TRUE(withName.has_value());
    EXPECT_EQ((*withName)["name"], "Nederland");
    EXPECT_EQ((*withName)["flag"], "🌍");
    // No mode was set on the route, and an unset mode reads as STANDARD.
    EXPECT_EQ((*withName)["mode"], "STANDARD");

    XrayRouteOption bare;
    bare.mutable_route()->set_country_code("usa");
    const auto withoutName = serverCatalogueEntry(bare);
    ASSERT_TRUE(withoutName.has_value());
    EXPECT_EQ((*withoutName)["code"], "US");
    EXPECT_EQ((*withoutName)["name"], "US");
}

// The flag may come from the option or from its display part, and either one is enough. The base
// route is connectable and can be diagnosed, so both turning false is due to the flag alone.
TEST(ServerCatalogueTest, AnExceededQuotaMakesARouteUnusable) {
    struct Case {
        const char* name;
        bool optionExceeded;
        bool displayExceeded;
    };
    const Case cases[] = {{"option", true, false}, {"display", false, true}};
    for (const auto& c : cases) {
        XrayRouteOption option = frankfurt5g();
        option.set_quota_limit_exceeded(c.optionExceeded);
        option.mutable_display()->set_quota_limit_exceeded(c.displayExceeded);
        const auto entry = serverCatalogueEntry(option);
        ASSERT_TRUE(entry.has_value()) << c.name;
        EXPECT_EQ((*entry)["connectable"], false) << c.name;
        EXPECT_EQ((*entry)["quota_limit_exceeded"], true) << c.name;
        EXPECT_EQ((*entry)["diagnostic_capable"], false) << c.name;
    }
}

// Diagnostics need three things together: a connectable route, a host that is not blank after
// trimming, and a port other than 0. Each block removes one of them from an otherwise complete
// route.
TEST(ServerCatalogueTest, DiagnosticsNeedAnAddressAndAPort) {
    XrayRouteOption noPort = frankfurt5g();
    noPort.mutable_route()->mutable_primary_transport()->set_port(0);
    EXPECT_EQ((*serverCatalogueEntry(noPort))["diagnostic_capable"], false);
    // The missing port must not spread to this flag, which does not depend on the transport.
    EXPECT_EQ((*serverCatalogueEntry(noPort))["connectable"], true);

    XrayRouteOption blankHost = frankfurt5g();
    blankHost.mutable_route()->mutable_primary_transport()->set_host("  ");
    EXPECT_EQ((*serverCatalogueEntry(blankHost))["diagnostic_capable"], false);

    XrayRouteOption notConnectable = frankfurt5g();
    notConnectable.set_connectable(false);
    EXPECT_EQ((*serverCatalogueEntry(notConnectable))["diagnostic_capable"], false);
}

// Four options go in and three maps come out, with the order of the remaining ones kept.
TEST(ServerCatalogueTest, MapsSkipRoutesWithoutACountryAndShareDerivedIds) {
    google::protobuf::RepeatedPtrField<XrayRouteOption> options;
    *options.Add() = frankfurt5g();
    XrayRouteOption noCountry;
    // A route id alone does not save an option: with a blank display code and no route code there
    // is no country to file it under.
    noCountry.mutable_route()->set_route_id("route-x");
    noCountry.mutable_display()->set_country_code("   ");
    *options.Add() = noCountry;
    XrayRouteOption first;
    first.mutable_route()->set_country_code("FR");
    first.mutable_route()->add_hops()->set_server_id("s9");
    // Copied before the label is set, so the two differ only in what the user sees.
    XrayRouteOption second = first;
    second.mutable_display()->set_display_label("Paris again");
    *options.Add() = first;
    *options.Add() = second;

    const auto maps = serverCatalogueMaps(options);
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0]["route_id"], "route-de-1");
    EXPECT_EQ(maps[1]["code"], "FR");
    EXPECT_EQ(maps[1]["id"], std::to_string(routeNumericId("FR:STANDARD:s9")));
    // The label is not part of the hashed text "FR:STANDARD:s9", so both routes get the same id.
    // Code that looks up a server by id cannot assume it is unique.
    EXPECT_EQ(maps[1]["id"], maps[2]["id"]);
    EXPECT_EQ(maps[2]["name"], "Paris again");
    EXPECT_TRUE(serverCatalogueMaps({}).empty());
}

}  // namespace
}  // namespace zelvo
