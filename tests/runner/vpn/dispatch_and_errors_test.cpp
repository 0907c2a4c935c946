// The channel's contract: argument checks before any system call, the size limit in UTF-8 bytes,
// exact method names, repeated set-up, and the shape of wrapped system errors.
#include "tests/runner/vpn/vpn_channel_fixture.h"

namespace zelvo::testing {
namespace {

// Every case must give the same refusal, whether the arguments are absent, of the wrong type, or a
// map whose configJson is missing, null or not text. The checks on code, message and null details
// pin the exact answer that the app side sees.
TEST_F(VpnChannelTest, StartWithoutAUsableConfigIsRefusedBeforeAnySystemCall) {
    struct Case {
        const char* name;
        EncodableValue arguments;
    };
    // This map holds a valid configJson beside an integer key, so the refusal can come only from
    // that key: one key that is not text spoils the whole map.
    EncodableMap nonTextKey{{"configJson", EncodableValue("{}")}};
    nonTextKey.set(EncodableValue(std::int32_t(1)), EncodableValue("x"));
    const Case cases[] = {
        {"no arguments", EncodableValue()},
        {"a list", EncodableValue(EncodableList{EncodableValue("{}")})},
        {"an empty map", EncodableValue(EncodableMap{})},
        {"configJson absent", EncodableValue(EncodableMap{{"killSwitch", EncodableValue(true)}})},
        {"configJson a number", EncodableValue(EncodableMap{{"configJson", EncodableValue(std::int32_t(5))}})},
        {"configJson null", EncodableValue(EncodableMap{{"configJson", EncodableValue()}})},
        {"a key that is not text", EncodableValue(nonTextKey)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MethodReply reply = call("startVPN", c.arguments);
        ASSERT_TRUE(reply.isError());
        EXPECT_EQ(reply.errorCode, "INVALID_ARGS");
        EXPECT_EQ(reply.errorMessage, "Missing configJson");
        EXPECT_TRUE(reply.errorDetails.isNull());
    }
    // Checked once after the loop, so a system call made by any of the cases would show here.
    EXPECT_TRUE(vpn->calls().empty());
}

// The limit is inclusive: 1048576 bytes (1024 * 1024) are accepted and 1048577 are refused.
TEST_F(VpnChannelTest, ConfigLimitCountsUtf8Bytes) {
    MethodReply atLimit = start(startArgs(std::string(1048576, 'a')));
    EXPECT_TRUE(atLimit.isSuccess()) << atLimit.errorCode;
    // The accepted start may leave calls in the fake's record. Clearing them makes the last check
    // speak for the refused starts alone.
    vpn->clearCalls();

    // 600000 characters of two bytes each make 1200000 bytes. A limit that counted characters
    // would let this text through, since 600000 is below 1048576.
    std::string twoByteChars;
    for (int i = 0; i < 600000; ++i) twoByteChars += "\xC3\xA9";  // é
    for (const std::string& config : {std::string(1048577, 'a'), twoByteChars}) {
        MethodReply reply = start(startArgs(config));
        ASSERT_TRUE(reply.isError());
        EXPECT_EQ(reply.errorCode, "CONFIG_TOO_LARGE");
        EXPECT_EQ(reply.errorMessage, "Xray config is too large");
        EXPECT_TRUE(reply.errorDetails.isNull());
    }
    EXPECT_TRUE(vpn->calls().empty());
}

TEST_F(VpnChannelTest, UnknownOrMiscasedMethodsAreNotImplemented) {
    // The first four differ from real method names in letter case alone, so they fail if names are
    // ever compared without case. The empty name must take the same path as an unknown one.
    for (const char* method : {"startvpn", "StopVPN", "getVpnStatus", "gettrafficstats", "somethingElse", ""}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(call(method).isNotImplemented());
    }
    EXPECT_TRUE(vpn->calls().empty());
}

TEST_F(VpnChannelTest, SecondSetupLeavesOneWorkingHandler) {
    // Both set-ups register on the same host side. The two calls below then show that requests
    // still reach a handler and are answered.
    channel->setup(messengers.hostSide());
    channel->setup(messengers.hostSide());
    MethodReply reply = call("getTrafficStats");
    ASSERT_TRUE(reply.isSuccess());
    EXPECT_EQ(reply.result, EncodableValue(EncodableMap{{"receivedBytes", EncodableValue(std::int64_t(0))},
                                                        {"sentBytes", EncodableValue(std::int64_t(0))}}));
    EXPECT_TRUE(call("stopVPN").isSuccess());
}

// The message is built as domain(code): description, while details keeps the same parts as
// separate fields. User info values become text under their old keys, and text values pass through
// unchanged.
TEST(VpnChannelErrors, WrappedSystemErrorCarriesItsFourFieldsWithUserInfoAsText) {
    EncodableMap info;
    info.set("retries", EncodableValue(std::int32_t(3)));
    // 5000000000 does not fit in 32 bits (the largest is 2147483647), so this value shows that the
    // conversion to text keeps the full 64-bit number.
    info.set("big", EncodableValue(std::int64_t(5000000000)));
    info.set("ratio", EncodableValue(1.5));
    info.set("reason", EncodableValue("busy"));
    const system::SystemError error("NEVPNErrorDomain", 5, "The operation failed", info);

    auto e = VpnChannel::buildChannelError("SAVE_ERROR", error);
    EXPECT_EQ(e.code, "SAVE_ERROR");
    EXPECT_EQ(e.message, "NEVPNErrorDomain(5): The operation failed");
    EncodableMap expectedInfo{{"retries", EncodableValue("3")},
                              {"big", EncodableValue("5000000000")},
                              {"ratio", EncodableValue("1.5")},
                              {"reason", EncodableValue("busy")}};
    EXPECT_EQ(e.details, EncodableValue(EncodableMap{{"domain", EncodableValue("NEVPNErrorDomain")},
                                                     {"code", EncodableValue(std::int32_t(5))},
                                                     {"localizedDescription", EncodableValue("The operation failed")},
                                                     {"userInfo", EncodableValue(expectedInfo)}}));

    // Without user info the field is still present as an empty map, so a reader of the details
    // need not test for its absence. A negative code keeps its sign in the message.
    auto bare = VpnChannel::buildChannelError("START_ERROR", system::SystemError("D", -7, "x"));
    EXPECT_EQ(bare.message, "D(-7): x");
    EXPECT_EQ(*bare.details.get("userInfo"), EncodableValue(EncodableMap{}));
}

TEST(VpnChannelStatus, NamesAndRanking) {
    using system::VpnStatus;
    // 0 to 5 have names of their own. 7 and -1 lie above and below them and must both fall back to
    // "unknown" instead of failing.
    const std::pair<VpnStatus, const char*> names[] = {{0, "invalid"},     {1, "disconnected"},  {2, "connecting"},
                                                       {3, "connected"},   {4, "reasserting"},   {5, "disconnecting"},
                                                       {7, "unknown"},     {-1, "unknown"}};
    for (auto [status, name] : names) EXPECT_EQ(VpnChannel::statusName(status), name) << status;

    // {1, 3} gives "connected" from second place, so rank beats position. {7, 0} and {0, 7} each
    // give their first entry, so on equal rank the earlier one stays. An empty list counts as
    // "invalid".
    const std::pair<std::vector<VpnStatus>, const char*> merges[] = {
        {{}, "invalid"},       {{1, 3}, "connected"}, {{2, 4}, "connecting"}, {{5, 1}, "disconnecting"},
        {{7}, "unknown"},      {{7, 0}, "unknown"},   {{0, 7}, "invalid"},    {{4, 5}, "reasserting"},
        {{1, 0}, "disconnected"},
    };
    for (const auto& [statuses, name] : merges) EXPECT_EQ(VpnChannel::bestStatusString(statuses), name);
}

}  // namespace
}  // namespace zelvo::testing
