// Writes a few valid codec messages (values, calls, replies) into a folder, as the starting corpus of
// codec_fuzz: mutations of real messages reach deeper than random bytes. Usage: codec_fuzz_seeds DIR
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/channels/standard_message_codec.h"

using namespace zelvo;

// Encodes values, method calls and envelopes with the real codec and writes each result to a
// numbered file. The seeds have no selector byte, since the fuzz target tries all three readers on
// the same input. A wrong argument count ends with 2 and a failed write with 1.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    // Nested values and keys that are not strings are included, and the text holds characters of
    // two, three and four UTF-8 bytes. The same map serves again as the details of an error
    // envelope.
    const EncodableValue everyType = EncodableMap{
        {"null", nullptr},
        {"bools", EncodableList{true, false}},
        {"int32", std::int32_t{-7}},
        {"int64", std::numeric_limits<std::int64_t>::min()},
        {"double", 2.5},
        {"text", "héllo ✓ 𝄞"},
        {"bytes", std::vector<std::uint8_t>{1, 2, 3}},
        {"i32s", std::vector<std::int32_t>{-1, 2}},
        {"i64s", std::vector<std::int64_t>{1, 2}},
        {"f64s", std::vector<double>{0.5}},
        {"f32s", std::vector<float>{1.5f, 2.5f}},
        {std::int32_t{7}, EncodableMap{{std::vector<std::uint8_t>{9}, EncodableList{1.0, "x"}}}},
    };
    // The 300-letter string is too long for a length held in one byte, and 2^40 is too large for a
    // 32-bit integer.
    const std::vector<ByteBuffer> seeds = {
        StandardMessageCodec::encode(everyType),
        StandardMessageCodec::encode(EncodableList{"a", 1.5, std::vector<float>{1.0f}}),
        StandardMessageCodec::encode(std::string(300, 'z')),
        StandardMessageCodec::encodeMethodCall({"startVPN", EncodableMap{{"configJson", "{}"}, {"killSwitch", true}}}),
        StandardMessageCodec::encodeMethodCall({"stopVPN", {}}),
        StandardMessageCodec::encodeSuccessEnvelope(EncodableMap{{"receivedBytes", std::int64_t{1} << 40}}),
        StandardMessageCodec::encodeErrorEnvelope("INVALID_ARGS", "Missing entries", everyType),
        StandardMessageCodec::encodeErrorEnvelope("E"),
    };
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(i);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        // A failed open also leaves the stream failed, so a missing folder is reported here. Seeds
        // written before the failure stay on disk.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
