// The chat frames' reading rules and the frames the client writes.
#include <gtest/gtest.h>

#include "app/support/chat/support_chat_frames.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

ChatJson parse(const char* text) { return ChatJson::parse(text); }

TEST(SupportChatFrames, ClientFramesKeepTheirKeyOrder) {
    EXPECT_EQ(joinFrame().dump(), R"({"type":"join","page_size":100,"page":1,"mark_read":true})");
    EXPECT_EQ(messageFrame("Hi", "app-1700000000000001", "ru").dump(),
              R"({"type":"message","body":"Hi","client_message_id":"app-1700000000000001","locale":"ru"})");
}

TEST(SupportChatFrames, SuccessIsTrueOnlyWhenMissingTrueOrTheTextTrue) {
    const struct {
        const char* frame;
        bool succeeded;
    } cases[] = {
        {R"({})", true},
        {R"({"success":true})", true},
        {R"({"success":false})", false},
        {R"({"success":"TRUE"})", true},
        {R"({"success":" true"})", false},
        {R"({"success":1})", false},
        {R"({"success":null})", false},
        {R"({"success":"yes"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(chatFrameSucceeded(parse(c.frame)), c.succeeded) << c.frame;
}

TEST(SupportChatFrames, IntegersReadFromNumbersFractionsAndTexts) {
    const struct {
        const char* value;
        std::int64_t expected;
    } cases[] = {
        {"42", 42},          {R"("42")", 42},          {"41.6", 42},  {"-41.5", -42}, {"41.5", 42},
        {R"("abc")", 0},     {"null", 0},              {"true", 0},   {R"("4.2")", 0}, {"1700000000123", 1700000000123},
        {R"(" 17 ")", 17},   {"1e30", 0},
    };
    for (const auto& c : cases) {
        const ChatJson object = parse((std::string(R"({"n":)") + c.value + "}").c_str());
        EXPECT_EQ(chatFrameInteger(object, "n"), c.expected) << c.value;
    }
    EXPECT_EQ(chatFrameInteger(parse("{}"), "n"), 0);
}

TEST(SupportChatFrames, TextsAreTheTextFormOfAnyValue) {
    const ChatJson frame = parse(R"({"s":"x","n":7,"f":1.5,"b":false,"z":null,"o":{"a":1}})");
    EXPECT_EQ(chatFrameText(frame, "s"), "x");
    EXPECT_EQ(chatFrameText(frame, "n"), "7");
    EXPECT_EQ(chatFrameText(frame, "f"), "1.5");
    EXPECT_EQ(chatFrameText(frame, "b"), "false");
    EXPECT_EQ(chatFrameText(frame, "z"), "");
    EXPECT_EQ(chatFrameText(frame, "missing"), "");
    EXPECT_EQ(chatFrameText(frame, "o"), R"({"a":1})");
    EXPECT_EQ(chatFrameFailureText(parse(R"({"message":"  ","error_code":" rate_limited "})")), "rate_limited");
    EXPECT_EQ(chatFrameFailureText(parse(R"({"message":" Slow down ","error_code":"rate_limited"})")), "Slow down");
}

TEST(SupportChatFrames, MessageObjectsReadSnakeCaseFirstThenCamelCase) {
    const auto message = readSupportMessage(parse(R"({
        "message_id": null, "messageId": "m-1", "ticket_id": "t-1", "ticketId": "ignored",
        "authorType": "support", "body": "Hello", "bodyText": "ignored", "source": "telegram",
        "deliveryState": "read", "delivered_at_unix": "1700000001", "readAtUnix": 1700000002.4,
        "created_at_unix": 1700000000})"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message_id(), "m-1");
    EXPECT_EQ(message->ticket_id(), "t-1");
    EXPECT_EQ(message->author_type(), "support");
    EXPECT_EQ(message->body(), "Hello");
    EXPECT_EQ(message->source(), "telegram");
    EXPECT_EQ(message->delivery_state(), "read");
    EXPECT_EQ(message->delivered_at_unix(), 1700000001);
    EXPECT_EQ(message->read_at_unix(), 1700000002);
    EXPECT_EQ(message->created_at_unix(), 1700000000);

    // "body" has one key only; a message without an id, or not an object, is no message.
    EXPECT_EQ(readSupportMessage(parse(R"({"message_id":"m","Body":"x"})"))->body(), "");
    EXPECT_FALSE(readSupportMessage(parse(R"({"message_id":"  ","body":"x"})")));
    EXPECT_FALSE(readSupportMessage(parse(R"(["m-1"])")));
    EXPECT_FALSE(readSupportMessage(parse(R"("m-1")")));
}

std::string nested(int depth, const std::string& inner) { return std::string(depth, '[') + inner + std::string(depth, ']'); }

TEST(SupportChatFrames, ReceivedFramesAreBoundedBeforeTheyAreParsed) {
    // Nesting counts arrays and objects together; brackets inside strings do not count.
    const struct {
        std::string text;
        const char* error;  // nullptr: read
    } cases[] = {
        {R"({"type":"error","message":)" + nested(kMaxChatFrameDepth - 1, "1") + "}", nullptr},
        {R"({"type":"error","message":)" + nested(kMaxChatFrameDepth, "1") + "}", "a chat frame is nested too deeply"},
        {R"({"type":"error","message":)" + nested(100000, "") + "}", "a chat frame is nested too deeply"},
        {R"({"type":"error","message":")" + std::string(100000, '[') + R"(\"{"})", nullptr},
        {R"({"body":")" + std::string(kMaxChatFrameBytes, 'a') + R"("})", "a chat frame is too large"},
        {"{\"type\":", "a chat frame is not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        if (c.error) {
            try {
                parseChatFrame(c.text);
                ADD_FAILURE() << "read";
            } catch (const FormatError& error) {
                EXPECT_EQ(error.message(), c.error);
            }
        } else {
            EXPECT_TRUE(parseChatFrame(c.text));
        }
    }
    // Only the members frames are read by are kept; values that are not objects are no frames.
    const auto frame = parseChatFrame(R"({"type":"message","extra":[1,2],"success":true,"support_message":{"message_id":"m","x":1}})");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->dump(), R"({"type":"message","success":true,"support_message":{"message_id":"m","x":1}})");
    EXPECT_FALSE(parseChatFrame("[1]"));
    EXPECT_FALSE(parseChatFrame(R"("snapshot")"));
}

