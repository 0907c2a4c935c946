// The standard message codec against its wire contract (notes/channel-codec.md), and EncodableValue's
// exact typing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/channels/encodable_value.h"
#include "engine/channels/standard_message_codec.h"
#include "engine/core/errors.h"

namespace zelvo {

// Pins the standard message codec byte by byte, and the strict typing of EncodableValue. Codec
// tests encode a value and compare the bytes with a hand-written sequence, or decode them again
// and expect an equal value of the same type. bytesOf and appendLE build the expected bytes,
// richValue supplies a broad sample message, and nested reaches the depth limit. Malformed input
// has to end in FormatError. The last tests use EncodableValue and EncodableMap alone, and PrintTo
// lets GoogleTest show a failing value as readable text.
static void PrintTo(const EncodableValue& v, std::ostream* os) { *os << v.debugText(); }

namespace {

using Codec = StandardMessageCodec;

// Each entry is cut to its low 8 bits, so 0xff and 'a' can be written as they are, but a 256 would
// silently become 0.
ByteBuffer bytesOf(std::initializer_list<int> list) {
    ByteBuffer out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Copies the object's memory as it lies, so the result is little-endian only on a little-endian
// machine. p must point to at least n readable bytes.
void appendLE(ByteBuffer& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

// Turns the outcome into text that a table can search for a fragment. Only FormatError is caught,
// so another exception escapes and fails the test. A successful decode gives "<decoded>", which
// contains none of the fragments searched for below.
std::string formatErrorOf(std::span<const std::uint8_t> bytes) {
    try {
        Codec::decode(bytes);
    } catch (const FormatError& e) {
        return e.message();
    }
    return "<decoded>";
}

// Wraps an int32 in lists from the inside out: nested(0) is the bare 1, nested(2) is [[1]]. The
// argument counts containers only, which is also how the limit of 128 counts.
EncodableValue nested(int containers) {
    EncodableValue v = std::int32_t{1};
    for (int i = 0; i < containers; ++i) v = EncodableList{v};
    return v;
}

// A message that uses every type, with padding after odd offsets.
EncodableValue richValue() {
    // The last entry has an int32 key and holds a map with a byte-list key, so keys that are not
    // text pass through the codec too. 1 << 40 does not fit in 32 bits, so narrowing it would be
    // noticed.
    return EncodableMap{
        {"null", nullptr},
        {"bools", EncodableList{true, false}},
        {"int32", std::int32_t{-7}},
        {"int64", std::int64_t{1} << 40},
        {"double", 2.5},
        {"text", "héllo ✓ 𝄞"},
        {"bytes", std::vector<std::uint8_t>{1, 2, 3}},
        {"i32s", std::vector<std::int32_t>{-1, 2}},
        {"i64s", std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min()}},
        {"f64s", std::vector<double>{0.5, -1.25}},
        {"f32s", std::vector<float>{1.5f}},
        {std::int32_t{7}, EncodableMap{{std::vector<std::uint8_t>{9}, "bytes key"}}},
    };
}

TEST(ChannelsCodec, EveryTypeRoundTripsWithItsExactType) {
    // These lengths sit on both sides of each change in the size prefix: up to 253 takes one byte,
    // 254 to 65535 a marker and two bytes, 65536 and above a marker and four bytes.
    const std::string big253(253, 'a'), big254(254, 'b'), big65535(65535, 'c'), big65536(65536, 'd');
    const struct {
        const char* name;
        EncodableValue value;
    } cases[] = {
        {"null", EncodableValue()},
        {"true", true},
        {"false", false},
        {"int32 zero", std::int32_t{0}},
        {"int32 min", std::numeric_limits<std::int32_t>::min()},
        {"int32 max", std::numeric_limits<std::int32_t>::max()},
        {"int64 small", std::int64_t{5}},
        {"int64 min", std::numeric_limits<std::int64_t>::min()},
        {"int64 max", std::numeric_limits<std::int64_t>::max()},
        {"double whole", 5.0},
        {"double negative zero", -0.0},
        {"double nan", std::numeric_limits<double>::quiet_NaN()},
        {"double infinity", -std::numeric_limits<double>::infinity()},
        {"string empty", ""},
        {"string multibyte", "Зелво 中文 عربي 𝄞"},
        {"string 253", big253},
        {"string 254", big254},
        {"string 65535", big65535},
        {"string 65536", big65536},
        {"bytes empty", std::vector<std::uint8_t>{}},
        {"bytes 254", std::vector<std::uint8_t>(254, 0xab)},
        {"bytes 65536", std::vector<std::uint8_t>(65536, 0xcd)},
        {"int32 list", std::vector<std::int32_t>{0, -1, std::numeric_limits<std::int32_t>::max()}},
        {"int32 list empty", std::vector<std::int32_t>{}},
        {"int64 list", std::vector<std::int64_t>{1, -(std::int64_t{1} << 50)}},
        {"float64 list", std::vector<double>{0.1, -0.0, 1e300}},
        {"float32 list", std::vector<float>{0.25f, -3.5f}},
        {"float32 list 65536", std::vector<float>(65536, 1.0f)},
        {"list empty", EncodableList{}},
        {"list mixed", EncodableList{std::int32_t{5}, std::int64_t{5}, 5.0, "5", nullptr}},
        {"list 254", EncodableList(254, EncodableValue(true))},
        {"map empty", EncodableMap{}},
        {"map non-string keys",
         EncodableMap{{std::int32_t{1}, "int32 one"},
                      {std::int64_t{1}, "int64 one"},
                      {1.0, "double one"},
                      {nullptr, "null"},
                      {EncodableList{"a", std::int32_t{2}}, "list key"},
                      {EncodableMap{{"k", "v"}}, EncodableMap{{"nested", EncodableMap{{std::int32_t{3}, false}}}}}}},
        {"rich", richValue()},
        {"nested 128", nested(128)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ByteBuffer bytes = Codec::encode(c.value);
        const EncodableValue back = Codec::decode(bytes);
        EXPECT_EQ(back.type(), c.value.type());
        // The NaN row needs EncodableValue's equality to treat a NaN as equal to a NaN, which ==
        // on plain doubles does not do.
        EXPECT_EQ(back, c.value);
        // Equal maps may differ in order, so equality alone would miss entries that came back
        // rearranged; encoding again and comparing bytes catches that.
        EXPECT_EQ(Codec::encode(back), bytes);
    }
}

TEST(ChannelsCodec, IntegersAndDoublesKeepTheirWireTypes) {
    EXPECT_EQ(Codec::encode(std::int32_t{5}), bytesOf({3, 5, 0, 0, 0}));
    // An int64 follows its type byte directly, nine bytes in all, without the padding that a
    // double gets.
    EXPECT_EQ(Codec::encode(std::int64_t{5}), bytesOf({4, 5, 0, 0, 0, 0, 0, 0, 0}));
    // 5.0 is 0x4014000000000000, so its low-byte-first form ends in 0x14, 0x40. Seven padding
    // bytes after the type byte bring the payload to offset 8, which makes 16 bytes.
    EXPECT_EQ(Codec::encode(5.0), bytesOf({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x14, 0x40}));
    // A plain int literal is encoded as an int32; -2 is 0xfffffffe, written low byte first.
    EXPECT_EQ(Codec::encode(-2), bytesOf({3, 0xfe, 0xff, 0xff, 0xff}));

    // Values of different numeric types are unequal even when the numbers agree. This lets int32 1
    // and int64 1 stand as separate keys in one map.
    EXPECT_NE(EncodableValue(std::int32_t{5}), EncodableValue(std::int64_t{5}));
    EXPECT_NE(EncodableValue(std::int64_t{5}), EncodableValue(5.0));
    // A reader of integers accepts both widths, as written by another writer that narrows.
    EXPECT_EQ(Codec::decode(bytesOf({4, 5, 0, 0, 0, 0, 0, 0, 0})).asInteger(), 5);
    EXPECT_EQ(Codec::decode(bytesOf({3, 5, 0, 0, 0})).asInteger(), 5);
}

// The header column holds the type byte and the size prefix. For 65536 that is 7, the marker 255
// and then 0, 0, 1, 0, low byte first, so the whole message takes 6 + 65536 bytes.
TEST(ChannelsCodec, SizesSwitchFormAt254And65536) {
    const struct {
        std::size_t size;
        ByteBuffer header;
    } cases[] = {
        {0, bytesOf({7, 0})},
        {253, bytesOf({7, 253})},
        {254, bytesOf({7, 254, 254, 0})},
        {65535, bytesOf({7, 254, 0xff, 0xff})},
        {65536, bytesOf({7, 255, 0, 0, 1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const ByteBuffer bytes = Codec::encode(std::string(c.size, 'x'));
        // This has to stop the test on failure, because the comparison below reads as many bytes
        // as the header has and would run past the end of a shorter result.
        ASSERT_EQ(bytes.size(), c.header.size() + c.size);
        EXPECT_TRUE(std::equal(c.header.begin(), c.header.end(), bytes.begin()));
    }
    // A reader also takes the longer forms for small sizes.
    EXPECT_EQ(Codec::decode(bytesOf({7, 254, 1, 0, 'a'})), EncodableValue("a"));
    // The encoder writes a one-byte size for this text, so decoding such input and encoding it
    // again does not give the same bytes back.
    EXPECT_EQ(Codec::decode(bytesOf({7, 255, 1, 0, 0, 0, 'a'})), EncodableValue("a"));
}

// Padding depends on the absolute offset, so a nested value cannot be encoded on its own and
// pasted in: a double takes seven padding bytes at the start of a message, but only two in the
// first list here.
TEST(ChannelsCodec, PaddingIsCountedFromTheStartOfTheMessage) {
    const double d = 1.5;
    const float f = 1.0f;
    const std::int32_t i = -2;

    // [ "a", 1.5 ]: the double's type byte sits at offset 5, its payload at 8.
    ByteBuffer listWithDouble = bytesOf({12, 2, 7, 1, 'a', 6, 0, 0});
    appendLE(listWithDouble, &d, 8);
    EXPECT_EQ(Codec::encode(EncodableList{"a", 1.5}), listWithDouble);

    // [ true, float32 list {1.0} ]: size byte at offset 4, three padding bytes, floats at 8.
    ByteBuffer listWithFloats = bytesOf({12, 2, 1, 14, 1, 0, 0, 0});
    appendLE(listWithFloats, &f, 4);
    EXPECT_EQ(Codec::encode(EncodableList{true, std::vector<float>{1.0f}}), listWithFloats);

    // A call "m" with an int32 list: the list's elements start at 8 (padding after the size at 4).
    ByteBuffer call = bytesOf({7, 1, 'm', 9, 1, 0, 0, 0});
    appendLE(call, &i, 4);
    EXPECT_EQ(Codec::encodeMethodCall({"m", std::vector<std::int32_t>{-2}}), call);

    // In a success envelope the envelope byte counts too: 6 padding bytes, not 7.
    ByteBuffer envelope = bytesOf({0, 6, 0, 0, 0, 0, 0, 0});
    appendLE(envelope, &d, 8);
    EXPECT_EQ(Codec::encodeSuccessEnvelope(1.5), envelope);
    // The reader must count from the envelope byte as well. Counting from the value's type byte at
    // offset 1 would look for the payload at offset 9 and not at 8.
    EXPECT_EQ(Codec::decodeEnvelope(envelope), MethodReply::success(1.5));

    for (const auto& bytes : {listWithDouble, listWithFloats}) EXPECT_EQ(Codec::encode(Codec::decode(bytes)), bytes);
}

TEST(ChannelsCodec, EveryTruncatedPrefixIsAFormatError) {
    const ByteBuffer full = Codec::encode(richValue());
    // Stops one short of the full size, where decoding would succeed. A shorter prefix always cuts
    // a value or leaves a container with fewer items than its count promises.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_THROW(Codec::decode(std::span(full.data(), n)), FormatError);
    }
    const ByteBuffer call = Codec::encodeMethodCall({"startVPN", richValue()});
    for (std::size_t n = 0; n < call.size(); ++n) EXPECT_THROW(Codec::decodeMethodCall(std::span(call.data(), n)), FormatError);
    const ByteBuffer error = Codec::encodeErrorEnvelope("CODE", "message", richValue());
    // Starts at 1 because an empty reply is valid: it is the encoded form of "not implemented".
    for (std::size_t n = 1; n < error.size(); ++n) EXPECT_THROW(Codec::decodeEnvelope(std::span(error.data(), n)), FormatError);
}

TEST(ChannelsCodec, BadInputGivesAClearFormatError) {
    ByteBuffer deep;
    // Each round opens a list of one item, so 129 lists surround the final null byte. Dropping the
    // first two bytes removes one list and leaves 128, the deepest nesting that still decodes.
    for (int i = 0; i < 129; ++i) deep.insert(deep.end(), {12, 1});
    deep.push_back(0);
    ByteBuffer shallowEnough(deep.begin() + 2, deep.end());

    // In the padding row the double's type byte is at offset 2, so its payload belongs at 8, but
    // the input ends after 4 bytes. The repeated key row is a map of two entries whose keys are
    // both true, with the values null and true.
    const struct {
        const char* name;
        // The UTF-8 rows each break another rule: 0xc3 is followed by a byte that cannot continue
        // it, 0xc0 0x80 spends two bytes on U+0000, 0xed 0xa0 0x80 would be the surrogate U+D800,
        // and 0xf4 0x90 0x80 0x80 would be U+110000, one past the last code point.
        ByteBuffer bytes;
        // Only this part of the message is compared, so the words around it may change without
        // breaking the row.
        const char* fragment;
    } cases[] = {
        {"empty", {}, "truncated input: a type byte"},
        {"large integer type", bytesOf({5, 1, 0}), "unknown type byte 5"},
        {"type above 14", bytesOf({15}), "unknown type byte 15"},
        {"short int32", bytesOf({3, 1, 2}), "truncated input: an int32 needs 4 bytes, 2 left"},
        {"double padding past the end", bytesOf({12, 1, 6, 0}), "padding"},
        {"string past the end", bytesOf({7, 5, 'a', 'b'}), "a string needs 5 bytes, 2 left"},
        {"16-bit size cut", bytesOf({8, 254, 1}), "a 16-bit size"},
        {"huge list count", bytesOf({12, 255, 0xff, 0xff, 0xff, 0xff, 0}), "a list of 4294967295 values"},
        {"huge map count", bytesOf({13, 255, 0xff, 0xff, 0xff, 0xff, 0, 0}), "a map of 4294967295 entries"},
        {"huge float64 list", bytesOf({11, 255, 0xff, 0xff, 0xff, 0xff, 0, 0}), "a float64 list needs"},
        {"invalid utf-8", bytesOf({7, 2, 0xc3, 0x28}), "not valid UTF-8"},
        {"overlong utf-8", bytesOf({7, 2, 0xc0, 0x80}), "not valid UTF-8"},
        {"utf-8 surrogate", bytesOf({7, 3, 0xed, 0xa0, 0x80}), "not valid UTF-8"},
        {"utf-8 above U+10FFFF", bytesOf({7, 4, 0xf4, 0x90, 0x80, 0x80}), "not valid UTF-8"},
        {"trailing byte", bytesOf({0, 0}), "1 bytes left over"},
        {"repeated map key", bytesOf({13, 2, 1, 0, 1, 1}), "a repeated map key"},
        {"nesting 129", deep, "nested deeper than 128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(formatErrorOf(c.bytes).find(c.fragment), std::string::npos) << formatErrorOf(c.bytes);
    }
    // The same bytes with one list fewer decode, which shows that the depth is refused and not the
    // shape.
    EXPECT_NO_THROW(Codec::decode(shallowEnough));
    // A 3-byte sequence is fine; only the forms above are refused.
    EXPECT_EQ(Codec::decode(bytesOf({7, 3, 0xe2, 0x9c, 0x93})), EncodableValue("✓"));
}

TEST(ChannelsCodec, RandomBytesEitherDecodeOrGiveFormatError) {
    // A fixed seed repeats the same inputs on each run, so a failure can be reproduced. Half of
    // them derive from richValue(), so a change there changes those inputs too.
    std::mt19937 rng(20240611);
    const ByteBuffer seed = Codec::encode(richValue());
    for (int round = 0; round < 3000; ++round) {
        ByteBuffer bytes;
        if (round % 2) {
            // Mutations of a valid message reach deeper than pure noise.
            bytes = seed;
            // bytes is still the whole message here, so the remainder is never taken by zero. The
            // cut has to come afterwards, because it may leave any length from 0 up to the full
            // size.
            for (int k = 0; k < 3; ++k) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
            bytes.resize(rng() % (bytes.size() + 1));
        } else {
            bytes.resize(rng() % 40);
            // With values from 0 to 15, a byte is a known type or a small size far more often than
            // it would be over the full range, so more inputs get past the first byte.
            for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 16);
        }
        try {
            const EncodableValue v = Codec::decode(bytes);
            // Values are compared, not bytes: accepted input may use a longer size form than the
            // encoder writes.
            EXPECT_EQ(Codec::decode(Codec::encode(v)), v);
        } catch (const FormatError&) {
        }
        // The results of these two calls are dropped; they only check that no exception other than
        // FormatError comes out.
        try {
            Codec::decodeEnvelope(bytes);
        } catch (const FormatError&) {
        }
        try {
            Codec::decodeMethodCall(bytes);
        } catch (const FormatError&) {
        }
    }
}

TEST(ChannelsCodec, EncodingRefusesWhatCannotBeRead) {
    // The encoder keeps the decoder's rules, so a bad value fails at the sender: 0xff never occurs
    // in UTF-8, the text below ends right after the lead byte 0xc3, and 129 lists are one too
    // many.
    EXPECT_THROW(Codec::encode(std::string("\xff")), FormatError);
    EXPECT_THROW(Codec::encode(EncodableMap{{"k", std::string("a\xc3")}}), FormatError);
    EXPECT_THROW(Codec::encode(nested(129)), FormatError);
    EXPECT_NO_THROW(Codec::encode(nested(128)));
}

TEST(ChannelsCodec, MethodCallsAndEnvelopesRoundTrip) {
    const MethodCall call{"setMenu", EncodableMap{{"entries", EncodableList{EncodableMap{{"type", "separator"}}}}}};
    EXPECT_EQ(Codec::decodeMethodCall(Codec::encodeMethodCall(call)), call);
    EXPECT_EQ(Codec::decodeMethodCall(Codec::encodeMethodCall({"stopVPN", {}})), (MethodCall{"stopVPN", {}}));
    // Arguments given as {} are a null value and still take a byte: the final 0 after the name.
    EXPECT_EQ(Codec::encodeMethodCall({"m", {}}), bytesOf({7, 1, 'm', 0}));

    const MethodReply replies[] = {
        MethodReply::success(true),
        MethodReply::success({}),
        MethodReply::error("INVALID_ARGS", "Missing configJson", EncodableMap{{"got", std::int64_t{3}}}),
        MethodReply::error("E", std::nullopt),
        MethodReply::notImplemented(),
    };
    for (const auto& reply : replies) EXPECT_EQ(Codec::decodeEnvelope(Codec::encodeEnvelope(reply)), reply);
    // "Not implemented" has no envelope byte; the empty reply is itself the signal, so
    // decodeEnvelope must not treat it as truncated input.
    EXPECT_TRUE(Codec::encodeEnvelope(MethodReply::notImplemented()).empty());
    // Absent parts are still written: after the code "E" come one null for the message and one for
    // the details.
    EXPECT_EQ(Codec::encodeErrorEnvelope("E"), bytesOf({1, 7, 1, 'E', 0, 0}));

    // This goes through decode(), not decodeEnvelope(), so the first 0 is a null value and the
    // other two bytes are left over.
    EXPECT_NE(formatErrorOf(bytesOf({0, 0, 0})).find("left over"), std::string::npos);
    EXPECT_THROW(Codec::decodeMethodCall(bytesOf({3, 1, 0, 0, 0, 0})), FormatError);  // name not a string
    EXPECT_THROW(Codec::decodeEnvelope(bytesOf({2, 0})), FormatError);                // unknown envelope
    EXPECT_THROW(Codec::decodeEnvelope(bytesOf({1, 0, 0, 0})), FormatError);          // code not a string
    EXPECT_THROW(Codec::decodeEnvelope(bytesOf({1, 7, 1, 'E', 1, 0})), FormatError);  // message a bool
    EXPECT_THROW(Codec::decodeEnvelope(bytesOf({1, 7, 1, 'E', 0, 0, 0})), FormatError);  // trailing byte
}

TEST(ChannelsEncodableValue, TypedReadsNeverConvert) {
    const EncodableValue i32 = std::int32_t{5}, i64 = std::int64_t{5}, dbl = 5.0, text = "5";
    EXPECT_EQ(i32.asInt32(), 5);
    EXPECT_FALSE(i32.asInt64());
    EXPECT_FALSE(i32.asDouble());
    EXPECT_FALSE(i64.asInt32());
    EXPECT_EQ(i64.asInt64(), 5);
    EXPECT_EQ(i32.asInteger(), 5);
    EXPECT_EQ(i64.asInteger(), 5);
    EXPECT_FALSE(dbl.asInteger());
    EXPECT_FALSE(text.asInteger());
    // The null check keeps a failed read from being dereferenced; the empty text then fails the
    // comparison.
    EXPECT_EQ(text.asString() ? *text.asString() : "", "5");
    EXPECT_EQ(dbl.asString(), nullptr);
    // EXPECT_FALSE asks whether the result is empty, not what bool it holds. A false that was read
    // counts as present, which is why the next line compares with false.
    EXPECT_FALSE(EncodableValue(std::int32_t{0}).asBool());
    EXPECT_EQ(EncodableValue(false).asBool(), false);
    EXPECT_EQ(EncodableValue(std::vector<std::uint8_t>{1}).asInt32List(), nullptr);
    EXPECT_EQ(EncodableValue(EncodableList{}).asMap(), nullptr);
    EXPECT_TRUE(EncodableValue(nullptr).isNull());
}

TEST(ChannelsEncodableValue, MapsKeepOrderAndLookUpByExactKey) {
    EncodableMap map{{"b", std::int32_t{1}}, {"a", std::int32_t{2}}, {std::int32_t{1}, "int32"}, {std::int64_t{1}, "int64"}};
    // set() on a known key keeps its place and changes the value, operator[] adds a new key at the
    // end, and insert() leaves a taken key alone and returns false. The order checked below relies
    // on all three.
    map.set("b", "replaced");
    map["c"] = true;
    EXPECT_FALSE(map.insert("a", "ignored"));

    std::vector<std::string> order;
    for (const auto& [key, value] : map) order.push_back(key.debugText());
    // The two 1s are the int32 key and the int64 key, which debugText() prints alike.
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "1", "1", "c"}));
    EXPECT_EQ(*map.find("b"), EncodableValue("replaced"));
    EXPECT_EQ(*map.find(std::string("a")), EncodableValue(std::int32_t{2}));
    EXPECT_EQ(*map.find(EncodableValue(std::int64_t{1})), EncodableValue("int64"));
    EXPECT_EQ(map.find(EncodableValue(1.0)), nullptr);
    EXPECT_EQ(map.find("missing"), nullptr);

    EXPECT_TRUE(map.erase("a"));
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(*map.find("c"), EncodableValue(true));  // positions after the erased entry still resolve

    const EncodableValue value = map;
    ASSERT_NE(value.get("c"), nullptr);
    EXPECT_EQ(*value.get("c"), EncodableValue(true));
    EXPECT_EQ(EncodableValue("not a map").get("c"), nullptr);

    // Equal maps may differ in order; their hashes agree so they work as keys.
    const EncodableMap ab{{"a", std::int32_t{1}}, {"b", std::int32_t{2}}};
    const EncodableMap ba{{"b", std::int32_t{2}}, {"a", std::int32_t{1}}};
    EXPECT_EQ(ab, ba);
    EXPECT_EQ(EncodableValue(ab).hash(), EncodableValue(ba).hash());
    EXPECT_NE(ab, (EncodableMap{{"a", std::int32_t{1}}, {"b", std::int64_t{2}}}));
}

TEST(ChannelsEncodableValue, DebugTextIsReadable) {
    // Whole doubles keep ".0", so 5.0 does not look like the integer 5. 0.000001 and 123456789.0
    // are written out, while 1.5e-7 and 1e21 use an exponent. Text has no quotes, so "5" and 5
    // look the same.
    const struct {
        EncodableValue value;
        const char* text;
    } cases[] = {
        {nullptr, "null"},
        {true, "true"},
        {std::int64_t{-12}, "-12"},
        {5.0, "5.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {123456789.0, "123456789.0"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {"text as is", "text as is"},
        {std::vector<std::uint8_t>{1, 255}, "[1, 255]"},
        {std::vector<float>{0.5f}, "[0.5]"},
        {EncodableList{std::int32_t{1}, 2.0, nullptr, EncodableList{}}, "[1, 2.0, null, []]"},
        {EncodableMap{{"a", EncodableMap{}}, {std::int32_t{5}, "x"}}, "{a: {}, 5: x}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.debugText(), c.text);
}

}  // namespace
}  // namespace zelvo
