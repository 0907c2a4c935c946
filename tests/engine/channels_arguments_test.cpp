// Reading a call's arguments: exact types, and what counts as an argument map.
#include <gtest/gtest.h>

#include "engine/channels/channel_arguments.h"

namespace zelvo {
namespace {

// Checks two ways of reading a call's arguments: a lenient reader, built directly, that takes any
// map, and a strict one, from textKeyed(), that takes a map only when all its keys are text.
// Single reads compare exact types, so a wrong type and a missing key give the same empty answer.
// Both tests query plain EncodableValue data, with no codec or channel involved.
TEST(ChannelArguments, AValueOfAnotherTypeCountsAsAbsent) {
    const EncodableValue arguments = EncodableMap{
        {"flag", true},
        {"flagAsText", "true"},
        {"flagAsNumber", std::int32_t{1}},
        {"name", "zelvo"},
        {"texts", EncodableList{EncodableValue("a"), EncodableValue("b")}},
        {"mixed", EncodableList{EncodableValue("a"), EncodableValue(std::int32_t{2})}},
        {"policy", EncodableMap{{"enabled", true}}},
        {"policyWithNumberKey", EncodableMap{{"enabled", true}, {EncodableValue(std::int32_t{1}), true}}},
    };
    const ChannelArguments args(arguments);
    EXPECT_EQ(args.boolean("flag"), true);
    EXPECT_EQ(args.boolean("flagAsText"), std::nullopt);
    EXPECT_EQ(args.boolean("flagAsNumber"), std::nullopt);
    EXPECT_EQ(args.boolean("missing"), std::nullopt);
    EXPECT_EQ(args.textValue("name"), "zelvo");
    EXPECT_EQ(args.text("flag"), nullptr);
    ASSERT_NE(args.textList("texts"), nullptr);
    EXPECT_EQ(args.textList("texts")->size(), 2u);
    EXPECT_EQ(args.textList("mixed"), nullptr) << "one item of another type refuses the list";
    // The same value is still a list; only the all-text reading of it is refused.
    EXPECT_NE(args.list("mixed"), nullptr);
    EXPECT_EQ(args.textKeyedMap("policy").boolean("enabled"), true);
    // The int32 key 1 rejects the whole nested map, although its "enabled" entry could be read.
    EXPECT_FALSE(args.textKeyedMap("policyWithNumberKey").present());
    EXPECT_FALSE(args.textKeyedMap("name").present());
}

TEST(ChannelArguments, WhatCountsAsAnArgumentMap) {
    struct Case {
        const char* name;
        EncodableValue arguments;
        // anyMap is expected from the plain constructor, textKeyed from the strict factory; a row
        // that sets the second must set the first too.
        bool anyMap, textKeyed;
    };
    const Case cases[] = {
        {"none", EncodableValue(), false, false},
        {"a text", EncodableValue("setEnabledValue"), false, false},
        {"a list", EncodableList{EncodableValue("x")}, false, false},
        {"an empty map", EncodableMap{}, true, true},
        {"text keys", EncodableMap{{"setEnabledValue", true}}, true, true},
        {"one number key", EncodableMap{{"setEnabledValue", true}, {EncodableValue(std::int64_t{7}), false}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChannelArguments(c.arguments).present(), c.anyMap);
        const ChannelArguments strict = ChannelArguments::textKeyed(c.arguments);
        EXPECT_EQ(strict.present(), c.textKeyed);
        // A refused map reads as empty: nothing in it is found.
        if (!c.textKeyed) EXPECT_EQ(strict.boolean("setEnabledValue"), std::nullopt);
    }
    // The lenient reader still finds the text keys of a map with other keys too.
    EXPECT_EQ(ChannelArguments(cases[5].arguments).boolean("setEnabledValue"), true);
}

}  // namespace
}  // namespace zelvo