// What parseChatFrame gives is what a plain parse gives, less the top-level members frames are not
// read by: the same values, key order and repeated keys (first place, last value), for small objects
// and for objects of many keys alike.
TEST(SupportChatFrames, FramesReadAsAPlainParseReadsThem) {
    std::string manyKeys = R"({"type":"snapshot","messages":[{)";
    for (int i = 0; i < 40; ++i) manyKeys += "\"k" + std::to_string(i % 30) + "\":" + std::to_string(i) + ",";
    manyKeys += R"("message_id":"m"}],"x":{"y":[1,{"z":2}]}})";
    const std::string cases[] = {
        R"({"type":"error","message":"a","message":"b","error_code":7})",
        R"({"message":{"b":1,"a":[true,null,1.5,-2,18446744073709551615],"b":"again"},"type":"ERROR"})",
        R"({"skip":{"type":"inner"},"type":"message","support_message":{"message_id":"m","x":{"type":1}},"skip":[[{}]]})",
        R"({"dialog":{},"messages":[],"messages":[{"message_id":"1"},{"messageId":"2","x":[{}]}],"success":"true"})",
        manyKeys,
        R"({"type":"snapshot","extra":{"a":{"b":{"c":[]}}},"extra2":"\"}"})",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        ChatJson expected = ChatJson::parse(text);
        for (auto it = expected.begin(); it != expected.end();) {
            const std::string& key = it.key();
            if (key == "type" || key == "success" || key == "message" || key == "error_code" || key == "dialog" ||
                key == "client_message_id" || key == "messages" || key == "support_message")
                ++it;
            else
                it = expected.erase(it);
        }
        const auto frame = parseChatFrame(text);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->dump(), expected.dump());
    }
    // Of "messages" only the values that give a message are kept.
    EXPECT_EQ(parseChatFrame(R"({"messages":[7,{"message_id":"1"},"s",[{"message_id":"2"}],{},{"messageId":" "},{"messageId":"3"}]})")->dump(),
              R"({"messages":[{"message_id":"1"},{"messageId":"3"}]})");
}

// Frames of a quarter of the size limit with as many values or keys as fit are read whole: the reading
// takes time in proportion to the text (a frame of either kind took most of an hour to read when each
// closed value rescanned its parent, or each new key the keys before it).
TEST(SupportChatFrames, FramesOfManyValuesOrKeysAreReadWhole) {
    constexpr std::size_t kSize = kMaxChatFrameBytes / 4;
    std::string objects = R"({"type":"snapshot","messages":[)";
    std::size_t count = 0;
    while (objects.size() + 40 < kSize) {
        objects += count++ ? ",{}" : "{}";
    }
    objects += R"(,{"message_id":"last"}]})";
    auto frame = parseChatFrame(objects);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->at("messages").size(), 1u);
    EXPECT_EQ(frame->at("messages")[0].at("message_id"), "last");

    std::string keys = R"({"type":"snapshot","support_message":{)";
    std::size_t keyCount = 0;
    while (keys.size() + 40 < kSize) keys += "\"k" + std::to_string(keyCount++) + "\":0,";
    keys += R"("message_id":"last"}})";
    frame = parseChatFrame(keys);
    ASSERT_TRUE(frame);
    const ChatJson& message = frame->at("support_message");
    ASSERT_EQ(message.size(), keyCount + 1);
    EXPECT_EQ(message.begin().key(), "k0");
    EXPECT_EQ(readSupportMessage(message)->message_id(), "last");
}

// The short texts a message keeps are cut at kMaxChatFieldBytes, where a character starts; the body is
// kept whole.
TEST(SupportChatFrames, AMessagesShortTextsAreCutAndItsBodyKept) {
    const std::string big(1 << 20, 'a');
    std::string accented;  // "é" is two bytes: after one "x" no character ends at the limit
    accented += 'x';
    while (accented.size() < 2 * kMaxChatFieldBytes) accented += "\xC3\xA9";
    ChatJson value = ChatJson::object();
    value["message_id"] = big;
    value["ticketId"] = accented;
    value["author_type"] = big;
    value["body"] = big;
    value["source"] = big;
    value["deliveryState"] = big;
    const auto message = readSupportMessage(value);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message_id(), big.substr(0, kMaxChatFieldBytes));
    EXPECT_EQ(message->ticket_id(), accented.substr(0, kMaxChatFieldBytes - 1));
    EXPECT_EQ(message->author_type().size(), kMaxChatFieldBytes);
    EXPECT_EQ(message->source().size(), kMaxChatFieldBytes);
    EXPECT_EQ(message->delivery_state().size(), kMaxChatFieldBytes);
    EXPECT_EQ(message->body(), big);
}

TEST(SupportChatFrames, DialogObjectsNeedATicketId) {
    const auto dialog = readSupportDialog(parse(R"({"ticketId":"t-9","status":"open","unreadUserCount":"3",
        "rating_score":4.5,"closed_at_unix":null,"closedAtUnix":"12"})"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->ticket_id(), "t-9");
    EXPECT_EQ(dialog->status(), "open");
    EXPECT_EQ(dialog->unread_user_count(), 3);
    EXPECT_EQ(dialog->rating_score(), 5);
    EXPECT_EQ(dialog->closed_at_unix(), 12);
    EXPECT_FALSE(readSupportDialog(parse(R"({"status":"open"})")));
}

}  // namespace
}  // namespace zelvo
